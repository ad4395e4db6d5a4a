// Whole runs with consolidation method 2 on tests/fixtures/method2-clay-on-sand.json: 10 m of clay over 4 m
// of sand under strip surcharges, stages varied per test. The stresses are taken from the result file (the
// load distribution has its own tests); every settlement, degree of consolidation and rebound expected here
// is worked out by hand from the closed forms of the superposition model:
//   clay  S = Cc H/(1 + e0) log10((p0 + dp)/p0) = 0.2 H log10(..)   (Cc 0.5, e0 1.5, normally consolidated)
//   sand  S = 0.4 p0 0.1/N H log10((p0 + dp)/p0) = 0.004 p0 H log10(..)   (N 10)
//   swell R = Cs H/(1 + e) log10(p/pe) = 0.02 H log10(p/pe)   (Cs 0.05)
//   U(tau) = sqrt(4 Tv/pi), or 1 - 10^((1.781 - Tv)/0.933)/100 beyond 0.53, Tv = tau cv/Hd^2 = tau 0.01/25
//   (one clay layer with two-way drainage: Hd = 10/2), tau = (t - ts)/2 on the ramp, t - (ts + te)/2 after.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "output/result_reader.hpp"
#include "store/errors.hpp"
#include "store/table_rows.hpp"
#include "support/model_run.hpp"

namespace consol1d {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kFixture = std::string(CONSOL1D_FIXTURES_DIR) + "/method2-clay-on-sand.json";
const std::string kExample = std::string(CONSOL1D_SOURCE_DIR) + "/examples/two-clay-layers.json";
constexpr double kPi = 3.141592653589793;
constexpr double kTol = 1e-12;

// Terzaghi's average degree of the clay for an effective elapsed time tau (days).
double clay_degree(double tau) {
  const double Tv = tau * 0.01 / 25.0;
  const double u = std::sqrt(4.0 * Tv / kPi);
  return u > 0.53 ? 1.0 - std::pow(10.0, (1.781 - Tv) / 0.933) / 100.0 : u;
}

// Contribution at time t of a clay stage loaded over ts..te with final settlement S (the first stage's ramp
// share counts from day 0).
double clay_loading(double S, double ts, double te, bool first, double t) {
  if (t <= ts) return 0.0;
  if (t <= te) return S * clay_degree((t - ts) / 2.0) * (first ? t / te : (t - ts) / (te - ts));
  return S * clay_degree(t - (ts + te) / 2.0);
}

json stage(double start, double end, int code, std::vector<int> strips) {
  return {{"start", start}, {"end", end}, {"code", code}, {"strip_loads", strips}};
}

class Method2Run : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::fresh_test_dir("m2");
    model_ = json::parse(std::ifstream(kFixture), nullptr, true, true);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds and runs the model; decodes the result file.
  void run() {
    const auto r = testing::build_and_solve(model_, dir_);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    console_ = r.out;
    const std::string name = model_["result_base_name"].get<std::string>() + "_" + model_["title"].get<std::string>();
    bytes_ = read_file_bytes((dir_ / (name + ".GNP")).string());
    f_ = decode_result_file(bytes_);
    ASSERT_TRUE(f_.Complete) << f_.Problem;
  }

