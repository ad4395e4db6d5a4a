// Claims of variant folders: lock files created with O_CREAT | O_EXCL, so that two runs or array tasks
// never run one variant at the same time.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "study.hpp"

namespace consol1d::study {

namespace fs = std::filesystem;

namespace {

constexpr const char* kTakeoverFile = "claim.takeover";
// A takeover lock older than this belongs to a process that died while taking a claim over.
constexpr double kTakeoverStale = 60;

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string this_host() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool create_exclusive(const fs::path& p, const std::string& text) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    const auto n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return true;
}

std::optional<ClaimHolder> parse_holder(const std::string& text) {
  try {
    const auto j = ojson::parse(text);
    return ClaimHolder{j.at("host").get<std::string>(), j.at("pid").get<long>(), j.at("started").get<double>()};
  } catch (const ojson::exception&) {
    return std::nullopt;
  }
}

double age_of_file(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return now_seconds() - static_cast<double>(st.st_mtime);
}

// Why the claim in text is stale, or empty when it is live. A claim being written (empty or half a JSON
// object) counts as live until it is older than stale_after.
std::string stale_reason(const fs::path& lock, const std::string& text, double stale_after) {
  const auto h = parse_holder(text);
  if (!h) {
    const double age = age_of_file(lock);
    return age > stale_after ? "an unreadable claim " + std::to_string(static_cast<long>(age)) + " s old" : "";
  }
  if (h->host == this_host() && ::kill(static_cast<pid_t>(h->pid), 0) != 0 && errno == ESRCH)
    return "process " + std::to_string(h->pid) + " is gone";
  const double age = now_seconds() - h->started;
  if (age > stale_after)
    return "it is " + std::to_string(static_cast<long>(age)) + " s old (stale after " +
           std::to_string(static_cast<long>(stale_after)) + " s)";
  return "";
}

}  // namespace

std::string describe(const ClaimHolder& h) {
  const auto t = static_cast<std::time_t>(h.started);
  char when[32] = "?";
  std::tm tm{};
  if (gmtime_r(&t, &tm)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &tm);
  return "host " + h.host + ", process " + std::to_string(h.pid) + ", since " + when;
}

Claim claim_variant(const std::string& folder, const std::function<double()>& stale_after) {
  const fs::path lock = fs::path(folder) / kClaimFile;
  const std::string mine =
      ojson({{"host", this_host()}, {"pid", static_cast<long>(::getpid())}, {"started", now_seconds()}}).dump() + "\n";
  Claim c;
  if (create_exclusive(lock, mine)) {
    c.result = Claim::Claimed;
    return c;
  }
  const std::string theirs = read_text(lock);
  if (const auto h = parse_holder(theirs)) c.holder = *h;
  c.why = stale_reason(lock, theirs, stale_after());
  if (c.why.empty()) return c;  // Held
  // Taking over is itself guarded by an exclusive file, so that of two processes that both found the claim
  // stale only one replaces it; the claim is read again under the guard, since another may have taken it
  // over (and written its own) in between.
  const fs::path guard = fs::path(folder) / kTakeoverFile;
  if (!create_exclusive(guard, mine)) {
    if (age_of_file(guard) > kTakeoverStale) ::unlink(guard.c_str());
    return c;
  }
  if (read_text(lock) == theirs) {
    ::unlink(lock.c_str());
    if (create_exclusive(lock, mine)) c.result = Claim::TakenOver;
  }
  ::unlink(guard.c_str());
  return c;
}

void release_claim(const std::string& folder) { ::unlink((fs::path(folder) / kClaimFile).c_str()); }

std::optional<ClaimHolder> live_claim(const std::string& folder, double stale_after) {
  const fs::path lock = fs::path(folder) / kClaimFile;
  std::error_code ec;
  if (!fs::exists(lock, ec)) return std::nullopt;
  const std::string text = read_text(lock);
  if (!stale_reason(lock, text, stale_after).empty()) return std::nullopt;
  return parse_holder(text).value_or(ClaimHolder{"?", 0, now_seconds()});
}

}  // namespace consol1d::study
