// consol1d-study: statistics against hand calculations, the designs, and whole studies through the local
// pool (reproducible plans, resuming a killed run, a failing variant in failures.csv and the counts).
#include "study.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "output/temp_dir.hpp"
#include "result_tool.hpp"
#include "support/process.hpp"

namespace fs = std::filesystem;
using namespace consol1d::study;
using consol1d::testing::run_process;
using consol1d::testing::slurp;

namespace {

TEST(StudyStatistics, Type7PercentilesInterpolateBetweenOrderStatistics) {
  // h = (n - 1) p over the sorted sample 1 2 3 4 10: p = 0.05 -> h = 0.2 -> 1 + 0.2 (2 - 1) = 1.2;
  // p = 0.5 -> h = 2 -> 3; p = 0.95 -> h = 3.8 -> 4 + 0.8 (10 - 4) = 8.8; p = 1 -> 10.
  const std::vector<double> v{10, 3, 1, 4, 2};
  EXPECT_DOUBLE_EQ(percentile7(v, 0.05), 1.2);
  EXPECT_DOUBLE_EQ(percentile7(v, 0.50), 3.0);
  EXPECT_DOUBLE_EQ(percentile7(v, 0.95), 8.8);
  EXPECT_DOUBLE_EQ(percentile7(v, 1.00), 10.0);
  EXPECT_DOUBLE_EQ(percentile7({7}, 0.95), 7.0);
  // Mean 4, squares of deviations 36 1 9 0 4 = 50 -> sd = sqrt(50 / 4).
  EXPECT_DOUBLE_EQ(mean_of(v), 4.0);
  EXPECT_DOUBLE_EQ(sample_sd(v), std::sqrt(12.5));
  // One value throughout: exactly that mean and no spread ((0.1 + 0.1 + 0.1) / 3 is not 0.1 in doubles).
  for (const std::size_t n : {3u, 30u}) {
    const std::vector<double> same(n, 0.1);
    EXPECT_EQ(mean_of(same), 0.1) << n;
    EXPECT_EQ(sample_sd(same), 0.0) << n;
  }
}

TEST(StudyStatistics, RankCorrelationUsesAverageRanksForTies) {
  // x = 1 2 2 3 ranks 1 2.5 2.5 4; y = 1 3 2 4 ranks 1 3 2 4; both mean 2.5. Deviations give
  // Sxy = 2.25 + 0 + 0 + 2.25 = 4.5, Sxx = 4.5, Syy = 2.25 + 0.25 + 0.25 + 2.25 = 5 -> 4.5 / sqrt(22.5).
  EXPECT_EQ(average_ranks({1, 2, 2, 3}), (std::vector<double>{1, 2.5, 2.5, 4}));
  EXPECT_NEAR(*spearman({1, 2, 2, 3}, {1, 3, 2, 4}), 4.5 / std::sqrt(22.5), 1e-15);
  // Any monotone relation is +1 or -1; a constant side has no correlation.
  EXPECT_NEAR(*spearman({1, 2, 3, 4}, {1, 8, 27, 64}), 1.0, 1e-15);
  EXPECT_NEAR(*spearman({1, 2, 3, 4}, {5, 4, 2, 1}), -1.0, 1e-15);
  EXPECT_FALSE(spearman({1, 2, 3}, {2, 2, 2}).has_value());
}

TEST(StudyStatistics, SummaryOfASmallFixedDesign) {
  // Six variants of parameters a and b; variant 6 failed, and output q is undefined in variant 3.
  const std::vector<std::vector<double>> x{{1, 3}, {2, 1}, {3, 1}, {4, 2}, {5, 3}, {6, 2}};
  const std::vector<bool> done{true, true, true, true, true, false};
  const auto s = summarise(x, {10, 3, 1, 4, 2, std::nullopt}, done);
  EXPECT_EQ(s.variants, 5u);
  EXPECT_EQ(s.undefined, 0u);
  EXPECT_EQ(s.failed, 1u);
  // Sorted 1 2 3 4 10: the percentiles and sd of Type7PercentilesInterpolateBetweenOrderStatistics.
  EXPECT_DOUBLE_EQ(*s.mean, 4.0);
  EXPECT_DOUBLE_EQ(*s.sd, std::sqrt(12.5));
  EXPECT_DOUBLE_EQ(*s.p5, 1.2);
  EXPECT_DOUBLE_EQ(*s.p50, 3.0);
  EXPECT_DOUBLE_EQ(*s.p95, 8.8);
  // a has ranks 1..5, the output 5 3 1 4 2: sum d^2 = 16 + 1 + 4 + 0 + 9 = 30 -> 1 - 6 * 30 / (5 * 24) = -0.5.
  EXPECT_NEAR(*s.rank_correlation[0], -0.5, 1e-15);
  // b = 3 1 1 2 3 has average ranks 4.5 1.5 1.5 3 4.5 (mean 3): Sxy = 3 + 0 + 3 + 0 - 1.5 = 4.5,
  // Sxx = 4 * 2.25 = 9, Syy = 4 + 0 + 4 + 1 + 1 = 10 -> 4.5 / sqrt(90).
  EXPECT_NEAR(*s.rank_correlation[1], 4.5 / std::sqrt(90.0), 1e-15);

  const auto q = summarise(x, {0.5, 0.7, std::nullopt, 0.1, 0.3, std::nullopt}, done);
  EXPECT_EQ(q.variants, 4u);
  EXPECT_EQ(q.undefined, 1u);
  EXPECT_EQ(q.failed, 1u);
  // Sorted 0.1 0.3 0.5 0.7: h = 3p -> P5 = 0.1 + 0.15 * 0.2, P50 = 0.4, P95 = 0.5 + 0.85 * 0.2; sd = sqrt(0.2 / 3).
  EXPECT_NEAR(*q.mean, 0.4, 1e-15);
  EXPECT_NEAR(*q.sd, std::sqrt(0.2 / 3), 1e-15);
  EXPECT_NEAR(*q.p5, 0.13, 1e-15);
  EXPECT_NEAR(*q.p50, 0.4, 1e-15);
  EXPECT_NEAR(*q.p95, 0.67, 1e-15);
  // On variants 1 2 4 5: a ranks 1 2 3 4, q ranks 3 4 1 2: sum d^2 = 16 -> 1 - 6 * 16 / (4 * 15) = -0.6.
  EXPECT_NEAR(*q.rank_correlation[0], -0.6, 1e-15);
  // b = 3 1 2 3 ranks 3.5 1 2 3.5 (mean 2.5) against 3 4 1 2: Sxy = 0.5 - 2.25 + 0.75 - 0.5 = -1.5,
  // Sxx = 4.5, Syy = 5 -> -1.5 / sqrt(22.5).
  EXPECT_NEAR(*q.rank_correlation[1], -1.5 / std::sqrt(22.5), 1e-15);

  // No variant with a value: counts only.
  const auto none = summarise(x, std::vector<std::optional<double>>(6), done);
  EXPECT_EQ(none.undefined, 5u);
  EXPECT_FALSE(none.mean || none.p50 || none.rank_correlation[0]);
}

TEST(StudyDistributions, QuantilesMatchClosedForms) {
  Distribution u;
  u.kind = Distribution::Uniform, u.a = 2, u.b = 6;
  EXPECT_DOUBLE_EQ(quantile(u, 0.25), 3.0);
  Distribution n;
  n.kind = Distribution::Normal, n.a = 10, n.b = 2;
  // Standard normal quantiles: z(0.975) = 1.959963985, z(0.5) = 0.
  EXPECT_NEAR(quantile(n, 0.975), 10 + 2 * 1.959963985, 1e-8);
  EXPECT_NEAR(quantile(n, 0.5), 10, 1e-12);
  Distribution ln;
  ln.kind = Distribution::Lognormal, ln.a = std::log(3.0), ln.b = 0.5;
  EXPECT_NEAR(quantile(ln, 0.5), 3.0, 1e-12);  // the median is exp(mu)
  // Truncated to [10, inf): u = 0.5 maps to the CDF midpoint 0.75 -> 10 + 2 z(0.75) = 10 + 2 * 0.6744897502.
  n.lower = 10;
  EXPECT_NEAR(quantile(n, 0.5), 10 + 2 * 0.6744897502, 1e-8);
  EXPECT_GE(quantile(n, 1e-9), 10);
  Distribution list;
  list.kind = Distribution::List, list.values = {4, 5, 6};
  EXPECT_EQ(quantile(list, 0.0), 4);
  EXPECT_EQ(quantile(list, 0.34), 5);
  EXPECT_EQ(quantile(list, 0.999), 6);
}

ojson small_study(const std::string& design) {
  return ojson::parse(R"({"model": ")" + std::string(CONSOL1D_FIXTURES_DIR) + R"(/two-clay-layers.json",
    "design": )" + design +
                      R"(,
    "parameters": [
      {"name": "spacing", "set": "/improvements/0/spacing", "distribution": {"kind": "uniform", "min": 1, "max": 2, "levels": 3}},
      {"name": "cv", "scale": "/curves/c/0/points/*/1", "distribution": {"kind": "list", "values": [0.5, 1, 2]}}],
    "outputs": [{"name": "s", "kind": "settlement", "point": 1, "day": 365}]})");
}