  // Point results: sublayer j (1 clay, 2 sand) under the one point.
  double curve(std::int32_t j, std::int32_t s, double day, std::int32_t c = 1) const {
    return f_.PointCurves(static_cast<std::int64_t>(day) + 1, c, s, f_.Model.point_row(1, j));
  }
  double cum_final(std::int32_t j, std::int32_t s) const {
    return f_.PointResults.CumFinalSettlementByStage(s, f_.Model.point_row(1, j));
  }
  double cum_stress(std::int32_t j, std::int32_t s) const {
    return s == 0 ? 0.0 : f_.PointResults.CumStress(s, f_.Model.point_row(1, j));
  }
  // Stress at the start of stage s: the initial stress plus what the stages before it left.
  double start_stress(std::int32_t j, std::int32_t s) const {
    return f_.PointResults.InitialStress(f_.Model.point_row(1, j)) + cum_stress(j, s - 1);
  }
  double end_stress(std::int32_t j, std::int32_t s) const {
    return f_.PointResults.InitialStress(f_.Model.point_row(1, j)) + cum_stress(j, s);
  }
  // The same for sub-element i of soil element e.
  double element_curve(std::int32_t e, std::int32_t i, double day, std::int32_t c = 1) const {
    return f_.ElementCurves(static_cast<std::int64_t>(day) + 1, c, f_.Model.element_row(e, i));
  }
  double element_cum_final(std::int32_t e, std::int32_t i, std::int32_t s) const {
    return f_.ElementResults.ElementCumFinalSettlementByStage(s, f_.Model.element_row(e, i));
  }
  double element_stress(std::int32_t e, std::int32_t i, std::int32_t after_stage) const {
    const std::int64_t row = f_.Model.element_row(e, i);
    const double cum = after_stage == 0 ? 0.0 : f_.ElementResults.ElementCumStress(after_stage, row);
    return f_.ElementResults.ElementInitialStress(row) + cum;
  }

  // Final settlement of clay stage s of sublayer j on thickness H (normally consolidated: pc is the
  // initial stress, so every stage loads on the virgin line).
  double clay_S(std::int32_t j, std::int32_t s, double H) const {
    return 0.2 * H * std::log10(end_stress(j, s) / start_stress(j, s));
  }

  fs::path dir_;
  json model_;
  std::string console_;
  std::vector<std::uint8_t> bytes_;
  ResultFile f_;
};

TEST_F(Method2Run, OneRampStageFollowsTheHalfTimeRule) {
  model_["options"]["analysis_duration"] = 800.0;
  run();
  // Clay: p0 = 42.76, dp = 59.886 from the file; S = 0.2 (10) log10(102.646/42.76) = 0.7606080.
  const double S = clay_S(1, 1, 10.0);
  EXPECT_NEAR(S, 0.7606080, 1e-7);
  EXPECT_NEAR(cum_final(1, 1), S, kTol);
  // Day 100: tau = 100 - 15 = 85, Tv = 0.034, U = sqrt(0.136/pi) = 0.2080628: 0.7606080 (0.2080628).
  EXPECT_NEAR(curve(1, 1, 100), 0.1582543, 1e-7);
  // Day 800: Tv = 785 (0.0004) = 0.314 past the switch: U = 1 - 10^(1.467/0.933)/100 = 0.6264513.
  EXPECT_NEAR(curve(1, 1, 800), S * 0.6264513, 1e-7);
  for (double day : {0.0, 1.0, 10.0, 29.0, 30.0, 31.0, 100.0, 400.0, 551.0, 800.0}) {
    const double v = clay_loading(S, 0.0, 30.0, true, day);
    EXPECT_NEAR(curve(1, 1, day), v, kTol) << day;
    // The running ratio is the share of S reached; the last ratio the same for a single stage.
    const double ratio = std::fabs(v) < 1e-4 ? 0.0 : v / S;
    EXPECT_NEAR(curve(1, 1, day, 2), day > 0 ? ratio : 0.0, kTol) << day;
    EXPECT_NEAR(curve(1, 1, day, 3), ratio, kTol) << day;
  }
  // Sand settles with the load: S t/te on the ramp, S after it. S = 0.004 p0 (4) log10((p0 + dp)/p0).
  const double p0 = start_stress(2, 1);
  const double Ss = 0.004 * p0 * 4.0 * std::log10(end_stress(2, 1) / p0);
  EXPECT_NEAR(cum_final(2, 1), Ss, kTol);
  EXPECT_NEAR(curve(2, 1, 10), Ss / 3.0, kTol);
  EXPECT_NEAR(curve(2, 1, 30), Ss, kTol);
  EXPECT_NEAR(curve(2, 1, 500), Ss, kTol);
  // Soil element 1 (the clay layer) repeats the point's column: its curve and its ratio, and the degree
  // reached at the end of the analysis.
  const double Se = 0.2 * 10.0 * std::log10(element_stress(1, 1, 1) / element_stress(1, 1, 0));
  EXPECT_NEAR(element_cum_final(1, 1, 1), Se, kTol);
  EXPECT_NEAR(element_curve(1, 1, 400), clay_loading(Se, 0.0, 30.0, true, 400), kTol);
  EXPECT_NEAR(element_curve(1, 1, 400, 2), clay_loading(Se, 0.0, 30.0, true, 400) / Se, kTol);
  EXPECT_NEAR(f_.ElementResults.ElementStageDegree(1, 1), clay_loading(Se, 0.0, 30.0, true, 800) / Se, kTol);
}

