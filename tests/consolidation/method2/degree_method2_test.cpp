// Method-2 degree of consolidation (half-time rule, vertical and radial drainage, drain zones) and the
// rebound of removal stages. Expected values are worked out by hand from the closed forms
// Uv = sqrt(4Tv/pi) (or 1 - 10^((1.781 - Tv)/0.933)/100), Uh = 1 - exp(-8Th/F), R = Cs H/(e+1) log10(p/pe).
#include "consolidation/method2/degree_method2.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "consolidation/shared/drain_factors.hpp"

namespace consol1d {
namespace {

// A store with one drain set (improvement 1, kind 1, drain type 1) and plain and zoned drain records:
// plain De = 2, F = 2; zones (De, F, weight) = (2, 2, 1), (4, 2, 4), (2, 4, 2), in the slots of type 2.
struct DegreeFixture : ::testing::Test {
  void SetUp() override {
    store.CalcOption.allocate_bounds({0}, {CalcOpt::Last + 1});
    store.ImprovementTable.allocate(ImprovementRow::Count, 1);
    store.ImprovementTable(ImprovementRow::Kind, 1) = 1.0;
    store.ImprovementTable(ImprovementRow::DrainMethod, 1) = 1.0;
    allocate_drain_records(drain);
    drain.DrainParams(DrainSlot::M1De) = 2.0;
    drain.DrainParams(DrainSlot::M1F) = 2.0;
    const double zones[3][3] = {{2.0, 2.0, 1.0}, {4.0, 2.0, 4.0}, {2.0, 4.0, 2.0}};
    for (int k = 1; k <= 3; ++k) {
      drain.DrainParamsZoned(DrainSlot::M2De, k) = zones[k - 1][0];
      drain.DrainParamsZoned(DrainSlot::M2F, k) = zones[k - 1][1];
      drain.DrainParamsZoned(DrainSlot::ZoneWeight, k) = zones[k - 1][2];
      drain.DrainParamsZoned(DrainSlot::M1De, k) = zones[k - 1][0];
      drain.DrainParamsZoned(DrainSlot::M1F, k) = zones[k - 1][1];
    }
  }
  // cv = ch = 0.04, Hd = 5: tau = 25 gives Tv = 0.04 (Uv = 0.2256758) and, with De = 2, Th = 0.25.
  double degree(std::int32_t imp, double tau) {
    std::int32_t type = -1;
    const Method2DegreeInputs in{imp, 0.04, 0.04, 5.0, drain};
    const double U = degree_at_effective_time(store, in, tau, type);
    EXPECT_EQ(type, imp == 0 ? 0 : static_cast<std::int32_t>(store.ImprovementTable(ImprovementRow::DrainMethod, imp)));
    return U;
  }
  ModelStore store;
  DrainRecords drain;
};

TEST_F(DegreeFixture, NoElapsedTimeNoConsolidation) {
  for (int combine : {0, 2}) {
    for (int composite : {0, 1}) {
      store.CalcOption(CalcOpt::CombineDegrees) = combine;
      store.CalcOption(CalcOpt::CompositeGround) = composite;
      EXPECT_EQ(degree(0, 0.0), 0.0);
      EXPECT_EQ(degree(1, 0.0), 0.0);
    }
  }
}

TEST_F(DegreeFixture, VerticalBranchesAndTheirSwitch) {
  // Without drains cv = 1, Hd = 1 makes tau the time factor. The first branch ends where
  // sqrt(4Tv/pi) passes 0.53, at Tv = 0.53^2 pi/4 = 0.2206183.
  const Method2DegreeInputs in{0, 1.0, 1.0, 1.0, drain};
  std::int32_t type = 0;
  EXPECT_NEAR(degree_at_effective_time(store, in, 0.2206, type), 0.5299780, 1e-7);  // sqrt(4(0.2206)/pi)
  // Just past the switch: 1 - 10^((1.781 - 0.2207)/0.933)/100 = 1 - 47.0270/100, a little below 0.53.
  EXPECT_NEAR(degree_at_effective_time(store, in, 0.2207, type), 0.5297300, 1e-7);
  EXPECT_NEAR(degree_at_effective_time(store, in, 1.0, type), 0.9312798, 1e-7);
  // Tv = 10: 1 - 10^(-8.8092)/100 = 1 - 1.55e-11, below 1 and never reaching it.
  const double late = degree_at_effective_time(store, in, 10.0, type);
  EXPECT_LT(late, 1.0);
  EXPECT_NEAR(late, 1.0 - 1.5516e-11, 1e-14);
  EXPECT_LT(late, degree_at_effective_time(store, in, 20.0, type));
}

TEST_F(DegreeFixture, DrainAloneUnlessRadialAndVerticalCombined) {
  // Th = 25 (0.04)/2^2 = 0.25, F = 2: Uh = 1 - e^-1 = 0.6321206; Uv = 0.2256758.
  store.CalcOption(CalcOpt::CombineDegrees) = 0;
  EXPECT_NEAR(degree(1, 25.0), 0.6321206, 1e-7);
  // The vertical part is ignored entirely: a vanishing drainage path changes nothing.
  const Method2DegreeInputs no_vertical{1, 0.04, 0.04, 1e9, drain};
  std::int32_t type = 0;
  EXPECT_NEAR(degree_at_effective_time(store, no_vertical, 25.0, type), 0.6321206, 1e-7);
  store.CalcOption(CalcOpt::CombineDegrees) = 2;  // 1 - (1 - 0.6321206)(1 - 0.2256758)
  EXPECT_NEAR(degree(1, 25.0), 0.7151421, 1e-7);
  // Without an improvement the vertical degree alone counts, whatever the combination switch says.
  EXPECT_NEAR(degree(0, 25.0), 0.2256758, 1e-7);
}

TEST_F(DegreeFixture, CompositeGroundZones) {
  store.CalcOption(CalcOpt::CompositeGround) = 1;
  store.ImprovementTable(ImprovementRow::DrainMethod, 1) = 2.0;  // De in slot 5, F in slot 9
  // Not zoned drains: zone 1 alone, (De, F) = (2, 2).
  EXPECT_NEAR(degree(1, 25.0), 0.6321206, 1e-7);
  // Zoned drains: U1 = 1 - e^-1, U2 = 1 - e^-0.25 (Th = 1/16), U3 = 1 - e^-0.5 (F = 4), weights 1, 4, 2 with
  // the third zone counted twice: (0.6321206 + 4 (0.2211992) + 4 (0.3934693)) / 9 = 0.3434216.
  store.ImprovementTable(ImprovementRow::Kind, 1) = 4.0;
  EXPECT_NEAR(degree(1, 25.0), 0.3434216, 1e-7);
}

TEST_F(DegreeFixture, UnknownDrainTypeActsAsNoDrain) {
  store.ImprovementTable(ImprovementRow::DrainMethod, 1) = 7.0;
  EXPECT_NEAR(degree(1, 25.0), 0.2256758, 1e-7);  // the vertical degree alone
}

TEST_F(DegreeFixture, HalfTimeRuleAndRememberedDrainType) {
  // Ramp 20..60: during it tau = (t - ts)/2, after it tau = t - (ts + te)/2; at t = 70 both give 25.
  store.CalcOption(CalcOpt::CombineDegrees) = 0;
  const Method2DegreeInputs in{1, 0.04, 0.04, 5.0, drain};
  EXPECT_NEAR(degree_during_ramp(store, store.Method2, in, 70.0, 20.0, 60.0), 0.6321206, 1e-7);
  EXPECT_NEAR(degree_after_ramp(store, store.Method2, in, 65.0, 20.0, 60.0), 0.6321206, 1e-7);
  EXPECT_NEAR(degree_at_next_start(store, store.Method2, in, 65.0, 20.0, 60.0), 0.6321206, 1e-7);
  EXPECT_EQ(store.Method2.DrainTypeRamp, 1);
  EXPECT_EQ(store.Method2.DrainTypeAfter, 1);
  EXPECT_EQ(store.Method2.DrainTypeNext, 1);
  const Method2DegreeInputs bare{0, 0.04, 0.04, 5.0, drain};
  degree_after_ramp(store, store.Method2, bare, 65.0, 20.0, 60.0);
  EXPECT_EQ(store.Method2.DrainTypeAfter, 0);
  EXPECT_EQ(store.Method2.DrainTypeRamp, 1);
}

// One sublayer 10 m thick under point 1 (and soil element 1), two stages: a removal in stage 2 from
// p = 100 to pe = 50, with void ratios 1.2 at the start of stage 1 and 1.5 at the end of both stages.
struct ReboundFixture : ::testing::Test {
  void SetUp() override {
    store.StageCount = 2;
    store.LayerCount = 1;
    store.CalcPointCount = 1;
    store.MaterialTable.allocate(MaterialRow::Count, 1);
    store.MaterialTable(MaterialRow::Cs, 1) = 0.05;  // Cs
    for (I2* a : {&store.SublayerMaterial, &store.ElementSublayerMaterial}) {
      a->allocate(1, 1);
      (*a)(1, 1) = 1;
    }
    for (R3* a : {&store.SublayerElevation, &store.ElementSublayerElevation}) {
      a->allocate(2, 1, 1);
      (*a)(1, 1, 1) = 0.0;
      (*a)(2, 1, 1) = -10.0;
    }
    for (auto* twins : {&point, &element}) {
      twins->start->allocate(2, 1, 1);
      twins->increment->allocate(2, 1, 1);
      twins->e_start->allocate(2, 1, 1);
      twins->e_end->allocate(2, 1, 1);
      (*twins->start)(2, 1, 1) = 100.0;
      (*twins->increment)(2, 1, 1) = -50.0;
      (*twins->start)(1, 1, 1) = 100.0;
      (*twins->increment)(1, 1, 1) = -50.0;
      (*twins->e_start)(1, 1, 1) = 1.2;
      (*twins->e_end)(1, 1, 1) = 1.5;
      (*twins->e_end)(2, 1, 1) = 1.5;
    }
  }
  double F(bool element_column, std::int32_t s, std::int32_t r) {
    const Column c = element_column ? element_column_of() : point_column(store, 1);
    return rebound_frozen_value(store, c, 1, s, 0.4, 0.5, r);  // Sref 0.4, settlement 0.5 reached
  }
  Column element_column_of() { return element_column(store, 1); }

