/*
 * Keeps one status line up to date on the given stream and wipes it on request, remembering the
 * last phase and percentage drawn so that a repeated pair writes nothing.
 */
#include "driver/progress.hpp"

#include <unistd.h>

namespace consol1d {

std::ostream* RunProgress::terminal_or_null(std::ostream& err, int fd) { return isatty(fd) ? &err : nullptr; }

void RunProgress::update(const std::string& phase, std::int64_t done, std::int64_t total) {
  if (!out_ || total <= 0) return;
  // Integer division rounds down, so 199 of 200 shows 99% and 100% needs done to reach total.
  const int percent = static_cast<int>(100 * done / total);
  if (phase == phase_ && percent == shown_percent_) return;
  phase_ = phase;
  shown_percent_ = percent;
  visible_ = true;
  // Carriage return and erase-to-end-of-line redraw the same terminal line.
  *out_ << "\rconsol1d: " + phase + " " + std::to_string(done) + "/" + std::to_string(total) + " (" +
               std::to_string(percent) + "%)\033[K"
        << std::flush;
}

void RunProgress::clear() {
  if (!out_ || !visible_) return;
  *out_ << "\r\033[K" << std::flush;
  visible_ = false;
  phase_.clear();
  shown_percent_ = -1;
}

}  // namespace consol1d
