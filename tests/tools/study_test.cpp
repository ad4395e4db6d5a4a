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
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "output/temp_dir.hpp"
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

}  // namespace
