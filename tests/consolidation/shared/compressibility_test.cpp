// Curve lookup of the three curve sets and the stage compressibility tables of points and soil elements.
#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "column_fixture.hpp"

namespace consol1d::testing {
namespace {

using Curve = std::vector<std::pair<double, double>>;

void set_curves(I1& len, R3& pts, std::int32_t& count, const std::vector<Curve>& curves) {
  count = static_cast<std::int32_t>(curves.size());
  len.allocate(count);
  pts.allocate(2, 3, count);
  for (int c = 1; c <= count; ++c) {
    const Curve& cv = curves[static_cast<std::size_t>(c - 1)];
    len(c) = static_cast<std::int32_t>(cv.size());
    for (int k = 1; k <= len(c); ++k) {
      pts(1, k, c) = cv[static_cast<std::size_t>(k - 1)].first;
      pts(2, k, c) = cv[static_cast<std::size_t>(k - 1)].second;
    }
  }
}

// A1: e = 1.2 at 10, 1.0 at 100, 0.8 at 1000 (0.2 per decade); A2: 2.0 at 10, 1.0 at 1000 (0.5 per decade).
// B1: mv = 1e-3 at 10, 1e-4 at 100, so mv = 0.01/p between them; B2: a single point, 7e-4.
// C1: cv = 1 at 0, 1000 at 100; C2: 0 at 10, 100 at 100.
void standard_curves(ModelStore& s) {
  set_curves(s.CurveLenA, s.CurveA, s.CurveCountA, {{{10, 1.2}, {100, 1.0}, {1000, 0.8}}, {{10, 2.0}, {1000, 1.0}}});
  set_curves(s.CurveLenB, s.CurveB, s.CurveCountB, {{{10, 1e-3}, {100, 1e-4}}, {{50, 7e-4}}});
  set_curves(s.CurveLenC, s.CurveC, s.CurveCountC, {{{0, 1}, {100, 1000}}, {{10, 0}, {100, 100}}});
}

TEST(CurveValue, EdgesAndInterpolationOfEachSet) {
  ColumnFixture f(1, 1);
  standard_curves(f.store);
  const double p15 = std::pow(10.0, 1.5);
  struct Case {
    CurveSet set;
    int curve;
    double p;
    double expected;
  };
  const Case cases[] = {
      {CurveSet::A, 1, 5.0, 1.2},    // below the first point: y1
      {CurveSet::A, 1, 10.0, 1.2},   // on the first point
      {CurveSet::A, 1, p15, 1.1},    // half a decade into segment 1: 1.2 - 0.2 * 0.5
      {CurveSet::A, 1, 100.0, 1.0},  // on the interior point: segment 2 at its lower end
      {CurveSet::A, 1, 500.0, 1.0 - 0.2 * std::log10(5.0)},
      {CurveSet::A, 1, 1000.0, 0.8},      // on the last point: yn
      {CurveSet::A, 1, 1e6, 0.8},         // beyond the last point: yn
      {CurveSet::B, 1, p15, 0.01 / p15},  // log-log: 10^(-3 - 0.5) = 0.01 / 10^1.5
      {CurveSet::B, 1, 1.0, 1e-3},
      {CurveSet::B, 1, 200.0, 1e-4},
      {CurveSet::B, 2, 5000.0, 7e-4},  // a single point: y1 at any stress
      {CurveSet::B, 2, 1.0, 7e-4},
      // log 0 taken as 0: C1 at 10 is 10^(0 + (3 - 0)/(2 - 0) * 1) = 10^1.5; C2 at 10^1.5 is
      // 10^(0 + (2 - 0)/(2 - 1) * 0.5) = 10.
      {CurveSet::C, 1, 10.0, p15},
      {CurveSet::C, 2, p15, 10.0},
      {CurveSet::C, 2, 100.0, 100.0},
  };
  for (const Case& c : cases) {
    const double v = curve_value(f.store, c.set, c.curve, c.p);
    EXPECT_NEAR(v, c.expected, 1e-12 * std::fabs(c.expected))
        << "set " << static_cast<int>(c.set) << " curve " << c.curve << " p " << c.p;
  }
}

// Point 1: sublayer 1 clay (method 2, curves A1, B1, C1) replaced in stage 2 by material 2 (A2, no B, C2);
// sublayer 2 sand; sublayer 3 clay without a consolidation method; sublayer 4 clay without curve A whose
// material in stage 2 is material 1; sublayer 5 sand replaced in stage 2 by material 1.
class PrepareCompressibility : public ::testing::Test {
 protected:
  PrepareCompressibility() : f(2, 5) {
    f.material(1, 1, 2);
    f.material(2, 1, 2);
    f.material(3, 2, 2);
    f.material(4, 1, 0);
    f.material(5, 1, 2);
    ModelStore& s = f.store;
    const double curves[5][3] = {{1, 1, 1}, {2, 0, 2}, {1, 1, 1}, {1, 1, 1}, {0, 2, 1}};
    for (int m = 1; m <= 5; ++m) {
      for (int r = 0; r < 3; ++r) s.MaterialTable(MaterialRow::CurveA + r, m) = curves[m - 1][r];
    }
    standard_curves(s);
    for (int m : {1, 3, 4, 5, 3}) f.sublayer(1.0, m);
    f.finish();
    f.stage_material(1, 2, 2);
    f.stage_material(4, 2, 1);
    f.stage_material(5, 2, 1);
    for (R2* a : {&s.InitialStress, &s.ElementInitialStress}) {
      for (int j = 1; j <= 5; ++j) (*a)(j, 1) = 10.0;
    }
    for (R3* a : {&s.CumStress, &s.ElementCumStress, &s.StressIncrement, &s.ElementStressIncrement}) {
      for (int j = 1; j <= 5; ++j) (*a)(1, j, 1) = (*a)(2, j, 1) = 90.0;
    }
    for (R3* a : {&s.StartStress, &s.ElementStartStress}) {
      for (int j = 1; j <= 5; ++j) {
        (*a)(1, j, 1) = 10.0;
        (*a)(2, j, 1) = 100.0;
      }
    }
  }
  ColumnFixture f;
};

TEST_F(PrepareCompressibility, MethodOneUsesInitialAndCumulativeStressAndTheStageMaterial) {
  prepare_point_compressibility(f.store);
  const ModelStore& s = f.store;
  // p0 = 10, dp = 90: pe = 100, pm = 55 in both stages.
  for (int st = 1; st <= 2; ++st) EXPECT_DOUBLE_EQ(s.VoidRatioAtStart(st, 1, 1), 1.2);  // A1(10), layer's own
  EXPECT_NEAR(s.VoidRatioAtEnd(1, 1, 1), 1.0, 1e-15);                                   // A1(100)
  EXPECT_NEAR(s.VoidRatioAtEnd(2, 1, 1), 1.5, 1e-15);                  // A2(100) = 2.0 - 0.5 * 1, stage material
  EXPECT_NEAR(s.StageMv(1, 1, 1), 0.01 / 55.0, 1e-18);                 // B1(55)
  EXPECT_EQ(s.StageMv(2, 1, 1), 0.0);                                  // material 2 has no mv curve
  EXPECT_NEAR(s.StageCurveCoef(1, 1, 1), std::pow(55.0, 1.5), 1e-10);  // C1(55) = 10^(1.5 log10 55)
  EXPECT_NEAR(s.StageCurveCoef(2, 1, 1), 5.5 * 5.5, 1e-12);            // C2(55) = 10^(2 (log10 55 - 1))
  for (int st = 1; st <= 2; ++st) {
    for (int j : {2, 3, 5}) {  // sand, or clay without a method, as its own material: untouched
      EXPECT_EQ(s.VoidRatioAtStart(st, j, 1), 0.0);
      EXPECT_EQ(s.VoidRatioAtEnd(st, j, 1), 0.0);
      EXPECT_EQ(s.StageMv(st, j, 1), 0.0);
      EXPECT_EQ(s.StageCurveCoef(st, j, 1), 0.0);
    }
    EXPECT_EQ(s.VoidRatioAtStart(st, 4, 1), 0.0);  // no curve A of its own
  }
  // Sublayer 4: material 5 in stage 1 (no curve A, B2, C1), material 1 in stage 2.
  EXPECT_EQ(s.VoidRatioAtEnd(1, 4, 1), 0.0);
  EXPECT_DOUBLE_EQ(s.StageMv(1, 4, 1), 7e-4);
  EXPECT_NEAR(s.VoidRatioAtEnd(2, 4, 1), 1.0, 1e-15);
}

TEST_F(PrepareCompressibility, MethodTwoUsesStartStressAndIncrement) {
  f.store.MethodSwitch = 2;
  prepare_point_compressibility(f.store);
  const ModelStore& s = f.store;
  EXPECT_DOUBLE_EQ(s.VoidRatioAtStart(1, 1, 1), 1.2);    // A1(10)
  EXPECT_NEAR(s.VoidRatioAtStart(2, 1, 1), 1.0, 1e-15);  // A1(100)
  // Stage 2: p0 = 100, dp = 90: pe = 190, pm = 145; material 2: A2(190) = 2.0 - 0.5 log10(19).
  EXPECT_NEAR(s.VoidRatioAtEnd(2, 1, 1), 2.0 - 0.5 * std::log10(19.0), 1e-15);
  EXPECT_NEAR(s.StageCurveCoef(2, 1, 1), 100.0, 1e-12);  // C2 at or beyond its last point
  EXPECT_NEAR(s.StageMv(1, 1, 1), 0.01 / 55.0, 1e-18);   // stage 1 as method 1: p0 = 10, pm = 55
}

TEST_F(PrepareCompressibility, OtherMethodSwitchLeavesAllocatedZeros) {
  f.store.MethodSwitch = 3;
  prepare_point_compressibility(f.store);
  prepare_element_compressibility(f.store);
  const ModelStore& s = f.store;
  for (const R3* t : {&s.VoidRatioAtStart, &s.VoidRatioAtEnd, &s.StageMv, &s.StageCurveCoef}) {
    ASSERT_EQ(t->size(), 2u * 5u * 1u);  // (StageCount, LayerCount, CalcPointCount)
    for (std::size_t i = 0; i < t->size(); ++i) EXPECT_EQ(t->data()[i], 0.0);
  }
  for (const R3* t :
       {&s.ElementVoidRatioAtStart, &s.ElementVoidRatioAtEnd, &s.ElementStageMv, &s.ElementStageCurveCoef}) {
    ASSERT_EQ(t->size(), 2u * 5u * 5u);  // (StageCount, LayerCount, LayerCount)
    for (std::size_t i = 0; i < t->size(); ++i) EXPECT_EQ(t->data()[i], 0.0);
  }
}

TEST_F(PrepareCompressibility, ElementTwinReadsTheElementStressesAndStageMaterials) {
  ModelStore& s = f.store;
  s.MethodSwitch = 2;
  s.ElementStartStress(2, 1, 1) = 1000.0;  // only the element's stage 2 start differs from the point's
  prepare_element_compressibility(s);
  EXPECT_EQ(s.ElementVoidRatioAtStart.extent(3), 5);            // (StageCount, LayerCount, LayerCount)
  EXPECT_NEAR(s.ElementVoidRatioAtStart(2, 1, 1), 0.8, 1e-15);  // A1(1000)
  // Stage 2 of sublayer 1 is material 2 in scratch unit B too: A2(1090), beyond the last point: 1.0.
  EXPECT_DOUBLE_EQ(s.ElementVoidRatioAtEnd(2, 1, 1), 1.0);
  EXPECT_NEAR(s.ElementStageMv(1, 1, 1), 0.01 / 55.0, 1e-18);
  EXPECT_EQ(s.VoidRatioAtStart.allocated(), false);  // the point tables are not touched
}

}  // namespace
}  // namespace consol1d::testing