TEST(StudyDesigns, LatinHypercubeHasOneValueInEveryStratumAndASeedRepeatsIt) {
  auto doc = small_study(R"({"kind": "latin_hypercube", "samples": 20, "seed": 5})");
  const Study s = parse_study(doc, "");
  const auto rows = sample_design(s);
  ASSERT_EQ(rows.size(), 20u);
  std::set<int> strata;  // uniform(1, 2): stratum k holds [1 + k/20, 1 + (k+1)/20)
  for (const auto& r : rows) strata.insert(static_cast<int>(std::floor((r[0] - 1) * 20)));
  EXPECT_EQ(strata.size(), 20u);
  EXPECT_EQ(sample_design(s), rows);
  doc["design"]["seed"] = 6;
  EXPECT_NE(sample_design(parse_study(doc, "")), rows);
}

TEST(StudyDesigns, GridTakesEveryCombinationFirstParameterSlowest) {
  const Study s = parse_study(small_study(R"({"kind": "grid"})"), "");
  const auto rows = sample_design(s);
  ASSERT_EQ(rows.size(), 9u);
  // Three levels at the stratum middles 1/6, 1/2, 5/6 of uniform(1, 2).
  EXPECT_DOUBLE_EQ(rows[0][0], 1 + 1.0 / 6);
  EXPECT_DOUBLE_EQ(rows[3][0], 1.5);
  EXPECT_EQ(rows[1][1], 1.0);
  EXPECT_EQ(rows[8], (std::vector<double>{1 + 5.0 / 6, 2.0}));
}

