/*
 * Hands out the columns of a range to persistent threads while the calling thread accepts the
 * results in ascending order. Each run publishes its range under the mutex and raises a generation
 * count that wakes the workers, which claim indices from a shared counter. Every run ends by
 * waiting for the workers to leave the batch.
 */
#include "driver/column_pool.hpp"

namespace consol1d {

ColumnPool::ColumnPool(int workers) {
  if (workers <= 1) return;
  threads_.reserve(static_cast<std::size_t>(workers));
  for (int w = 0; w < workers; ++w) threads_.emplace_back([this, w] { work(w); });
}

ColumnPool::~ColumnPool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    shutdown_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void ColumnPool::work(int worker) {
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Comparing generations lets a worker that wakes late still join; if that run is already over,
    // cancel_ keeps it from claiming a column.
    work_ready_.wait(lock, [&] { return shutdown_ || generation_ != seen; });
    if (shutdown_) return;
    seen = generation_;
    ++busy_;
    while (!cancel_ && next_ <= last_) {
      const std::int32_t i = next_++;
      const std::function<void(std::int32_t, int)>& solve = *solve_;
      lock.unlock();
      std::exception_ptr error;
      try {
        solve(i, worker);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      // Slots count from the start of the range: with first_ = 5, column 7 uses slot 2.
      const auto k = static_cast<std::size_t>(i - first_);
      errors_[k] = error;
      done_[k] = 1;
      progress_.notify_all();
    }
    --busy_;
    progress_.notify_all();
  }
}

// Lets no worker start another column and waits until none is inside solve.
void ColumnPool::stop_and_wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cancel_ = true;
  // busy_ stays raised between columns, so zero means no worker still holds the reference to the
  // caller's solve.
  progress_.wait(lock, [&] { return busy_ == 0; });
  solve_ = nullptr;
}

void ColumnPool::run(std::int32_t first, std::int32_t last, const std::function<void(std::int32_t, int)>& solve,
                     const std::function<void(std::int32_t)>& accept) {
  if (last < first) return;
  if (threads_.empty()) {
    for (std::int32_t i = first; i <= last; ++i) {
      solve(i, 0);
      accept(i);
    }
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    solve_ = &solve;
    first_ = first;
    last_ = last;
    next_ = first;
    done_.assign(static_cast<std::size_t>(last - first + 1), 0);
    errors_.assign(done_.size(), nullptr);
    cancel_ = false;
    ++generation_;
  }
  work_ready_.notify_all();
  try {
    for (std::int32_t i = first; i <= last; ++i) {
      std::exception_ptr error;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        const auto k = static_cast<std::size_t>(i - first);
        progress_.wait(lock, [&] { return done_[k] != 0; });
        error = errors_[k];
      }
      if (error) std::rethrow_exception(error);
      accept(i);
    }
  } catch (...) {
    // Later columns may still be solving, and unwinding would destroy what solve refers to.
    stop_and_wait();
    throw;
  }
  stop_and_wait();
}

}  // namespace consol1d
