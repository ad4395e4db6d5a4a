// Slicing of body boundaries and the boundary lookups on each slice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "load_fixture.hpp"
#include "loads/stress_evaluators.hpp"
#include "store/errors.hpp"

namespace consol1d::testing {
namespace {

TEST(SubdivideSection, SlicesPerSegmentFollowTheReferenceWidth) {
  // Body 44 wide: reference width 1. Segments 0.5 (narrower: 2 slices), 2.5 (half rounds up: 3), 41 (41).
  LoadFixture f(1);
  f.embankment(1, {{0, 0}, {0.5, 1}, {3.0, 1}, {44, 0}}, {{0, 0}, {44, 0}}, 1);
  subdivide_section(f.store, 4, {&f.store.EmbankmentUpperNodes, 1});
  const LoadWork& w = f.store.Loads;
  ASSERT_EQ(w.SliceCount, 2 + 3 + 41);
  ASSERT_EQ(w.SliceLeft.size(), 46u);
  EXPECT_DOUBLE_EQ(w.SliceLeft[0], 0.0);
  EXPECT_DOUBLE_EQ(w.SliceRight[1], 0.5);
  EXPECT_DOUBLE_EQ(w.SliceLeft[2], 0.5);  // each segment starts at its own node
  EXPECT_NEAR(w.SliceRight[2], 0.5 + 2.5 / 3.0, 1e-15);
  EXPECT_NEAR(w.SliceRight[4], 3.0, 1e-14);
  EXPECT_DOUBLE_EQ(w.SliceLeft[5], 3.0);
  EXPECT_NEAR(w.SliceRight[45], 44.0, 1e-12);
}

TEST(SubdivideSection, BodyNeedingMoreThan176SlicesKeepsThemAll) {
  // A flat-topped body with 100 unit segments over 100 m: each narrower than 100/44, so 2 slices each.
  // Every slice is a uniform strip, so the sum is the closed-form strip of the whole body.
  LoadFixture f(1);
  std::vector<Point2> upper;
  for (int i = 0; i <= 100; ++i) upper.emplace_back(-50.0 + i, 1.0);
  f.embankment(1, upper, {{-50, 0}, {50, 0}}, 3);
  subdivide_section(f.store, 101, {&f.store.EmbankmentUpperNodes, 1});
  EXPECT_EQ(f.store.Loads.SliceCount, 200);

  f.sublayer_centred_at(-5.0);
  LoadFixture::list_in_stage(f.store.StageEmbCount, f.store.StageEmbList, 1, 1);
  EXPECT_NEAR(embankment_load_stress(f.store, 1, 1, 0.0, 1, 1), strip_centre(20.0, 50.0, 5.0), 1e-9);
}

TEST(SubdivideSection, BoundaryDoublingBackIsCutByItsTinySpanUpToALimit) {
  // Upper nodes x 0, 10, 0.001: the reference width is 0.001/44, so the first segment takes
  // round(10 / (0.001/44)) = 440000 slices and the one running back (negative width) 2.
  LoadFixture f(1);
  f.embankment(1, {{0, 0}, {10, 1}, {0.001, 0}}, {{0, 0}, {10, 0}}, 1);
  subdivide_section(f.store, 3, {&f.store.EmbankmentUpperNodes, 1});
  EXPECT_EQ(f.store.Loads.SliceCount, 440002);

  // With x 1e-9 for the last node the first segment would need 4.4e11 slices: more than an integer holds
  // and than memory; the load is refused naming the body and its nodes instead.
  LoadFixture g(1);
  g.embankment(1, {{0, 0}, {10, 1}, {1e-9, 0}}, {{0, 0}, {10, 0}}, 1);
  g.sublayer_centred_at(-5.0);
  LoadFixture::list_in_stage(g.store.StageEmbCount, g.store.StageEmbList, 1, 1);
  try {
    embankment_load_stress(g.store, 1, 1, 0.0, 1, 1);
    FAIL() << "no error";
  } catch (const InputError& e) {
    const std::string m = e.what();
    EXPECT_EQ(m.rfind("embankment 1 (id 101): the upper boundary from node 1", 0), 0u) << m;
    EXPECT_NE(m.find("from node 1 (x 0) to node 3 (x 1e-09) would be cut into 4.4e+11 slices"), std::string::npos) << m;
    EXPECT_NE(m.find("more than the 10000000 a body may have"), std::string::npos) << m;
  }
}

TEST(BoundaryLookup, SliceOutsideTheLowerBoundaryKeepsTheLastValueFound) {
  // Upper boundary 0 .. 10 at 2, lower boundary only 0 .. 8 at -1: slices beyond 8 keep -1, so the body
  // acts as a 10 wide strip of 3 m of fill (q = 60) based at -1.
  LoadFixture f(1);
  f.sublayer_centred_at(-3.0);
  f.embankment(1, {{0, 2}, {10, 2}}, {{0, -1}, {8, -1}}, 3);
  LoadFixture::list_in_stage(f.store.StageEmbCount, f.store.StageEmbList, 1, 1);
  EXPECT_NEAR(embankment_load_stress(f.store, 1, 1, 5.0, 1, 1), strip_centre(60.0, 5.0, 2.0), 1e-9);
  EXPECT_DOUBLE_EQ(f.store.Loads.LastLower.value, -1.0);
}

TEST(BoundaryLookup, BeforeAnyValueIsFoundTheLowerBoundaryIsZero) {
  // Lower boundary only from 2 to 10 at -1. The 44 slices are 10/44 wide; the first 9 have their middles
  // left of 2 and use 0 (nothing found yet in the run): fill of 2 (q = 40) based at 0 over 0 .. 90/44, then
  // fill of 3 (q = 60) based at -1 over 90/44 .. 10.
  LoadFixture f(1);
  f.sublayer_centred_at(-3.0);
  f.embankment(1, {{0, 2}, {10, 2}}, {{2, -1}, {10, -1}}, 3);
  LoadFixture::list_in_stage(f.store.StageEmbCount, f.store.StageEmbList, 1, 1);
  const auto strip = [](double q, double xl, double xr, double z) {
    const double b1 = std::atan(-xl / z), b2 = std::atan(-xr / z);  // point at x = 0
    return q / kPi * (std::sin(b1 - b2) * std::cos(b1 + b2) + (b1 - b2));
  };
  const double split = 90.0 / 44.0;
  EXPECT_NEAR(embankment_load_stress(f.store, 1, 1, 0.0, 1, 1),
              strip(40.0, 0.0, split, 3.0) + strip(60.0, split, 10.0, 2.0), 1e-9);
}

TEST(SlicePressure, WaterLevelSetsWetAndBuoyantParts) {
  // A 20 wide, 2 high body of material 1 (wet 18, saturated 20, water 10) based at 0; point 3 below.
  struct Case {
    double water, pressure;
  };
  for (const Case c : {Case{-5.0, 18.0 * 2}, Case{3.0, 10.0 * 2}, Case{1.5, 0.5 * 18 + 10.0 * 1.5}}) {
    LoadFixture f(1);
    f.store.WaterTable(2, 1) = c.water;
    f.sublayer_centred_at(-3.0);
    f.embankment(1, {{-10, 2}, {10, 2}}, {{-10, 0}, {10, 0}}, 1);
    LoadFixture::list_in_stage(f.store.StageEmbCount, f.store.StageEmbList, 1, 1);
    EXPECT_NEAR(embankment_load_stress(f.store, 1, 1, 0.0, 1, 1), strip_centre(c.pressure, 10.0, 3.0), 1e-9) << c.water;
  }
}

TEST(SliceStress, DepthGuardAndNegativeSliceClip) {
  // A 20 wide, 1 high body of material 1 (q = 18) based at 5. Just above the base (within 0.001) the depth
  // is mirrored below it, giving nearly the surface value q; 3 m above, every slice's strip solution is
  // negative (it would sum to minus the strip at depth 3) and counts as 0.
  struct Case {
    double elevation, expected;
  };
  for (const Case c : {Case{5.0005, strip_centre(18.0, 10.0, 0.0005)}, Case{8.0, 0.0}}) {
    LoadFixture f(1);
    f.sublayer_centred_at(c.elevation);
    f.embankment(1, {{-10, 6}, {10, 6}}, {{-10, 5}, {10, 5}}, 1);
    LoadFixture::list_in_stage(f.store.StageEmbCount, f.store.StageEmbList, 1, 1);
    EXPECT_NEAR(embankment_load_stress(f.store, 1, 1, 0.0, 1, 1), c.expected, 1e-9) << c.elevation;
  }
}

}  // namespace
}  // namespace consol1d::testing