TEST(StudyDesigns, RankCorrelationOfAPairKeepsTheMarginals) {
  auto doc = small_study(R"({"kind": "latin_hypercube", "samples": 200, "seed": 2})");
  doc["parameters"][1]["distribution"] = {{"kind", "normal"}, {"mean", 1}, {"sd", 0.1}};
  const auto independent = sample_design(parse_study(doc, ""));
  doc["correlations"] = ojson::parse(R"([{"parameters": ["spacing", "cv"], "rank": 0.7}])");
  const auto correlated = sample_design(parse_study(doc, ""));
  std::vector<double> a, b, b0;
  for (std::size_t i = 0; i < correlated.size(); ++i) {
    a.push_back(correlated[i][0]);
    b.push_back(correlated[i][1]);
    b0.push_back(independent[i][1]);
  }
  EXPECT_NEAR(*spearman(a, b), 0.7, 0.1);
  std::sort(b.begin(), b.end());
  std::sort(b0.begin(), b0.end());
  EXPECT_EQ(b, b0);  // the same values, re-ordered
}

TEST(StudyParameters, ScalePatternMultipliesEveryMatchAndSetKeepsIntegers) {
  ojson doc = ojson::parse(R"({"c": [{"points": [[1, 0.5], [2, 0.25]]}], "n": 4})");
  EXPECT_EQ(apply_pointer(doc, "/c/0/points/*/1", true, 2.0), 2u);
  EXPECT_EQ(doc["c"][0]["points"], ojson::parse("[[1, 1.0], [2, 0.5]]"));
  EXPECT_EQ(apply_pointer(doc, "/n", false, 7.0), 1u);
  EXPECT_TRUE(doc["n"].is_number_integer());
  EXPECT_EQ(apply_pointer(doc, "/missing", false, 1.0), 0u);
  // A pointer that matches nothing in the model is refused when the study is read.
  auto study = small_study(R"({"kind": "grid"})");
  study["parameters"][0]["set"] = "/improvements/0/spacingg";
  EXPECT_THROW(parse_study(study, ""), StudyError);
}

TEST(StudyParameters, ShiftMovesAStageAndOneValueWritesSeveralPointers) {
  auto doc = small_study(R"({"kind": "grid"})");
  doc["parameters"][0] = {
      {"name", "delay"}, {"shift", "/stages/1"}, {"distribution", {{"kind", "list"}, {"values", {30}}}}};
  doc["parameters"][1] = {{"name", "cc"},
                          {"scale", {"/materials/0/cc", "/materials/1/cc"}},
                          {"distribution", {{"kind", "list"}, {"values", {2}}}}};
  const Study s = parse_study(doc, "");
  const ojson m = apply_parameters(s, {30, 2});
  // The fixture's second stage runs from day 120 to 150; its cc values are 0.8 and 0.4.
  EXPECT_EQ(m["stages"][1]["start"].get<double>(), 150.0);
  EXPECT_EQ(m["stages"][1]["end"].get<double>(), 180.0);
  EXPECT_EQ(m["stages"][0]["start"].get<double>(), 0.0);
  EXPECT_DOUBLE_EQ(m["materials"][0]["cc"].get<double>(), 1.6);
  EXPECT_DOUBLE_EQ(m["materials"][1]["cc"].get<double>(), 0.8);
  EXPECT_DOUBLE_EQ(m["materials"][2]["cc"].get<double>(), s.model["materials"][2]["cc"].get<double>());

  // A shift names a stage; every pointer of a list must match.
  for (const auto& [op, pointer] : std::vector<std::pair<std::string, ojson>>{
           {"shift", "/stages/2"},
           {"shift", "/stages/0/start"},
           {"shift", "/options"},
           {"set", ojson::array({"/improvements/0/spacing", "/improvements/0/nothing"})},
           {"scale", ojson::array()}}) {
    auto bad = doc;
    bad["parameters"][0] = {{"name", "p"}, {op, pointer}, {"distribution", {{"kind", "list"}, {"values", {1}}}}};
    try {
      parse_study(bad, "");
      ADD_FAILURE() << op << " " << pointer.dump() << " was accepted";
    } catch (const StudyError& e) {
      EXPECT_NE(std::string(e.what()).find("/parameters/0/" + op), std::string::npos) << e.what();
    }
  }
}