TEST_F(Method2Run, ElementCurveKeepsItsSettlementThroughAStageWithoutConsolidation) {
  // The clay layer is replaced by a non-consolidating clay (method 0, same weights) at day 100 and back at day
  // 200: between the two the soil element's curve keeps what stage 1 gave it.
  json inert = model_["materials"][0];
  inert["settlement_method"] = 0;
  model_["materials"].push_back(inert);
  auto replace = [](double start, int material) {
    json st = stage(start, start + 10, 1, {});
    st["replacements"] = json::array({{{"layer", 1}, {"new_material", material}, {"geometry", 1}}});
    return st;
  };
  model_["stages"] = json::array({stage(0, 30, 1, {1}), replace(100, 3), replace(200, 1)});
  run();
  const double Se = 0.2 * 10.0 * std::log10(element_stress(1, 1, 1) / element_stress(1, 1, 0));
  for (double day : {50.0, 99.0, 150.0, 200.0}) {
    EXPECT_NEAR(element_curve(1, 1, day), clay_loading(Se, 0.0, 30.0, true, day), kTol) << day;
  }
}

TEST_F(Method2Run, TwoLoadingStagesSuperpose) {
  model_["stages"] = json::array({stage(0, 30, 1, {1}), stage(120, 150, 1, {2})});
  run();
  const double S1 = clay_S(1, 1, 10.0);
  const double S2 = clay_S(1, 2, 10.0 - S1);  // on the thickness left by the first stage's final settlement
  EXPECT_NEAR(cum_final(1, 2), S1 + S2, kTol);
  for (double day : {0.0, 60.0, 120.0}) EXPECT_EQ(curve(1, 2, day), curve(1, 1, day)) << day;
  for (double day : {121.0, 135.0, 150.0, 151.0, 300.0, 400.0}) {
    const double both = clay_loading(S1, 0, 30, true, day) + clay_loading(S2, 120, 150, false, day);
    EXPECT_NEAR(curve(1, 2, day), both, kTol) << day;
    EXPECT_NEAR(curve(1, 2, day, 2), both / (S1 + S2), kTol) << day;
  }
  // The second stage's running ratio starts after its start; up to it the first stage's ratio stays.
  EXPECT_NEAR(curve(1, 2, 100, 2), clay_loading(S1, 0, 30, true, 100) / S1, kTol);
  // Stage 1's last ratio is against its own cumulative S1; stage 2's against S1 + S2.
  EXPECT_NEAR(curve(1, 1, 100, 3), clay_loading(S1, 0, 30, true, 100) / S1, kTol);
  EXPECT_NEAR(curve(1, 2, 100, 3), clay_loading(S1, 0, 30, true, 100) / (S1 + S2), kTol);

  // Soil element 1: the degree at the end of stage 1 is judged when stage 2 starts (day 120), the last at
  // the end of the analysis (day 400).
  const double E1 = 0.2 * 10.0 * std::log10(element_stress(1, 1, 1) / element_stress(1, 1, 0));
  const double E2 = 0.2 * (10.0 - E1) * std::log10(element_stress(1, 1, 2) / element_stress(1, 1, 1));
  const auto element_value = [&](double day) {
    return clay_loading(E1, 0, 30, true, day) + clay_loading(E2, 120, 150, false, day);
  };
  EXPECT_NEAR(f_.ElementResults.ElementStageDegree(1, 1), element_value(120) / E1, kTol);
  EXPECT_NEAR(f_.ElementResults.ElementStageDegree(2, 1), element_value(400) / (E1 + E2), kTol);
  EXPECT_NEAR(element_curve(1, 1, 300), element_value(300), kTol);
  // Soil element 2 is the sand layer: its degree comes from its sand sub-element (settled in full).
  EXPECT_NEAR(f_.ElementResults.ElementStageDegree(2, 2), 1.0, kTol);
}

