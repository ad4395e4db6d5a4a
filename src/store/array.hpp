// Array<T, Rank>: 1-based (or any lower bound), column-major, zero-initialised storage.
// The model store keeps every model and result array in this type so that index arithmetic lives in
// one place. Index checks are compiled in when CONSOL1D_BOUNDS_CHECK is defined.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace consol1d {

template <typename T, int Rank>
class Array {
  static_assert(Rank >= 1 && Rank <= 4, "Array supports ranks 1 to 4");

 public:
  Array() = default;

  // Allocates with lower bound 1 in every dimension; an extent below 1 gives an empty array.
  template <typename... E>
  void allocate(E... extents) {
    static_assert(sizeof...(E) == Rank, "one extent per dimension");
    std::array<std::int64_t, Rank> lo{};
    lo.fill(1);
    allocate_bounds(lo, {static_cast<std::int64_t>(extents)...});
  }

  // Allocates with explicit lower bounds (for example CalcOption(0..8)).
  void allocate_bounds(const std::array<std::int64_t, Rank>& lower, const std::array<std::int64_t, Rank>& extents) {
    std::size_t total = 1;
    for (int d = 0; d < Rank; ++d) {
      lower_[d] = lower[d];
      extent_[d] = extents[d] < 1 ? 0 : extents[d];
      total *= static_cast<std::size_t>(extent_[d]);
    }
    stride_[0] = 1;
    for (int d = 1; d < Rank; ++d) stride_[d] = stride_[d - 1] * extent_[d - 1];
    origin_ = 0;
    for (int d = 0; d < Rank; ++d) origin_ += lower_[d] * stride_[d];
    data_.assign(total, T{});
    allocated_ = true;
  }

  void deallocate() {
    data_.clear();
    data_.shrink_to_fit();
    extent_.fill(0);
    allocated_ = false;
  }

  bool allocated() const { return allocated_; }
  bool empty() const { return data_.empty(); }
  // Extent of dimension d (1-based dimension number).
  std::int64_t extent(int d) const { return extent_[d - 1]; }
  std::int64_t lower(int d) const { return lower_[d - 1]; }
  std::size_t size() const { return data_.size(); }

  void fill(const T& v) {
    for (auto& x : data_) x = v;
  }

  template <typename... I>
  T& operator()(I... idx) {
    return data_[offset({static_cast<std::int64_t>(idx)...})];
  }
  template <typename... I>
  const T& operator()(I... idx) const {
    return data_[offset({static_cast<std::int64_t>(idx)...})];
  }

  // Contiguous storage in column-major order (first index fastest).
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }

 private:
  std::size_t offset(const std::array<std::int64_t, Rank>& idx) const {
#ifndef CONSOL1D_BOUNDS_CHECK
    // The element's offset is sum(idx * stride) less the offset the lower bounds would have: one multiply
    // and add per dimension, the first dimension's stride being 1.
    std::int64_t off = idx[0] - origin_;
    for (int d = 1; d < Rank; ++d) off += idx[d] * stride_[d];
    return static_cast<std::size_t>(off);
#else
    std::int64_t off = 0;
    for (int d = 0; d < Rank; ++d) {
      const std::int64_t i = idx[d] - lower_[d];
#ifdef CONSOL1D_BOUNDS_CHECK
      if (i < 0 || i >= extent_[d]) {
        throw std::out_of_range("array index " + std::to_string(idx[d]) + " out of range in dimension " +
                                std::to_string(d + 1) + " (bounds " + std::to_string(lower_[d]) + ".." +
                                std::to_string(lower_[d] + extent_[d] - 1) + ")");
      }
#endif
      off += i * stride_[d];
    }
    return static_cast<std::size_t>(off);
#endif
  }

  std::vector<T> data_;
  std::array<std::int64_t, Rank> lower_{};
  std::array<std::int64_t, Rank> extent_{};
  std::array<std::int64_t, Rank> stride_{};
  std::int64_t origin_ = 0;  // sum of lower bound * stride over the dimensions
  bool allocated_ = false;
};

}  // namespace consol1d
