// Worker threads that solve the columns of a range (calculation points or soil elements) in parallel while
// the calling thread takes their results over in column order. A pool of one worker is the calling thread
// itself: it solves each column and takes it over before the next (the run on one thread).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace consol1d {

class ColumnPool {
 public:
  // workers <= 1: no thread is started, the calling thread is the one worker.
  explicit ColumnPool(int workers);
  ~ColumnPool();
  ColumnPool(const ColumnPool&) = delete;
  ColumnPool& operator=(const ColumnPool&) = delete;

  int workers() const { return threads_.empty() ? 1 : static_cast<int>(threads_.size()); }

  // Calls solve(i, worker) for every i of first..last on the workers (worker 0..workers()-1, one call at a
  // time per worker) and accept(i) on the calling thread for i = first, first + 1, ... each once solve(i) has
  // returned. An exception from solve(i) is thrown in place of accept(i). When run returns or throws, no
  // worker is inside solve.
  void run(std::int32_t first, std::int32_t last, const std::function<void(std::int32_t, int)>& solve,
           const std::function<void(std::int32_t)>& accept);

 private:
  void work(int worker);
  void stop_and_wait();

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable progress_;
  // The range being solved, guarded by mutex_.
  const std::function<void(std::int32_t, int)>* solve_ = nullptr;
  std::int32_t first_ = 1, last_ = 0, next_ = 1;
  std::vector<char> done_;
  std::vector<std::exception_ptr> errors_;
  std::uint64_t generation_ = 0;
  int busy_ = 0;
  bool cancel_ = false;
  bool shutdown_ = false;
};

}  // namespace consol1d
