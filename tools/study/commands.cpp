// The study commands: plan the variants, run them (local pool, Slurm array, one task), gather the outputs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

// A file that cannot be opened and an empty file both give no bytes, so read_manifest and
// variant_state treat the two alike, as absent.
std::vector<unsigned char> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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

// Ten significant digits, so 0.1 + 0.2 prints as 0.3. The tables use this text and rounded()
// parses it back, which keeps the page's numbers equal to the tables'.
std::string number_text(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", v);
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
};

// The outputs come from the copy of the study inside the manifest, so editing the study file
// changes nothing until plan runs again. A missing key or a wrong type ends in a StudyError, never
// in a half-filled manifest.
Manifest read_manifest(const std::string& dir) {
  Manifest m;
  // An absolute path keeps every path built from it valid in a Slurm task, whatever directory that
  // task starts in.
  m.dir = fs::absolute(dir);
  const auto bytes = read_all(m.dir / kManifest);
  if (bytes.empty()) throw StudyError((m.dir / kManifest).string() + ": no manifest (run plan first)");
  try {
    const auto doc = ojson::parse(bytes.begin(), bytes.end());
    for (const auto& p : doc.at("parameters")) m.parameters.push_back(p.at("name").get<std::string>());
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
  bool done = false;
  // Also false when the recorded run used another input. exit_status and error may be filled even
  // then, so test ran before using them.
  bool ran = false;
  std::string exit_status;  // as recorded: a number, or "signal N"
  std::string error;
  double seconds = 0;  // the solver's wall time
};

// A variant is done only when its recorded run used the planned input, the solver ended normally (0, or
// 60 after the end-of-run marker) and the result file is complete: the reader finds the closing tag where
// the documented layout puts it and the file ends there. A closing tag alone proves nothing, since the
// solver never shortens an older, longer file.
VariantState variant_state(const Manifest& m, const Variant& v) {
  VariantState st;
  const auto status_bytes = read_all(m.dir / v.folder / "status.json");
  // No status means that the variant was never run, or that its run was cut short before
  // run_variant could record it; both count as not run.
  if (status_bytes.empty()) return st;
  ojson status;
  try {
    status = ojson::parse(status_bytes.begin(), status_bytes.end());
  } catch (const ojson::exception&) {
    return st;
  }
  st.ran = true;
  st.exit_status = status.value("exit_status", std::string());
  st.error = status.value("error", std::string());
  st.seconds = status.value("seconds", 0.0);
  // After a new plan with other values the recorded hash no longer matches the manifest, so the
  // old result does not count and the variant runs again.
  if (status.value("input_hash", std::string()) != v.hash) {
    st.ran = false;
    return st;
  }
  // The same rule for the input on disk: if it was changed after planning, the result no longer
  // answers for the planned values.
  if (hex64(fnv1a64(read_all(m.dir / v.input))) != v.hash) {
    st.ran = false;
    return st;
  }
  if (st.exit_status != "0" && st.exit_status != "60") return st;
  try {
    const auto bytes = read_file_bytes((m.dir / v.result).string());
    const auto r = decode_result_file(bytes);
    st.done = r.Complete && r.TrailingBytes == 0 && r.Layout.End == r.FileSize;
    // An error already recorded is kept. For a normal exit run_variant records an empty one, so
    // the decoder's reason fills it.
    if (!st.done && st.error.empty()) st.error = "incomplete result file: " + r.Problem;
  } catch (const ResultFormatError& e) {
    if (st.error.empty()) st.error = e.what();
  }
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

// Runs one variant: removes its old result and status, runs the solver with its console in solver.log,
// and records the exit status and the error line.
void run_variant(const Manifest& m, const Variant& v, const std::string& solver) {
  const fs::path folder = m.dir / v.folder;
  std::error_code ec;
  // Result and status both go before the solver starts, so if this process dies midway the variant
  // reads as not run. The error code overload keeps a first run, with nothing to remove, from
  // throwing.
  fs::remove(m.dir / v.result, ec);
  fs::remove(folder / "status.json", ec);
  const fs::path log = folder / "solver.log";
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (fd >= 0) {
    // Both streams share one open file and its offset, so output and errors follow each other in
    // the log instead of overwriting one another.
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
  }
  // A solver that reads its standard input gets end of file at once instead of waiting on the
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const std::string input = (m.dir / v.input).string();
  std::vector<char*> args{const_cast<char*>(solver.c_str()), const_cast<char*>(input.c_str()), nullptr};
  pid_t pid = 0;
  const auto started = std::chrono::steady_clock::now();
  // A solver name without a slash is looked up on the PATH. Passing environ hands on the
  // CONSOL1D_THREADS setting made in main.
  const int rc = posix_spawnp(&pid, solver.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (fd >= 0) ::close(fd);
  ojson status = ojson::object();
  status["input_hash"] = hex64(fnv1a64(read_all(m.dir / v.input)));
  if (rc != 0) {
    // Kept as text because the same field can hold "signal 9". A shell also gives 127 for a
    // command it cannot find.
    status["exit_status"] = "127";
    status["error"] = "cannot start the solver " + solver + ": " + std::strerror(rc);
  } else {
    int ws = 0;
    // A signal to this process can interrupt the wait; without the retry, ws would be read before
    // the solver has ended.
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    status["exit_status"] = WIFEXITED(ws) ? std::to_string(WEXITSTATUS(ws))
                                          : "signal " + std::to_string(WIFSIGNALED(ws) ? WTERMSIG(ws) : 0);
    status["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The same two exit statuses that variant_state accepts; the two tests must change together.
    const bool normal = WIFEXITED(ws) && (WEXITSTATUS(ws) == 0 || WEXITSTATUS(ws) == 60);
    status["error"] = normal ? "" : last_error_line(log);
  }
  // Written last, so a status file in the folder means that the run has ended.
  write_atomic(folder / "status.json", status.dump() + "\n");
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
    if (st.done) {
      ++c.done;
      c.solver_seconds += st.seconds;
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

// Runs the variants whose positions are listed, several at a time.
void run_pool(const Manifest& m, const std::vector<std::size_t>& todo, int jobs, const std::string& solver,
              bool progress, std::ostream& err) {
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  std::size_t finished = 0, failed = 0;
  auto worker = [&] {
    while (true) {
      // The atomic increment gives each worker a different position, so no two processes of the
      // pool write to the same variant folder, and a slow variant holds up only its own worker.
      const std::size_t k = next++;
      if (k >= todo.size()) return;
      const auto& v = m.variants[todo[k]];
      run_variant(m, v, solver);
      const bool ok = variant_state(m, v).done;
      // Taken after the run and the decoding, so workers wait for each other only over the two
      // counts and the progress line.
      std::lock_guard<std::mutex> g(lock);
      ++finished;
      if (!ok) ++failed;
      if (progress)
        err << "\rrun: " << finished << "/" << todo.size() << " done, " << failed << " failed" << std::flush;
    }
  };
  std::vector<std::thread> threads;
  const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(1, jobs)), todo.size());
  for (std::size_t t = 0; t < n; ++t) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  if (progress && !todo.empty()) err << "\n";
}

// Takes positions from 0, with last excluded and cut at the end of the list. The result is
// ascending, which ranges_text and the chunk grouping in slurm_command rely on.
std::vector<std::size_t> missing_variants(const Manifest& m, std::size_t first, std::size_t last) {
  std::vector<std::size_t> todo;
  for (std::size_t i = first; i < last && i < m.variants.size(); ++i)
    if (!variant_state(m, m.variants[i]).done) todo.push_back(i);
  return todo;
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

// Equal-width bins from the lowest to the highest value, about the square root of the count of them.
ojson histogram(std::vector<double> v) {
  if (v.empty()) return nullptr;
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  const double low = *lo, high = *hi;
  // Ten values have a root of 3.16 and so get 4 bins; from 1600 values on the count stays at 40.
  const auto bins = std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(std::sqrt(v.size()))), 1, 40);
  const double width = high > low ? (high - low) / static_cast<double>(bins) : 1.0;
  // When all values are equal there is one bin of width 1 centred on them, which avoids dividing
  // by a zero width.
  std::vector<std::size_t> counts(high > low ? bins : 1, 0);
  // The highest value would land one past the end: for 0 to 8 in 4 bins of width 2, 8 gives index
  // 4, which is cut to 3.
  for (double x : v) ++counts[std::min(counts.size() - 1, static_cast<std::size_t>((x - low) / width))];
  return {{"min", high > low ? low : low - 0.5}, {"width", width}, {"counts", counts}};
}

// The numbers the study page shows: counts, the summaries, a histogram of each output and the P5/P50/P95 band
// of the settlement curves (on at most 600 days, evenly spread).
ojson page_data(const Manifest& m, const std::vector<OutputSummary>& summaries,
                const std::vector<std::vector<std::optional<double>>>& values,
                const std::vector<std::vector<double>>& curves, int point) {
  ojson d = ojson::object();
  std::size_t done = 0;
  // For each output, variants + undefined is the number of done variants, so failed on the page
  // also covers variants that were not run.
  for (const auto& s : summaries) done = std::max(done, s.variants + s.undefined);
  d["counts"] = {{"variants", m.variants.size()}, {"done", done}, {"failed", m.variants.size() - done}};
  d["parameters"] = m.parameters;
  d["point"] = point;
  d["outputs"] = ojson::array();
  for (std::size_t k = 0; k < summaries.size(); ++k) {
    const auto& s = summaries[k];
    std::vector<double> v;
    for (const auto& row : values)
      if (row[k]) v.push_back(*row[k]);
    ojson rho = ojson::array();
    for (const auto& r : s.rank_correlation) rho.push_back(json_number(r));
    d["outputs"].push_back({{"name", m.outputs[k].name},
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
  }
  if (!curves.empty()) {
    std::size_t days = curves.front().size();
    // Curves may differ in length; stopping at the shortest gives every shown day a value from
    // every curve.
    for (const auto& c : curves) days = std::min(days, c.size());
    const std::size_t shown = std::min<std::size_t>(days, 600);
    ojson x = ojson::array(), p5 = ojson::array(), p50 = ojson::array(), p95 = ojson::array();
    for (std::size_t k = 0; k < shown; ++k) {
      // Integer steps that keep the first and the last day: with 1201 days and 600 shown, k = 1
      // gives day 2 and k = 599 gives day 1200.
      const std::size_t day = shown > 1 ? k * (days - 1) / (shown - 1) : 0;
      std::vector<double> on_day;
      for (const auto& c : curves) on_day.push_back(c[day]);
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

// The manifest is written after all the inputs, so a plan that stops early in a new folder leaves
// none, and the other commands refuse that folder.
int plan_command(const std::string& study_path, const std::string& dir, std::ostream& out) {
  const Study s = read_study(study_path);
  const auto rows = sample_design(s);
  const fs::path root = fs::absolute(dir);
  fs::create_directories(root);
  const auto study_bytes = read_all(study_path);
  ojson manifest = ojson::object();
  manifest["format"] = "consol1d-study manifest 1";
  manifest["study"] = model::parse_json_text(std::string(study_bytes.begin(), study_bytes.end()), study_path);
  manifest["parameters"] = ojson::array();
  for (const auto& p : s.parameters)
    manifest["parameters"].push_back({{"name", p.name}, {p.scale ? "scale" : "set", p.pointer}});
  manifest["variants"] = ojson::array();
  // At least four digits: 250 variants give v0001 to v0250, while 12000 need five and start at
  // v00001.
  const int width = std::max<int>(4, static_cast<int>(std::to_string(rows.size()).size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string number = std::to_string(i + 1);
    // v0001: folders sort in variant order.
    const std::string folder = "v" + std::string(static_cast<std::size_t>(width) - number.size(), '0').append(number);
    const ojson doc = apply_parameters(s, rows[i]);
    std::vector<unsigned char> bytes;
    std::string result;
    // Building and encoding the model at this point reports values it rejects while planning, with
    // the variant's number, rather than in a later solver run.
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
  // hardware_concurrency may return 0 when the count is unknown; the pool then uses one process.
  const int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  out << "run: " << m.variants.size() << " variants, " << m.variants.size() - todo.size() << " done already, "
      << todo.size() << " to run on "
      << std::min<std::size_t>(static_cast<std::size_t>(jobs), std::max<std::size_t>(todo.size(), 1)) << " processes\n"
      << std::flush;
  const auto start = std::chrono::steady_clock::now();
  run_pool(m, todo, jobs, o.solver, o.progress, err);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return report_counts(m, write_failures(m), out, wall);
}

int task_command(const std::string& dir, int first, int count, const std::string& solver, std::ostream& err) {
  const Manifest m = read_manifest(dir);
  if (first < 1 || count < 1) {
    err << "consol1d-study: task: the first variant and the count start at 1\n";
    return kToolUsage;
  }
  // From variant numbers to positions: first 21 and count 10 give positions 20 to 29. Done
  // variants are skipped, so a chunk sent again for one missing variant runs only that one.
  const auto todo =
      missing_variants(m, static_cast<std::size_t>(first - 1), static_cast<std::size_t>(first - 1 + count));
  for (auto i : todo) run_variant(m, m.variants[i], solver);
  // Checked after the whole loop, so one failed variant does not keep the rest of the chunk from
  // running.
  for (auto i : todo)
    if (!variant_state(m, m.variants[i]).done) return kToolVariantsFailed;
  return kToolOk;
}

int slurm_command(const std::string& dir, const SlurmOptions& o, std::ostream& out, std::ostream& err) {
  const Manifest m = read_manifest(dir);
  const auto K = static_cast<std::size_t>(std::max(1, o.chunk));
  // One array task per chunk of K variants that still holds a missing variant.
  std::vector<std::size_t> chunks;
  // With K = 10 and positions 3, 7 and 25 missing, the chunks are 0 and 2. Comparing with the last
  // entry is enough because the positions ascend.
  for (auto i : missing_variants(m, 0, m.variants.size()))
    if (chunks.empty() || chunks.back() != i / K) chunks.push_back(i / K);
  out << "slurm: " << m.variants.size() << " variants, " << chunks.size() << " array tasks of up to " << K
      << " variants\n"
      << std::flush;
  if (chunks.empty()) return report_counts(m, write_failures(m), out);

  const fs::path logs = m.dir / "slurm";
  // Slurm does not create the folder of its output files, so it must exist before the job is
  // submitted.
  fs::create_directories(logs);
  std::string script = "#!/bin/sh\n#SBATCH --job-name=consol1d-study\n";
  script += "#SBATCH --array=" + ranges_text(chunks) + "\n";
  script += "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n";
  script += "#SBATCH --output=" + (logs / "task-%A_%a.log").string() + "\n";
  if (!o.partition.empty()) script += "#SBATCH --partition=" + o.partition + "\n";
  // The shell on the node works out the first variant: array index 2 with K = 10 gives 21. exec
  // makes the exit status of the task command that of the array task.
  script += "exec " + shell_quote(o.self) + " task " + shell_quote(m.dir.string()) + " $((SLURM_ARRAY_TASK_ID * " +
            std::to_string(K) + " + 1)) --count " + std::to_string(K) + " --solver " + shell_quote(o.solver) + "\n";
  write_atomic(logs / "job.sh", script);

  const auto start = std::chrono::steady_clock::now();  // the wall time counts from the submission
  std::string reply;
  if (capture("sbatch --parsable " + shell_quote((logs / "job.sh").string()), reply) != 0) {
    err << "consol1d-study: sbatch failed: " << trimmed(reply) << "\n";
    return kToolStudyError;
  }
  // sbatch --parsable prints the job number, followed by a semicolon and the cluster name on some
  // sites: "812;east" gives 812.
  const std::string job = trimmed(reply.substr(0, reply.find_first_of(";\n")));
  out << "slurm: submitted job " << job << "\n" << std::flush;

  // Wait by polling squeue: the job has ended when squeue lists none of its tasks (or no longer knows it).
  int squeue_failures = 0;
  while (true) {
    std::string listed;
    const int rc = capture("squeue -h -j " + job + " -o %i 2>&1", listed);
    if (rc == 0 && trimmed(listed).empty()) break;
    if (rc != 0) {
      // Slurm forgets a finished job after a while, so this answer is a normal end. The text is in
      // listed because the command redirects standard error.
      if (listed.find("Invalid job id") != std::string::npos) break;
      // Only failures in a row count, about a minute of them at the default poll of 2 s; one good
      // answer starts the count again.
      if (++squeue_failures >= 30) {
        err << "consol1d-study: squeue keeps failing: " << trimmed(listed) << "\n";
        return kToolStudyError;
      }
    } else {
      squeue_failures = 0;
    }
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A timeout of 0 sets no limit. The time waited includes the time in the queue.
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

int gather_command(const std::string& dir, std::ostream& out, std::ostream&) {
  const Manifest m = read_manifest(dir);
  const std::size_t O = m.outputs.size();
  // One row per variant, one column per output. An empty entry means either not done or undefined;
  // the done flags tell the two apart.
  std::vector<std::vector<std::optional<double>>> values(m.variants.size(), std::vector<std::optional<double>>(O));
  std::vector<bool> done(m.variants.size(), false);
  std::string table = "variant,status";
  for (const auto& p : m.parameters) add_field(table, csv_field(p));
  for (const auto& o : m.outputs) add_field(table, csv_field(o.name));
  table += "\n";
  // The page's settlement curves are those of the first point an output names (point 1 without one).
  int page_point = 1;
  for (const auto& o : m.outputs)
    if (o.kind != Output::StageStart) {
      page_point = o.point;
      break;
    }
  std::vector<std::vector<double>> curves;
  for (std::size_t i = 0; i < m.variants.size(); ++i) {
    const auto& v = m.variants[i];
    done[i] = variant_state(m, v).done;
    if (done[i]) {
      const auto r = decode_result_file(read_file_bytes((m.dir / v.result).string()));
      for (std::size_t k = 0; k < O; ++k) values[i][k] = evaluate_output(m.outputs[k], r);
      if (page_point <= r.Model.CalcPointCount && r.Layout.Blocks.PointCurves && r.Model.StageCount >= 1)
        curves.push_back(result_tool::point_total_curve(r, page_point));
    }
    // "failed" here includes variants that were not run; failures.csv separates them.
    table += std::to_string(v.number) + (done[i] ? ",done" : ",failed");
    for (double x : v.values) add_field(table, number_text(x));
    for (const auto& x : values[i]) add_field(table, x ? number_text(*x) : std::string());
    table += "\n";
  }
  write_atomic(m.dir / "variants.csv", table);

  std::vector<std::vector<double>> x;
  // x, y and done are all indexed by variant position, and summarise walks them in step.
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
    summaries.push_back(s);
  }
  write_atomic(m.dir / "summary.csv", summary);
  if (can_write_study_page()) {
    std::ostringstream page;
    write_study_page(page, page_data(m, summaries, values, curves, page_point));
    write_atomic(m.dir / "study.html", page.str());
  }
  const Counts c = write_failures(m);
  out << "gather: " << c.done << " of " << m.variants.size() << " variants done";
  if (c.failed + c.not_run > 0) out << " (" << c.failed << " failed, " << c.not_run << " not run: see failures.csv)";
  out << "; variants behind each output: " << rests << "\n";
  return kToolOk;
}

}  // namespace consol1d::study
