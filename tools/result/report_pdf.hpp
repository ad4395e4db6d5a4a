// The report printed to PDF through headless Chromium: the page's print stylesheet lays it out on A4 or Letter
// portrait pages, with the title and page numbers in the browser's header and footer.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>

namespace consol1d::result_tool {

// The Chromium to print with: $CONSOL1D_CHROMIUM, else chromium or chromium-browser on PATH; nothing when
// neither is there.
std::optional<std::string> find_chromium();

// Prints the page `html` (a file) to `pdf` on `paper` ("a4" or "letter"). Returns kToolOk, or kToolOutputFail
// after a message on err when Chromium is missing (naming the package to install) or writes no PDF.
int print_report_pdf(const std::string& html, const std::string& pdf, const std::string& paper, std::ostream& err);

}  // namespace consol1d::result_tool
