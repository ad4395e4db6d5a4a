// Printing the report with headless Chromium. The page is opened with "#print=PAPER": the page code then draws
// every chart at once at the printed width and sets the paper size; --virtual-time-budget lets it finish before
// Chromium prints.
#include "report_pdf.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include "child_process.hpp"
#include "result_tool.hpp"

namespace consol1d::result_tool {
namespace fs = std::filesystem;

std::optional<std::string> find_chromium() {
  auto runnable = [](const fs::path& p) { return fs::is_regular_file(p) && ::access(p.c_str(), X_OK) == 0; };
  if (const char* given = std::getenv("CONSOL1D_CHROMIUM"); given && *given) {
    if (runnable(given)) return std::string(given);
    return std::nullopt;
  }
  if (const char* path = std::getenv("PATH")) {
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
      for (const char* name : {"chromium", "chromium-browser"})
        if (!dir.empty() && runnable(fs::path(dir) / name)) return (fs::path(dir) / name).string();
    }
  }
  return std::nullopt;
}

int print_report_pdf(const std::string& html, const std::string& pdf, const std::string& paper, std::ostream& err) {
  const std::optional<std::string> chromium = find_chromium();
  if (!chromium) {
    err << "consol1d-result: error: --pdf needs Chromium, which is not installed: install the Debian package "
           "chromium (scripts/setup does), or name it with CONSOL1D_CHROMIUM\n";
    return kToolOutputFail;
  }
  std::string profile = (fs::temp_directory_path() / "consol1d-pdf-XXXXXX").string();
  if (!::mkdtemp(profile.data())) {
    err << "consol1d-result: error: cannot create a temporary folder for Chromium in " << profile << "\n";
    return kToolOutputFail;
  }
  const fs::path log = fs::path(profile) / "chromium.log";
  std::error_code ec;
  fs::remove(pdf, ec);  // so that a PDF left by an earlier run cannot pass for this one
  std::vector<std::string> args{*chromium,
                                "--headless",
                                "--disable-gpu",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--user-data-dir=" + profile,
                                "--run-all-compositor-stages-before-draw",
                                "--virtual-time-budget=30000",
                                "--no-pdf-header-footer",  // the page prints its own title and page numbers
                                "--print-to-pdf=" + fs::absolute(pdf).string()};
  if (::getuid() == 0) args.emplace_back("--no-sandbox");  // Chromium refuses to run its sandbox as root
  args.push_back("file://" + fs::absolute(html).string() + "#print=" + paper);
  const int status = run_logged(args, log.string());
  const bool written = fs::is_regular_file(pdf, ec) && fs::file_size(pdf, ec) > 0;
  if (status != 0 || !written) {
    std::ifstream in(log);
    std::string line, last;
    while (std::getline(in, line))
      if (!line.empty()) last = line;
    err << "consol1d-result: error: Chromium (" << *chromium << ") wrote no PDF to " << pdf << " (exit status "
        << status << (last.empty() ? "" : "; " + last) << ")\n";
  }
  fs::remove_all(profile, ec);
  return status == 0 && written ? kToolOk : kToolOutputFail;
}

}  // namespace consol1d::result_tool
