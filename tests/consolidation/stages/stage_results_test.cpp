// Strength increase of soil elements, reduced cumulative stresses and the re-timing of stages to a target
// degree of consolidation, on hand-built stores whose expected values are worked out from the formulas.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "consolidation/stages/reduced_stress.hpp"
#include "consolidation/stages/schedule_adjustment.hpp"
#include "consolidation/stages/strength_increase.hpp"
#include "output/file_api.hpp"
#include "output/result_file.hpp"
#include "store/model_store.hpp"

namespace consol1d {
namespace {

// One soil element (layer 1) with one sub-element of its own layer, `stages` stages, two materials:
// 1 clay (pc from OCR 1, strength ratio 0.3, cu0 20, phi0 5), 2 sand (cu0 0, phi0 32).
struct ElementFixture {
  ModelStore s;
  explicit ElementFixture(int stages) {
    s.StageCount = stages;
    s.LayerCount = 1;
    s.CalcPointCount = 0;
    s.MethodSwitch = 1;
    s.CalcOption.allocate_bounds({0}, {CalcOpt::Last + 1});
    s.StageTable.allocate(StageRow::Count, stages + 1);
    s.LayerKind.allocate(1);
    s.LayerKind(1) = 1;
    s.MaterialCount = 2;
    s.MaterialTable.allocate(MaterialRow::Count, 2);
    s.MaterialTable(MaterialRow::SoilType, 1) = 1;
    s.MaterialTable(MaterialRow::Ocr, 1) = 1.0;
    s.MaterialTable(MaterialRow::StrengthRatio, 1) = 0.3;
    s.MaterialTable(MaterialRow::Cu0, 1) = 20.0;
    s.MaterialTable(MaterialRow::Phi0, 1) = 5.0;
    s.MaterialTable(MaterialRow::SoilType, 2) = 2;
    s.MaterialTable(MaterialRow::Phi0, 2) = 32.0;
    s.ImprovementCount = 1;
    s.ImprovementTable.allocate(ImprovementRow::Count, 1);
    s.ImprovementExtraA.allocate(5, 1);
    s.ImprovementExtraB.allocate(4, 1);
    s.ElementSublayerCount.allocate(1);
    s.ElementSublayerCount(1) = 1;
    s.ElementSublayerLayer.allocate(1, 1);
    s.ElementSublayerLayer(1, 1) = 1;
    s.ElementSublayerMaterial.allocate(1, 1);
    s.ElementSublayerMaterial(1, 1) = 1;
    s.ElementSublayerImprovement.allocate(1, 1);
    s.ElementSublayerElevation.allocate(2, 1, 1);
    s.ElementInitialStress.allocate(1, 1);
    s.ElementInitialStress(1, 1) = 50.0;
    for (R3* a : {&s.ElementStartStress, &s.ElementStressIncrement, &s.ElementCumStress}) a->allocate(stages, 1, 1);
    s.ElementStageDegree.allocate(stages, 1);
    s.StageMaterials.RecordsB.allocate(stages, 1);
    s.StageMaterials.RecordsBeforeB.allocate(1);
    s.StageMaterials.RecordsA.allocate(stages, 0);
    s.StageMaterials.RecordsBeforeA.allocate(0);
    s.StageMaterials.open = true;
    for (int st = 1; st <= stages; ++st) material(st, 1);
  }
  void material(int stage, int m) { s.StageMaterials.RecordsB(stage, 1) = m; }
  // Sand compaction piles, square pattern, spacing 2, diameter 0.7, concentration 3, pile friction 30.
  void sand_piles(double composite_flag) {
    s.ImprovementTable(ImprovementRow::Kind, 1) = 3;
    s.ImprovementTable(ImprovementRow::Pattern, 1) = 1;
    s.ImprovementTable(ImprovementRow::Spacing, 1) = 2.0;
    s.ImprovementTable(ImprovementRow::Diameter, 1) = 0.7;
    s.ImprovementExtraA(PileRow::ConcentrationRatio, 1) = 3.0;
    s.ImprovementExtraA(PileRow::FrictionAngle, 1) = 30.0;
    s.ImprovementExtraA(PileRow::CompositeStrength, 1) = composite_flag;
    s.ElementSublayerImprovement(1, 1) = 1;
  }
  void run() {
    std::int32_t e = 1;
    increase_element_strength(s, e);
  }
};

// as = (pi/4)(0.7/2)^2 = 0.0962113; muc = 1/(2 as + 1) = 0.8386289; mus = 3 muc = 2.5158867.
constexpr double kAs = 0.09621127501618741;
constexpr double kMuc = 0.8386288903818948;

TEST(StrengthIncrease, ClayGainsWithDegreeAndKeepsItsMaximum) {
  ElementFixture f(3);
  // Cumulative increments 40, 60 then a removal back to 10; degrees 0, 0.5, 0.9.
  const double cum[] = {40.0, 60.0, 10.0};
  const double u[] = {0.0, 0.5, 0.9};
  for (int st = 1; st <= 3; ++st) {
    f.s.ElementCumStress(st, 1, 1) = cum[st - 1];
    f.s.ElementStageDegree(st, 1) = u[st - 1];
  }
  f.run();
  // pc = OCR x sigma0 = 50. Stage 1: U = 0 gives cu0 = 20. Stage 2: (50 + 60 - 50) 0.3 0.5 + 20 = 29.
  // Stage 3: (50 + 10 - 50) 0.3 0.9 + 20 = 22.7, below 29: the removal does not lower cu.
  EXPECT_DOUBLE_EQ(f.s.ElementCuByStage(1, 1), 20.0);
  EXPECT_DOUBLE_EQ(f.s.ElementCuByStage(2, 1), 29.0);
  EXPECT_DOUBLE_EQ(f.s.ElementCuByStage(3, 1), 29.0);
  EXPECT_DOUBLE_EQ(f.s.ElementPhiByStage(2, 1), 5.0);
  EXPECT_DOUBLE_EQ(f.s.ElementPhiFirst(1), 5.0);
  EXPECT_DOUBLE_EQ(f.s.ElementCuBase(1), 20.0);
}

TEST(StrengthIncrease, MethodTwoUsesTheStageStartStressAndIncrement) {
  ElementFixture f(1);
  f.s.MethodSwitch = 2;
  f.s.ElementStartStress(1, 1, 1) = 70.0;
  f.s.ElementStressIncrement(1, 1, 1) = 20.0;
  f.s.ElementCumStress(1, 1, 1) = 999.0;  // not read by method 2
  f.s.ElementStageDegree(1, 1) = 0.5;
  f.run();
  // (70 + 20 - 50) 0.3 0.5 + 20 = 26.
  EXPECT_DOUBLE_EQ(f.s.ElementCuByStage(1, 1), 26.0);
}

TEST(StrengthIncrease, CompositeGroundOfSandCompactionPiles) {
  ElementFixture f(2);
  f.sand_piles(1.0);
  f.s.ElementCumStress(1, 1, 1) = 40.0;
  f.s.ElementCumStress(2, 1, 1) = 40.0;
  f.s.ElementStageDegree(2, 1) = 0.6;
  f.run();
  // Stage 1, U = 0: (1 - as) cu0 = 18.0758 < cu0, so the stored value is cu0.
  EXPECT_DOUBLE_EQ(f.s.ElementCuByStage(1, 1), 20.0);
  // Stage 2: (1 - as)((muc 40 + 50 - 50) 0.3 0.6 + 20) = 0.9037887 x 26.0381 = 23.53297.
  EXPECT_NEAR(f.s.ElementCuByStage(2, 1), (1 - kAs) * (kMuc * 40 * 0.3 * 0.6 + 20), 1e-12);
  EXPECT_NEAR(f.s.ElementCuByStage(2, 1), 23.532966515800716, 1e-9);
  // phi = atan(tan 30 x mus x as) = atan(0.57735 x 2.51589 x 0.0962113) = 7.95564 degrees.
  EXPECT_NEAR(f.s.ElementPhiByStage(2, 1), 7.955644513805079, 1e-9);
  EXPECT_NEAR(f.s.ElementCuBase(1), (1 - kAs) * 20.0, 1e-12);
}

TEST(StrengthIncrease, BaseStrengthTakesTheLastStageWithSoil) {
  // Clay between composite-strength piles in stage 1, replaced by sand (cu0 10) in stage 2: the base strength
  // is the sand's cu0 with an area ratio of 0, not (1 - as) 10 = 9.038.
  ElementFixture f(2);
  f.sand_piles(1.0);
  f.s.MaterialTable(MaterialRow::Cu0, 2) = 10.0;
  f.material(2, 2);
  f.run();
  EXPECT_DOUBLE_EQ(f.s.ElementCuBase(1), 10.0);
}

TEST(StrengthIncrease, StagesWithoutAValueStayZero) {
  // Piles without the composite-strength flag: nothing is stored; the base strength is cu0 (as = 0).
  ElementFixture piles(2);
  piles.sand_piles(0.0);
  piles.s.ElementStageDegree(1, 1) = 0.5;
  piles.run();
  EXPECT_EQ(piles.s.ElementCuByStage(1, 1), 0.0);
  EXPECT_EQ(piles.s.ElementCuByStage(2, 1), 0.0);
  EXPECT_DOUBLE_EQ(piles.s.ElementCuBase(1), 20.0);

  // The layer is removed in stage 2 (material 0) and back in stage 3: stage 2 stores nothing and stage 3's
  // running maximum starts from that 0. Stage 3: (50 + 0 - 50) 0.3 0 + 20 = 20.
  ElementFixture removed(3);
  removed.s.ElementCumStress(1, 1, 1) = 100.0;
  removed.s.ElementStageDegree(1, 1) = 1.0;  // (100) 0.3 + 20 = 50
  removed.material(2, 0);
  removed.run();
  EXPECT_DOUBLE_EQ(removed.s.ElementCuByStage(1, 1), 50.0);
  EXPECT_EQ(removed.s.ElementCuByStage(2, 1), 0.0);
  EXPECT_DOUBLE_EQ(removed.s.ElementCuByStage(3, 1), 20.0);

  // No sub-element belongs to the element's own layer: no representative, all zeros.
  ElementFixture foreign(1);
  foreign.s.ElementSublayerLayer(1, 1) = 2;
  foreign.s.ElementStageDegree(1, 1) = 0.5;
  foreign.run();
  EXPECT_EQ(foreign.s.ElementCuByStage(1, 1), 0.0);
  EXPECT_EQ(foreign.s.ElementCuBase(1), 0.0);
}

TEST(StrengthIncrease, MaterialStrengthStageByStage) {
  // Strength from the material alone (kind 0, and sand under kind 1): each stage its own material's values.
  for (int kind : {0, 1}) {
    ElementFixture f(2);
    f.s.LayerKind(1) = kind;
    f.s.ElementSublayerMaterial(1, 1) = 2;
    f.material(1, 2);
    f.material(2, kind == 0 ? 1 : 2);
    f.run();
    EXPECT_DOUBLE_EQ(f.s.ElementPhiByStage(1, 1), 32.0) << kind;
    EXPECT_DOUBLE_EQ(f.s.ElementPhiByStage(2, 1), kind == 0 ? 5.0 : 32.0) << kind;
    EXPECT_DOUBLE_EQ(f.s.ElementCuByStage(2, 1), 0.0 + (kind == 0 ? 20.0 : 0.0)) << kind;
    EXPECT_DOUBLE_EQ(f.s.ElementPhiFirst(1), 32.0) << kind;
  }
}

TEST(ReducedStress, MethodOneScalesAndMethodTwoSumsReducedIncrements) {
  ElementFixture f(3);
  f.sand_piles(1.0);
  // Increments 40, 20, -30; cumulative 40, 60, 30.
  const double inc[] = {40.0, 20.0, -30.0};
  for (int method : {1, 2}) {
    f.s.MethodSwitch = method;
    double cum = 0.0;
    for (int st = 1; st <= 3; ++st) {
      cum += inc[st - 1];
      f.s.ElementStressIncrement(st, 1, 1) = inc[st - 1];
      f.s.ElementCumStress(st, 1, 1) = cum;
    }
    std::int32_t e = 1;
    reduce_element_stresses(f.s, e);
    // mu = muc: 1/((3 - 1) as + 1). Both give mu x (40, 60, 30); method 2 as a running sum of mu x increment.
    EXPECT_NEAR(f.s.ElementCumStress(1, 1, 1), kMuc * 40.0, 1e-12) << method;
    EXPECT_NEAR(f.s.ElementCumStress(2, 1, 1), kMuc * 60.0, 1e-12) << method;
    EXPECT_NEAR(f.s.ElementCumStress(3, 1, 1), kMuc * 30.0, 1e-12) << method;
  }
  // Without piles the factor is 1.
  ElementFixture plain(1);
  plain.s.ElementCumStress(1, 1, 1) = 40.0;
  std::int32_t e = 1;
  reduce_element_stresses(plain.s, e);
  EXPECT_EQ(plain.s.ElementCumStress(1, 1, 1), 40.0);
}

TEST(ReducedStress, PointsOnlyInCompositeGroundMode) {
  ModelStore s;
  s.StageCount = 1;
  s.LayerCount = 1;
  s.CalcPointCount = 1;
  s.MethodSwitch = 1;
  s.CalcOption.allocate_bounds({0}, {CalcOpt::Last + 1});
  s.MaterialTable.allocate(MaterialRow::Count, 1);
  s.MaterialTable(MaterialRow::SoilType, 1) = 1;
  s.ImprovementTable.allocate(ImprovementRow::Count, 1);
  s.ImprovementExtraA.allocate(5, 1);
  s.ImprovementTable(ImprovementRow::Kind, 1) = 3;
  s.ImprovementTable(ImprovementRow::Spacing, 1) = 2.0;
  s.ImprovementTable(ImprovementRow::Diameter, 1) = 0.7;
  s.ImprovementExtraA(PileRow::ConcentrationRatio, 1) = 3.0;
  s.SublayerCount.allocate(1);
  s.SublayerCount(1) = 1;
  for (I2* a : {&s.SublayerMaterial, &s.SublayerImprovement, &s.SublayerLayer}) a->allocate(1, 1);
  s.SublayerMaterial(1, 1) = 1;
  s.SublayerImprovement(1, 1) = 1;
  s.SublayerElevation.allocate(2, 1, 1);
  s.InitialStress.allocate(1, 1);
  for (R3* a : {&s.StartStress, &s.StressIncrement, &s.CumStress}) a->allocate(1, 1, 1);
  s.CumStress(1, 1, 1) = 40.0;
  std::int32_t p = 1;
  reduce_point_stresses(s, p);
  EXPECT_EQ(s.CumStress(1, 1, 1), 40.0);
  s.CalcOption(CalcOpt::CompositeGround) = 1;
  reduce_point_stresses(s, p);
  EXPECT_NEAR(s.CumStress(1, 1, 1), kMuc * 40.0, 1e-12);
}

// One point with one sublayer, written curves read back from a real result file.
class ScheduleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() /
            ("consol1d-schedule-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".GNP");
    std::filesystem::remove(path_);
  }
  void TearDown() override {
    if (s.ResultFileHandle > 0) close_file(s.ResultFileHandle);
    std::filesystem::remove(path_);
  }
  // Stages with input (start, end), a target each, NT time points.
  void model(const std::vector<std::pair<int, int>>& times, const std::vector<double>& targets, int nt) {
    const int S = static_cast<int>(times.size());
    s.StageCount = S;
    s.CalcPointCount = 1;
    s.ControlPoint = 1;
    s.MethodSwitch = 2;
    s.AnalysisDuration = nt - 1;
    s.TimePointCount = nt;
    s.StageTable.allocate(StageRow::Count, S + 1);
    s.StageTargetDegree.allocate(S);
    for (int k = 1; k <= S; ++k) {
      s.StageTable(StageRow::Start, k) = times[k - 1].first;
      s.StageTable(StageRow::End, k) = times[k - 1].second;
      s.StageTable(StageRow::Code, k) = 1;
      s.StageTargetDegree(k) = targets[k - 1];
    }
    s.SublayerCount.allocate(1);
    s.SublayerCount(1) = 1;
    s.CumFinalSettlementByStage.allocate(S, 1, 1);
    s.TimeAxis.allocate(nt);
    for (int i = 1; i <= nt; ++i) s.TimeAxis(i) = i - 1;
    create_result_file(path_.c_str(), s.ResultFileHandle, static_cast<std::int32_t>(path_.string().size()));
    s.ResultFilePosAfterHeader = 16;  // curves start after a 16-byte header
  }
  // The three curves of stage k: the settlement curve holds value(i), the two ratio curves hold -1.
  void write_stage_curves(int k, double final_settlement, double (*value)(int)) {
    s.CumFinalSettlementByStage(k, 1, 1) = final_settlement;
    const std::int64_t nt = s.TimePointCount;
    for (int c = 0; c < 3; ++c) {
      for (int i = 1; i <= nt; ++i) {
        const double v = c == 0 ? value(i) : -1.0;
        set_file_position(
            s.ResultFileHandle,
            s.ResultFilePosAfterHeader + 8 * point_curve_value_index(s, 1, 1, k, static_cast<PointCurve>(c + 1), i));
        write_bytes(s.ResultFileHandle, &v, 8);
      }
    }
  }
  void call() { adjust_schedule(s, 1); }
  ModelStore s;
  std::filesystem::path path_;
};

TEST_F(ScheduleFixture, WithoutTargetsOnePassAndInputTimes) {
  model({{0, 10}, {20, 30}}, {0.0, 0.0}, 101);
  call();
  EXPECT_EQ(s.RepeatFlag, 0);
  EXPECT_EQ(s.SchedulePass, 1);
  EXPECT_EQ(s.StageTable(StageRow::Start, 2), 20);
  EXPECT_EQ(s.StageTable(StageRow::End, 2), 30);
}

TEST_F(ScheduleFixture, NextStageStartsWhenTheTargetIsReached) {
  // Stage 1 (0-10) settles 0.01 a day towards 1.0: U = 0.01 (i - 1) reaches 0.6 at i = 61, t = 60.
  model({{0, 10}, {20, 30}, {40, 45}}, {60.0, 0.0, 0.0}, 201);
  write_stage_curves(1, 1.0, [](int i) { return 0.01 * (i - 1); });
  call();
  EXPECT_EQ(s.RepeatFlag, 1);
  // Stage 2 keeps its 10-day period: 60-70; stage 3 (no target) keeps the input gap 10 and period 5: 80-85.
  EXPECT_EQ(s.StageTable(StageRow::Start, 2), 60);
  EXPECT_EQ(s.StageTable(StageRow::End, 2), 70);
  EXPECT_EQ(s.StageTable(StageRow::Start, 3), 80);
  EXPECT_EQ(s.StageTable(StageRow::End, 3), 85);
  // Pass 2 keeps stage 2's times and re-times from stage 2 on; pass 3 = StageCount is the final pass.
  call();
  EXPECT_EQ(s.SchedulePass, 2);
  EXPECT_EQ(s.RepeatFlag, 1);
  EXPECT_EQ(s.StageTable(StageRow::Start, 2), 60);
  EXPECT_EQ(s.StageTable(StageRow::Start, 3), 80);
  call();
  EXPECT_EQ(s.SchedulePass, 3);
  EXPECT_EQ(s.RepeatFlag, 0);
}

TEST_F(ScheduleFixture, TargetNeverReachedMovesTheNextStageToTheAnalysisEnd) {
  model({{0, 10}, {20, 30}}, {95.0, 0.0}, 101);
  write_stage_curves(1, 1.0, [](int) { return 0.5; });
  call();
  EXPECT_EQ(s.StageTable(StageRow::Start, 2), 100);
  EXPECT_EQ(s.StageTable(StageRow::End, 2), 100);  // 100 + 10 capped at the analysis duration
}

TEST_F(ScheduleFixture, AnOverlappingStagePushedBackKeepsItsPeriod) {
  // Input stage 2 runs 7-15, stage 3 12-20 (overlapping). Stage 1's target is reached at day 44, so stage 2
  // becomes 44-52 (its 8 days); stage 3's no-target rule gives s' = 52 + (12 - 15) = 49 < 52: it starts at
  // 52 and keeps its 8 days, 52-60 (not 52-57).
  model({{0, 5}, {7, 15}, {12, 20}}, {50.0, 0.0, 0.0}, 201);
  write_stage_curves(1, 2.0, [](int i) { return (i - 1) >= 44 ? 1.0 : 0.0; });
  call();
  EXPECT_EQ(s.StageTable(StageRow::Start, 2), 44);
  EXPECT_EQ(s.StageTable(StageRow::End, 2), 52);
  EXPECT_EQ(s.StageTable(StageRow::Start, 3), 52);
  EXPECT_EQ(s.StageTable(StageRow::End, 3), 60);
}

TEST_F(ScheduleFixture, AControlPointThatMatchesNoPointRetimesNothing) {
  model({{0, 10}, {20, 30}}, {60.0, 0.0}, 101);
  s.ControlPoint = 7;
  call();
  EXPECT_EQ(s.RepeatFlag, 1);
  EXPECT_EQ(s.StageTable(StageRow::Start, 2), 20);
  call();
  EXPECT_EQ(s.RepeatFlag, 0);  // StageCount passes
}

}  // namespace
}  // namespace consol1d