// Codes (1, -1, 1, -1): the first removal takes away stage 1, the second stage 3.
TEST_F(Method2Run, RemovalsReboundAtOnceTheSecondByHalfAtPoints) {
  model_["stages"] =
      json::array({stage(0, 30, 1, {1}), stage(100, 100, -1, {1}), stage(200, 230, 1, {2}), stage(300, 300, -1, {2})});
  run();
  const double S1 = clay_S(1, 1, 10.0);
  // Removal 1 at day 100: the stage-1 value reached then, less the swelling of the remaining thickness.
  const double reached1 = clay_loading(S1, 0, 30, true, 100);
  const double R1 = 0.02 * (10.0 - reached1) * std::log10(start_stress(1, 2) / end_stress(1, 2));
  const double F1 = reached1 - R1;
  EXPECT_NEAR(curve(1, 2, 100), reached1, kTol);
  for (double day : {101.0, 150.0, 200.0}) EXPECT_NEAR(curve(1, 2, day), F1, kTol) << day;
  EXPECT_NEAR(cum_final(1, 2), F1, kTol);  // S1 - S1 + F
  // Stage 3 loads the thickness left by F1; removal 2 at day 300 swells by half at the point.
  const double S3 = clay_S(1, 3, 10.0 - F1);
  EXPECT_NEAR(cum_final(1, 3), F1 + S3, kTol);
  const double reached3 = clay_loading(S3, 200, 230, false, 300);
  const double R4 = 0.02 * (10.0 - (F1 + reached3)) * std::log10(start_stress(1, 4) / end_stress(1, 4));
  EXPECT_NEAR(curve(1, 4, 301), F1 + reached3 - R4 / 2.0, 1e-11);
  EXPECT_NEAR(curve(1, 4, 400), F1 + reached3 - R4 / 2.0, 1e-11);
  EXPECT_NEAR(cum_final(1, 4), F1 + reached3 - R4 / 2.0, 1e-11);  // F1 + S3 - S3 + F

  // The soil element swells fully at its second removal.
  const double E1 = 0.2 * 10.0 * std::log10(element_stress(1, 1, 1) / element_stress(1, 1, 0));
  const double er1 = clay_loading(E1, 0, 30, true, 100);
  const double EF1 = er1 - 0.02 * (10.0 - er1) * std::log10(element_stress(1, 1, 1) / element_stress(1, 1, 2));
  const double E3 = 0.2 * (10.0 - EF1) * std::log10(element_stress(1, 1, 3) / element_stress(1, 1, 2));
  const double er3 = clay_loading(E3, 200, 230, false, 300);
  const double ER4 = 0.02 * (10.0 - (EF1 + er3)) * std::log10(element_stress(1, 1, 3) / element_stress(1, 1, 4));
  EXPECT_NEAR(element_curve(1, 1, 400), EF1 + er3 - ER4, 1e-11);
  EXPECT_NEAR(element_cum_final(1, 1, 4), EF1 + er3 - ER4, 1e-11);

  // Sand neither swells nor settles again below its earlier maximum (stage 3 adds 30 after 60 was
  // removed): the cumulative final settlement stays at stage 1's, the curve flat.
  const double Ss = cum_final(2, 1);
  for (std::int32_t s = 2; s <= 4; ++s) EXPECT_EQ(cum_final(2, s), Ss) << s;
  EXPECT_EQ(curve(2, 4, 400), Ss);
}

