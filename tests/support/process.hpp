// Runs a program as a child process and captures its standard output, standard error and exit status.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace consol1d::testing {

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string out;
  std::string err;
};

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs argv[0] with the given arguments in folder cwd (empty: the current folder).
inline ProcessResult run_process(const std::vector<std::string>& argv, const std::string& cwd = "") {
  char outName[] = "/tmp/consol1d-test-out-XXXXXX";
  char errName[] = "/tmp/consol1d-test-err-XXXXXX";
  const int outFd = mkstemp(outName);
  const int errFd = mkstemp(errName);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ProcessResult r;
  std::string oldCwd;
  if (!cwd.empty()) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) oldCwd = buf;
    if (chdir(cwd.c_str()) != 0) return r;
  }
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  if (!oldCwd.empty() && chdir(oldCwd.c_str()) != 0) {
  }
  posix_spawn_file_actions_destroy(&actions);
  if (rc == 0) {
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
  close(outFd);
  close(errFd);
  r.out = slurp(outName);
  r.err = slurp(errName);
  unlink(outName);
  unlink(errName);
  return r;
}

// Runs argv[0] in folder cwd with standard error on a pseudo-terminal (so the program sees a terminal there)
// and standard output in a file; err holds what the terminal received.
inline ProcessResult run_process_with_terminal_stderr(const std::vector<std::string>& argv, const std::string& cwd) {
  ProcessResult r;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return r;
  const std::string terminal = ptsname(master);
  char outName[] = "/tmp/consol1d-test-out-XXXXXX";
  const int outFd = mkstemp(outName);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  char buf[4096];
  std::string oldCwd;
  if (getcwd(buf, sizeof buf)) oldCwd = buf;
  if (chdir(cwd.c_str()) != 0) return r;
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  if (!oldCwd.empty() && chdir(oldCwd.c_str()) != 0) {
  }
  posix_spawn_file_actions_destroy(&actions);
  close(outFd);
  if (rc == 0) {
    // Read the terminal until the child has closed it (EIO), so its writes never block on a full buffer.
    for (;;) {
      const ssize_t got = read(master, buf, sizeof buf);
      if (got > 0) {
        r.err.append(buf, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
  close(master);
  r.out = slurp(outName);
  unlink(outName);
  return r;
}

}  // namespace consol1d::testing
