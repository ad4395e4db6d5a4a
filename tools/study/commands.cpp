// The study commands: plan the variants, run them (local pool, Slurm array, one task), gather the outputs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "binary_codec.hpp"
#include "json_codec.hpp"
#include "result_tool.hpp"
#include "study.hpp"

namespace consol1d::study {

namespace fs = std::filesystem;

namespace {

// Turns a study into a folder of variants and takes that folder through to tables and a page.
// plan_command writes the inputs and the manifest, and the other commands start by reading that
// manifest back. What carries over between commands is files, not memory: variant_state judges a
// variant from its status, input and result files, so run, task and slurm can be repeated and pick
// up only what is missing. The local pool and the Slurm tasks both end in run_variant, which
// writes the status that variant_state reads. gather_command then evaluates the done variants.
constexpr const char* kManifest = "manifest.json";

std::vector<unsigned char> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  const auto size = static_cast<std::streamoff>(in.tellg());
  std::vector<unsigned char> bytes(static_cast<std::size_t>(std::max<std::streamoff>(size, 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}

// Writes through a temporary file and a rename, so a reader never sees half a file.
void write_atomic(const fs::path& path, const std::string& text) {
  // The temporary file sits in the target's own folder, hence on the same file system, which a
  // rename needs to replace the target in one step.
  const fs::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) throw StudyError(tmp.string() + ": cannot create the file");
    out << text;
    // Closing before the test flushes the buffer, so a full disk shows here as an error and the
    // old target is left in place.
    out.close();
    if (!out) throw StudyError(tmp.string() + ": write failure");
  }
  fs::rename(tmp, path);
}

// 10 significant digits in the tables; a chart legend reads at a glance with 6.
std::string number_text(double v, int digits = 10) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// Quotes a field only when it holds a comma, a quote or a line feed, and doubles inner quotes: 5"
// pipe becomes "5"" pipe".
std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

void add_field(std::string& line, const std::string& text) {
  line += ',';
  line += text;
}

// Strips spaces only; tabs and line ends stay. Text made of spaces alone becomes empty.
std::string trimmed(std::string s) {
  const auto a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// One planned variant as the manifest records it. number counts from 1, while positions in
// Manifest::variants count from 0. The paths are relative to Manifest::dir, hash belongs to the
// planned input bytes, and values follow the order of Manifest::parameters.
struct Variant {
  int number = 0;
  std::string folder, input, result, hash;
  std::vector<double> values;
};

struct Manifest {
  fs::path dir;
  std::vector<std::string> parameters;
  std::vector<Output> outputs;
  std::vector<Variant> variants;
  bool keep_all = false;
  std::string design;  // grid, latin_hypercube, monte_carlo
};

constexpr const char* kExtract = "extract.csv";
constexpr const char* kStatus = "status.json";

Manifest read_manifest(const std::string& dir) {
  Manifest m;
  m.dir = fs::absolute(dir);
  const auto bytes = read_all(m.dir / kManifest);
  if (bytes.empty()) throw StudyError((m.dir / kManifest).string() + ": no manifest (run plan first)");
  try {
    const auto doc = ojson::parse(bytes.begin(), bytes.end());
    for (const auto& p : doc.at("parameters")) m.parameters.push_back(p.at("name").get<std::string>());
    m.keep_all = doc.value("keep", std::string("outputs")) == "all";
    m.design = doc.at("study").at("design").value("kind", std::string());
    const auto& outs = doc.at("study").at("outputs");
    for (std::size_t i = 0; i < outs.size(); ++i)
      m.outputs.push_back(parse_output(outs[i], "/outputs/" + std::to_string(i)));
    for (const auto& v : doc.at("variants")) {
      Variant x;
      x.number = v.at("variant").get<int>();
      x.folder = v.at("folder").get<std::string>();
      x.input = v.at("input").get<std::string>();
      x.result = v.at("result").get<std::string>();
      x.hash = v.at("input_hash").get<std::string>();
      x.values = v.at("values").get<std::vector<double>>();
      m.variants.push_back(std::move(x));
    }
  } catch (const ojson::exception& e) {
    throw StudyError((m.dir / kManifest).string() + ": not a study manifest: " + e.what());
  }
  return m;
}

// What the last run of a variant left in its status file.
struct VariantState {
  bool done = false;  // the run checks out: planned input, normal end, extract (and with keep all, result)
  bool ran = false;
  std::string exit_status;  // as recorded: a number, or "signal N"
  std::string error;
  double seconds = 0;  // the solver's wall time
  ojson status;        // status.json as read
  // Outputs of the manifest that neither status.json records nor the extract can give: the variant has to
  // run again for them (only set for done variants).
  std::vector<std::string> run_again;
  std::vector<Evaluated> outputs;  // done variants: the manifest's outputs
  bool complete() const { return done && run_again.empty(); }
};

fs::path result_path(const Manifest& m, const Variant& v) { return m.dir / v.result; }

// The extract with the final settlements and stage starts status.json carries; throws StudyError.
Extract read_extract(const Manifest& m, const Variant& v, const ojson& status) {
  const fs::path path = m.dir / v.folder / kExtract;
  const auto bytes = read_all(path);
  Extract e = parse_extract_csv(std::string(bytes.begin(), bytes.end()), path.string());
  e.finals.assign(e.points.size(), std::nullopt);
  for (const auto& f : status.value("final_settlements", ojson::array())) {
    const auto at = std::find(e.points.begin(), e.points.end(), f.at("point").get<int>());
    if (at != e.points.end() && f.at("value").is_number())
      e.finals[static_cast<std::size_t>(at - e.points.begin())] = f.at("value").get<double>();
  }
  for (const auto& s : status.value("stage_starts", ojson::array()))
    e.stage_starts.emplace_back(s.at("stage").get<int>(), s.at("day").get<int>());
  return e;
}

// The manifest's outputs of a variant whose run checks out: the values status.json recorded for the same
// definition, the others from the kept result file or else from the extract (Missing when it cannot give one).
std::vector<Evaluated> variant_outputs(const Manifest& m, const Variant& v, const ojson& status) {
  std::vector<Evaluated> got(m.outputs.size());
  std::vector<std::size_t> open;
  const auto recorded = status.value("outputs", ojson::array());
  for (std::size_t k = 0; k < m.outputs.size(); ++k) {
    const auto key = m.outputs[k].key();
    const auto it = std::find_if(recorded.begin(), recorded.end(),
                                 [&](const ojson& r) { return r.value("key", std::string()) == key; });
    if (it == recorded.end()) {
      open.push_back(k);
    } else if (it->at("value").is_number()) {
      got[k] = {Evaluated::Value, it->at("value").get<double>(), {}};
    } else {
      got[k] = {Evaluated::Undefined, 0, it->value("why", std::string())};
    }
  }
  if (open.empty()) return got;
  if (m.keep_all) {
    std::vector<Output> wanted;
    for (auto k : open) wanted.push_back(m.outputs[k]);
    std::string problem;
    if (const auto full = probe_result(result_path(m, v).string(), output_points(wanted), problem)) {
      for (auto k : open) got[k] = evaluate_on_extract(m.outputs[k], *full);
      return got;
    }
  }
  try {
    const Extract e = read_extract(m, v, status);
    for (auto k : open) got[k] = evaluate_on_extract(m.outputs[k], e);
  } catch (const StudyError& e) {
    for (auto k : open) got[k] = {Evaluated::Missing, 0, e.what()};
  }
  return got;
}

// A variant is done only when its recorded run used the planned input, the solver ended normally (0, or
// 60 after the end-of-run marker) and what the run keeps checks out: the extract still has the hash
// status.json recorded, and with keep all the result file is complete.
VariantState variant_state(const Manifest& m, const Variant& v) {
  VariantState st;
  const auto status_bytes = read_all(m.dir / v.folder / kStatus);
  if (status_bytes.empty()) return st;
  try {
    st.status = ojson::parse(status_bytes.begin(), status_bytes.end());
  } catch (const ojson::exception&) {
    return st;
  }
  st.ran = true;
  st.exit_status = st.status.value("exit_status", std::string());
  st.error = st.status.value("error", std::string());
  st.seconds = st.status.value("seconds", 0.0);
  if (st.status.value("input_hash", std::string()) != v.hash || hex64(fnv1a64(read_all(m.dir / v.input))) != v.hash) {
    st.ran = false;
    return st;
  }
  if (st.exit_status != "0" && st.exit_status != "60") return st;
  const auto extract_hash = st.status.value("extract_hash", std::string());
  if (extract_hash.empty()) return st;  // the run did not get as far as its extract: error says why
  if (hex64(fnv1a64(read_all(m.dir / v.folder / kExtract))) != extract_hash) {
    if (st.error.empty()) st.error = "the extract is missing or changed";
    return st;
  }
  if (m.keep_all) {
    std::string problem;
    if (!probe_result(result_path(m, v).string(), {}, problem)) {
      if (st.error.empty()) st.error = problem;
      return st;
    }
  }
  st.done = true;
  st.outputs = variant_outputs(m, v, st.status);
  for (std::size_t k = 0; k < st.outputs.size(); ++k)
    if (st.outputs[k].state == Evaluated::Missing) st.run_again.push_back(m.outputs[k].name);
  return st;
}

// Prefers the last tagged line to the last non-blank one: a log ending in "INPUT ERROR in layer 2"
// and then "stopped" gives the first of these. A log that cannot be read gives empty text.
std::string last_error_line(const fs::path& log) {
  std::ifstream in(log);
  std::string line, last, tagged;
  while (std::getline(in, line)) {
    const auto t = trimmed(line);
    if (t.empty()) continue;
    last = t;
    if (t.rfind("consol1d:", 0) == 0 || t.find("INPUT ERROR") != std::string::npos) tagged = t;
  }
  return tagged.empty() ? last : tagged;
}

// Deletes the result files a study does not keep on a thread of its own: unlinking a file of hundreds of MB
// takes tens of milliseconds, which the next variant's solver need not wait for. Only one file is handed
// over at a time, so the disk holds at most one result file more than there are solvers running.
class Deleter {
 public:
  static constexpr std::uintmax_t kSmallFile = 64u << 20;
  Deleter() : thread_([this] { loop(); }) {}
  Deleter(const Deleter&) = delete;
  Deleter& operator=(const Deleter&) = delete;
  ~Deleter() {
    {
      std::lock_guard<std::mutex> g(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void hand(fs::path path) {
    // A small file goes at once: handing it over would cost more than the unlink.
    std::error_code ec;
    if (fs::file_size(path, ec) < kSmallFile || ec) {
      fs::remove(path, ec);
      return;
    }
    std::unique_lock<std::mutex> g(lock_);
    wake_.wait(g, [&] { return !pending_; });
    pending_ = std::move(path);
    wake_.notify_all();
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> g(lock_);
    while (true) {
      wake_.wait(g, [&] { return pending_ || stop_; });
      if (!pending_) return;
      const fs::path path = *pending_;
      g.unlock();
      std::error_code ec;
      fs::remove(path, ec);
      g.lock();
      pending_.reset();
      wake_.notify_all();
    }
  }
  std::mutex lock_;
  std::condition_variable wake_;
  std::optional<fs::path> pending_;
  bool stop_ = false;
  std::thread thread_;
};

// Runs one variant: removes its old result, extract and status, runs the solver with its console in
// solver.log, extracts the outputs and curves from a complete result file (deleted after that unless the
// study keeps every file), and records the run in status.json, written last.
void run_variant(const Manifest& m, const Variant& v, const std::string& solver, Deleter& deleter) {
  const fs::path folder = m.dir / v.folder;
  std::error_code ec;
  fs::remove(result_path(m, v), ec);
  fs::remove(folder / kStatus, ec);
  fs::remove(folder / kExtract, ec);
  const fs::path log = folder / "solver.log";
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string input = (m.dir / v.input).string();
  std::vector<char*> args{const_cast<char*>(solver.c_str()), const_cast<char*>(input.c_str()), nullptr};
  pid_t pid = 0;
  const auto started = std::chrono::steady_clock::now();
  const int rc = posix_spawnp(&pid, solver.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (fd >= 0) ::close(fd);
  ojson status = ojson::object();
  status["input_hash"] = hex64(fnv1a64(read_all(m.dir / v.input)));
  status["keep"] = m.keep_all ? "all" : "outputs";
  bool normal = false;
  if (rc != 0) {
    status["exit_status"] = "127";
    status["error"] = "cannot start the solver " + solver + ": " + std::strerror(rc);
  } else {
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    status["exit_status"] = WIFEXITED(ws) ? std::to_string(WEXITSTATUS(ws))
                                          : "signal " + std::to_string(WIFSIGNALED(ws) ? WTERMSIG(ws) : 0);
    status["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    normal = WIFEXITED(ws) && (WEXITSTATUS(ws) == 0 || WEXITSTATUS(ws) == 60);
    status["error"] = normal ? "" : last_error_line(log);
  }
  if (normal) {
    std::string problem;
    if (const auto full = probe_result(result_path(m, v).string(), output_points(m.outputs), problem)) {
      const Extract e = decimated(*full);
      const std::string csv = extract_csv(e);
      write_atomic(folder / kExtract, csv);
      status["extract"] = kExtract;
      status["extract_hash"] = hex64(fnv1a64(std::vector<unsigned char>(csv.begin(), csv.end())));
      ojson outs = ojson::array();
      for (const auto& o : m.outputs) {
        const auto got = evaluate_on_extract(o, *full);
        ojson entry = {{"name", o.name}, {"key", o.key()}, {"value", nullptr}};
        if (got.state == Evaluated::Value)
          entry["value"] = got.value;
        else
          entry["why"] = got.why;
        outs.push_back(std::move(entry));
      }
      status["outputs"] = std::move(outs);
      ojson finals = ojson::array();
      for (std::size_t k = 0; k < e.points.size(); ++k)
        finals.push_back({{"point", e.points[k]}, {"value", e.finals[k] ? ojson(*e.finals[k]) : ojson(nullptr)}});
      status["final_settlements"] = std::move(finals);
      ojson starts = ojson::array();
      for (const auto& [id, day] : e.stage_starts) starts.push_back({{"stage", id}, {"day", day}});
      status["stage_starts"] = std::move(starts);
    } else {
      status["error"] = problem;
    }
    if (!m.keep_all) deleter.hand(result_path(m, v));
  }
  write_atomic(folder / kStatus, status.dump() + "\n");
}

// The three counts add up to the number of variants in the manifest.
struct Counts {
  std::size_t done = 0, failed = 0, not_run = 0;
  double solver_seconds = 0;  // sum over the done variants
};

// failures.csv: every variant that is not done, with what its last run recorded.
Counts write_failures(const Manifest& m) {
  Counts c;
  std::string text = "variant,exit_status,error\n";
  for (const auto& v : m.variants) {
    auto st = variant_state(m, v);
    if (st.complete()) {
      ++c.done;
      c.solver_seconds += st.seconds;
      continue;
    }
    if (st.done) {
      ++c.not_run;
      std::string names;
      for (const auto& n : st.run_again) names += (names.empty() ? "" : ", ") + n;
      text += std::to_string(v.number) + ",," + csv_field("run again: the extract cannot give " + names) + "\n";
      continue;
    }
    if (!st.ran) {
      ++c.not_run;
      text += std::to_string(v.number) + ",,not run\n";
      continue;
    }
    ++c.failed;
    if (st.error.empty()) st.error = "no complete result file";
    text += std::to_string(v.number) + "," + csv_field(st.exit_status) + "," + csv_field(st.error) + "\n";
  }
  write_atomic(m.dir / "failures.csv", text);
  return c;
}

// The counts and, after a run, its wall time beside the solver time of every done variant (the lower bound
// of the wall time is that sum over the cores).
int report_counts(const Manifest& m, const Counts& c, std::ostream& out, double wall_seconds = -1) {
  out << c.done << " of " << m.variants.size() << " variants done";
  if (c.failed + c.not_run > 0) out << ", " << c.failed << " failed, " << c.not_run << " not run (see failures.csv)";
  out << "\n";
  if (wall_seconds >= 0) {
    char line[160];
    std::snprintf(line, sizeof line, "wall time %.2f s; solver time of the done variants %.2f s\n", wall_seconds,
                  c.solver_seconds);
    out << line;
  }
  return c.done == m.variants.size() ? kToolOk : kToolVariantsFailed;
}

// The age after which another run's claim is stale: --stale-after, else 10 times the longest finished
// variant but at least a minute (a variant's time varies with the machine's load), an hour before any
// variant has finished. Worked out on first use only, since it reads every status file.
class StaleAfter {
 public:
  StaleAfter(const Manifest& m, double given) : m_(m), value_(given) {}
  double operator()() {
    std::call_once(once_, [&] {
      if (value_ > 0) return;
      double longest = -1;
      for (const auto& v : m_.variants) {
        const auto bytes = read_all(m_.dir / v.folder / kStatus);
        if (bytes.empty()) continue;
        const auto j = ojson::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (j.is_object() && j.contains("extract_hash")) longest = std::max(longest, j.value("seconds", 0.0));
      }
      value_ = longest >= 0 ? std::max(60.0, 10 * longest) : 3600.0;
    });
    return value_;
  }

 private:
  const Manifest& m_;
  double value_;
  std::once_flag once_;
};

// The variants among positions first .. last - 1 that are not done.
std::vector<std::size_t> missing_variants(const Manifest& m, std::size_t first, std::size_t last) {
  std::vector<std::size_t> todo;
  for (std::size_t i = first; i < last && i < m.variants.size(); ++i)
    if (!variant_state(m, m.variants[i]).complete()) todo.push_back(i);
  return todo;
}

// Claims a variant and runs it unless another run holds it or finished it meanwhile. Returns false when the
// variant was left to another run; messages go to err.
bool claim_and_run(const Manifest& m, const Variant& v, const std::string& solver, StaleAfter& stale_after,
                   Deleter& deleter, std::ostream& err, std::mutex& err_lock) {
  const std::string folder = (m.dir / v.folder).string();
  const Claim c = claim_variant(folder, std::ref(stale_after));
  if (c.result == Claim::Held) {
    std::lock_guard<std::mutex> g(err_lock);
    err << "\r\033[Kconsol1d-study: variant " << v.number << " is claimed by another run ("
        << (c.holder.host.empty() ? std::string("claim being written") : describe(c.holder)) << "); skipped\n";
    return false;
  }
  if (c.result == Claim::TakenOver) {
    std::lock_guard<std::mutex> g(err_lock);
    err << "\r\033[Kconsol1d-study: warning: variant " << v.number << ": took over the claim of " << describe(c.holder)
        << ": " << c.why << "\n";
  }
  // A run that listed this variant before another run finished it must not run it again.
  if (variant_state(m, v).complete()) {
    release_claim(folder);
    return true;
  }
  run_variant(m, v, solver, deleter);
  release_claim(folder);
  return true;
}

// Runs the variants whose positions are listed, several at a time; on a terminal one line shows done,
// failed and left and the rate.
std::size_t run_pool(const Manifest& m, const std::vector<std::size_t>& todo, StaleAfter& stale_after, int jobs,
                     const std::string& solver, bool progress, std::ostream& err) {
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::size_t finished = 0, failed = 0, skipped = 0;
  double drawn = -1;  // seconds into the run of the last progress line
  Deleter deleter;
  const auto start = std::chrono::steady_clock::now();
  auto worker = [&] {
    while (true) {
      const std::size_t k = next++;
      if (k >= todo.size()) return;
      const auto& v = m.variants[todo[k]];
      const bool ran = claim_and_run(m, v, solver, stale_after, deleter, err, lock);
      const bool ok = ran && variant_state(m, v).complete();
      std::lock_guard<std::mutex> g(lock);
      ++finished;
      if (!ran)
        ++skipped;
      else if (!ok)
        ++failed;
      // At most about ten redraws a second, and the last one.
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (progress && (s - drawn >= 0.1 || finished == todo.size())) {
        drawn = s;
        char line[200];
        std::snprintf(line, sizeof line, "\rrun: %zu done, %zu failed, %zu skipped, %zu left, %.1f variants/s\033[K",
                      finished - failed - skipped, failed, skipped, todo.size() - finished,
                      s > 0 ? static_cast<double>(finished - skipped) / s : 0.0);
        err << line << std::flush;
      }
    }
  };
  std::vector<std::thread> threads;
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, jobs)), todo.size());
  for (std::size_t t = 0; t < n; ++t) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  if (progress && !todo.empty()) err << "\r\033[K" << std::flush;
  return skipped;
}

// Inside single quotes the shell expands nothing; a single quote itself closes, escapes and
// reopens them, so it's becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command, returning its exit status and standard output.
int capture(const std::string& command, std::string& output) {
  output.clear();
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  const int ws = ::pclose(p);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

// "0-3,7,9-10" from ascending numbers.
std::string ranges_text(const std::vector<std::size_t>& ids) {
  std::string text;
  for (std::size_t i = 0; i < ids.size();) {
    // For 0,1,2,3,7,9,10 the run from i = 0 grows to k = 3 and gives 0-3; i = 4 then gives 7 alone
    // and i = 5 gives 9-10.
    std::size_t k = i;
    while (k + 1 < ids.size() && ids[k + 1] == ids[k] + 1) ++k;
    if (!text.empty()) text += ",";
    text += std::to_string(ids[i]);
    if (k > i) text += "-" + std::to_string(ids[k]);
    i = k + 1;
  }
  return text;
}

std::optional<double> rounded(const std::optional<double>& v) {
  if (!v) return v;
  return std::strtod(number_text(*v).c_str(), nullptr);
}

ojson json_number(const std::optional<double>& v) { return v ? ojson(*rounded(v)) : ojson(nullptr); }

// Equal-width bins from the lowest to the highest value, about the square root of the count of them; an
// output with one value throughout has no bins, only that value.
ojson histogram(std::vector<double> v) {
  if (v.empty()) return nullptr;
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  const double low = *lo, high = *hi;
  if (!(high > low)) return {{"constant", *rounded(low)}, {"count", v.size()}};
  const auto bins = std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(std::sqrt(v.size()))), 1, 40);
  const double width = (high - low) / static_cast<double>(bins);
  std::vector<std::size_t> counts(bins, 0);
  for (double x : v) ++counts[std::min(counts.size() - 1, static_cast<std::size_t>((x - low) / width))];
  return {{"min", low}, {"width", width}, {"counts", counts}};
}

// A grid study's chart of each output against each parameter: one line per combination of the other
// parameters' levels, up to kGridLines; with more combinations, the P5, P50 and P95 over them at each level.
constexpr std::size_t kGridLines = 8;

ojson grid_charts(const Manifest& m, const std::vector<std::vector<std::optional<double>>>& values) {
  const std::size_t P = m.parameters.size();
  ojson charts = ojson::array();
  for (std::size_t k = 0; k < m.outputs.size(); ++k) {
    for (std::size_t j = 0; j < P; ++j) {
      std::vector<double> levels;
      for (const auto& v : m.variants) levels.push_back(v.values[j]);
      std::sort(levels.begin(), levels.end());
      levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
      // Combinations of the other parameters in the order the grid first meets them.
      std::vector<std::vector<double>> combos;
      std::vector<std::vector<std::optional<double>>> ys;
      for (std::size_t i = 0; i < m.variants.size(); ++i) {
        std::vector<double> other;
        for (std::size_t q = 0; q < P; ++q)
          if (q != j) other.push_back(m.variants[i].values[q]);
        auto at = std::find(combos.begin(), combos.end(), other);
        if (at == combos.end()) {
          combos.push_back(other);
          ys.emplace_back(levels.size());
          at = combos.end() - 1;
        }
        const auto level = std::lower_bound(levels.begin(), levels.end(), m.variants[i].values[j]) - levels.begin();
        ys[static_cast<std::size_t>(at - combos.begin())][static_cast<std::size_t>(level)] = values[i][k];
      }
      ojson lines = ojson::array();
      auto line = [&](const std::string& label, const std::vector<std::optional<double>>& y) {
        ojson yy = ojson::array();
        for (const auto& v : y) yy.push_back(json_number(v));
        lines.push_back({{"label", label}, {"y", yy}});
      };
      if (combos.size() <= kGridLines) {
        for (std::size_t c = 0; c < combos.size(); ++c) {
          std::string label;
          for (std::size_t q = 0, n = 0; q < P; ++q)
            if (q != j) {
              label += (n ? ", " : "") + m.parameters[q] + " = " + number_text(combos[c][n], 6);
              ++n;
            }
          line(label.empty() ? m.outputs[k].name : label, ys[c]);
        }
      } else {
        for (const auto& [name, p] : {std::pair{"P5", 0.05}, std::pair{"P50", 0.5}, std::pair{"P95", 0.95}}) {
          std::vector<std::optional<double>> y(levels.size());
          for (std::size_t l = 0; l < levels.size(); ++l) {
            std::vector<double> at_level;
            for (const auto& c : ys)
              if (c[l]) at_level.push_back(*c[l]);
            if (!at_level.empty()) y[l] = percentile7(at_level, p);
          }
          line(std::string(name) + " over the " + std::to_string(combos.size()) + " combinations of the others", y);
        }
      }
      ojson x = ojson::array();
      for (double l : levels) x.push_back(*rounded(l));
      charts.push_back({{"output", k}, {"parameter", j}, {"x", x}, {"lines", lines}});
    }
  }
  return charts;
}

// A point's curve from an extract: its days and settlements.
struct Curve {
  std::vector<int> days;
  std::vector<double> settlement;
  double at(double day) const {  // linear between the kept days
    const auto hi = std::lower_bound(days.begin(), days.end(), day) - days.begin();
    if (hi == 0) return settlement.front();
    if (static_cast<std::size_t>(hi) >= days.size()) return settlement.back();
    const auto lo = static_cast<std::size_t>(hi - 1), up = static_cast<std::size_t>(hi);
    const double f = (day - days[lo]) / (days[up] - days[lo]);
    return settlement[lo] + f * (settlement[up] - settlement[lo]);
  }
};

// The numbers the study page shows: counts, the summaries, a histogram of each output, each variant's
// parameters and outputs (the scatter plots), a grid's line charts and the P5/P50/P95 band of the
// settlement curves from the extracts (on at most 600 days, evenly spread); why an output has no value.
ojson page_data(const Manifest& m, const std::vector<OutputSummary>& summaries,
                const std::vector<std::vector<std::optional<double>>>& values, const std::vector<bool>& done,
                const std::vector<Curve>& curves, int point, const std::vector<std::string>& why) {
  ojson d = ojson::object();
  std::size_t n_done = static_cast<std::size_t>(std::count(done.begin(), done.end(), true));
  d["counts"] = {{"variants", m.variants.size()}, {"done", n_done}, {"failed", m.variants.size() - n_done}};
  d["parameters"] = m.parameters;
  d["design"] = m.design;
  d["point"] = point;
  d["outputs"] = ojson::array();
  for (std::size_t k = 0; k < summaries.size(); ++k) {
    const auto& s = summaries[k];
    std::vector<double> v;
    for (const auto& row : values)
      if (row[k]) v.push_back(*row[k]);
    ojson rho = ojson::array();
    for (const auto& r : s.rank_correlation) rho.push_back(json_number(r));
    const bool in_days = m.outputs[k].kind == Output::DegreeDay || m.outputs[k].kind == Output::StageStart;
    d["outputs"].push_back({{"name", m.outputs[k].name},
                            {"unit", in_days ? "day" : "m"},
                            {"variants", s.variants},
                            {"undefined", s.undefined},
                            {"failed", s.failed},
                            {"mean", json_number(s.mean)},
                            {"sd", json_number(s.sd)},
                            {"p5", json_number(s.p5)},
                            {"p50", json_number(s.p50)},
                            {"p95", json_number(s.p95)},
                            {"rank_correlation", rho},
                            {"histogram", histogram(v)}});
    // An output no done variant has a value of says why, as gather's warning does.
    if (s.variants == 0 && s.undefined > 0) d["outputs"].back()["why"] = why[k];
  }
  // Column by column, over the done variants: the scatter plots' points.
  ojson xs = ojson::array(), ys = ojson::array();
  for (std::size_t j = 0; j < m.parameters.size(); ++j) {
    ojson col = ojson::array();
    for (std::size_t i = 0; i < m.variants.size(); ++i)
      if (done[i]) col.push_back(*rounded(m.variants[i].values[j]));
    xs.push_back(std::move(col));
  }
  for (std::size_t k = 0; k < m.outputs.size(); ++k) {
    ojson col = ojson::array();
    for (std::size_t i = 0; i < m.variants.size(); ++i)
      if (done[i]) col.push_back(json_number(values[i][k]));
    ys.push_back(std::move(col));
  }
  d["samples"] = {{"parameters", xs}, {"outputs", ys}};
  if (m.design == "grid") d["grid"] = grid_charts(m, values);
  if (!curves.empty()) {
    // The days of the shortest curve; each variant read at them between its own kept days.
    const Curve* shortest = &curves.front();
    for (const auto& c : curves)
      if (c.days.back() < shortest->days.back()) shortest = &c;
    const std::size_t days = shortest->days.size();
    const std::size_t shown = std::min<std::size_t>(days, 600);
    ojson x = ojson::array(), p5 = ojson::array(), p50 = ojson::array(), p95 = ojson::array();
    for (std::size_t k = 0; k < shown; ++k) {
      const int day = shortest->days[shown > 1 ? k * (days - 1) / (shown - 1) : 0];
      std::vector<double> on_day;
      for (const auto& c : curves) on_day.push_back(c.at(day));
      x.push_back(day);
      p5.push_back(json_number(percentile7(on_day, 0.05)));
      p50.push_back(json_number(percentile7(on_day, 0.50)));
      p95.push_back(json_number(percentile7(on_day, 0.95)));
    }
    d["band"] = {{"variants", curves.size()}, {"x", x}, {"p5", p5}, {"p50", p50}, {"p95", p95}};
  }
  return d;
}

}  // namespace

int plan_command(const std::string& study_path, const std::string& dir, std::ostream& out) {
  const Study s = read_study(study_path);
  const auto rows = sample_design(s);
  const fs::path root = fs::absolute(dir);
  fs::create_directories(root);
  const auto study_bytes = read_all(study_path);
  ojson manifest = ojson::object();
  manifest["format"] = "consol1d-study manifest 2";
  manifest["study"] = model::parse_json_text(std::string(study_bytes.begin(), study_bytes.end()), study_path);
  manifest["keep"] = s.keep_all ? "all" : "outputs";
  manifest["parameters"] = ojson::array();
  for (const auto& p : s.parameters) manifest["parameters"].push_back({{"name", p.name}, {op_name(p.op), p.pointers}});
  manifest["variants"] = ojson::array();
  const int width = std::max<int>(4, static_cast<int>(std::to_string(rows.size()).size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    // v0001: folders sort in variant order.
    const std::string folder = "v" + std::string(static_cast<std::size_t>(width) - number.size(), '0').append(number);
    const ojson doc = apply_parameters(s, rows[i]);
    std::vector<unsigned char> bytes;
    std::string result;
    try {
      const auto m = model::model_from_json(doc);
      bytes = model::encode_input(m);
    } catch (const model::ModelError& e) {
      throw StudyError("variant " + number + ": " + e.what());
    }
    fs::create_directories(root / folder);
    write_atomic(root / folder / "input.in", std::string(bytes.begin(), bytes.end()));
    // The solver names its result file after the model's result base name and title, beside the input.
    result = folder + "/" + trimmed(doc.at("result_base_name").get<std::string>()) + "_" +
             trimmed(doc.at("title").get<std::string>()) + ".GNP";
    ojson entry = ojson::object();
    entry["variant"] = i + 1;
    entry["folder"] = folder;
    entry["input"] = folder + "/input.in";
    entry["result"] = result;
    entry["input_hash"] = hex64(fnv1a64(bytes));
    entry["values"] = rows[i];
    manifest["variants"].push_back(std::move(entry));
  }
  write_atomic(root / kManifest, manifest.dump(1) + "\n");
  out << "plan: " << rows.size() << " variants in " << dir << "\n";
  return kToolOk;
}

int run_command(const std::string& dir, const RunOptions& o, std::ostream& out, std::ostream& err) {
  const Manifest m = read_manifest(dir);
  const auto todo = missing_variants(m, 0, m.variants.size());
  StaleAfter stale_after(m, o.stale_after);
  // A run killed after a variant's status was written but before its result file was deleted leaves the file.
  if (!m.keep_all)
    for (std::size_t i = 0, k = 0; i < m.variants.size(); ++i) {
      if (k < todo.size() && todo[k] == i) {
        ++k;
        continue;
      }
      std::error_code ec;
      fs::remove(result_path(m, m.variants[i]), ec);
    }
  const int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const auto processes = std::min<std::size_t>(static_cast<std::size_t>(jobs), std::max<std::size_t>(todo.size(), 1));
  out << "run: " << m.variants.size() << " variants, " << m.variants.size() - todo.size() << " done already, "
      << todo.size() << " to run on " << processes << (processes == 1 ? " process\n" : " processes\n") << std::flush;
  const auto start = std::chrono::steady_clock::now();
  const auto skipped = run_pool(m, todo, stale_after, jobs, o.solver, o.progress, err);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (skipped > 0)
    out << "run: " << skipped
        << (skipped == 1 ? " variant skipped: another run had claimed it\n"
                         : " variants skipped: another run had claimed them\n");
  return report_counts(m, write_failures(m), out, wall);
}

int task_command(const std::string& dir, int first, int count, const RunOptions& o, std::ostream& err) {
  const Manifest m = read_manifest(dir);
  if (first < 1 || count < 1) {
    err << "consol1d-study: task: the first variant and the count start at 1\n";
    return kToolUsage;
  }
  const auto todo =
      missing_variants(m, static_cast<std::size_t>(first - 1), static_cast<std::size_t>(first - 1 + count));
  StaleAfter stale_after(m, o.stale_after);
  std::mutex lock;
  Deleter deleter;
  bool all = true;
  for (auto i : todo)
    all = claim_and_run(m, m.variants[i], o.solver, stale_after, deleter, err, lock) &&
          variant_state(m, m.variants[i]).complete() && all;
  return all ? kToolOk : kToolVariantsFailed;
}

int status_command(const std::string& dir, std::ostream& out) {
  const Manifest m = read_manifest(dir);
  StaleAfter stale(m, 0);
  std::size_t done = 0, failed = 0, running = 0, not_run = 0;
  for (const auto& v : m.variants) {
    const auto st = variant_state(m, v);
    if (st.complete())
      ++done;
    else if (live_claim((m.dir / v.folder).string(), stale()))
      ++running;
    else if (st.ran && !st.done)
      ++failed;
    else
      ++not_run;
  }
  out << "status: " << m.variants.size() << " variants: " << done << " done, " << failed << " failed, " << running
      << " running, " << not_run << " not run\n";
  const auto job = read_all(m.dir / "slurm" / "job.id");
  if (!job.empty()) out << "status: Slurm job " << trimmed(std::string(job.begin(), job.end())) << "\n";
  return done == m.variants.size() ? kToolOk : kToolVariantsFailed;
}

int slurm_command(const std::string& dir, const SlurmOptions& o, std::ostream& out, std::ostream& err) {
  const Manifest m = read_manifest(dir);
  const auto K = static_cast<std::size_t>(std::max(1, o.chunk));
  // One array task per chunk of K variants that still holds a missing variant.
  std::vector<std::size_t> chunks;
  for (auto i : missing_variants(m, 0, m.variants.size()))
    if (chunks.empty() || chunks.back() != i / K) chunks.push_back(i / K);
  out << "slurm: " << m.variants.size() << " variants, " << chunks.size() << " array tasks of up to " << K
      << " variants\n"
      << std::flush;
  if (chunks.empty()) return report_counts(m, write_failures(m), out);

  const fs::path logs = m.dir / "slurm";
  fs::create_directories(logs);
  std::string script = "#!/bin/sh\n#SBATCH --job-name=consol1d-study\n";
  script += "#SBATCH --array=" + ranges_text(chunks) + "\n";
  script += "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n";
  script += "#SBATCH --output=" + (logs / "task-%A_%a.log").string() + "\n";
  if (!o.partition.empty()) script += "#SBATCH --partition=" + o.partition + "\n";
  script += "exec " + shell_quote(o.self) + " task " + shell_quote(m.dir.string()) + " $((SLURM_ARRAY_TASK_ID * " +
            std::to_string(K) + " + 1)) --count " + std::to_string(K) + " --solver " + shell_quote(o.solver) + "\n";
  write_atomic(logs / "job.sh", script);

  const auto start = std::chrono::steady_clock::now();  // the wall time counts from the submission
  std::string reply;
  if (capture("sbatch --parsable " + shell_quote((logs / "job.sh").string()), reply) != 0) {
    err << "consol1d-study: sbatch failed: " << trimmed(reply) << "\n";
    return kToolStudyError;
  }
  const std::string job = trimmed(reply.substr(0, reply.find_first_of(";\n")));
  out << "slurm: submitted job " << job << "\n" << std::flush;
  write_atomic(logs / "job.id", job + "\n");

  // Wait by polling squeue: the job has ended when squeue lists none of its tasks (or no longer knows it).
  int squeue_failures = 0;
  while (true) {
    std::string listed;
    const int rc = capture("squeue -h -j " + job + " -o %i 2>&1", listed);
    if (rc == 0 && trimmed(listed).empty()) break;
    if (rc != 0) {
      if (listed.find("Invalid job id") != std::string::npos) break;
      if (++squeue_failures >= 30) {
        err << "consol1d-study: squeue keeps failing: " << trimmed(listed) << "\n";
        return kToolStudyError;
      }
    } else {
      squeue_failures = 0;
    }
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (o.timeout > 0 && waited > o.timeout) {
      std::string ignored;
      capture("scancel " + job + " 2>&1", ignored);
      err << "consol1d-study: job " << job << " still running after " << o.timeout << " s; cancelled\n";
      report_counts(m, write_failures(m), out);
      return kToolVariantsFailed;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(o.poll));
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return report_counts(m, write_failures(m), out, wall);
}

int gather_command(const std::string& dir, std::ostream& out, std::ostream& err) {
  const Manifest m = read_manifest(dir);
  const std::size_t O = m.outputs.size();
  std::vector<std::vector<std::optional<double>>> values(m.variants.size(), std::vector<std::optional<double>>(O));
  std::vector<bool> done(m.variants.size(), false);
  std::vector<std::string> why(O);           // why an output is undefined (the first reason met)
  std::vector<std::size_t> run_again(O, 0);  // done variants whose extract cannot give the output
  // The page's settlement curves are those of the first point an output names.
  const auto points = output_points(m.outputs);
  const int page_point = points.empty() ? 0 : points.front();
  std::vector<Curve> curves;
  for (std::size_t i = 0; i < m.variants.size(); ++i) {
    const auto& v = m.variants[i];
    const auto st = variant_state(m, v);
    done[i] = st.done;
    if (!st.done) continue;
    for (std::size_t k = 0; k < O; ++k) {
      const auto& got = st.outputs[k];
      if (got.state == Evaluated::Value) values[i][k] = got.value;
      if (got.state == Evaluated::Undefined && why[k].empty()) why[k] = got.why;
      if (got.state == Evaluated::Missing) ++run_again[k];
    }
    if (page_point == 0) continue;
    try {
      const Extract e = read_extract(m, v, st.status);
      const auto at = std::find(e.points.begin(), e.points.end(), page_point) - e.points.begin();
      const auto& column = e.settlement[static_cast<std::size_t>(at)];
      if (!column.empty() && column.size() == e.days.size()) curves.push_back({e.days, column});
    } catch (const StudyError&) {
    }
  }
  // An output the extracts cannot give is never left as empty cells: the variants have to run again.
  bool rerun = false;
  for (std::size_t k = 0; k < O; ++k)
    if (run_again[k] > 0) {
      err << "consol1d-study: gather: output \"" << m.outputs[k].name << "\" cannot be given by the extracts of "
          << run_again[k] << " variants (their result files were not kept): run again (consol1d-study run " << dir
          << ")\n";
      rerun = true;
    }
  if (rerun) return kToolStudyError;

  std::string table = "variant,status";
  for (const auto& p : m.parameters) add_field(table, csv_field(p));
  for (const auto& o : m.outputs) add_field(table, csv_field(o.name));
  table += "\n";
  for (std::size_t i = 0; i < m.variants.size(); ++i) {
    table += std::to_string(m.variants[i].number) + (done[i] ? ",done" : ",failed");
    for (double x : m.variants[i].values) add_field(table, number_text(x));
    for (const auto& x : values[i]) add_field(table, x ? number_text(*x) : std::string());
    table += "\n";
  }
  write_atomic(m.dir / "variants.csv", table);

  std::vector<std::vector<double>> x;
  for (const auto& v : m.variants) x.push_back(v.values);
  std::string summary = "output,variants,undefined,failed,mean,sd,p5,p50,p95";
  for (const auto& p : m.parameters) add_field(summary, csv_field("rank_correlation_" + p));
  summary += "\n";
  std::string rests;
  std::vector<OutputSummary> summaries;
  for (std::size_t k = 0; k < O; ++k) {
    std::vector<std::optional<double>> y;
    for (const auto& row : values) y.push_back(row[k]);
    const OutputSummary s = summarise(x, y, done);
    auto opt = [](const std::optional<double>& v) { return v ? number_text(*v) : std::string(); };
    summary += csv_field(m.outputs[k].name);
    for (auto n : {s.variants, s.undefined, s.failed}) add_field(summary, std::to_string(n));
    for (const auto& v : {s.mean, s.sd, s.p5, s.p50, s.p95}) add_field(summary, opt(v));
    for (const auto& rho : s.rank_correlation) add_field(summary, opt(rho));
    summary += "\n";
    rests += (k ? ", " : "") + m.outputs[k].name + " " + std::to_string(s.variants);
    if (s.variants == 0 && s.undefined > 0)
      err << "consol1d-study: gather: warning: output \"" << m.outputs[k].name
          << "\" is undefined in every done variant: " << why[k] << "\n";
    summaries.push_back(s);
  }
  write_atomic(m.dir / "summary.csv", summary);
  if (can_write_study_page()) {
    std::ostringstream page;
    write_study_page(page, page_data(m, summaries, values, done, curves, page_point, why));
    write_atomic(m.dir / "study.html", page.str());
  }
  const Counts c = write_failures(m);
  out << "gather: " << c.done << " of " << m.variants.size() << " variants done";
  if (c.failed + c.not_run > 0) out << " (" << c.failed << " failed, " << c.not_run << " not run: see failures.csv)";
  out << "; variants behind each output: " << rests << "\n";
  return kToolOk;
}

}  // namespace consol1d::study