// Codes (1, 1, -1, -1): both removals take away stage 2. The second measures its rebound from the frozen
// value the first left, so its contribution is still -R/2 and the cumulative final settlement follows the
// curve instead of dropping by stage 2's settlement a second time.
TEST_F(Method2Run, SecondRemovalOfOneStageChainsToTheFirst) {
  model_["stages"] =
      json::array({stage(0, 30, 1, {1}), stage(60, 90, 1, {2}), stage(150, 150, -1, {2}), stage(250, 250, -1, {1})});
  run();
  const double S1 = clay_S(1, 1, 10.0);
  const double S2 = clay_S(1, 2, 10.0 - S1);
  const double at150 = clay_loading(S1, 0, 30, true, 150) + clay_loading(S2, 60, 90, false, 150);
  const double R3 = 0.02 * (10.0 - at150) * std::log10(start_stress(1, 3) / end_stress(1, 3));
  const double F3 = clay_loading(S2, 60, 90, false, 150) - R3;
  EXPECT_NEAR(cum_final(1, 3), S1 + S2 - S2 + F3, kTol);
  // From day 150 stage 2 is frozen at F3 while stage 1 goes on consolidating.
  EXPECT_NEAR(curve(1, 3, 200), clay_loading(S1, 0, 30, true, 200) + F3, kTol);
  // Removal 2 at day 250 (the second removal: R halved).
  const double at250 = clay_loading(S1, 0, 30, true, 250) + F3;
  const double R4 = 0.02 * (10.0 - at250) * std::log10(start_stress(1, 4) / end_stress(1, 4));
  for (double day : {251.0, 400.0}) {
    EXPECT_NEAR(curve(1, 4, day), clay_loading(S1, 0, 30, true, day) + F3 - R4 / 2.0, kTol) << day;
  }
  // Cumulative: S1 + S2 - S2 + (F3 - R/2), one swelling below stage 3's (not S1 - R/2).
  EXPECT_NEAR(cum_final(1, 4), cum_final(1, 3) - R4 / 2.0, kTol);
  EXPECT_NEAR(curve(1, 4, 400, 3), curve(1, 4, 400) / cum_final(1, 4), kTol);
  EXPECT_LT(curve(1, 4, 400, 3), 1.0);
}

// Codes (1, 1, -1, -1) where the first removal is skipped (stage 3 puts a clay above the N-value limit in
// place, stage 4 the original clay back): the skipped removal froze nothing, so the second one freezes stage
// 2 itself at the value it reached on day 250, less half the swelling (second removal at the point).
TEST_F(Method2Run, RemovalAfterASkippedRemovalOfTheSameStageFreezesTheStage) {
  json stiff = model_["materials"][0];
  stiff["n_value"] = 5.0;
  model_["materials"].push_back(stiff);
  model_["stages"] =
      json::array({stage(0, 30, 1, {1}), stage(60, 90, 1, {2}), stage(150, 150, -1, {2}), stage(250, 250, -1, {1})});
  model_["stages"][2]["replacements"] = json::array({{{"layer", 1}, {"new_material", 3}, {"geometry", 1}}});
  model_["stages"][3]["replacements"] = json::array({{{"layer", 1}, {"new_material", 1}, {"geometry", 1}}});
  run();
  const double S1 = clay_S(1, 1, 10.0);
  const double S2 = clay_S(1, 2, 10.0 - S1);
  const double reached2 = clay_loading(S2, 60, 90, false, 250);
  const double at250 = clay_loading(S1, 0, 30, true, 250) + reached2;
  const double R4 = 0.02 * (10.0 - at250) * std::log10(start_stress(1, 4) / end_stress(1, 4));
  ASSERT_GT(R4, 0.0);
  const double F4 = reached2 - R4 / 2.0;
  for (double day : {251.0, 300.0, 400.0}) {
    EXPECT_NEAR(curve(1, 4, day), clay_loading(S1, 0, 30, true, day) + F4, kTol) << day;
  }
  EXPECT_NEAR(cum_final(1, 4), S1 + S2 - S2 + F4, kTol);

  // The soil element swells fully.
  const double E1 = 0.2 * 10.0 * std::log10(element_stress(1, 1, 1) / element_stress(1, 1, 0));
  const double E2 = 0.2 * (10.0 - E1) * std::log10(element_stress(1, 1, 2) / element_stress(1, 1, 1));
  const double e2 = clay_loading(E2, 60, 90, false, 250);
  const double e250 = clay_loading(E1, 0, 30, true, 250) + e2;
  const double ER4 = 0.02 * (10.0 - e250) * std::log10(element_stress(1, 1, 3) / element_stress(1, 1, 4));
  EXPECT_NEAR(element_curve(1, 1, 400), clay_loading(E1, 0, 30, true, 400) + e2 - ER4, 1e-11);
  EXPECT_NEAR(element_cum_final(1, 1, 4), E1 + e2 - ER4, 1e-11);
}