TEST(StudyOutputs, ExtractKeepsEveryDayUpTo2000AndSpreadsTheRest) {
  // 731 days (0 to 730) are all kept; 0 to 1999 is exactly 2000 days.
  EXPECT_EQ(extract_days(730).size(), 731u);
  EXPECT_EQ(extract_days(1999).back(), 1999);
  EXPECT_EQ(extract_days(1999).size(), 2000u);
  // 0 to 3650: 2000 days k * 3650 / 1999 rounded down, so day 1 is 1 (3650 / 1999 = 1.83) and day 1998 is
  // 3648 (1998 * 3650 / 1999 = 3648.17).
  const auto d = extract_days(3650);
  ASSERT_EQ(d.size(), 2000u);
  EXPECT_EQ(d.front(), 0);
  EXPECT_EQ(d[1], 1);
  EXPECT_EQ(d[1998], 3648);
  EXPECT_EQ(d.back(), 3650);
  EXPECT_TRUE(std::adjacent_find(d.begin(), d.end(), std::greater_equal<int>()) == d.end());

  // From an extract: days it holds, linear between whole days; what it lacks is missing, not undefined.
  Extract e;
  e.points = {7};
  e.days = {0, 1, 2, 4};
  e.settlement = {{0.0, 0.2, 0.5, 0.9}};
  e.finals = {1.0};
  e.stage_starts = {{3, 40}};
  Output o;
  o.point = 7;
  o.day = 1.5;  // 0.2 + 0.5 (0.5 - 0.2)
  EXPECT_DOUBLE_EQ(*evaluate_on_extract(o, e).get(), 0.35);
  o.day = 3;
  EXPECT_EQ(evaluate_on_extract(o, e).state, Evaluated::Missing);
  o.day = 5;
  EXPECT_EQ(evaluate_on_extract(o, e).state, Evaluated::Undefined);
  o.kind = Output::DegreeDay, o.degree = 35;  // U = 0.2 on day 1, 0.5 on day 2 -> 1 + (0.35 - 0.2) / 0.3
  EXPECT_DOUBLE_EQ(*evaluate_on_extract(o, e).get(), 1.5);
  o.degree = 60;  // needs day 3
  EXPECT_EQ(evaluate_on_extract(o, e).state, Evaluated::Missing);
  o.kind = Output::FinalSettlement;
  EXPECT_EQ(*evaluate_on_extract(o, e).get(), 1.0);
  o.point = 8;
  EXPECT_EQ(evaluate_on_extract(o, e).state, Evaluated::Missing);
  o.kind = Output::StageStart, o.stage = 3;
  EXPECT_EQ(*evaluate_on_extract(o, e).get(), 40.0);
  // The CSV reads back to the same doubles.
  e.settlement[0][1] = 0.1 + 0.2;
  const auto back = parse_extract_csv(extract_csv(e), "x");
  EXPECT_EQ(back.points, e.points);
  EXPECT_EQ(back.days, e.days);
  EXPECT_EQ(back.settlement, e.settlement);
}

// Whole studies through the tool.
class StudyRun : public consol1d::testing::TempDirTest {
 protected:
  std::string write_study(const ojson& doc) {
    const auto p = path("study.json");
    std::ofstream(p) << doc.dump(1);
    return p;
  }
  consol1d::testing::ProcessResult tool(std::vector<std::string> args) {
    args.insert(args.begin(), CONSOL1D_STUDY_BIN);
    args.push_back("--solver");
    args.push_back(CONSOL1D_BIN);
    return run_process(args);
  }
  consol1d::testing::ProcessResult tool_no_solver(std::vector<std::string> args) {
    args.insert(args.begin(), CONSOL1D_STUDY_BIN);
    return run_process(args);
  }
};

TEST_F(StudyRun, PlanTwiceGivesTheSameBytes) {
  const auto study = write_study(small_study(R"({"kind": "monte_carlo", "samples": 5, "seed": 11})"));
  ASSERT_EQ(tool_no_solver({"plan", study, "-o", path("a")}).status, 0);
  ASSERT_EQ(tool_no_solver({"plan", study, "-o", path("b")}).status, 0);
  EXPECT_EQ(slurp(path("a/manifest.json")), slurp(path("b/manifest.json")));
  for (int i = 1; i <= 5; ++i) {
    const std::string in = "/v000" + std::to_string(i) + "/input.in";
    EXPECT_EQ(slurp(path("a") + in), slurp(path("b") + in)) << in;
  }
}

// Counts the variants with a status file.
int variants_with_status(const std::string& dir, int n) {
  int k = 0;
  for (int i = 1; i <= n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/v%04d/status.json", i);
    k += fs::exists(dir + name) ? 1 : 0;
  }
  return k;
}

