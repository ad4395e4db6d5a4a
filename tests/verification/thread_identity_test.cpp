// Whole runs with several threads must write the result file and the console lines of the run on one
// thread byte for byte: fixtures (with re-timing at a control point that has points after it), models of the
// consolidation generator of the reference (carried coefficients, targets, control points, removals, drains
// and piles) and of its load generators (polyline values carried between points), with the carry-in
// predictions on and off (off, every point that reads a carried value is solved or evaluated a second time).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "binary_codec.hpp"
#include "driver/run.hpp"
#include "json_codec.hpp"
#include "output/result_file.hpp"
#include "output/result_reader.hpp"
#include "store/errors.hpp"
#include "support/process.hpp"

namespace consol1d {
namespace {

namespace fs = std::filesystem;
using model::ojson;

constexpr int kThreadCounts[] = {2, 3, 8};

// FNV-1a over the bytes.
std::uint64_t fnv1a(const unsigned char* p, std::size_t n, std::uint64_t h = 14695981039346656037ULL) {
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

struct RunOutcome {
  int status = -1;
  std::uint64_t hash = 0;       // result file, then the console lines without the elapsed-time line
  std::uint64_t file_hash = 0;  // result file alone
  std::size_t bytes = 0;
  std::int64_t solved_again = 0;
  std::int64_t loads_again = 0;
  bool retimed_before_later_points = false;
  std::int32_t schedule_passes = 0;
};

// One in-process run of input bytes in the current folder with `threads` threads.
RunOutcome run(const std::vector<unsigned char>& input, int threads, bool predict = true) {
  RecordReader in(input, "model.in");
  ModelStore store;
  store.ThreadCount = threads;
  store.PredictCarryIn = predict;
  std::ostringstream console;
  RunOutcome r;
  try {
    r.status = run_sequence(store, in, console);
  } catch (const InputError&) {
    return r;  // a model the solver rejects: no result file
  }
  const std::string name = result_file_name(store);
  const auto file = read_file_bytes(name);
  fs::remove(name);
  r.bytes = file.size();
  r.hash = fnv1a(file.data(), file.size());
  r.file_hash = r.hash;
  std::istringstream lines(console.str());
  for (std::string l; std::getline(lines, l);) {
    if (l.find("TOTAL ELAPSED TIME") != std::string::npos) continue;
    l += '\n';
    r.hash = fnv1a(reinterpret_cast<const unsigned char*>(l.data()), l.size(), r.hash);
  }
  r.solved_again = store.ColumnsSolvedAgain;
  r.loads_again = store.LoadColumnsEvaluatedAgain;
  r.schedule_passes = store.SchedulePass;
  r.retimed_before_later_points =
      store.SchedulePass > 1 && store.ControlPoint >= 1 && store.ControlPoint < store.CalcPointCount;
  return r;
}

// Runs with 1, 2, 3 and 8 threads give the same hash; returns the single-thread run.
RunOutcome expect_same_on_every_thread_count(const std::vector<unsigned char>& input, const std::string& what) {
  const RunOutcome one = run(input, 1);
  EXPECT_TRUE(one.status == kExitOk || one.status == kExitStopMarker) << what << ": status " << one.status;
  EXPECT_GT(one.bytes, 0u) << what;
  for (const int n : kThreadCounts) {
    const RunOutcome many = run(input, n);
    EXPECT_EQ(many.status, one.status) << what << ", " << n << " threads";
    EXPECT_EQ(many.hash, one.hash) << what << ", " << n << " threads";
  }
  // Without predictions the check must catch every wrong carry-in.
  const RunOutcome unpredicted = run(input, 3, false);
  EXPECT_EQ(unpredicted.hash, one.hash) << what << ", 3 threads, no prediction";
  RunOutcome r = one;
  r.solved_again = unpredicted.solved_again;
  r.loads_again = unpredicted.loads_again;
  return r;
}

class ThreadIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("consol1d-threads-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  fs::path previous_;
};

ojson fixture(const std::string& name) {
  return ojson::parse(std::ifstream(std::string(CONSOL1D_FIXTURES_DIR) + "/" + name), nullptr, true, true);
}

std::vector<unsigned char> encode(const ojson& doc) { return model::encode_input(model::model_from_json(doc)); }

TEST_F(ThreadIdentity, FixturesWithBothMethodsAndSoilElements) {
  for (const char* name : {"all-loads.json", "method2-clay-on-sand.json", "minimal.json", "two-clay-layers.json"}) {
    for (const int method : {1, 2}) {
      ojson doc = fixture(name);
      doc["options"]["method_switch"] = method;
      doc["options"]["element_analysis_on"] = 1;
      expect_same_on_every_thread_count(encode(doc), std::string(name) + ", method " + std::to_string(method));
    }
  }
}

// Five points across the strips, the second the control point: its re-timed second stage applies to the
// three points after it in the same pass.
TEST_F(ThreadIdentity, RetimingAtAControlPointBeforeOtherPoints) {
  for (const int method : {1, 2}) {
    ojson doc = fixture("method2-clay-on-sand.json");
    doc["options"]["method_switch"] = method;
    doc["options"]["control_point"] = 2;
    doc["calc_points"] = ojson::array({{{"x", -20.0}}, {{"x", 0.0}}, {{"x", 10.0}}, {{"x", 25.0}}, {{"x", 40.0}}});
    doc["stages"] =
        ojson::array({{{"start", 0.0}, {"end", 30.0}, {"code", 1}, {"strip_loads", {1}}, {"target_degree", 40.0}},
                      {{"start", 40.0}, {"end", 60.0}, {"code", 1}, {"strip_loads", {2}}}});
    const RunOutcome r = expect_same_on_every_thread_count(encode(doc), "re-timing, method " + std::to_string(method));
    EXPECT_TRUE(r.retimed_before_later_points);
  }
}

// Schedule steps at the edges: the control point is the last point, a target of 150 % is never reached (the
// next stage starts at the last time point), and ground that does not consolidate under any point, where no
// stage solve writes the time axis and the schedule step reads the zeros it was allocated with. Soil elements
// are on, so the elements run after the re-timed passes.
TEST_F(ThreadIdentity, ScheduleStepAtTheLastPointUnreachedTargetsAndNoConsolidation) {
  struct Case {
    const char* what;
    int control_point;
    double target;
    bool consolidates;
  };
  const Case cases[] = {
      {"control point is the last point", 3, 40.0, true},
      {"target never reached", 2, 150.0, true},
      {"last point, target never reached", 3, 150.0, true},
      {"nothing consolidates under the points", 2, 50.0, false},
      {"nothing consolidates, last point, target never reached", 3, 150.0, false},
  };
  for (const Case& c : cases) {
    for (const int method : {1, 2}) {
      ojson doc = fixture("method2-clay-on-sand.json");
      doc["options"]["method_switch"] = method;
      doc["options"]["element_analysis_on"] = 1;
      doc["options"]["control_point"] = c.control_point;
      doc["calc_points"] = ojson::array({{{"x", -20.0}}, {{"x", 0.0}}, {{"x", 25.0}}});
      if (!c.consolidates)
        for (ojson& m : doc["materials"]) m["settlement_method"] = 0;
      doc["stages"] = ojson::array(
          {{{"start", 0.0}, {"end", 30.0}, {"code", 1}, {"strip_loads", {1}}, {"target_degree", c.target}},
           {{"start", 40.0}, {"end", 60.0}, {"code", 1}, {"strip_loads", {2}}, {"target_degree", c.target}},
           {{"start", 100.0}, {"end", 120.0}, {"code", -1}, {"strip_loads", {2}}}});
      const RunOutcome r =
          expect_same_on_every_thread_count(encode(doc), std::string(c.what) + ", method " + std::to_string(method));
      EXPECT_GT(r.schedule_passes, 1) << c.what << ", method " << method;
    }
  }
}

// A change that moves every thread count alike passes the comparisons above; this pins one fixture's result
// file. The hashes are FNV-1a 64 of the files the independent reference (tests/verification/reference/ref.py)
// writes for the same inputs, which the solver's files matched byte for byte when they were pinned.
TEST_F(ThreadIdentity, PinnedResultFileOfOneFixture) {
  const struct {
    int method;
    std::uint64_t hash;
  } cases[] = {{1, 0x31cb8cce4dca30d3ULL}, {2, 0x3cf27f593ca9d1d9ULL}};
  for (const auto& c : cases) {
    ojson doc = fixture("two-clay-layers.json");
    doc["options"]["method_switch"] = c.method;
    const std::vector<unsigned char> input = encode(doc);
    for (const int threads : {1, 3}) {
      const RunOutcome r = run(input, threads);
      EXPECT_EQ(r.status, kExitOk) << "method " << c.method << ", " << threads << " threads";
      EXPECT_EQ(r.bytes, 389940u) << "method " << c.method << ", " << threads << " threads";
      EXPECT_EQ(r.file_hash, c.hash) << "method " << c.method << ", " << threads << " threads";
    }
  }
}

testing::ProcessResult generate(std::vector<std::string> args) {
  const char* python = std::getenv("PYTHON");
  args.insert(args.begin(), {"/usr/bin/env", python != nullptr ? python : "python3"});
  return testing::run_process(args);
}

// Models of the reference's consolidation generator (tests/verification/reference/gen3.py).
TEST_F(ThreadIdentity, GeneratedConsolidationModels) {
  if (generate({"-c", "pass"}).status != 0) GTEST_SKIP() << "no python3 to run the generator";
  const std::string gen = std::string(CONSOL1D_SOURCE_DIR) + "/tests/verification/reference/gen3.py";
  std::vector<std::pair<int, const char*>> models_to_run;
  for (int seed = 1; seed <= 12; ++seed)
    for (const char* method : {"1", "2"}) models_to_run.emplace_back(seed, method);
  // Stage targets over ground that consolidates under no point, the control point first, in between or last,
  // one target of 150 %.
  for (const int seed : {120, 159, 194}) models_to_run.emplace_back(seed, "1");
  for (const int seed : {277, 332, 335, 401}) models_to_run.emplace_back(seed, "2");
  std::int64_t solved_again = 0;
  int models = 0;
  for (const auto& [seed, method] : models_to_run) {
    const auto g = generate({gen, std::to_string(seed), (dir_ / "m.in").string(), method});
    ASSERT_EQ(g.status, 0) << g.err;
    const std::vector<unsigned char> input = read_file_bytes((dir_ / "m.in").string());
    if (run(input, 1).bytes == 0) continue;  // an input the solver rejects writes no result file
    ++models;
    const RunOutcome r =
        expect_same_on_every_thread_count(input, "gen3 seed " + std::to_string(seed) + " method " + method);
    solved_again += r.solved_again;
  }
  EXPECT_GE(models, 25);
  // Points that read carried coefficients: without predictions some must have been solved again.
  EXPECT_GT(solved_again, 0);
}

// Models of the reference's load generators (gen.py: bodies on irregular ground, water tables of 0 to many
// points; gen2.py: layer loads and replacements) under method 2, so that their loads are evaluated on the
// pool. Slices beyond a body's lower boundary or the water table keep the value found last, also at an
// earlier point: without predictions, the points that use one must be evaluated again.
TEST_F(ThreadIdentity, GeneratedLoadModels) {
  if (generate({"-c", "pass"}).status != 0) GTEST_SKIP() << "no python3 to run the generator";
  const std::string dir = std::string(CONSOL1D_SOURCE_DIR) + "/tests/verification/reference";
  const std::string script =
      "import sys; sys.path.insert(0, sys.argv[1]); import gen, gen2, mkin\n"
      "seed = int(sys.argv[2]); m = gen.gen(seed) if sys.argv[4] == 'gen' else gen2.gen2(seed)\n"
      "m['options']['method'] = 2\n"
      "open(sys.argv[3], 'wb').write(mkin.build(m))\n";
  std::int64_t loads_again = 0;
  int models = 0;
  for (const char* which : {"gen", "gen2"}) {
    for (int seed = 1; seed <= 26; ++seed) {
      const auto g = generate({"-c", script, dir, std::to_string(seed), (dir_ / "m.in").string(), which});
      ASSERT_EQ(g.status, 0) << g.err;
      const std::vector<unsigned char> input = read_file_bytes((dir_ / "m.in").string());
      if (run(input, 1).bytes == 0) continue;
      ++models;
      loads_again +=
          expect_same_on_every_thread_count(input, std::string(which) + " seed " + std::to_string(seed)).loads_again;
    }
  }
  EXPECT_GE(models, 40);
  EXPECT_GT(loads_again, 0);
}

}  // namespace
}  // namespace consol1d