TEST_F(Method2Run, StagesBeyondTheAnalysisEndContributeNothing) {
  model_["stages"] = json::array({stage(0, 30, 1, {1}), stage(500, 530, 1, {2}), stage(600, 600, -1, {2})});
  run();
  const double S1 = clay_S(1, 1, 10.0);
  for (double day : {0.0, 200.0, 400.0}) {
    EXPECT_EQ(curve(1, 2, day), curve(1, 1, day)) << day;
    EXPECT_EQ(curve(1, 3, day), curve(1, 1, day)) << day;
  }
  // A loading stage still records its final settlement; a removal that never rebounds records nothing.
  EXPECT_NEAR(cum_final(1, 2), S1 + clay_S(1, 2, 10.0 - S1), kTol);
  EXPECT_EQ(cum_final(1, 3), 0.0);
}

TEST_F(Method2Run, StageThatNeitherLoadsNorRemovesAddsNothing) {
  model_["stages"] = json::array({stage(0, 30, 1, {1}), stage(100, 130, 0, {2}), stage(200, 230, 1, {1})});
  run();
  ASSERT_GT(cum_stress(1, 2), cum_stress(1, 1));  // stage 2 does raise the stress
  const double S1 = clay_S(1, 1, 10.0);
  EXPECT_NEAR(cum_final(1, 2), S1, kTol);
  for (double day : {150.0, 200.0}) EXPECT_NEAR(curve(1, 2, day), clay_loading(S1, 0, 30, true, day), kTol);
  // Stage 3 loads the thickness left by the cumulative final settlement S1.
  const double S3 = clay_S(1, 3, 10.0 - S1);
  EXPECT_NEAR(cum_final(1, 3), S1 + S3, kTol);
  EXPECT_NEAR(curve(1, 3, 300), clay_loading(S1, 0, 30, true, 300) + clay_loading(S3, 200, 230, false, 300), kTol);
}

// Codes (0, -1): the removal has no loading stage before it, so it measures from zeros: F = 0 - R and the
// cumulative final settlement is F.
TEST_F(Method2Run, RemovalWithoutALoadingStageBeforeIt) {
  model_["stages"] = json::array({stage(0, 30, 0, {1}), stage(100, 100, -1, {1})});
  run();
  const double R = 0.02 * 10.0 * std::log10(start_stress(1, 2) / end_stress(1, 2));
  EXPECT_GT(R, 0.0);
  EXPECT_EQ(curve(1, 2, 100), 0.0);
  EXPECT_NEAR(curve(1, 2, 101), -R, kTol);
  EXPECT_NEAR(cum_final(1, 2), -R, kTol);
}