TEST_F(StudyRun, KilledRunResumesOnlyTheMissingVariants) {
  auto doc = small_study(R"({"kind": "latin_hypercube", "samples": 30, "seed": 3})");
  doc["parameters"][1]["distribution"] = {{"kind", "lognormal"}, {"mu", 0}, {"sigma", 0.3}};
  const auto study = write_study(doc);
  const auto dir = path("d");
  ASSERT_EQ(tool_no_solver({"plan", study, "-o", dir}).status, 0);

  // Start a one-process run in its own process group and kill the group after a few variants.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  // The solver behind a short sleep, so the run is still busy when it is killed.
  const auto slow = path("slow-solver");
  std::ofstream(slow) << "#!/bin/sh\nsleep 0.05\nexec '" << CONSOL1D_BIN << "' \"$@\"\n";
  fs::permissions(slow, fs::perms::owner_all);
  std::vector<std::string> argv{CONSOL1D_STUDY_BIN, "run", dir, "--jobs", "1", "--solver", slow};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ASSERT_EQ(spawned, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (variants_with_status(dir, 30) < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(-pid, SIGKILL);
  int ws = 0;
  waitpid(pid, &ws, 0);
  const int finished = variants_with_status(dir, 30);
  ASSERT_GE(finished, 3);
  ASSERT_LT(finished, 30) << "the run ended before it could be killed";

  // Mark the finished variants' status files; a resumed run must leave them alone.
  std::map<std::string, fs::file_time_type> before;
  for (int i = 1; i <= 30; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/v%04d/status.json", i);
    if (fs::exists(dir + name)) before[name] = fs::last_write_time(dir + name);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto resumed = tool({"run", dir, "--jobs", "2"});
  ASSERT_EQ(resumed.status, 0) << resumed.out << resumed.err;
  EXPECT_NE(resumed.out.find(std::to_string(finished) + " done already, " + std::to_string(30 - finished) + " to run"),
            std::string::npos)
      << resumed.out;
  for (const auto& [name, time] : before) EXPECT_EQ(fs::last_write_time(dir + name), time) << name;
  EXPECT_NE(resumed.out.find("30 of 30 variants done"), std::string::npos);

  // An extract that changed since its run, or an input that changed, is not done.
  std::ofstream(dir + "/v0002/extract.csv", std::ios::app) << "tail";
  std::ofstream(dir + "/v0005/input.in", std::ios::app) << "x";
  const auto check = tool_no_solver({"gather", dir});
  ASSERT_EQ(check.status, 0);
  EXPECT_NE(check.out.find("28 of 30 variants done"), std::string::npos) << check.out;
  const auto rerun = tool({"run", dir});
  EXPECT_NE(rerun.out.find("28 done already, 2 to run"), std::string::npos) << rerun.out;
}

TEST_F(StudyRun, FailingVariantIsListedAndCounted) {
  // 3 x 2 grid; an analysis duration of 200 000 days is outside the solver's range (0 to 100 000).
  auto doc = small_study(R"({"kind": "grid"})");
  doc["parameters"][1] = {{"name", "duration"},
                          {"set", "/options/analysis_duration"},
                          {"distribution", {{"kind", "list"}, {"values", {730, 200000}}}}};
  const auto dir = path("d");
  ASSERT_EQ(tool_no_solver({"plan", write_study(doc), "-o", dir}).status, 0);
  const auto run = tool({"run", dir});
  EXPECT_EQ(run.status, kToolVariantsFailed);
  EXPECT_NE(run.out.find("3 of 6 variants done, 3 failed"), std::string::npos) << run.out;
  const auto gather = tool_no_solver({"gather", dir});
  ASSERT_EQ(gather.status, 0);
  EXPECT_NE(gather.out.find("variants behind each output: s 3"), std::string::npos) << gather.out;
  const auto failures = slurp(dir + "/failures.csv");
  for (const char* v : {"\n2,", "\n4,", "\n6,"}) EXPECT_NE(failures.find(v), std::string::npos) << failures;
  EXPECT_NE(failures.find("consol1d: input error"), std::string::npos) << failures;
  // Failed variants stay in variants.csv, without outputs; the summary rests on the 3 others.
  const auto variants = slurp(dir + "/variants.csv");
  EXPECT_NE(variants.find("\n2,failed,1.166666667,200000,\n"), std::string::npos) << variants;
  EXPECT_NE(slurp(dir + "/summary.csv").find("\ns,3,0,3,"), std::string::npos);  // variants, undefined, failed
  // The study page embeds the band over the 3 done variants and a histogram that counts each of them once.
  if (can_write_study_page()) {
    const auto page = slurp(dir + "/study.html");
    const auto from = page.find("application/json\">") + 18, to = page.find("</script>", from);
    const auto data = ojson::parse(page.substr(from, to - from));
    EXPECT_EQ(data["counts"]["failed"], 3);
    EXPECT_EQ(data["band"]["variants"], 3);
    int counted = 0;
    for (const auto& n : data["outputs"][0]["histogram"]["counts"]) counted += n.get<int>();
    EXPECT_EQ(counted, 3);
  }
}

// A solver in place of consol1d that appends its input file's path to `starts` before running the real one.
std::string counting_solver(const std::string& dir, double sleep_s = 0) {
  const auto p = dir + "/counting-solver";
  std::ofstream(p) << "#!/bin/sh\necho \"$1\" >> '" << dir << "/starts'\n"
                   << (sleep_s > 0 ? "sleep " + std::to_string(sleep_s) + "\n" : "") << "exec '" << CONSOL1D_BIN
                   << "' \"$@\"\n";
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

ojson page_json(const std::string& dir) {
  const auto page = slurp(dir + "/study.html");
  const auto from = page.find("application/json\">") + 18, to = page.find("</script>", from);
  return ojson::parse(page.substr(from, to - from));
}

TEST_F(StudyRun, KeepOutputsGivesTheTablesOfKeepAllAndExtractsAnswerLaterOutputs) {
  auto doc = small_study(R"({"kind": "grid"})");
  doc["outputs"] = ojson::parse(R"([{"name": "s", "kind": "settlement", "point": 1, "day": 365},
    {"name": "final", "kind": "final_settlement", "point": 1},
    {"name": "t50", "kind": "degree_day", "point": 1, "degree": 50},
    {"name": "start1", "kind": "stage_start", "stage": 1}])");
  const auto outputs_dir = path("outputs"), all_dir = path("all");
  ASSERT_EQ(tool_no_solver({"plan", write_study(doc), "-o", outputs_dir}).status, 0);
  doc["keep"] = "all";
  ASSERT_EQ(tool_no_solver({"plan", write_study(doc), "-o", all_dir}).status, 0);
  for (const auto& d : {outputs_dir, all_dir}) {
    ASSERT_EQ(tool({"run", d}).status, 0);
    ASSERT_EQ(tool_no_solver({"gather", d}).status, 0);
  }
  EXPECT_EQ(slurp(outputs_dir + "/variants.csv"), slurp(all_dir + "/variants.csv"));
  EXPECT_EQ(slurp(outputs_dir + "/summary.csv"), slurp(all_dir + "/summary.csv"));
  EXPECT_FALSE(fs::exists(outputs_dir + "/v0001/two-clay-layers_example.GNP"));
  EXPECT_TRUE(fs::exists(all_dir + "/v0001/two-clay-layers_example.GNP"));
  // The extract: a day column and point 1's column, every day 0 to 730 of the fixture.
  const auto extract = lines_of(slurp(outputs_dir + "/v0001/extract.csv"));
  ASSERT_EQ(extract.size(), 732u);
  EXPECT_EQ(extract[0], "day,point_1");
  EXPECT_EQ(extract[1], "0,0");
  EXPECT_EQ(extract.back().rfind("730,", 0), 0u);
  // What a run records reads only parts of the result file: it must equal the values of the whole decoded file.
  const Study study = read_study(path("study.json"));
  for (int v = 1; v <= 9; ++v) {
    const std::string folder = all_dir + "/v000" + std::to_string(v);
    const auto r = consol1d::decode_result_file(consol1d::read_file_bytes(folder + "/two-clay-layers_example.GNP"));
    const auto status = ojson::parse(slurp(folder + "/status.json"));
    for (std::size_t k = 0; k < study.outputs.size(); ++k) {
      const auto whole = evaluate_output(study.outputs[k], r);
      const auto& recorded = status["outputs"][k]["value"];
      ASSERT_EQ(whole.has_value(), recorded.is_number()) << folder << " " << study.outputs[k].name;
      if (whole) {
        EXPECT_EQ(*whole, recorded.get<double>()) << folder << " " << study.outputs[k].name;
      }
    }
    const auto days = lines_of(slurp(folder + "/extract.csv"));
    const auto curve = consol1d::result_tool::point_total_curve(r, 1);
    for (std::size_t d = 0; d < curve.size(); ++d) {
      const double kept = std::stod(days[d + 1].substr(days[d + 1].find(',') + 1));
      EXPECT_NEAR(kept, curve[d], 1e-12 * std::abs(curve[d])) << folder << " day " << d;
    }
  }

  if (can_write_study_page()) {
    const auto page = page_json(outputs_dir);
    // Grid: s against spacing, one line per cv level (variant 3l + c + 1 has spacing level l, cv level c).
    const auto& chart = page["grid"][0];
    EXPECT_EQ(chart["output"], 0);
    EXPECT_EQ(chart["parameter"], 0);
    ASSERT_EQ(chart["lines"].size(), 3u);
    EXPECT_EQ(chart["lines"][1]["label"], "cv = 1");
    const auto rows = lines_of(slurp(outputs_dir + "/variants.csv"));
    for (int l = 0; l < 3; ++l) {
      const auto row = rows[static_cast<std::size_t>(3 * l + 1 + 1)];  // cv level 1, after the header
      const auto s = std::stod(row.substr(row.find(',', row.find(',', row.find(',', row.find(',') + 1) + 1) + 1) + 1));
      EXPECT_NEAR(chart["lines"][1]["y"][static_cast<std::size_t>(l)].get<double>(), s, 1e-9 * std::abs(s)) << row;
    }
    // The first stage starts on day 0 in every variant: shown as that value, not as a histogram.
    EXPECT_EQ(page["outputs"][3]["histogram"]["constant"], 0);
    EXPECT_EQ(page["band"]["variants"], 9);
  }

  // An output added later is given by the extracts where they hold what it needs, with the value the result
  // file gives.
  doc["outputs"].push_back({{"name", "s200"}, {"kind", "settlement"}, {"point", 1}, {"day", 200.5}});
  doc["outputs"].push_back(
      {{"name", "between"}, {"kind", "settlement_between"}, {"point", 1}, {"from", 30}, {"to", 700}});
  ASSERT_EQ(tool_no_solver({"plan", write_study(doc), "-o", all_dir}).status, 0);
  doc.erase("keep");
  ASSERT_EQ(tool_no_solver({"plan", write_study(doc), "-o", outputs_dir}).status, 0);
  for (const auto& d : {outputs_dir, all_dir}) ASSERT_EQ(tool_no_solver({"gather", d}).status, 0);
  EXPECT_EQ(slurp(outputs_dir + "/variants.csv"), slurp(all_dir + "/variants.csv"));
  // One it cannot give (point 2 has no curve in the extracts) is named, with "run again"; running again
  // runs every variant for it.
  doc["outputs"].push_back({{"name", "toe"}, {"kind", "final_settlement"}, {"point", 2}});
  ASSERT_EQ(tool_no_solver({"plan", write_study(doc), "-o", outputs_dir}).status, 0);
  const auto refused = tool_no_solver({"gather", outputs_dir});
  EXPECT_EQ(refused.status, kToolStudyError);
  EXPECT_NE(refused.err.find("output \"toe\" cannot be given by the extracts of 9 variants"), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("run again"), std::string::npos);
  const auto again = tool({"run", outputs_dir});
  EXPECT_NE(again.out.find("0 done already, 9 to run"), std::string::npos) << again.out;
  EXPECT_EQ(tool_no_solver({"gather", outputs_dir}).status, 0);

  // With keep: all a result file that no longer has its documented size is not done.
  std::ofstream(all_dir + "/v0002/two-clay-layers_example.GNP", std::ios::app) << "tail";
  EXPECT_NE(tool_no_solver({"gather", all_dir}).out.find("8 of 9 variants done"), std::string::npos);
}

TEST_F(StudyRun, GridChartWithMoreThanEightCombinationsDrawsTheirPercentiles) {
  if (!can_write_study_page()) GTEST_SKIP() << "built without the study page";
  // 3 x 3 x 3 grid: against the spacing, the other two parameters make 9 combinations, more than 8 lines.
  auto doc = small_study(R"({"kind": "grid"})");
  doc["parameters"].push_back(
      {{"name", "cc"}, {"scale", "/materials/*/cc"}, {"distribution", {{"kind", "list"}, {"values", {0.9, 1, 1.1}}}}});
  const auto dir = path("d");
  ASSERT_EQ(tool_no_solver({"plan", write_study(doc), "-o", dir}).status, 0);
  ASSERT_EQ(tool({"run", dir}).status, 0);
  ASSERT_EQ(tool_no_solver({"gather", dir}).status, 0);
  const auto page = page_json(dir);
  const auto& chart = page["grid"][0];
  ASSERT_EQ(chart["parameter"], 0);
  ASSERT_EQ(chart["lines"].size(), 3u);
  EXPECT_EQ(chart["lines"][0]["label"], "P5 over the 9 combinations of the others");
  EXPECT_EQ(chart["lines"][1]["label"], "P50 over the 9 combinations of the others");
  // Variants 9l + 1 .. 9l + 9 hold spacing level l (the first parameter varies slowest). Of 9 sorted values x,
  // type 7 gives P5 at h = 8 * 0.05 = 0.4, P50 = x[4], P95 at h = 7.6.
  const auto rows = lines_of(slurp(dir + "/variants.csv"));
  ASSERT_EQ(rows.size(), 28u);
  for (std::size_t l = 0; l < 3; ++l) {
    std::vector<double> x;
    for (std::size_t i = 9 * l + 1; i <= 9 * l + 9; ++i) x.push_back(std::stod(rows[i].substr(rows[i].rfind(',') + 1)));
    std::sort(x.begin(), x.end());
    const double expected[3] = {x[0] + 0.4 * (x[1] - x[0]), x[4], x[7] + 0.6 * (x[8] - x[7])};
    for (std::size_t q = 0; q < 3; ++q)
      EXPECT_NEAR(chart["lines"][q]["y"][l].get<double>(), expected[q], 1e-9 * expected[q])
          << "level " << l << " line " << q;
  }
}

TEST_F(StudyRun, DeletingOneExtractRedoesExactlyThatVariant) {
  const auto dir = path("d");
  ASSERT_EQ(
      tool_no_solver({"plan", write_study(small_study(R"({"kind": "monte_carlo", "samples": 6})")), "-o", dir}).status,
      0);
  const auto solver = counting_solver(path(""));
  ASSERT_EQ(tool_no_solver({"run", dir, "--solver", solver}).status, 0);
  ASSERT_EQ(lines_of(slurp(path("starts"))).size(), 6u);
  fs::remove(dir + "/v0003/extract.csv");
  const auto status = tool_no_solver({"status", dir});
  EXPECT_NE(status.out.find("6 variants: 5 done, 1 failed, 0 running, 0 not run"), std::string::npos) << status.out;
  ASSERT_EQ(tool_no_solver({"run", dir, "--solver", solver}).status, 0);
  const auto starts = lines_of(slurp(path("starts")));
  ASSERT_EQ(starts.size(), 7u);
  EXPECT_EQ(starts.back(), fs::absolute(dir).string() + "/v0003/input.in");
}

TEST_F(StudyRun, OutputsNameIdsAndUnknownIdsAreRefused) {
  const std::vector<std::pair<ojson, std::string>> cases{
      {{{"name", "x"}, {"kind", "settlement"}, {"point", 101}, {"day", 10}},
       "/outputs/0/point: 101 is not a calculation point id of the model (its ids: 1, 2)"},
      {{{"name", "x"}, {"kind", "stage_start"}, {"stage", 3}},
       "/outputs/0/stage: 3 is not a stage id of the model (its ids: 1, 2)"},
      {{{"name", "x"}, {"kind", "final_settlement"}, {"point", 1.5}}, "/outputs/0/point: an id (a whole number"},
  };
  for (const auto& [output, message] : cases) {
    auto doc = small_study(R"({"kind": "grid"})");
    doc["outputs"] = ojson::array({output});
    const auto plan = tool_no_solver({"plan", write_study(doc), "-o", path("refused")});
    EXPECT_EQ(plan.status, kToolStudyError) << output.dump();
    EXPECT_NE(plan.err.find(message), std::string::npos) << plan.err;
    EXPECT_FALSE(fs::exists(path("refused/manifest.json")));
  }

  // An id two points share names neither.
  auto model = ojson::parse(slurp(std::string(CONSOL1D_FIXTURES_DIR) + "/two-clay-layers.json"), nullptr, true, true);
  model["calc_points"][1]["id"] = 1;
  std::ofstream(path("shared-id.json")) << model.dump();
  auto shared = small_study(R"({"kind": "grid"})");
  shared["model"] = path("shared-id.json");
  const auto refused = tool_no_solver({"plan", write_study(shared), "-o", path("refused")});
  EXPECT_EQ(refused.status, kToolStudyError);
  EXPECT_NE(refused.err.find("/outputs/0/point: 1: 2 calculation points of the model have this id"), std::string::npos)
      << refused.err;

  // The fixture with its points renumbered 101 and 102: point 102 is the toe, the fixture's point 2.
  model["calc_points"][0]["id"] = 101;
  model["calc_points"][1]["id"] = 102;
  std::ofstream(path("renumbered.json")) << model.dump();
  auto doc = small_study(R"({"kind": "monte_carlo", "samples": 2})");
  doc["outputs"] = ojson::parse(R"([{"name": "toe", "kind": "final_settlement", "point": 2},
                                    {"name": "late", "kind": "settlement", "point": 1, "day": 5000}])");
  ASSERT_EQ(tool_no_solver({"plan", write_study(doc), "-o", path("a")}).status, 0);
  doc["model"] = path("renumbered.json");
  doc["outputs"][0]["point"] = 102;
  doc["outputs"][1]["point"] = 101;
  ASSERT_EQ(tool_no_solver({"plan", write_study(doc), "-o", path("b")}).status, 0);
  for (const auto* d : {"a", "b"}) ASSERT_EQ(tool({"run", path(d)}).status, 0);
  const auto gathered = tool_no_solver({"gather", path("b")});
  ASSERT_EQ(gathered.status, 0);
  ASSERT_EQ(tool_no_solver({"gather", path("a")}).status, 0);
  EXPECT_EQ(slurp(path("a/variants.csv")), slurp(path("b/variants.csv")));
  // Day 5000 lies beyond the fixture's 730 days: undefined everywhere, and gather says why.
  EXPECT_NE(gathered.err.find("warning: output \"late\" is undefined in every done variant: day 5000 is outside "
                              "the curves (days 0 to 730)"),
            std::string::npos)
      << gathered.err;
  EXPECT_EQ(gathered.err.find("\"toe\""), std::string::npos) << gathered.err;
}

TEST_F(StudyRun, ShiftedStageStartsLater) {
  auto doc = small_study(R"({"kind": "grid"})");
  doc["parameters"] = ojson::parse(R"([{"name": "delay", "shift": "/stages/1",
                                        "distribution": {"kind": "list", "values": [0, 30]}}])");
  doc["outputs"] = ojson::parse(R"([{"name": "start2", "kind": "stage_start", "stage": 2}])");
  ASSERT_EQ(tool_no_solver({"plan", write_study(doc), "-o", path("d")}).status, 0);
  ASSERT_EQ(tool({"run", path("d")}).status, 0);
  ASSERT_EQ(tool_no_solver({"gather", path("d")}).status, 0);
  // The fixture's second stage starts on day 120.
  EXPECT_EQ(slurp(path("d/variants.csv")), "variant,status,delay,start2\n1,done,0,120\n2,done,30,150\n");
}