  ModelStore store;
  struct Twins {
    R3* start;
    R3* increment;
    R3* e_start;
    R3* e_end;
  };
  Twins point{&store.StartStress, &store.StressIncrement, &store.VoidRatioAtStart, &store.VoidRatioAtEnd};
  Twins element{&store.ElementStartStress, &store.ElementStressIncrement, &store.ElementVoidRatioAtStart,
                &store.ElementVoidRatioAtEnd};
};

TEST_F(ReboundFixture, IndexMethodHalvedForLaterRemovalsAtPointsOnly) {
  store.MaterialTable(MaterialRow::SettlementMethod, 1) = 1.0;
  // H = 10 - 0.5; R = 0.05 (9.5)/(1.5 + 1) log10(100/50) = 0.0571957; F = 0.4 - R.
  EXPECT_NEAR(F(false, 2, 1), 0.3428043, 1e-7);
  EXPECT_NEAR(F(false, 2, 2), 0.3714022, 1e-7);  // second removal at a point: R/2
  EXPECT_NEAR(F(false, 2, 3), 0.3714022, 1e-7);
  EXPECT_NEAR(F(true, 2, 2), 0.3428043, 1e-7);  // soil elements swell fully
}

TEST_F(ReboundFixture, VoidRatioMethodAndMethodsWithoutSwelling) {
  store.MaterialTable(MaterialRow::SettlementMethod, 1) = 2.0;
  for (auto* twins : {&point, &element}) (*twins->e_end)(1, 1, 1) = 1.25;
  // R = (1.5 - 1.25)/(1.25 + 1) (9.5) = 1.0555556; F = 0.4 - R.
  EXPECT_NEAR(F(false, 2, 1), 0.4 - 0.25 / 2.25 * 9.5, 1e-12);
  // A removal in the first stage swells from the void ratio at that stage's start, 1.2 -> 1.25:
  // R = 0.05/2.2 (9.5) = 0.2159091.
  EXPECT_NEAR(F(false, 1, 1), 0.4 - 0.2159091, 1e-7);
  for (double method : {0.0, 3.0, 5.0}) {
    store.MaterialTable(MaterialRow::SettlementMethod, 1) = method;
    EXPECT_EQ(F(false, 2, 1), 0.4);
    EXPECT_EQ(F(true, 2, 1), 0.4);
  }
}

}  // namespace
}  // namespace consol1d