// Stage 2 puts a clay whose N value is above the limit (CalcOption(CalcOpt::NLimitClay) = 0) in place of the clay: the
// stage is not consolidated and writes the previous curve up to its start day, zeros after it.
TEST_F(Method2Run, StageSkippedByTheNValueLimit) {
  json stiff = model_["materials"][0];
  stiff["n_value"] = 5.0;
  model_["materials"].push_back(stiff);
  model_["stages"] = json::array({stage(0, 30, 1, {1}), stage(100, 130, 1, {2})});
  model_["stages"][1]["replacements"] = json::array({{{"layer", 1}, {"new_material", 3}, {"geometry", 1}}});
  run();
  for (double day : {0.0, 50.0, 100.0}) EXPECT_EQ(curve(1, 2, day), curve(1, 1, day)) << day;
  EXPECT_GT(curve(1, 1, 101), 0.0);
  for (double day : {101.0, 300.0}) EXPECT_EQ(curve(1, 2, day), 0.0) << day;
  EXPECT_EQ(cum_final(1, 2), 0.0);
}

// The sand layer is emptied in stage 1 and refilled with clay in stage 2, a removal whose source is stage 1.
// The removal reads the source's final settlement in the same sublayer, where there was no soil: 0, not
// the clay sublayer's S1 solved just before.
TEST_F(Method2Run, RemovalNamingAStageWithoutSoilReadsZero) {
  model_["stages"] = json::array({stage(0, 30, 1, {1}), stage(100, 100, -1, {1})});
  model_["stages"][0]["replacements"] = json::array({{{"layer", 2}, {"new_material", 0}, {"geometry", 1}}});
  model_["stages"][1]["replacements"] = json::array({{{"layer", 2}, {"new_material", 1}, {"geometry", 1}}});
  run();
  ASSERT_GT(cum_final(1, 1), 0.1);
  // Base material sand (Cs = 0): no swelling, F = 0 - 0; cumulative 0 - 0 + F.
  EXPECT_EQ(cum_final(2, 2), 0.0);
  EXPECT_EQ(curve(2, 2, 200), 0.0);
}

// A removal at day 20 while stage 1 is still being placed (0..60): the removal freezes the value the ramp
// has reached, S1 U((20 - 0)/2) 20/60, less its swelling (the after-ramp formula would take a negative
// effective time there).
TEST_F(Method2Run, RemovalDuringTheRampOfTheStageItRemoves) {
  model_["stages"] = json::array({stage(0, 60, 1, {1}), stage(20, 20, -1, {1})});
  run();
  const double S1 = clay_S(1, 1, 10.0);
  const double reached = S1 * clay_degree(10.0) * 20.0 / 60.0;
  EXPECT_NEAR(curve(1, 1, 20), reached, kTol);
  const double R = 0.02 * (10.0 - reached) * std::log10(start_stress(1, 2) / end_stress(1, 2));
  for (double day : {21.0, 100.0, 400.0}) EXPECT_NEAR(curve(1, 2, day), reached - R, kTol) << day;
  EXPECT_NEAR(cum_final(1, 2), reached - R, kTol);
}

// A first stage placed from day -1 to day 0 is complete at day 0 (share 1, not 0/0): S U(0.5) there,
// then the after-ramp degree with tau = t + 0.5.
TEST_F(Method2Run, FirstStageEndingAtDayZero) {
  model_["stages"] = json::array({stage(-1, 0, 1, {1})});
  run();
  const double S = clay_S(1, 1, 10.0);
  EXPECT_NEAR(curve(1, 1, 0), S * clay_degree(0.5), kTol);
  EXPECT_NEAR(curve(1, 1, 100), S * clay_degree(100.5), kTol);
}

