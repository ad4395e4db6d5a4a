// Printing the report with headless Chromium. The page is opened with "#print=PAPER": the page code then draws
// every chart at once at the printed width and sets the paper size; --virtual-time-budget lets it finish before
// Chromium prints.
#include "report_pdf.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include "result_tool.hpp"

extern char** environ;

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

namespace {

// Runs argv with standard output and error going to log; returns the exit status (-1 when it did not run).
int run(const std::vector<std::string>& args, const fs::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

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
                                "--print-to-pdf=" + fs::absolute(pdf).string()};
  if (::getuid() == 0) args.emplace_back("--no-sandbox");  // Chromium refuses to run its sandbox as root
  args.push_back("file://" + fs::absolute(html).string() + "#print=" + paper);
  const int status = run(args, log);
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
