// Progress of a long run for a person watching: the phase and the share of points or elements done, redrawn
// in place on one line of standard error. Shown only when standard error is a terminal, so logs, pipes and the
// console lines on standard output stay exactly as they are.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace consol1d {

class RunProgress {
 public:
  // out: where to draw, or nullptr to draw nothing.
  explicit RunProgress(std::ostream* out) : out_(out) {}
  ~RunProgress() { clear(); }  // an error message after a failed phase starts on a clean line
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;
  // The stream given when it is a terminal (standard error's descriptor), else nullptr.
  static std::ostream* terminal_or_null(std::ostream& err, int fd);

  // Done items of a phase; redrawn when the whole percentage changes, so a long phase writes at most about a
  // hundred short lines.
  void update(const std::string& phase, std::int64_t done, std::int64_t total);
  // Removes the progress line (before a console line, and at the end of a phase).
  void clear();

 private:
  std::ostream* out_;
  std::string phase_;
  int shown_percent_ = -1;
  bool visible_ = false;
};

}  // namespace consol1d
