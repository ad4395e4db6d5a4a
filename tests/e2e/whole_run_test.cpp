// Whole runs of the solver binary on JSON models built with consol1d-model: console lines, exit statuses,
// where the result file goes and its layout.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>

#include "output/result_reader.hpp"
#include "store/errors.hpp"
#include "store/table_rows.hpp"
#include "support/model_run.hpp"

namespace consol1d {
namespace {

namespace fs = std::filesystem;
using testing::run_process;
using testing::slurp;

const std::string kSolver = CONSOL1D_BIN;
const std::string kModelTool = CONSOL1D_MODEL_BIN;
const std::string kResultTool = CONSOL1D_RESULT_BIN;
const std::string kExample = std::string(CONSOL1D_SOURCE_DIR) + "/examples/two-clay-layers.json";

// A fresh folder per test, removed afterwards.
class WholeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::fresh_test_dir("e2e");
    fs::create_directories(dir_ / "sub");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds the JSON model into dir/sub/m.in; extra arguments go to the build command.
  std::string build(const nlohmann::json& model, std::vector<std::string> extra = {}) {
    const fs::path json = dir_ / "sub" / "m.json";
    std::ofstream(json) << model.dump(2);
    std::vector<std::string> args = {kModelTool, "build", json.string(), "-o", (dir_ / "sub" / "m.in").string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = run_process(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return (dir_ / "sub" / "m.in").string();
  }
  static nlohmann::json load(const std::string& path) { return nlohmann::json::parse(std::ifstream(path)); }

  fs::path dir_;
};

const char* const kFullRunLines[] = {
    " ",
    " Reading Input Data ..... Completed.",
    " Load Calculation ..... Completed.",
    " Settlement Calculation at Calculation Points ..... Completed.",
    " Consolidation Result at Calculation Points ..... Completed.",
    " Settlement Calculation of Soil Elements ..... Completed.",
    " Consolidation Result for Soil Elements ..... Completed.",
    " ",
    " Output Data for Construction Stage ..... Completed.",
    " ",
    " ==================================================================",
    " 1-D CONSOLIDATION ANALYSIS HAS BEEN COMPLETED.",
    "TIME",
    " ==================================================================",
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

void expect_console(const std::string& out, const std::vector<std::string>& expected) {
  const auto got = lines_of(out);
  ASSERT_EQ(got.size(), expected.size()) << out;
  const std::regex time(R"( TOTAL ELAPSED TIME IS[ 0-9]{7}\.[0-9]{2} SECONDS)");
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (expected[i] == "TIME") {
      EXPECT_TRUE(std::regex_match(got[i], time)) << got[i];
    } else {
      EXPECT_EQ(got[i], expected[i]) << "line " << i + 1;
    }
  }
}

std::int32_t le32(const std::string& b, std::size_t at) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return static_cast<std::int32_t>(u);
}

// The example: 2 stages, 2 points, 5 layers, 2 embankments, 4 materials, 1 improvement set, 731 time points
// (730 days). Drawn by hand: both points and all five soil elements meet three layers each (n = 3 + 3,
// m = 5 x 3), so H = 472 + 16*2 + 8*2 + 12*5 + 4*2 + 20*4 + 4*1 + 20*6 + 20*15 = 1092. Method 1 writes
// point curves 24*731*2*6 = 210528 (3 curves per point, sublayer and stage) and element curves
// 16*731*15 = 175440 (2 per element sublayer); point results 8*6 + 3*8*6*2 = 336; element results
// 2*8*5 + 3*8*5*2 + 8*15 + 3*8*15*2 = 1160; stage block 4*2 + 56*6 + 56*15 + 24*1 + 8*6 + five families
// of 4*2*2 count bytes + 12 bytes for each listed embankment (point 1 meets lift 1 in stage 1 and both
// lifts in stage 2: 3; the toe has none) + tag and closing bytes 12 = 1384.
// Total 1092 + 210528 + 336 + 175440 + 1160 + 1384 = 389940.
constexpr std::int64_t kExampleH = 1092, kExampleT = 731, kExamplePointCurves = 210528, kExampleElementCurves = 175440;

TEST_F(WholeRun, ProgressGoesToATerminalStandardErrorOnlyAndLeavesTheConsoleLinesAsTheyAre) {
  build(load(kExample));
  const auto r = consol1d::testing::run_process_with_terminal_stderr({kSolver, "sub/m.in"}, dir_.string());
  ASSERT_EQ(r.status, kExitOk) << r.err;
  expect_console(r.out, {std::begin(kFullRunLines), std::end(kFullRunLines)});
  // The example has 2 calculation points and 5 soil elements; each phase's line is erased when it ends.
  EXPECT_NE(r.err.find("consol1d: calculation points 1/2 (50%)"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("consol1d: soil elements 4/5 (80%)"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\033[K");
  // The same run with standard error in a file: no progress at all (the next test checks the console).
  const auto quiet = run_process({kSolver, "sub/m.in"}, dir_.string());
  EXPECT_EQ(quiet.err, "");
}

TEST_F(WholeRun, ExampleRunsFromARelativePathWithAFolder) {
  build(load(kExample));
  // Started in dir with "sub/m.in": opened as given, then the working directory becomes sub/.
  const auto r = run_process({kSolver, "sub/m.in"}, dir_.string());
  ASSERT_EQ(r.status, kExitOk) << r.err;
  EXPECT_EQ(r.err, "");
  expect_console(r.out, {std::begin(kFullRunLines), std::end(kFullRunLines)});

  const fs::path result = dir_ / "sub" / "two-clay-layers_example.GNP";
  ASSERT_TRUE(fs::exists(result));
  const std::string b = slurp(result.string());
  EXPECT_EQ(b.size(), 389940u);
  EXPECT_EQ(le32(b, 0), 115);
  EXPECT_EQ(b.substr(4, 4), "DPBM");
  EXPECT_EQ(le32(b, 24), 4);  // time unit: days
  EXPECT_EQ(b.substr(28, 400), std::string(400, '\0'));
  EXPECT_EQ(le32(b, 428), 8);
  EXPECT_EQ(b.substr(432, 4), "RCHD");
  EXPECT_EQ(le32(b, 436), 107);
  EXPECT_EQ(le32(b, 440), 0);
  EXPECT_EQ(b.substr(b.size() - 12, 4), "RCHD");
  EXPECT_EQ(b.substr(b.size() - 8), std::string("\xFF\xFF\xFF\xFF\0\0\0\0", 8));

  const std::vector<std::uint8_t> bytes(b.begin(), b.end());
  const ResultFile f = decode_result_file(bytes);
  ASSERT_TRUE(f.Complete) << f.Problem;
  EXPECT_EQ(f.ResultFilePosAfterHeader, 1092);
  EXPECT_TRUE(f.Layout.Blocks.PointCurves);
  EXPECT_TRUE(f.Layout.Blocks.ElementCurves);
  EXPECT_TRUE(f.Layout.Blocks.PointResults);
  EXPECT_TRUE(f.Layout.Blocks.ElementResults);
  EXPECT_EQ(f.Model.SublayerCount(1), 3);
  EXPECT_EQ(f.Model.SublayerCount(2), 3);
  // Under the centre: drained soft clay 0..-6, stiffer clay -6..-14, sand -14..-20.
  EXPECT_EQ(f.Model.SublayerLayer(1), 2);
  EXPECT_EQ(f.Model.SublayerElevation(1, 2), -6.0);
  EXPECT_EQ(f.Model.SublayerElevation(2, 3), -20.0);
  EXPECT_EQ(f.Stages.Embankments.Count(1, 1), 1);
  EXPECT_EQ(f.Stages.Embankments.Count(2, 1), 2);
  EXPECT_EQ(f.Stages.Embankments.Count(2, 2), 0);
  EXPECT_EQ(f.Stages.Embankments.Value(2, 1), (std::vector<double>{2.0, 2.0}));  // both lifts are 2 m thick

  const auto summary = run_process({kResultTool, "summary", result.string()});
  EXPECT_EQ(summary.status, 0) << summary.err;
}

double le_real(const std::string& b, std::int64_t at) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i)
    u |= static_cast<std::uint64_t>(static_cast<unsigned char>(b[static_cast<std::size_t>(at + i)])) << (8 * i);
  return std::bit_cast<double>(u);
}

template <int R>
bool all_finite(const Array<double, R>& a) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!std::isfinite(a.data()[i])) return false;
  return true;
}

// Method 1 on the example, read at the documented offsets: curve c of (p, j, K) starts at
// H + 8T(3(S(n(1) + ... + n(p-1) + j - 1) + K - 1) + c - 1); curve c of element sublayer (l, i) at
// E + 8T(2(m(1) + ... + m(l-1) + i - 1) + c - 1) with E = H + 210528 + 336. The ratio curves divide by the
// final settlements of the result blocks: on day 60 curve K = 2 is still in stage 1, so curve 2 divides
// by the final settlement of stage 1 and curve 3 by that of stage 2; up to the start of stage 2 (day 120)
// curve K = 2 repeats curve K = 1. Every value of the file is finite.
TEST_F(WholeRun, ExampleCurvesSitAtTheirDocumentedOffsets) {
  build(load(kExample));
  ASSERT_EQ(run_process({kSolver, "sub/m.in"}, dir_.string()).status, kExitOk);
  const std::string b = slurp((dir_ / "sub" / "two-clay-layers_example.GNP").string());
  const std::int64_t H = kExampleH, T = kExampleT, S = 2, N = 6, Nm = 15, L = 5;
  auto point = [&](int p, int j, int K, int c, int day) {
    const std::int64_t before = p == 1 ? 0 : 3;
    return le_real(b, H + 8 * T * (3 * (S * (before + j - 1) + K - 1) + c - 1) + 8 * day);
  };
  const std::int64_t pointResults = H + kExamplePointCurves;
  auto cumFinal = [&](int p, int j, int s) {  // point result block item 4: for p, for j, for s
    const std::int64_t row = (p == 1 ? 0 : 3) + j;
    return le_real(b, pointResults + 8 * N + 16 * S * N + 8 * (S * (row - 1) + s - 1));
  };
  int clayRows = 0;
  for (int p = 1; p <= 2; ++p) {
    for (int j = 1; j <= 3; ++j) {
      const double S1 = cumFinal(p, j, 1), S2 = cumFinal(p, j, 2);
      if (S2 == 0.0) {  // the sand, above the N-value limit: no consolidation
        for (int day : {0, 60, 730}) EXPECT_EQ(point(p, j, 2, 1, day), 0.0);
        continue;
      }
      ++clayRows;
      const double at60 = point(p, j, 2, 1, 60);
      ASSERT_GT(at60, 1e-4) << p << " " << j;
      EXPECT_EQ(point(p, j, 1, 1, 60), at60);
      EXPECT_EQ(point(p, j, 1, 1, 120), point(p, j, 2, 1, 120));
      EXPECT_DOUBLE_EQ(point(p, j, 2, 2, 60), at60 / S1);
      EXPECT_DOUBLE_EQ(point(p, j, 2, 3, 60), at60 / S2);
      EXPECT_DOUBLE_EQ(point(p, j, 1, 3, 730), point(p, j, 1, 1, 730) / S1);
      EXPECT_DOUBLE_EQ(point(p, j, 2, 2, 730), point(p, j, 2, 1, 730) / S2);
      EXPECT_GT(point(p, j, 2, 1, 730), point(p, j, 1, 1, 730));
    }
  }
  EXPECT_EQ(clayRows, 4);

  const std::int64_t elementCurves = pointResults + 336;
  const std::int64_t elementResults = elementCurves + kExampleElementCurves;
  for (int l = 1; l <= 5; ++l) {
    for (int i = 1; i <= 3; ++i) {
      const std::int64_t row = 3 * (l - 1) + i;
      auto curve = [&](int c, int day) {
        return le_real(b, elementCurves + 8 * T * (2 * (row - 1) + c - 1) + 8 * day);
      };
      // Element result block item 9: for l, for i, for s.
      const double S2 =
          le_real(b, elementResults + 16 * L + 24 * S * L + 8 * Nm + 16 * S * Nm + 8 * (S * (row - 1) + 1));
      if (S2 == 0.0) continue;
      EXPECT_GT(curve(1, 730), 1e-4) << l << " " << i;
      EXPECT_DOUBLE_EQ(curve(2, 730), curve(1, 730) / S2) << l << " " << i;
    }
  }

  const std::vector<std::uint8_t> bytes(b.begin(), b.end());
  const ResultFile f = decode_result_file(bytes);
  ASSERT_TRUE(f.Complete) << f.Problem;
  EXPECT_TRUE(all_finite(f.PointCurves));
  EXPECT_TRUE(all_finite(f.ElementCurves));
  EXPECT_TRUE(all_finite(f.PointResults.CumFinalSettlementByStage));
  EXPECT_TRUE(all_finite(f.ElementResults.ElementCumFinalSettlementByStage));
  EXPECT_TRUE(all_finite(f.ElementResults.ElementStageDegree));
  EXPECT_TRUE(all_finite(f.Stages.DrainFactorStore));
  EXPECT_TRUE(all_finite(f.Stages.ElementDrainFactorStore));
  EXPECT_TRUE(all_finite(f.Stages.SecondarySettlement));
  // The drained soft clay under the centre reports its drains: De = 1.128 x 1.2 m, dw = 0.05 m.
  EXPECT_DOUBLE_EQ(f.Stages.DrainFactorStore(DrainReportSlot::De, 1), 1.128 * 1.2);
  EXPECT_EQ(f.Stages.DrainFactorStore(DrainReportSlot::Dw, 1), 0.05);
}

TEST_F(WholeRun, AnalysesOffPrintOnlyTheirLinesAndStopMarkerSetsTheStatus) {
  auto model = load(kExample);
  model["options"]["point_analysis_on"] = 0;
  model["options"]["element_analysis_on"] = 0;
  model["end_marker"] = "STOP_PROG";
  const std::string in = build(model);
  const auto r = run_process({kSolver, in});
  EXPECT_EQ(r.status, kExitStopMarker) << r.err;
  expect_console(r.out, {" ", " Reading Input Data ..... Completed.", " Load Calculation ..... Completed.", " ",
                         " Output Data for Construction Stage ..... Completed.", " ", kFullRunLines[10],
                         kFullRunLines[11], "TIME", kFullRunLines[13]});

  model["end_marker"] = "STOP_PROX";  // any other text ends normally
  const auto other = run_process({kSolver, build(model)});
  EXPECT_EQ(other.status, kExitOk) << other.err;
}

TEST_F(WholeRun, ModelWithoutCalculationPointsPrintsTheInputCheck) {
  auto model = load(kExample);
  model["calc_points"] = nlohmann::json::array();
  model["embankments"] = nlohmann::json::array();
  for (auto& s : model["stages"]) s["embankments"] = nlohmann::json::array();
  const std::string in = build(model, {"--no-check"});
  const auto r = run_process({kSolver, in});
  EXPECT_EQ(r.status, kExitOk);
  EXPECT_EQ(r.out,
            " ????????????????? INPUT ERROR\n"
            " There Should Be More Than One Embankment\n"
            " There Should Be More Than One Calculation Point\n");
  for (const auto& e : fs::directory_iterator(dir_ / "sub")) EXPECT_NE(e.path().extension(), ".GNP");
}

TEST_F(WholeRun, BrokenInputsGiveTheirStatusAndNoResultFile) {
  auto model = load(kExample);
  model["constants"]["time_unit_code"] = 6;
  const std::string in = build(model, {"--no-check"});
  const auto bad = run_process({kSolver, in});
  EXPECT_EQ(bad.status, kExitInputInvalid);
  EXPECT_NE(bad.err.find("consol1d: input error:"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("6"), std::string::npos) << bad.err;
  EXPECT_EQ(std::count(bad.err.begin(), bad.err.end(), '\n'), 1) << bad.err;

  // The same model without its last 25 bytes (the marker record and half of the end section's name
  // record): a read failure before anything is written.
  const std::string good = build(load(kExample));
  const std::string bytes = slurp(good);
  std::ofstream(good, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 25);
  const auto cut = run_process({kSolver, good});
  EXPECT_EQ(cut.status, kExitInputRead);
  EXPECT_NE(cut.err.find("consol1d: input read error:"), std::string::npos) << cut.err;
  EXPECT_EQ(cut.err.find("JSON"), std::string::npos) << "a binary file gets no JSON hint: " << cut.err;
  for (const auto& e : fs::directory_iterator(dir_ / "sub")) EXPECT_NE(e.path().extension(), ".GNP");

  // Without only the marker record (4 + 9 + 4 bytes) the model is whole, but the read of the marker
  // after the results would fail: it is found before any result is written.
  std::ofstream(good, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 17);
  const auto noMarker = run_process({kSolver, good});
  EXPECT_EQ(noMarker.status, kExitInputRead);
  EXPECT_NE(noMarker.err.find("end-of-run marker record: end of file"), std::string::npos) << noMarker.err;
  for (const auto& e : fs::directory_iterator(dir_ / "sub")) EXPECT_NE(e.path().extension(), ".GNP");
}

// A thread count that is not a whole number from 1 to 1024 stops the run before the input is read; an empty
// value counts as unset, and a count above the columns' number runs as usual.
TEST_F(WholeRun, ThreadCountFromTheEnvironmentIsCheckedFirst) {
  const std::string in = build(load(kExample));
  const struct {
    const char* value;
    int status;
  } cases[] = {{"abc", kExitUsage}, {"0", kExitUsage}, {"-2", kExitUsage}, {"1025", kExitUsage},
               {"4 ", kExitUsage},  {"", kExitOk},     {"1", kExitOk},     {"1024", kExitOk}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("CONSOL1D_THREADS=\"") + c.value + "\"");
    setenv("CONSOL1D_THREADS", c.value, 1);
    const auto r = run_process({kSolver, in}, dir_.string());
    unsetenv("CONSOL1D_THREADS");
    EXPECT_EQ(r.status, c.status) << r.err;
    bool wrote = false;
    for (const auto& e : fs::directory_iterator(dir_ / "sub")) {
      if (e.path().extension() == ".GNP") wrote = true;
      if (e.path().extension() == ".GNP") fs::remove(e.path());
    }
    EXPECT_EQ(wrote, c.status == kExitOk);
    if (c.status == kExitUsage) {
      EXPECT_NE(r.err.find(std::string("CONSOL1D_THREADS=\"") + c.value + "\""), std::string::npos) << r.err;
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
}

// Runs the solver with the file size limited to limit bytes (writes past it fail with EFBIG).
int run_with_file_limit(const std::string& in, rlim_t limit) {
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit rl{limit, limit};
    setrlimit(RLIMIT_FSIZE, &rl);
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    dup2(devnull, 2);
    execl(kSolver.c_str(), kSolver.c_str(), in.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int ws = 0;
  waitpid(pid, &ws, 0);
  return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

TEST_F(WholeRun, FailedRunOverALongerOldFileLeavesAnIncompleteFile) {
  const std::string in = build(load(kExample));
  ASSERT_EQ(run_process({kSolver, in}).status, 0);
  const fs::path result = dir_ / "sub" / "two-clay-layers_example.GNP";
  const auto complete = fs::file_size(result);
  // The second run may write the header, the model and geometry blocks and part of the results.
  EXPECT_EQ(run_with_file_limit(in, 2000), kExitOutputIo);
  const std::string b = slurp(result.string());
  EXPECT_LE(b.size(), 2000u);
  EXPECT_LT(b.size(), complete);
  const std::vector<std::uint8_t> bytes(b.begin(), b.end());
  const ResultFile f = decode_result_file(bytes);
  EXPECT_FALSE(f.Complete);
  EXPECT_EQ(f.ResultFilePosAfterHeader, 1092);
  const auto summary = run_process({kResultTool, "summary", result.string()});
  EXPECT_EQ(summary.status, 1);
}

// Faults around the files, each arranged so that it holds when the tests run as root (no permission
// tricks): the expected status, words of the message, and no result file that looks complete.
TEST_F(WholeRun, FaultsAroundFilesGiveTheirStatusAndAReason) {
  const fs::path sub = dir_ / "sub";
  const fs::path result = sub / "two-clay-layers_example.GNP";
  struct Case {
    const char* what;
    std::function<std::string()> arrange;  // returns the input path to run
    int status;
    std::vector<std::string> words;  // each must appear on standard error
  };
  auto m = load(kExample);
  m["result_base_name"] = "no-such-folder/two-clay-layers";
  const fs::path elsewhere = sub / "elsewhere.in";
  fs::rename(build(m), elsewhere);
  const std::string good = build(load(kExample));
  const std::vector<Case> cases = {
      {"input path names a folder",
       [&] { return sub.string(); },
       kExitInputRead,
       {"consol1d: input read error:", sub.string(), "a folder, not a file"}},
      {"input file missing",
       [&] { return (sub / "gone.in").string(); },
       kExitInputRead,
       {"consol1d: input read error:", "gone.in", "No such file or directory"}},
      {"input is a link whose file vanished",
       [&] {
         fs::copy_file(good, sub / "vanish.in");
         fs::create_symlink(sub / "vanish.in", sub / "link.in");
         fs::remove(sub / "vanish.in");
         return (sub / "link.in").string();
       },
       kExitInputRead,
       {"consol1d: input read error:", "link.in", "No such file or directory"}},
      {"the JSON model in place of its input file (blank lines before the brace)",
       [&] {
         std::ofstream(sub / "model.json") << "\n  \t\r\n" << slurp(kExample);
         return (sub / "model.json").string();
       },
       kExitInputRead,
       {"consol1d: input read error:",
        "model.json looks like a JSON model; build the input file first: "
        "consol1d-model build " +
            (sub / "model.json").string() + " -o model.in"}},
      {"result folder missing",
       [&] { return elsewhere.string(); },
       kExitOutputIo,
       {"consol1d: output error:", "no-such-folder/two-clay-layers_example.GNP", "No such file or directory"}},
      {"a folder where the result file should be",
       [&] {
         fs::create_directory(result);
         return good;
       },
       kExitOutputIo,
       {"consol1d: output error:", "two-clay-layers_example.GNP", "Is a directory"}},
      {"a full disk",
       [&] {
         fs::create_symlink("/dev/full", result);
         return good;
       },
       kExitOutputIo,
       {"consol1d: output error:", "two-clay-layers_example.GNP", "No space left on device"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(result);
    const auto r = run_process({kSolver, c.arrange()});
    EXPECT_EQ(r.status, c.status);
    for (const std::string& w : c.words) EXPECT_NE(r.err.find(w), std::string::npos) << w << " in " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Whatever stands at the result path afterwards is not a complete result file.
    if (fs::is_regular_file(result)) {
      const std::string b = slurp(result.string());
      EXPECT_FALSE(decode_result_file(std::vector<std::uint8_t>(b.begin(), b.end())).Complete);
    }
  }
  EXPECT_TRUE(fs::is_symlink(result)) << "the link to the full device is left as it was";
}

// Another process holds the result file open for reading while the solver writes it: the run is not
// disturbed, every snapshot read meanwhile decodes or is reported incomplete, and the reader's open
// handle sees the complete file at the end.
TEST_F(WholeRun, AReaderHoldingTheResultFileOpenSeesItCompleteAtTheEnd) {
  const std::string in = build(load(kExample));
  const fs::path result = dir_ / "sub" / "two-clay-layers_example.GNP";
  ASSERT_EQ(run_process({kSolver, in}).status, 0);
  const std::string text = slurp(result.string());
  const std::vector<std::uint8_t> first(text.begin(), text.end());
  const int fd = open(result.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const pid_t pid = fork();
  if (pid == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    execl(kSolver.c_str(), kSolver.c_str(), in.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int ws = 0;
  std::vector<std::uint8_t> snapshot(first.size() + 4096);
  while (waitpid(pid, &ws, WNOHANG) == 0) {
    const ssize_t n = pread(fd, snapshot.data(), snapshot.size(), 0);
    ASSERT_GE(n, 0);
    // A snapshot mid-run is the old file partly overwritten: a verdict or a format error, never a crash.
    try {
      (void)decode_result_file(std::vector<std::uint8_t>(snapshot.begin(), snapshot.begin() + n));
    } catch (const ResultFormatError&) {
    }
  }
  ASSERT_TRUE(WIFEXITED(ws));
  EXPECT_EQ(WEXITSTATUS(ws), 0);
  const ssize_t n = pread(fd, snapshot.data(), snapshot.size(), 0);
  close(fd);
  ASSERT_EQ(static_cast<std::size_t>(n), first.size());
  const std::vector<std::uint8_t> last(snapshot.begin(), snapshot.begin() + n);
  EXPECT_TRUE(decode_result_file(last).Complete);
  // The same model gives the same bytes (the file holds no time stamp).
  const auto differ = std::mismatch(last.begin(), last.end(), first.begin());
  EXPECT_EQ(differ.first, last.end()) << "first difference at byte " << (differ.first - last.begin());
}

}  // namespace
}  // namespace consol1d
