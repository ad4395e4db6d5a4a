// Sublayer columns under calculation points and soil elements, and water levels on those lines.
#include "geometry/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "section_fixture.hpp"

namespace consol1d {
namespace {

using testing::point_layers;
using testing::Section;

TEST(EdgeCrossings, ElevationOnTheLineForSlopingReversedAndVerticalEdges) {
  Section sec;
  const auto a = sec.node(0, 0), b = sec.node(10, 5), c = sec.node(3, 1), d = sec.node(3, 4);
  sec.edge(a, b);  // 1: sloping, given left to right
  sec.edge(b, a);  // 2: the same edge given right to left
  sec.edge(c, d);  // 3: vertical at x = 3
  ModelStore s;
  sec.build(s);
  struct Case {
    double x;
    std::vector<std::int32_t> crosses;
    std::vector<double> y;  // EdgeYAtX, zero where the edge does not cross
  };
  // y on edge 1 = 0.5 x; a vertical edge stands for its upper end (4).
  const std::vector<Case> cases = {
      {4.0, {1, 1, 0}, {2.0, 2.0, 0.0}},  {3.0, {1, 1, 1}, {1.5, 1.5, 4.0}},  {0.0, {1, 1, 0}, {0.0, 0.0, 0.0}},
      {10.0, {1, 1, 0}, {5.0, 5.0, 0.0}}, {10.5, {0, 0, 0}, {0.0, 0.0, 0.0}}, {-1e-9, {0, 0, 0}, {0.0, 0.0, 0.0}},
  };
  for (const Case& c0 : cases) {
    compute_edge_crossings(s, c0.x);
    for (std::int32_t e = 1; e <= 3; ++e) {
      EXPECT_EQ(s.EdgeCrosses(e), c0.crosses[e - 1]) << "x = " << c0.x << ", edge " << e;
      EXPECT_DOUBLE_EQ(s.EdgeYAtX(e), c0.y[e - 1]) << "x = " << c0.x << ", edge " << e;
    }
  }
}

// Two blocks side by side, A on 0..5 and B on 5..10, sharing the vertical boundary x = 5.
TEST(ColumnScan, SharedBoundaryAndVerticalOnlyContactsCountOnce) {
  Section sec;
  const auto t0 = sec.node(0, 0), t5 = sec.node(5, 0), t10 = sec.node(10, 0);
  const auto b0 = sec.node(0, -3), b5 = sec.node(5, -3), b10 = sec.node(10, -3);
  const auto topA = sec.edge(t0, t5), topB = sec.edge(t5, t10);
  const auto botA = sec.edge(b0, b5), botB = sec.edge(b5, b10);
  const auto left = sec.edge(t0, b0), mid = sec.edge(t5, b5), right = sec.edge(t10, b10);
  sec.layer({topA, mid, botA, left});   // A
  sec.layer({topB, right, botB, mid});  // B
  ModelStore s;
  sec.build(s);
  struct Case {
    double x;
    std::vector<std::int32_t> layers;
  };
  // At x = 5 only A's horizontal edges arrive from the left; B touches x = 5 with its left ends and its
  // vertical side only, so it is not met. At x = 0 and x = 10.5 nothing but vertical edges (or nothing) is met.
  const std::vector<Case> cases = {{0.0, {}}, {2.0, {1}}, {5.0, {1}}, {7.0, {2}}, {10.0, {2}}, {10.5, {}}};
  for (const Case& c : cases) {
    compute_edge_crossings(s, c.x);
    column_scan(s, kScanLayers, s.LayerCount, c.x);
    std::vector<std::int32_t> got;
    for (std::int32_t j = 1; j <= s.ColumnCount; ++j) got.push_back(s.ColumnEntity(j));
    EXPECT_EQ(got, c.layers) << "x = " << c.x;
    for (std::int32_t j = 1; j <= s.ColumnCount; ++j) {
      EXPECT_EQ(s.ColumnTopBottom(1, j), 0.0);
      EXPECT_EQ(s.ColumnTopBottom(2, j), -3.0);
    }
  }
}

TEST(ColumnScan, VertexOnTheLineGivesOneTopAndOneBottom) {
  // A layer whose top peaks at (5, 1) and whose bottom dips to (5, -4), cut exactly at the vertices.
  Section sec;
  const auto a = sec.node(0, 0), peak = sec.node(5, 1), c = sec.node(10, 0);
  const auto d = sec.node(10, -3), dip = sec.node(5, -4), f = sec.node(0, -3);
  sec.layer(sec.ring({a, peak, c, d, dip, f}));
  ModelStore s;
  sec.build(s);
  compute_edge_crossings(s, 5.0);
  column_scan(s, kScanLayers, 1, 5.0);
  ASSERT_EQ(s.ColumnCount, 1);
  EXPECT_EQ(s.ColumnTopBottom(1, 1), 1.0);
  EXPECT_EQ(s.ColumnTopBottom(2, 1), -4.0);
}

TEST(ColumnScan, LayerMustBeThickerThanSinglePrecisionMicrometre) {
  const double limit = static_cast<double>(1.0e-6f);  // 1e-6 rounded to single precision
  ASSERT_LT(limit, 1.0e-6);
  struct Case {
    double thickness;
    bool present;
  };
  // Exactly 1e-6 in double precision is above the single-precision limit; the limit itself is not.
  const std::vector<Case> cases = {{1.0e-6, true}, {limit, false}, {5.0e-7, false}, {0.0, false}, {1.0e-3, true}};
  for (const Case& c : cases) {
    Section sec;
    sec.layer(sec.box(0, 10, 0.0, -c.thickness));
    ModelStore s;
    sec.build(s);
    compute_edge_crossings(s, 4.0);
    column_scan(s, kScanLayers, 1, 4.0);
    EXPECT_EQ(s.ColumnCount, c.present ? 1 : 0) << "thickness " << c.thickness;
  }
}

// Overlapping boxes across 0..10 with the given tops (each 0.5 thick); the column order follows the
// pairwise exchange: position i takes any later entry with a strictly greater top, swapping places.
TEST(ColumnScan, EqualTopsKeepTheExchangeOrder) {
  struct Case {
    std::vector<double> tops;
    std::vector<std::int32_t> order;
  };
  // Traced by hand. (3, 3, 5): i = 1 takes 5, sending the first 3 to the end -> layers 3, 2, 1 (a
  // stable sort would give 3, 1, 2). (3, 3, 3, 5): layers 4, 2, 3, 1.
  const std::vector<Case> cases = {
      {{3, 3, 5}, {3, 2, 1}},       {{3, 3}, {1, 2}},       {{5, 3, 3}, {1, 2, 3}}, {{3, 5, 3}, {2, 1, 3}},
      {{3, 3, 3, 5}, {4, 2, 3, 1}}, {{1, 2, 3}, {3, 2, 1}},
  };
  for (const Case& c : cases) {
    Section sec;
    for (const double top : c.tops) sec.layer(sec.box(0, 10, top, top - 0.5));
    ModelStore s;
    sec.build(s);
    compute_edge_crossings(s, 5.0);
    column_scan(s, kScanLayers, s.LayerCount, 5.0);
    std::vector<std::int32_t> got;
    for (std::int32_t j = 1; j <= s.ColumnCount; ++j) {
      got.push_back(s.ColumnEntity(j));
      // Elevations travel with their layer.
      EXPECT_EQ(s.ColumnTopBottom(1, j), c.tops[s.ColumnEntity(j) - 1]);
      EXPECT_EQ(s.ColumnTopBottom(2, j), c.tops[s.ColumnEntity(j) - 1] - 0.5);
    }
    EXPECT_EQ(got, c.order);
  }
}

// Three layers across 0..20, listed bottom, top, middle. Surface from 1 at x = 0 to 0 at x = 20; the
// boundary below the top layer from -2 to -4; then flat boundaries at -6 and -9.
struct ThreeLayers {
  ModelStore s;
  ThreeLayers(std::vector<double> points) {
    Section sec;
    const auto s0 = sec.node(0, 1), s20 = sec.node(20, 0);
    const auto m0 = sec.node(0, -2), m20 = sec.node(20, -4);
    const auto n0 = sec.node(0, -6), n20 = sec.node(20, -6);
    const auto b0 = sec.node(0, -9), b20 = sec.node(20, -9);
    const auto surface = sec.edge(s0, s20), upper = sec.edge(m0, m20), lower = sec.edge(n0, n20);
    const auto base = sec.edge(b0, b20);
    sec.layer({lower, sec.edge(n20, b20), base, sec.edge(b0, n0)}, 7, 0);     // 1: bottom
    sec.layer({surface, sec.edge(s20, m20), upper, sec.edge(m0, s0)}, 8, 2);  // 2: top
    sec.layer({upper, sec.edge(m20, n20), lower, sec.edge(n0, m0)}, 9, 0);    // 3: middle
    for (const double x : points) sec.point(x);
    sec.build(s);
  }
};

TEST(Sublayers, ThreeLayerSectionUnderTwoPointsAndTheSoilElements) {
  ThreeLayers m({5.0, 15.0});
  build_sublayers(m.s);
  const ModelStore& s = m.s;
  // Surface 1 - x/20, upper boundary -2 - x/10: at x = 5 -> 0.75 and -2.5; at x = 15 -> 0.25 and -3.5.
  struct Expect {
    std::int32_t layer, material, improvement;
    double top, bottom;
  };
  const std::vector<std::vector<Expect>> points = {
      {{2, 8, 2, 0.75, -2.5}, {3, 9, 0, -2.5, -6.0}, {1, 7, 0, -6.0, -9.0}},
      {{2, 8, 2, 0.25, -3.5}, {3, 9, 0, -3.5, -6.0}, {1, 7, 0, -6.0, -9.0}},
  };
  for (std::int32_t p = 1; p <= 2; ++p) {
    ASSERT_EQ(s.SublayerCount(p), 3) << "point " << p;
    for (std::int32_t j = 1; j <= 3; ++j) {
      const Expect& e = points[p - 1][j - 1];
      EXPECT_EQ(s.SublayerLayer(j, p), e.layer) << p << "/" << j;
      EXPECT_EQ(s.SublayerMaterial(j, p), e.material) << p << "/" << j;
      EXPECT_EQ(s.SublayerImprovement(j, p), e.improvement) << p << "/" << j;
      EXPECT_DOUBLE_EQ(s.SublayerElevation(1, j, p), e.top) << p << "/" << j;
      EXPECT_DOUBLE_EQ(s.SublayerElevation(2, j, p), e.bottom) << p << "/" << j;
    }
  }
  // Every outline has two nodes at x = 0 and two at x = 20 on its four edges: LayerX = 10, where the
  // surface is at 0.5 and the upper boundary at -3.
  for (std::int32_t l = 1; l <= 3; ++l) {
    EXPECT_DOUBLE_EQ(s.LayerX(l), 10.0);
    ASSERT_EQ(s.ElementSublayerCount(l), 3);
    const std::vector<std::int32_t> layers = {2, 3, 1}, materials = {8, 9, 7};
    const std::vector<double> tops = {0.5, -3.0, -6.0}, bottoms = {-3.0, -6.0, -9.0};
    for (std::int32_t j = 1; j <= 3; ++j) {
      EXPECT_EQ(s.ElementSublayerLayer(j, l), layers[j - 1]);
      EXPECT_EQ(s.ElementSublayerMaterial(j, l), materials[j - 1]);
      EXPECT_DOUBLE_EQ(s.ElementSublayerElevation(1, j, l), tops[j - 1]);
      EXPECT_DOUBLE_EQ(s.ElementSublayerElevation(2, j, l), bottoms[j - 1]);
    }
  }
  // The per-line work arrays are released when the step ends.
  EXPECT_FALSE(s.EdgeYAtX.allocated());
  EXPECT_FALSE(s.ColumnEntity.allocated());
}

TEST(Sublayers, PointOnTheSectionSideOrBeyondHasNoSublayers) {
  // At x = 0 the layers are met only by their vertical sides; x = 25 misses the section.
  ThreeLayers m({0.0, 25.0, 20.0});
  build_sublayers(m.s);
  EXPECT_EQ(m.s.SublayerCount(1), 0);
  EXPECT_EQ(m.s.SublayerCount(2), 0);
  EXPECT_EQ(point_layers(m.s, 3), (std::vector<std::int32_t>{2, 3, 1}));
}

TEST(Sublayers, ElementPositionIsTheMeanOfTheEndNodesOfTheFirstHundredEntries) {
  struct Case {
    const char* what;
    double expected;
  };
  Section sec;
  // Right trapezoid (0,0) (12,0) (4,2) (0,2): end-node mean (0+12 + 12+4 + 4+0 + 0+0) / 8 = 4 (its area
  // centroid would be 4.67).
  sec.layer(sec.ring({sec.node(0, 0), sec.node(12, 0), sec.node(4, 2), sec.node(0, 2)}));
  // Open outline of two edges 0-10, 10-11: the shared node counts twice, (0+10+10+11) / 4 = 7.75.
  const auto o1 = sec.node(0, 0), o2 = sec.node(10, 0), o3 = sec.node(11, 1);
  sec.layer({sec.edge(o1, o2), sec.edge(o2, o3)});
  // 100 entries of an edge from 0 to 4, then a 101st from 100 to 200 that must not count: 2.
  const auto short_edge = sec.edge(sec.node(0, 0), sec.node(4, 0));
  std::vector<std::int32_t> long_outline(100, short_edge);
  long_outline.push_back(sec.edge(sec.node(100, 0), sec.node(200, 0)));
  sec.layer(long_outline);
  ModelStore s;
  sec.build(s);
  build_sublayers(s);
  const std::vector<Case> cases = {{"trapezoid", 4.0}, {"open outline", 7.75}, {"101 entries", 2.0}};
  for (std::int32_t l = 1; l <= 3; ++l) EXPECT_DOUBLE_EQ(s.LayerX(l), cases[l - 1].expected) << cases[l - 1].what;
}

TEST(WaterLevels, OnePointThreePointsAndBeyondTheTable) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> table;
    std::vector<double> x, level;
  };
  // Three points (0,-1) (10,-2) (20,0): -1 - x/10 on the first segment, -2 + (x-10)/5 on the second; x = 10
  // belongs to the first segment. Beyond the ends: the level at the nearer end. A vertical first
  // segment gives its higher end.
  const std::vector<Case> cases = {
      {"one point", {{50, -1.5}}, {-100, 0, 1e6}, {-1.5, -1.5, -1.5}},
      {"three points", {{0, -1}, {10, -2}, {20, 0}}, {0, 5, 10, 15, 20}, {-1, -1.5, -2, -1, 0}},
      {"beyond the ends", {{0, -1}, {10, -2}, {20, 0}}, {-5, 25}, {-1, 0}},
      {"vertical segment", {{0, -1}, {0, -3}, {10, -2}}, {0, 5}, {-1, -2.5}},
      {"no table", {}, {3}, {0}},
  };
  for (const Case& c : cases) {
    ModelStore s;
    s.WaterTablePointCount = static_cast<std::int32_t>(c.table.size());
    s.WaterTable.allocate(2, s.WaterTablePointCount);
    std::int32_t i = 0;
    for (const auto& [x, y] : c.table) {
      s.WaterTable(1, ++i) = x;
      s.WaterTable(2, i) = y;
    }
    // The same positions as calculation points and as soil elements.
    s.CalcPointCount = s.LayerCount = static_cast<std::int32_t>(c.x.size());
    s.CalcPointX.allocate(s.CalcPointCount);
    s.LayerX.allocate(s.LayerCount);
    for (std::int32_t p = 1; p <= s.CalcPointCount; ++p) s.CalcPointX(p) = s.LayerX(p) = c.x[p - 1];
    interpolate_water_levels(s);
    for (std::int32_t p = 1; p <= s.CalcPointCount; ++p) {
      EXPECT_DOUBLE_EQ(s.WaterLevelAtPoint(p), c.level[p - 1]) << c.what << ", x = " << c.x[p - 1];
      EXPECT_DOUBLE_EQ(s.WaterLevelAtLayer(p), c.level[p - 1]) << c.what << ", x = " << c.x[p - 1];
    }
  }
}

}  // namespace
}  // namespace consol1d
