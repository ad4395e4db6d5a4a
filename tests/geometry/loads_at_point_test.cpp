// Embankments and surface loads listed on each calculation point's vertical line, and by stage.
#include "geometry/loads_at_point.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "geometry/geometry.hpp"
#include "section_fixture.hpp"

namespace consol1d {
namespace {

using testing::Section;
using Listed = std::vector<std::pair<std::int32_t, double>>;  // (number, size) in list order

Listed point_list(const I1& count, const I2& id, const R2& value, std::int32_t p) {
  Listed v;
  for (std::int32_t j = 1; j <= count(p); ++j) v.emplace_back(id(j, p), value(j, p));
  return v;
}

Listed stage_list(const I2& count, const I3& id, const R3& size, std::int32_t s, std::int32_t p) {
  Listed v;
  for (std::int32_t j = 1; j <= count(s, p); ++j) v.emplace_back(id(j, s, p), size(j, s, p));
  return v;
}

void set_loads(ModelStore& s) {
  // Point loads: 1 and 3 at x = 5, 2 one ulp to the right of 5.
  s.PointLoadCount = 3;
  s.PointLoadGeom.allocate(3, 3);
  s.PointLoadValue.allocate(3);
  const double xs[] = {5.0, std::nextafter(5.0, 6.0), 5.0}, qs[] = {3.0, 4.0, 7.0};
  for (std::int32_t k = 1; k <= 3; ++k) {
    s.PointLoadGeom(1, k) = xs[k - 1];
    s.PointLoadValue(k) = qs[k - 1];
  }
  // Line loads: 1 at x = 5, 2 at 5 + 1e-9.
  s.LineLoadCount = 2;
  s.LineLoadGeom.allocate(2, 2);
  s.LineLoadValue.allocate(2);
  s.LineLoadGeom(1, 1) = 5.0;
  s.LineLoadValue(1) = 2.0;
  s.LineLoadGeom(1, 2) = 5.0 + 1e-9;
  s.LineLoadValue(2) = 9.0;
  // Strip loads: 1 from x = 5 (q 2) to 10 (q 6); 2 from 0 (q 1) to 5 (q 3).
  s.StripLoadCount = 2;
  s.StripLoadGeom.allocate(4, 2);
  s.StripLoadValue.allocate(2, 2);
  s.StripLoadGeom(1, 1) = 5.0;
  s.StripLoadGeom(3, 1) = 10.0;
  s.StripLoadValue(1, 1) = 2.0;
  s.StripLoadValue(2, 1) = 6.0;
  s.StripLoadGeom(1, 2) = 0.0;
  s.StripLoadGeom(3, 2) = 5.0;
  s.StripLoadValue(1, 2) = 1.0;
  s.StripLoadValue(2, 2) = 3.0;
  // Rectangles: 1 from x0 = 5 over Bx = 5 (q 8); 2 from 2 over 3, ending at 5 (q 1).
  s.RectLoadCount = 2;
  s.RectLoadGeom.allocate(5, 2);
  s.RectLoadValue.allocate(2);
  s.RectLoadGeom(1, 1) = 5.0;
  s.RectLoadGeom(4, 1) = 5.0;
  s.RectLoadValue(1) = 8.0;
  s.RectLoadGeom(1, 2) = 2.0;
  s.RectLoadGeom(4, 2) = 3.0;
  s.RectLoadValue(2) = 1.0;
}

TEST(LoadsAtPoint, SurfaceLoadsStandingOnTheLine) {
  ModelStore s;
  set_loads(s);
  struct Case {
    double x;
    Listed point, line, strip, rect;
  };
  // Point and line loads only at exactly the same x. Strips and rectangles span (left end, right end];
  // a strip's value is interpolated, 2 + (6 - 2) (7.5 - 5) / 5 = 4 at x = 7.5 and q2 at its right end.
  const std::vector<Case> cases = {
      {5.0, {{1, 3.0}, {3, 7.0}}, {{1, 2.0}}, {{2, 3.0}}, {{2, 1.0}}},
      {7.5, {}, {}, {{1, 4.0}}, {{1, 8.0}}},
      {10.0, {}, {}, {{1, 6.0}}, {{1, 8.0}}},
  };
  s.CalcPointCount = static_cast<std::int32_t>(cases.size());
  for (std::int32_t p = 1; p <= s.CalcPointCount; ++p) list_loads_at_point(s, p, cases[p - 1].x);
  for (std::int32_t p = 1; p <= s.CalcPointCount; ++p) {
    const Case& c = cases[p - 1];
    EXPECT_EQ(point_list(s.PointLoadAtPointCount, s.PointLoadAtPointId, s.PointLoadAtPointValue, p), c.point)
        << "x = " << c.x;
    EXPECT_EQ(point_list(s.LineLoadAtPointCount, s.LineLoadAtPointId, s.LineLoadAtPointValue, p), c.line)
        << "x = " << c.x;
    EXPECT_EQ(point_list(s.StripLoadAtPointCount, s.StripLoadAtPointId, s.StripLoadAtPointValue, p), c.strip)
        << "x = " << c.x;
    EXPECT_EQ(point_list(s.RectLoadAtPointCount, s.RectLoadAtPointId, s.RectLoadAtPointValue, p), c.rect)
        << "x = " << c.x;
  }
}

// Five stages with codes +1, +1, 0, -1, +1. A number is active in stage s while the codes of the stages
// up to s that list it sum to more than zero.
struct StagedModel {
  ModelStore s;
  StagedModel() {
    Section sec;
    sec.embankment(sec.box(0, 10, 3.0, 1.0));  // 1: 2 thick at x = 5
    sec.embankment(sec.box(0, 10, 5.0, 3.5));  // 2: on top, 1.5 thick
    sec.point(5.0);
    sec.build(s);
    set_loads(s);
    s.StageCount = 5;
    s.StageTable.allocate(StageRow::Count, 6);
    const std::int32_t codes[] = {1, 1, 0, -1, 1};
    for (std::int32_t st = 1; st <= 5; ++st) s.StageTable(StageRow::Code, st) = codes[st - 1];
    // Embankment 1 placed in 2, listed again in 3 (code 0), removed in 4; embankment 2 placed in 1 and
    // listed in 3.
    stage_lists(s.StageEmbCount, s.StageEmbList, 2, {{2}, {1}, {2, 1}, {1}, {}});
    // Point load 1 listed only under code 0; point load 3 placed twice and removed once (still on);
    // point load 2, off the line, placed in 1.
    stage_lists(s.StagePointLoadCount, s.StagePointLoadList, 3, {{3, 2}, {3}, {1}, {3}, {}});
    // Line load 1 listed only by the removing stage.
    stage_lists(s.StageLineLoadCount, s.StageLineLoadList, 2, {{}, {}, {}, {1}, {}});
    // Strip load 2 placed in stage 5.
    stage_lists(s.StageStripLoadCount, s.StageStripLoadList, 2, {{}, {}, {}, {}, {2}});
    // Rectangle 2 placed in 1, removed in 4, placed again in 5.
    stage_lists(s.StageRectLoadCount, s.StageRectLoadList, 2, {{2}, {}, {}, {2}, {2}});
  }
  static void stage_lists(I1& count, I2& list, std::int32_t n, const std::vector<std::vector<std::int32_t>>& byStage) {
    count.allocate(5);
    list.allocate(n, 5);
    for (std::int32_t st = 1; st <= 5; ++st) {
      for (const std::int32_t k : byStage[st - 1]) list(++count(st), st) = k;
    }
  }
};

TEST(LoadsAtPoint, EmbankmentsOnTheLineHighestFirstThroughTheSublayerStep) {
  StagedModel m;
  build_sublayers(m.s);
  const ModelStore& s = m.s;
  ASSERT_EQ(s.EmbAtPointCount(1), 2);
  EXPECT_EQ(s.EmbAtPointId(1, 1), 2);
  EXPECT_EQ(s.EmbAtPointTopBottom(1, 1, 1), 5.0);
  EXPECT_EQ(s.EmbAtPointTopBottom(2, 1, 1), 3.5);
  EXPECT_EQ(s.EmbAtPointId(2, 1), 1);
  EXPECT_EQ(s.EmbAtPointTopBottom(1, 2, 1), 3.0);
  EXPECT_EQ(s.EmbAtPointTopBottom(2, 2, 1), 1.0);
}

TEST(LoadsAtPoint, ActivityByStageFollowsTheSumOfStageCodes) {
  StagedModel m;
  build_sublayers(m.s);
  const ModelStore& s = m.s;
  struct Expect {
    Listed emb, point, line, strip, rect;
  };
  // Sizes: embankment thicknesses 5 - 3.5 and 3 - 1, in the point's order (highest top first); point
  // load 3 is 7; strip 2 ends at x = 5, so its size is q2 = 3; rectangle 2 is 1.
  const std::vector<Expect> stages = {
      {{{2, 1.5}}, {{3, 7.0}}, {}, {}, {{2, 1.0}}},           {{{2, 1.5}, {1, 2.0}}, {{3, 7.0}}, {}, {}, {{2, 1.0}}},
      {{{2, 1.5}, {1, 2.0}}, {{3, 7.0}}, {}, {}, {{2, 1.0}}}, {{{2, 1.5}}, {{3, 7.0}}, {}, {}, {}},
      {{{2, 1.5}}, {{3, 7.0}}, {}, {{2, 3.0}}, {{2, 1.0}}},
  };
  for (std::int32_t st = 1; st <= 5; ++st) {
    const Expect& e = stages[st - 1];
    EXPECT_EQ(stage_list(s.StageEmbAtPointCount, s.StageEmbAtPointId, s.StageEmbAtPointThickness, st, 1), e.emb)
        << "stage " << st;
    EXPECT_EQ(stage_list(s.StagePointLoadAtPointCount, s.StagePointLoadAtPointId, s.StagePointLoadAtPointValue, st, 1),
              e.point)
        << "stage " << st;
    EXPECT_EQ(stage_list(s.StageLineLoadAtPointCount, s.StageLineLoadAtPointId, s.StageLineLoadAtPointValue, st, 1),
              e.line)
        << "stage " << st;
    EXPECT_EQ(stage_list(s.StageStripLoadAtPointCount, s.StageStripLoadAtPointId, s.StageStripLoadAtPointValue, st, 1),
              e.strip)
        << "stage " << st;
    EXPECT_EQ(stage_list(s.StageRectLoadAtPointCount, s.StageRectLoadAtPointId, s.StageRectLoadAtPointValue, st, 1),
              e.rect)
        << "stage " << st;
  }
}

TEST(LoadsAtPoint, ListingAPointAgainRebuildsOnlyItsOwnLists) {
  // Embankment 0..10 from 1 to 3 (2 thick) under points at x = 5 and x = 6; placed in stage 1 (+1),
  // so it is active in both stages with thickness 2 at both points.
  Section sec;
  sec.embankment(sec.box(0, 10, 3.0, 1.0));
  ModelStore s;
  sec.build(s);
  s.CalcPointCount = 2;
  s.StageCount = 2;
  s.StageTable.allocate(StageRow::Count, 3);
  s.StageTable(StageRow::Code, 1) = 1;
  s.StageEmbList.allocate(1, 2);
  s.StageEmbList(1, 1) = 1;
  for (I1* count : {&s.StageEmbCount, &s.StagePointLoadCount, &s.StageLineLoadCount, &s.StageStripLoadCount,
                    &s.StageRectLoadCount}) {
    count->allocate(2);
  }
  s.StageEmbCount(1) = 1;
  const double xs[] = {5.0, 6.0};
  for (const std::int32_t p : {1, 2, 1, 2, 2}) list_loads_at_point(s, p, xs[p - 1]);
  for (std::int32_t p = 1; p <= 2; ++p) {
    ASSERT_EQ(s.EmbAtPointCount(p), 1) << "point " << p;
    for (std::int32_t st = 1; st <= 2; ++st) {
      EXPECT_EQ(stage_list(s.StageEmbAtPointCount, s.StageEmbAtPointId, s.StageEmbAtPointThickness, st, p),
                (Listed{{1, 2.0}}))
          << "point " << p << ", stage " << st;
    }
  }
}

}  // namespace
}  // namespace consol1d
