// Method-1 point and soil-element solvers on small layered models, against closed forms and hand
// calculations.
#include "consolidation/method1/method1_solver.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "method1_models.hpp"

namespace consol1d {
namespace {

using testing::method1::clay;
using testing::method1::LayerRecipe;
using testing::method1::Method1Run;
using testing::method1::ModelRecipe;
using testing::method1::ojson;
using testing::method1::run_model;
using testing::method1::sand;
using testing::method1::stage;

constexpr double kPi = 3.141592653589793;

double terzaghi(double T) {
  double u = std::sqrt(4.0 * T / kPi);
  if (u > 0.53) u = 1.0 - std::pow(10.0, (1.781 - T) / 0.933) / 100.0;
  return u;
}

// One normally consolidated clay layer 10 m thick (drained at both faces: Hdr = 5 m), e0 = 1.5,
// cv = 0.025 m2/day (T = days / 1000), under a 50 kN/m2 surcharge placed at once on day 0.
ModelRecipe one_clay_layer() {
  ModelRecipe recipe;
  recipe.layers = {{0.0, -10.0, 1}};
  recipe.materials = {clay(0.6, 2)};
  recipe.strip_loads = {50.0};
  recipe.stages = {stage(0.0, 0.0, 1, {1})};
  recipe.duration = 1000.0;
  recipe.cv = 0.025;
  return recipe;
}

TEST(Method1Point, NormallyConsolidatedClayUnderOneStage) {
  Method1Run run;
  run_model(one_clay_layer(), run);
  const ModelStore& s = run.store;
  const double p0 = s.InitialStress(1, 1), dp = s.CumStress(1, 1, 1);
  ASSERT_GT(p0, 0.0);
  ASSERT_NEAR(dp, 50.0, 0.5);
  const double S = 0.6 * 10.0 / (1.0 + 1.5) * std::log10((p0 + dp) / p0);
  EXPECT_NEAR(s.FinalSettlementByStage(1, 1, 1), S, 1e-12);
  EXPECT_NEAR(run.file.PointResults.CumFinalSettlementByStage(1, 1), S, 1e-12);
  // The curve follows Terzaghi's degree: T = day x 0.025 / 25; U = 50 % near T = 0.197, 90 % at T = 0.848.
  EXPECT_EQ(run.point(1, 1, 1, 0), 0.0);
  for (int day : {10, 100, 197, 400, 848, 1000}) {
    EXPECT_NEAR(run.point(1, 1, 1, day), S * terzaghi(day / 1000.0), 1e-12) << day;
    EXPECT_NEAR(run.point(1, 1, 2, day), terzaghi(day / 1000.0), 1e-12) << day;
    EXPECT_NEAR(run.point(1, 1, 3, day), terzaghi(day / 1000.0), 1e-12) << day;
  }
  EXPECT_NEAR(run.point(1, 1, 1, 197) / S, 0.5, 1e-3);
  EXPECT_NEAR(run.point(1, 1, 1, 848) / S, 0.9, 1e-12);
  EXPECT_EQ(s.TimeAxis(1001), 1000.0);
}

// Final settlement by soil and method: preconsolidation stress pc = OCR p0 when pc is 0; a load crossing pc
// uses Cr up to pc and Cc beyond, decided on the full increment while the logarithms take the increment
// the soil carries between compaction piles (composite ground, kind 3: mu = 1 / ((nc - 1) as + 1) with
// as = (pi/4)(0.7/2)^2 = 0.096211, nc = 3: mu = 0.838618); sand by its N value:
// 0.04 p0 H log10((p0 + dp)/p0) / N.
TEST(Method1Point, FinalSettlementBySoilAndMethod) {
  const double e0 = 1.5, H = 10.0, Cc = 0.6, Cr = 0.06;
  const double mu = 1.0 / (2.0 * (kPi / 4.0) * 0.35 * 0.35 + 1.0);
  struct Case {
    const char* what;
    double ocr, q;
    bool piles, isSand;
  } cases[] = {{"normally consolidated", 1.0, 50.0, false, false},
               {"overconsolidated, below pc", 3.0, 20.0, false, false},
               {"crossing pc", 1.5, 50.0, false, false},
               {"crossing pc only with the full increment, between compaction piles", 2.5, 50.0, true, false},
               {"sand", 1.0, 50.0, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelRecipe recipe = one_clay_layer();
    recipe.materials = {clay(Cc, 2, Cr, c.ocr)};
    recipe.strip_loads = {c.q};
    if (c.isSand) {
      recipe.materials = {sand(10.0)};
      recipe.calc_options[8] = 50;
    }
    if (c.piles) {
      recipe.calc_options[3] = 1;
      recipe.improvements = {{{"kind", 3},
                              {"pattern", 1},
                              {"spacing", 2.0},
                              {"diameter", 0.7},
                              {"cv_ch_ratio", 1.0},
                              {"pile3_concentration_ratio", 3.0}}};
      recipe.layers[0].improvement = 1;
    }
    Method1Run run;
    run_model(recipe, run);
    // After the solver the run reduces the stored cumulative stress between piles for the result file.
    const double p0 = run.store.InitialStress(1, 1);
    const double dp = c.piles ? run.store.CumStress(1, 1, 1) / mu : run.store.CumStress(1, 1, 1);
    const double pc = c.ocr * p0;
    const double dpr = c.piles ? mu * dp : dp;
    double S = 0.0;
    if (c.isSand) {
      S = 0.04 * p0 * H * std::log10((p0 + dp) / p0) / 10.0;
    } else if (p0 >= pc) {
      S = Cc * H / (1.0 + e0) * std::log10((p0 + dpr) / p0);
    } else if (p0 + dp <= pc) {
      S = Cr * H / (1.0 + e0) * std::log10((p0 + dpr) / p0);
    } else {
      if (c.piles) {
        ASSERT_LT(p0 + dpr, pc);  // the reduced increment alone would stay below pc
      }
      S = Cr * H / (1.0 + e0) * std::log10(pc / p0) + Cc * H / (1.0 + e0) * std::log10((p0 + dpr) / pc);
    }
    EXPECT_NEAR(run.store.FinalSettlementByStage(1, 1, 1), S, 1e-12 * (1.0 + S));
  }
}

// One clay layer with drains (1.2 m square grid, smear and well resistance) under two ramp stages.
ModelRecipe drained_two_stages() {
  ModelRecipe recipe;
  recipe.layers = {{0.0, -10.0, 1, 1}};
  ojson c = clay(0.6, 2);
  c["kh"] = 8.64e-5;
  recipe.materials = {c};
  recipe.improvements = {{{"kind", 1},
                          {"drain_method", 2},
                          {"smear_well", 3},
                          {"pattern", 1},
                          {"spacing", 1.2},
                          {"diameter", 0.05},
                          {"kw", 8.64},
                          {"cv_ch_ratio", 0.5},
                          {"smear_diameter", 0.15},
                          {"kh_ks_ratio", 3.0}}};
  recipe.strip_loads = {30.0, 30.0};
  recipe.stages = {stage(0.0, 30.0, 1, {1}), stage(120.0, 150.0, 1, {2})};
  recipe.duration = 730.0;
  recipe.cv = 0.01;
  return recipe;
}

// A drained clay (drains, drainage code 2) loaded in two ramps, days 0-30 and 120-150. Stage 1 follows
// Barron's radial degree with half the construction time counted and the load fraction t/30; stage 2 is
// entered continuously (at most the gain of two days above where stage 1 left off) and then follows the
// stage's own radial curve with one constant time shift up to the end.
TEST(Method1Point, TwoStageRampLoadingOfDrainedClay) {
  ModelRecipe recipe = drained_two_stages();  // ch = cv / 0.5 = 0.02 m2/day
  Method1Run run;
  run_model(recipe, run);
  const ModelStore& s = run.store;
  const double De = s.DrainFactorStore(DrainReportSlot::De, 1, 1), F = s.DrainFactorStore(DrainReportSlot::Total, 1, 1);
  ASSERT_NEAR(De, 1.128 * 1.2, 1e-12);
  const double rate = 0.02 / (De * De);  // Th per day
  const double S1 = s.FinalSettlementByStage(1, 1, 1), S2 = s.FinalSettlementByStage(2, 1, 1);
  auto Uh = [&](double Th) { return 1.0 - std::exp(-8.0 * Th / F); };
  // Stage 1: during construction S Uh((t - 0)/2) t/30, after it S Uh(t - 15).
  EXPECT_NEAR(run.point(1, 1, 1, 15), S1 * Uh(7.5 * rate) * 15.0 / 30.0, 1e-12);
  EXPECT_NEAR(run.point(1, 1, 1, 60), S1 * Uh(45.0 * rate), 1e-12);
  EXPECT_NEAR(run.point(1, 2, 1, 60), S1 * Uh(45.0 * rate), 1e-12);  // curve 2 copies curve 1 up to day 120
  EXPECT_EQ(run.file.PointResults.CumFinalSettlementByStage(1, 1), S1);
  EXPECT_EQ(run.file.PointResults.CumFinalSettlementByStage(2, 1), S2);

  const double atChange = run.point(1, 2, 1, 120), first = run.point(1, 2, 1, 121);
  EXPECT_EQ(atChange, S1 * Uh(105.0 * rate));
  const double jump = first - atChange;
  EXPECT_GE(jump, 0.0);
  EXPECT_LE(jump, run.point(1, 2, 1, 123) - first);
  // After the construction period: the elapsed radial time factor implied by the curve grows by exactly
  // one day's worth per day.
  auto impliedTh = [&](int day) { return -F / 8.0 * std::log(1.0 - run.point(1, 2, 1, day) / S2); };
  EXPECT_NEAR(impliedTh(400) - impliedTh(200), 200.0 * rate, 1e-9);
  EXPECT_NEAR(run.point(1, 2, 1, 730), S2 * Uh(impliedTh(200) + 530.0 * rate), 1e-12);
  EXPECT_NEAR(run.point(1, 2, 3, 730), run.point(1, 2, 1, 730) / S2, 1e-15);
}

// A clay (T = days / 1000, Hdr = 5, e = 1.5, Cs = 0.1) loaded by 60 + 20 on day 0; on day 100 the 60 is
// removed. The curve of stage 2 drops from Sprev = S1 U(0.1) to the rebound Srb = Sprev - R,
// R = Cs (H - Sprev) / (1 + e) log10((p0 + 80) / (p0 + 20)), and starts the stage's curve there: on day 101
// it stands at S2 U(0.001 + pi (Srb/S2)^2 / 4). Removing both loads leaves S2 below Srb: the curve is held
// at Srb.
TEST(Method1Point, RemovalStageRebounds) {
  for (const bool removeAll : {false, true}) {
    SCOPED_TRACE(removeAll ? "held" : "rebound");
    ModelRecipe recipe = one_clay_layer();
    ojson c = clay(0.6, 2);
    c["cs"] = 0.1;
    recipe.materials = {c};
    recipe.strip_loads = {60.0, 20.0};
    recipe.stages = {stage(0.0, 0.0, 1, {1, 2}),
                     stage(100.0, 100.0, -1, removeAll ? std::vector<int>{1, 2} : std::vector<int>{1})};
    recipe.duration = 300.0;
    Method1Run run;
    run_model(recipe, run);
    const ModelStore& s = run.store;
    const double p0 = s.InitialStress(1, 1), dp1 = s.CumStress(1, 1, 1), dp2 = s.CumStress(2, 1, 1);
    ASSERT_NEAR(dp1, 80.0, 1.0);
    ASSERT_NEAR(dp2, removeAll ? 0.0 : 20.0, 1.0);
    const double S1 = s.FinalSettlementByStage(1, 1, 1), S2 = s.FinalSettlementByStage(2, 1, 1);
    const double Sprev = S1 * terzaghi(0.1);
    EXPECT_NEAR(run.point(1, 2, 1, 100), Sprev, 1e-15);
    const double Srb = Sprev - 0.1 * (10.0 - Sprev) / 2.5 * std::log10((p0 + dp1) / (p0 + dp2));
    if (removeAll) {
      ASSERT_GT(Srb, S2);
      for (int day : {101, 200, 300}) EXPECT_NEAR(run.point(1, 2, 1, day), Srb, 1e-15) << day;
    } else {
      ASSERT_LT(Srb, S2);
      EXPECT_NEAR(run.point(1, 2, 1, 101), S2 * terzaghi(0.001 + kPi * (Srb / S2) * (Srb / S2) / 4.0), 1e-12);
      EXPECT_LT(run.point(1, 2, 1, 101), Sprev);
      EXPECT_GT(run.point(1, 2, 1, 300), run.point(1, 2, 1, 101));  // consolidating again under what is left
    }
    EXPECT_EQ(run.file.PointResults.CumFinalSettlementByStage(2, 1), S2);
  }
}

// Sand settles with its load: S t/te during a ramp, S after it, at once under a stage without construction
// period; it does not swell back, so a removal (stage 3) and a later stage under less stress than an
// earlier one (stage 4) keep the settlement reached.
TEST(Method1Point, SandFollowsItsLoadAndHoldsItsSettlement) {
  ModelRecipe recipe = one_clay_layer();
  recipe.materials = {sand(10.0)};
  recipe.calc_options[8] = 50;
  recipe.strip_loads = {50.0, 30.0};
  recipe.stages = {stage(0.0, 20.0, 1, {1}), stage(100.0, 100.0, 1, {2}), stage(200.0, 200.0, -1, {2}),
                   stage(300.0, 300.0, 1, {})};
  recipe.duration = 400.0;
  Method1Run run;
  run_model(recipe, run);
  const ModelStore& s = run.store;
  const double p0 = s.InitialStress(1, 1);
  auto S = [&](int st) { return s.FinalSettlementByStage(st, 1, 1); };
  EXPECT_NEAR(S(1), 0.04 * p0 * 10.0 * std::log10((p0 + s.CumStress(1, 1, 1)) / p0) / 10.0, 1e-12);
  EXPECT_GT(S(2), S(1));
  EXPECT_EQ(S(3), S(2));
  EXPECT_EQ(S(4), S(3));
  EXPECT_NEAR(run.point(1, 4, 1, 5), S(1) * 5.0 / 20.0, 1e-15);
  EXPECT_EQ(run.point(1, 4, 1, 100), S(1));
  EXPECT_EQ(run.point(1, 4, 1, 101), S(2));
  EXPECT_EQ(run.point(1, 4, 1, 400), S(2));

  // The same sand loaded at once on day 0 has its whole settlement from day 0.
  recipe.stages = {stage(0.0, 0.0, 1, {1})};
  run_model(recipe, run);
  EXPECT_EQ(run.point(1, 1, 1, 0), run.store.FinalSettlementByStage(1, 1, 1));
}

// A removal sign on the first stage reads the state before it as nothing: sand keeps a settlement of 0,
// clay rebounds from zero stress and a void ratio of 0; every value stays finite.
TEST(Method1Point, RemovalInTheFirstStage) {
  ModelRecipe recipe;
  recipe.layers = {{0.0, -5.0, 1}, {-5.0, -10.0, 2}};
  ojson c = clay(0.6, 1);
  c["cs"] = 0.1;
  recipe.materials = {c, sand(10.0)};
  recipe.calc_options[8] = 50;
  recipe.strip_loads = {20.0, 50.0};
  recipe.stages = {stage(0.0, 0.0, -1, {}), stage(50.0, 50.0, 1, {2})};
  recipe.duration = 200.0;
  Method1Run run;
  run_model(recipe, run);
  EXPECT_EQ(run.store.FinalSettlementByStage(1, 2, 1), 0.0);
  for (std::size_t i = 0; i < run.file.PointCurves.size(); ++i)
    ASSERT_TRUE(std::isfinite(run.file.PointCurves.data()[i])) << i;
  EXPECT_GT(run.point(2, 2, 1, 200), 0.0);
}

// A clay whose N value is above the clay limit is not consolidated: zero curves, its final settlements
// kept, no cumulative final settlement, no drain factors. A sublayer emptied in stage 2 keeps, in curve 2,
// curve 1 up to the stage start and nothing after it; its ratio to a final settlement of 0 is clamped at
// 100.
TEST(Method1Point, SublayersWithoutConsolidation) {
  ModelRecipe recipe;
  recipe.layers = {{0.0, -5.0, 1}, {-5.0, -10.0, 2}};
  ojson stiff = clay(0.6, 1);
  stiff["n_value"] = 5.0;
  recipe.materials = {clay(0.6, 1), stiff};
  recipe.calc_options[7] = 2;
  recipe.strip_loads = {50.0};
  ojson emptied = stage(50.0, 50.0, 0, {});
  emptied["replacements"] = {{{"layer", 1}, {"new_material", 0}, {"geometry", 1}}};
  recipe.stages = {stage(0.0, 0.0, 1, {1}), emptied};
  recipe.duration = 120.0;
  Method1Run run;
  run_model(recipe, run);
  const ModelStore& s = run.store;
  EXPECT_GT(s.FinalSettlementByStage(1, 2, 1), 0.0);
  for (int K = 1; K <= 2; ++K) {
    EXPECT_EQ(run.file.PointResults.CumFinalSettlementByStage(K, 2), 0.0);
    for (int c = 1; c <= 3; ++c)
      for (int day = 0; day <= 120; ++day) ASSERT_EQ(run.point(2, K, c, day), 0.0) << K << " " << c << " " << day;
  }
  for (int k = 1; k <= 7; ++k) EXPECT_EQ(run.file.Stages.DrainFactorStore(k, 2), 0.0);

  EXPECT_EQ(s.FinalSettlementByStage(2, 1, 1), 0.0);
  EXPECT_EQ(run.file.PointResults.CumFinalSettlementByStage(2, 1), 0.0);
  for (int day = 0; day <= 50; ++day) {
    ASSERT_EQ(run.point(1, 2, 1, day), run.point(1, 1, 1, day)) << day;
    ASSERT_EQ(run.point(1, 2, 2, day), run.point(1, 1, 2, day)) << day;
  }
  EXPECT_EQ(run.point(1, 2, 3, 50), 100.0);
  for (int day = 51; day <= 120; ++day) ASSERT_EQ(run.point(1, 2, 1, day), 0.0) << day;
}

// A stage that starts after the analysis ends copies the earlier curve up to the curve's end and no
// further, at points and at soil elements; a model without stages writes no point curves and zero element
// curves.
TEST(Method1Point, StagesBeyondTheAnalysisAndNoStages) {
  ModelRecipe recipe;
  recipe.layers = {{0.0, -5.0, 1}, {-5.0, -10.0, 1}};
  recipe.materials = {clay(0.6, 1)};
  recipe.strip_loads = {50.0};
  ojson late = stage(500.0, 500.0, 0, {});
  late["replacements"] = {{{"layer", 1}, {"new_material", 0}, {"geometry", 1}}};
  recipe.stages = {stage(0.0, 0.0, 1, {1}), late};
  recipe.duration = 50.0;
  Method1Run run;
  run_model(recipe, run);
  for (int day = 0; day <= 50; ++day) {
    ASSERT_EQ(run.point(1, 2, 1, day), run.point(1, 1, 1, day)) << day;
    ASSERT_NEAR(run.element(1, 1, 1, day), run.point(1, 1, 1, day), 1e-12) << day;
  }
  EXPECT_GT(run.point(1, 2, 1, 50), 0.0);

  // The emptied layer's sub-element stands still in a first stage that starts after the end.
  recipe.stages = {late};
  run_model(recipe, run);
  for (int day = 0; day <= 50; ++day) ASSERT_EQ(run.element(1, 1, 1, day), 0.0) << day;

  recipe.stages = ojson::array();
  run_model(recipe, run);
  EXPECT_EQ(run.file.PointCurves.size(), 0u);
  ASSERT_EQ(run.file.ElementCurves.size(), 51u * 2u * 4u);
  for (std::size_t i = 0; i < run.file.ElementCurves.size(); ++i) ASSERT_EQ(run.file.ElementCurves.data()[i], 0.0);
}

// Secondary compression Calpha H' log10(t2/t1) with Calpha = 0.02 and t2/t1 = 10 over the thickness left:
// H - S after a last stage that places load or does nothing, H less the settlement reached at the end
// when it removes load; none when the sublayer has no soil in the last stage.
TEST(Method1Point, SecondaryCompressionAfterTheLastStage) {
  ModelRecipe base = one_clay_layer();
  ojson c = clay(0.6, 2);
  c["cs"] = 0.05;
  c["secondary_coefficient"] = 0.02;
  c["secondary_time_ratio"] = 10.0;
  base.materials = {c};
  base.calc_options[4] = 1;
  base.strip_loads = {60.0, 20.0};
  base.duration = 300.0;
  enum class Last { Load, Nothing, Removal, Emptied };
  for (const Last last : {Last::Load, Last::Nothing, Last::Removal, Last::Emptied}) {
    ModelRecipe recipe = base;
    ojson second = stage(100.0, 100.0,
                         last == Last::Load      ? 1
                         : last == Last::Removal ? -1
                                                 : 0,
                         last == Last::Nothing || last == Last::Emptied ? std::vector<int>{} : std::vector<int>{2});
    if (last == Last::Emptied) second["replacements"] = {{{"layer", 1}, {"new_material", 0}, {"geometry", 1}}};
    recipe.stages = {stage(0.0, 0.0, 1, {1}), second};
    Method1Run run;
    run_model(recipe, run);
    const double S2 = run.store.FinalSettlementByStage(2, 1, 1);
    double expected = 0.02 * (10.0 - S2);
    if (last == Last::Removal) expected = 0.02 * (10.0 - run.point(1, 2, 1, 300));
    if (last == Last::Emptied) expected = 0.0;
    EXPECT_NEAR(run.file.Stages.SecondarySettlement(1), expected, 1e-15) << static_cast<int>(last);
  }
}

// Every march starts from nothing settled: the sand under the clay, whose first stage changes nothing,
// shows no settlement in curve 1 and ramps from 0 in stage 2 (days 50-60), though the clay's last march
// ended well settled.
TEST(Method1Point, EveryMarchStartsFromNothingSettled) {
  ModelRecipe recipe;
  recipe.layers = {{0.0, -5.0, 1}, {-5.0, -10.0, 2}};
  recipe.materials = {clay(0.6, 1), sand(10.0)};
  recipe.calc_options[8] = 50;
  recipe.strip_loads = {50.0};
  recipe.stages = {stage(0.0, 0.0, 0, {}), stage(50.0, 60.0, 1, {1})};
  recipe.duration = 100.0;
  Method1Run run;
  run_model(recipe, run);
  ASSERT_GT(run.point(1, 2, 1, 100), 0.01);
  for (int day = 0; day <= 100; ++day) ASSERT_EQ(run.point(2, 1, 1, day), 0.0) << day;
  EXPECT_NEAR(run.point(2, 2, 1, 55), run.store.FinalSettlementByStage(2, 2, 1) * 0.5, 1e-15);
}

// A soil element over the same column as the calculation point marches once through all stages: its
// settlement curve is the point's curve of the last stage, its ratio curve divides by the last stage's final
// settlement, and the degree it reached when each stage ends (day 120, the end of the analysis) is kept.
TEST(Method1Element, MarchesThroughAllStagesAsThePointDoes) {
  Method1Run run;
  run_model(drained_two_stages(), run);
  const ModelStore& s = run.store;
  ASSERT_EQ(s.ElementSublayerCount(1), 1);
  // The element's stresses come from its own load distribution: equal to the point's but for rounding.
  ASSERT_NEAR(s.ElementCumStress(2, 1, 1), s.CumStress(2, 1, 1), 1e-9);
  const double S1 = s.ElementFinalSettlementByStage(1, 1, 1), S2 = s.ElementFinalSettlementByStage(2, 1, 1);
  EXPECT_NEAR(S2, s.FinalSettlementByStage(2, 1, 1), 1e-12);
  for (int day = 0; day <= 730; ++day) {
    ASSERT_NEAR(run.element(1, 1, 1, day), run.point(1, 2, 1, day), 1e-12) << day;
    ASSERT_NEAR(run.element(1, 1, 2, day), run.point(1, 2, 3, day), 1e-12) << day;
  }
  EXPECT_EQ(s.ElementStageTime(1), 120.0);
  EXPECT_EQ(s.ElementStageTime(2), 730.0);
  EXPECT_NEAR(run.file.ElementResults.ElementStageDegree(1, 1), run.element(1, 1, 1, 120) / S1, 1e-15);
  EXPECT_NEAR(run.file.ElementResults.ElementStageDegree(2, 1), run.element(1, 1, 1, 730) / S2, 1e-15);
  EXPECT_EQ(run.file.ElementResults.ElementCumFinalSettlementByStage(1, 1), S1);
  EXPECT_EQ(run.file.ElementResults.ElementCumFinalSettlementByStage(2, 1), S2);
  for (int k = 1; k <= 7; ++k)
    EXPECT_NEAR(run.file.Stages.ElementDrainFactorStore(k, 1), s.DrainFactorStore(k, 1, 1), 1e-12);
}

// A sub-element left without soil in stage 2 stops there: time and stage stand still, so its curve keeps
// the history up to the stage change and is zero after it, as the point's curve of stage 2 is. The element
// of the other layer (sub-element 2 of element 1) takes the degree of its own layer only.
TEST(Method1Element, SubElementWithoutSoilStandsStill) {
  ModelRecipe recipe;
  recipe.layers = {{0.0, -5.0, 1}, {-5.0, -10.0, 1}};
  recipe.materials = {clay(0.6, 1)};
  recipe.strip_loads = {50.0};
  ojson emptied = stage(50.0, 50.0, 0, {});
  emptied["replacements"] = {{{"layer", 1}, {"new_material", 0}, {"geometry", 1}}};
  recipe.stages = {stage(0.0, 0.0, 1, {1}), emptied};
  recipe.duration = 120.0;
  Method1Run run;
  run_model(recipe, run);
  const ModelStore& s = run.store;
  ASSERT_EQ(s.ElementSublayerCount(1), 2);
  ASSERT_EQ(s.ElementSublayerLayer(1, 1), 1);
  for (int day = 0; day <= 120; ++day) ASSERT_NEAR(run.element(1, 1, 1, day), run.point(1, 2, 1, day), 1e-12) << day;
  EXPECT_GT(run.element(1, 1, 1, 50), 0.0);
  EXPECT_EQ(run.element(1, 1, 1, 51), 0.0);
  // Element 1 records its layer's (sub-element 1) degree at the end of stage 1 and nothing for stage 2,
  // which its sub-element never completes.
  EXPECT_NEAR(run.file.ElementResults.ElementStageDegree(1, 1),
              run.element(1, 1, 1, 50) / s.ElementFinalSettlementByStage(1, 1, 1), 1e-15);
  EXPECT_EQ(run.file.ElementResults.ElementStageDegree(2, 1), 0.0);
  EXPECT_NEAR(run.file.ElementResults.ElementStageDegree(2, 2),
              run.element(2, 2, 1, 120) / s.ElementFinalSettlementByStage(2, 2, 2), 1e-15);
}

}  // namespace
}  // namespace consol1d
