// FixedText<N>: a fixed-width, blank-padded text field as the binary formats carry them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace consol1d {

template <std::size_t N>
class FixedText {
 public:
  FixedText() { bytes_.fill(' '); }
  explicit FixedText(std::string_view s) { assign(s); }

  // Copies at most N characters and pads the rest with blanks.
  void assign(std::string_view s) {
    bytes_.fill(' ');
    for (std::size_t i = 0; i < N && i < s.size(); ++i) bytes_[i] = s[i];
  }
  // Copies exactly N raw bytes.
  void assign_raw(const char* p) {
    for (std::size_t i = 0; i < N; ++i) bytes_[i] = p[i];
  }

  static constexpr std::size_t width() { return N; }
  const char* data() const { return bytes_.data(); }
  char* data() { return bytes_.data(); }
  std::string_view view() const { return {bytes_.data(), N}; }
  // The text without trailing blanks.
  std::string_view trimmed() const {
    std::size_t n = N;
    while (n > 0 && bytes_[n - 1] == ' ') --n;
    return {bytes_.data(), n};
  }
  char operator[](std::size_t i) const { return bytes_[i]; }
  bool operator==(const FixedText& o) const { return bytes_ == o.bytes_; }

 private:
  std::array<char, N> bytes_{};
};

}  // namespace consol1d