TEST_F(StudyRun, ConcurrentRunsNeverRunOneVariantTwice) {
  const auto dir = path("d");
  ASSERT_EQ(
      tool_no_solver({"plan", write_study(small_study(R"({"kind": "monte_carlo", "samples": 24})")), "-o", dir}).status,
      0);
  const auto solver = counting_solver(path(""), 0.02);
  std::vector<std::thread> runs;
  std::vector<consol1d::testing::ProcessResult> results(2);
  for (int r = 0; r < 2; ++r)
    runs.emplace_back([&, r] { results[r] = tool_no_solver({"run", dir, "--jobs", "3", "--solver", solver}); });
  for (auto& t : runs) t.join();
  const auto starts = lines_of(slurp(path("starts")));
  std::map<std::string, int> count;
  for (const auto& s : starts) ++count[s];
  EXPECT_EQ(count.size(), 24u);
  for (const auto& [input, n] : count) EXPECT_EQ(n, 1) << input;
  EXPECT_NE(tool_no_solver({"gather", dir}).out.find("24 of 24 variants done"), std::string::npos);
}

TEST_F(StudyRun, ClaimsAreSkippedWhileLiveAndTakenOverWhenStale) {
  const auto dir = path("d");
  ASSERT_EQ(
      tool_no_solver({"plan", write_study(small_study(R"({"kind": "monte_carlo", "samples": 3})")), "-o", dir}).status,
      0);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  // A process that has ended: its id is free.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const double now = static_cast<double>(std::time(nullptr));
  auto claim = [&](const char* folder, long pid, double started) {
    std::ofstream(dir + "/" + folder + "/claim.lock")
        << ojson{{"host", host}, {"pid", pid}, {"started", started}}.dump();
  };
  claim("v0001", getpid(), now);         // live: this test's own process
  claim("v0002", gone, now);             // the process is gone on this host
  claim("v0003", getpid(), now - 1000);  // older than --stale-after
  const auto run = tool({"run", dir, "--stale-after", "100"});
  EXPECT_EQ(run.status, kToolVariantsFailed);
  EXPECT_NE(run.err.find("variant 1 is claimed by another run (host " + std::string(host)), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("warning: variant 2: took over the claim"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("process " + std::to_string(gone) + " is gone"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("warning: variant 3: took over the claim"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("1 variant skipped: another run had claimed it"), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(dir + "/v0002/claim.lock"));
  const auto status = tool_no_solver({"status", dir});
  EXPECT_EQ(status.status, kToolVariantsFailed);
  EXPECT_NE(status.out.find("3 variants: 2 done, 0 failed, 1 running, 0 not run"), std::string::npos) << status.out;
  fs::remove(dir + "/v0001/claim.lock");
  EXPECT_NE(tool_no_solver({"status", dir}).out.find("0 running, 1 not run"), std::string::npos);
}

}  // namespace