TEST_F(Method2Run, SoilsWithoutASettlementFormulaSettleNothing) {
  struct Case {
    int soil_type, method;
  };
  for (const Case c : {Case{3, 1}, Case{1, 4}, Case{2, 3}}) {
    SetUp();
    model_["materials"][0]["soil_type"] = c.soil_type;
    model_["materials"][0]["settlement_method"] = c.method;
    run();
    EXPECT_EQ(cum_final(1, 1), 0.0) << c.soil_type << " " << c.method;
    for (double day : {0.0, 100.0, 400.0}) EXPECT_EQ(curve(1, 1, day), 0.0);
    TearDown();
  }
}

TEST_F(Method2Run, SecondaryCompressionAfterTheLastStage) {
  model_["calc_options"][4] = 1;
  for (auto& m : model_["materials"]) {
    m["secondary_coefficient"] = 0.01;
    m["secondary_time_ratio"] = 10.0;
  }
  // Stage 2 empties the clay layer: no soil there in the last stage, so no secondary compression.
  model_["stages"] = json::array({stage(0, 30, 1, {1}), stage(100, 100, 1, {})});
  model_["stages"][1]["replacements"] = json::array({{{"layer", 1}, {"new_material", 0}, {"geometry", 1}}});
  run();
  EXPECT_EQ(f_.Stages.SecondarySettlement(f_.Model.point_row(1, 1)), 0.0);
  EXPECT_EQ(cum_final(1, 2), 0.0);
  EXPECT_EQ(curve(1, 2, 200), 0.0);  // the stage writes zero curves
  // The sand settles on the thickness H' = 4 - Slast: 0.01 H' log10(10).
  const double Hs = 4.0 - cum_final(2, 2);
  EXPECT_NEAR(f_.Stages.SecondarySettlement(f_.Model.point_row(1, 2)), 0.01 * Hs, kTol);
}

TEST_F(Method2Run, SandWithoutNValueWarnsAndTheRunGoesOn) {
  model_["materials"][1]["n_value"] = 0.0;
  model_["options"]["element_analysis_on"] = 0;
  run();
  const std::string expected =
      " Load Calculation ..... Completed.\n CHECK N VALUE\n Settlement Calculation at Calculation Points";
  EXPECT_NE(console_.find(expected), std::string::npos) << console_;
  EXPECT_FALSE(std::isfinite(cum_final(2, 1)));  // a zero N value leaves the sand's settlement undefined
  EXPECT_TRUE(std::isfinite(cum_final(1, 1)));
}

// The shipped example under method 2: a complete file of the documented size with finite values only.
TEST_F(Method2Run, ExampleRunsWithMethod2) {
  model_ = json::parse(std::ifstream(kExample), nullptr, true, true);
  model_["options"]["method_switch"] = 2;
  run();
  // 730 days: T = 731; S = 2, N = 6 point sublayers, Nm = 15 element sublayers. Without curves the file
  // has 3972 bytes (the method-1-free layout checked in whole_run_test.cpp); curves add 24 T S N = 210528
  // and 16 T Nm = 175440.
  EXPECT_EQ(bytes_.size(), 3972u + 210528u + 175440u);
  const auto all_finite = [](const auto& a) {
    for (std::size_t k = 0; k < a.size(); ++k) {
      if (!std::isfinite(a.data()[k])) return false;
    }
    return true;
  };
  EXPECT_TRUE(all_finite(f_.PointCurves));
  EXPECT_TRUE(all_finite(f_.ElementCurves));
  EXPECT_TRUE(all_finite(f_.PointResults.CumFinalSettlementByStage));
  EXPECT_TRUE(all_finite(f_.ElementResults.ElementStageDegree));
  EXPECT_TRUE(all_finite(f_.Stages.DrainFactorStore));
  // The drained soft clay under the centre settles and approaches its final settlement.
  EXPECT_GT(cum_final(1, 2), 0.1);
  EXPECT_GT(curve(1, 2, 730, 3), 0.9);
  EXPECT_LE(curve(1, 2, 730, 3), 1.0);
}

}  // namespace
}  // namespace consol1d
