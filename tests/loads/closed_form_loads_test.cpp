// Each load evaluator against an independent closed form or published influence value.
#include <gtest/gtest.h>

#include <cmath>

#include "load_fixture.hpp"
#include "loads/stress_evaluators.hpp"

namespace consol1d::testing {
namespace {

TEST(PointLoad, MatchesBoussinesqInfluenceFactor) {
  // sigma = (P / z^2) * (3 / 2pi) / (1 + (r/z)^2)^(5/2), r the horizontal distance in three dimensions.
  struct Case {
    double dx, dy, z;
  };
  for (const Case c : {Case{0, 0, 2}, Case{1, 0, 2}, Case{3, 4, 5}, Case{2, 1, 1}}) {
    LoadFixture f(1);
    f.sublayer_centred_at(-c.z);
    f.store.PointLoadGeom(1, 1) = 10.0 + c.dx;
    f.store.PointLoadGeom(3, 1) = c.dy;
    f.store.PointLoadValue(1) = 100.0;
    LoadFixture::list_in_stage(f.store.StagePointLoadCount, f.store.StagePointLoadList, 1, 1);
    const double r = std::hypot(c.dx, c.dy);
    const double expected = 100.0 / (c.z * c.z) * (3.0 / (2.0 * kPi)) / std::pow(1.0 + (r / c.z) * (r / c.z), 2.5);
    EXPECT_NEAR(point_load_stress(f.store, 1, 1, 10.0, 1, 1), expected, 1e-12 * expected)
        << c.dx << " " << c.dy << " " << c.z;
  }
}

TEST(LineLoad, MatchesPlaneStrainLineLoad) {
  // sigma = (2q / (pi z)) / (1 + (x/z)^2)^2
  struct Case {
    double dx, z;
  };
  for (const Case c : {Case{0, 2}, Case{3, 4}, Case{-1, 0.5}}) {
    LoadFixture f(1);
    f.sublayer_centred_at(-c.z);
    f.line_load(1, c.dx, 0.0, 30.0);
    LoadFixture::list_in_stage(f.store.StageLineLoadCount, f.store.StageLineLoadList, 1, 1);
    const double ratio = c.dx / c.z;
    const double expected = 2.0 * 30.0 / (kPi * c.z) / ((1.0 + ratio * ratio) * (1.0 + ratio * ratio));
    EXPECT_NEAR(line_load_stress(f.store, 1, 1, 0.0, 1, 1), expected, 1e-12 * expected) << c.dx << " " << c.z;
  }
}

TEST(PointAndLineLoads, SurfaceLoadOnTheLineContributesNothingAtItsOwnElevation) {
  // Simpson's rule over 0 .. -2 with the load at the top on the line itself: the top term is 0 (not 0/0),
  // the middle and bottom terms are those of depths 1 and 2.
  LoadFixture f(1);
  f.store.IntegrationRule = 2;
  f.sublayer(1, 1, 0.0, -2.0, 1);
  f.store.PointLoadValue(1) = 100.0;
  LoadFixture::list_in_stage(f.store.StagePointLoadCount, f.store.StagePointLoadList, 1, 1);
  f.line_load(1, 0.0, 0.0, 30.0);
  LoadFixture::list_in_stage(f.store.StageLineLoadCount, f.store.StageLineLoadList, 1, 1);

  const double point = 3.0 * 100.0 / (2.0 * kPi);  // times 1/z^2 on the line
  EXPECT_NEAR(point_load_stress(f.store, 1, 1, 0.0, 1, 1), (0.0 + 4.0 * point + point / 4.0) / 6.0, 1e-12);
  const double line = 2.0 * 30.0 / kPi;  // times 1/z on the line
  EXPECT_NEAR(line_load_stress(f.store, 1, 1, 0.0, 1, 1), (0.0 + 4.0 * line + line / 2.0) / 6.0, 1e-12);
}

// Strip from x = -2 to 2; edge pressures 40 and 60 (uniform 50), edge elevations 0.5 and -0.5 (mean 0).
LoadFixture strip_fixture(int rule) {
  LoadFixture f(1);
  f.store.IntegrationRule = rule;
  f.store.StripLoadGeom(1, 1) = -2.0;
  f.store.StripLoadGeom(2, 1) = 0.5;
  f.store.StripLoadGeom(3, 1) = 2.0;
  f.store.StripLoadGeom(4, 1) = -0.5;
  f.store.StripLoadValue(1, 1) = 40.0;
  f.store.StripLoadValue(2, 1) = 60.0;
  LoadFixture::list_in_stage(f.store.StageStripLoadCount, f.store.StageStripLoadList, 1, 1);
  return f;
}

// (q/pi)(alpha + sin alpha cos(alpha + 2 delta)), delta the angle from the vertical to the nearer edge.
double strip_closed_form(double q, double alpha, double delta) {
  return q / kPi * (alpha + std::sin(alpha) * std::cos(alpha + 2.0 * delta));
}

TEST(StripLoad, CentreAndEdgeMatchClosedForm) {
  for (const double z : {1.0, 2.0, 4.0}) {
    LoadFixture f = strip_fixture(1);
    f.sublayer_centred_at(-z);
    const double centre = strip_closed_form(50.0, 2.0 * std::atan(2.0 / z), -std::atan(2.0 / z));
    const double edge = strip_closed_form(50.0, std::atan(4.0 / z), 0.0);
    EXPECT_NEAR(strip_load_stress(f.store, 1, 1, 0.0, 1, 1), centre, 1e-12) << z;
    EXPECT_NEAR(strip_load_stress(f.store, 1, 1, -2.0, 1, 1), edge, 1e-12) << z;
  }
}

TEST(StripLoad, EdgeAtTheStripsOwnLevelCarriesHalfThePressure) {
  // Depth 0 on the edge line: the limit of the closed form along the line is q/2 (alpha = pi/2).
  LoadFixture f = strip_fixture(1);
  f.sublayer_centred_at(0.0);
  EXPECT_NEAR(strip_load_stress(f.store, 1, 1, -2.0, 1, 1), 25.0, 1e-12);
  EXPECT_NEAR(strip_load_stress(f.store, 1, 1, 2.0, 1, 1), 25.0, 1e-12);
}

TEST(StripLoad, SimpsonUsesSignedDepthsAndKeepsTheTopOffZero) {
  const auto centre = [](double z) { return strip_closed_form(50.0, 2.0 * std::atan(2.0 / z), -std::atan(2.0 / z)); };
  {
    // Top at the strip's elevation: the surface value under a uniform strip is q itself.
    LoadFixture f = strip_fixture(2);
    f.sublayer(1, 1, 0.0, -2.0, 1);
    EXPECT_NEAR(strip_load_stress(f.store, 1, 1, 0.0, 1, 1), (50.0 + 4.0 * centre(1.0) + centre(2.0)) / 6.0, 1e-9);
  }
  {
    // A sublayer above the strip: signed depths give the negated solution, which is not clipped.
    LoadFixture f = strip_fixture(2);
    f.store.StripLoadGeom(2, 1) = -9.5;
    f.store.StripLoadGeom(4, 1) = -10.5;
    f.sublayer(1, 1, 0.0, -2.0, 1);
    EXPECT_NEAR(strip_load_stress(f.store, 1, 1, 0.0, 1, 1), -(centre(10.0) + 4.0 * centre(9.0) + centre(8.0)) / 6.0,
                1e-12);
  }
}

// Rectangle x0 .. x0 + width, y0 .. y0 + length at elevation 0, pressure 100; point at x = 0, depth z.
double rect_stress_at(double x0, double width, double y0, double length, double z) {
  LoadFixture f(1);
  f.sublayer_centred_at(-z);
  f.store.RectLoadGeom(1, 1) = x0;
  f.store.RectLoadGeom(3, 1) = y0;
  f.store.RectLoadGeom(4, 1) = width;
  f.store.RectLoadGeom(5, 1) = length;
  f.store.RectLoadValue(1) = 100.0;
  LoadFixture::list_in_stage(f.store.StageRectLoadCount, f.store.StageRectLoadList, 1, 1);
  return rect_load_stress(f.store, 1, 1, 0.0, 1, 1);
}

TEST(RectLoad, CornerMatchesTabulatedInfluenceValues) {
  // Published corner influence values I(m, n), m = a/z, n = b/z (four decimals).
  struct Case {
    double m, n, influence;
  };
  for (const Case c :
       {Case{1, 1, 0.1752}, Case{0.5, 0.5, 0.0840}, Case{1, 0.5, 0.1202}, Case{2, 1, 0.1999}, Case{2, 2, 0.2325}}) {
    const double z = 2.0;
    EXPECT_NEAR(rect_stress_at(0.0, c.m * z, 0.0, c.n * z, z), 100.0 * c.influence, 100.0 * 5e-5) << c.m << " " << c.n;
  }
}

TEST(RectLoad, FootInsideAndOutsideCombinesCornerRectangles) {
  // Expected values by superposition of the tabulated I(1,1) = 0.1752, I(2,1) = 0.1999, I(2,2) = 0.2325.
  const double z = 2.0;
  struct Case {
    const char* where;
    double x0, width, y0, length, influence;
  };
  const Case cases[] = {
      {"centre of a 2z x 2z square", -z, 2 * z, -z, 2 * z, 4 * 0.1752},
      {"beyond x1, y across", -2 * z, z, -z, 2 * z, 2 * (0.1999 - 0.1752)},
      {"before x0, y across", z, z, -z, 2 * z, 2 * (0.1999 - 0.1752)},
      {"x across, y0 > 0", -z, 2 * z, z, z, 2 * (0.1999 - 0.1752)},
      {"x across, y1 < 0", -z, 2 * z, -2 * z, z, 2 * (0.1999 - 0.1752)},
      {"beyond x1, y0 > 0", -2 * z, z, z, z, 0.2325 - 2 * 0.1999 + 0.1752},
      {"beyond x1, y1 < 0", -2 * z, z, -2 * z, z, 0.2325 - 2 * 0.1999 + 0.1752},
      {"before x0, y0 > 0", z, z, z, z, 0.2325 - 2 * 0.1999 + 0.1752},
      {"before x0, y1 < 0", z, z, -2 * z, z, 0.2325 - 2 * 0.1999 + 0.1752},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(rect_stress_at(c.x0, c.width, c.y0, c.length, z), 100.0 * c.influence, 100.0 * 2e-4) << c.where;
  }
}

TEST(RectLoad, AtTheLoadedPlaneGivesTheSurfaceLimits) {
  // At zero depth the pressure is q under the area, q/2 on an edge and q/4 at a corner; rectangles of zero
  // side (foot on an edge or corner) contribute nothing instead of 0/0.
  EXPECT_DOUBLE_EQ(rect_stress_at(-1.0, 2.0, -1.0, 2.0, 0.0), 100.0);
  EXPECT_DOUBLE_EQ(rect_stress_at(0.0, 2.0, -1.0, 2.0, 0.0), 50.0);
  EXPECT_DOUBLE_EQ(rect_stress_at(0.0, 2.0, 0.0, 2.0, 0.0), 25.0);
  EXPECT_DOUBLE_EQ(rect_stress_at(0.0, 2.0, 0.0, 2.0, 1e-300), 25.0);
  // A negative width mirrors every corner rectangle's sign: each of the four corners carries -q/4 at the
  // surface, as it does at any small depth (the limit of atan N is -pi/2 when ab < 0).
  EXPECT_DOUBLE_EQ(rect_stress_at(1.0, -2.0, -1.0, 2.0, 0.0), -100.0);
}

TEST(EmbankmentLoad, SymmetricTrapezoidMatchesClosedForm) {
  // Crest half-width b = 5, side slopes a = 10 wide, height 2, fill 20 per unit volume: q = 40. Under the
  // centre the closed form is twice (q/pi)[((a+b)/a)(a1 + a2) - (b/a) a2], a2 = atan(b/z),
  // a1 = atan((a+b)/z) - a2.
  // Discretisation: each slope is cut into 15 slices of width w = 2/3 whose pressure is taken at the slice
  // middle. For a linear ramp of slope q' = 4 the mid-point error is about q' w^2/12 |K(5) - K(15)| per slope,
  // K the line-load kernel 2z^3/(pi (x^2 + z^2)^2); at z = 10 that is 0.0051 a slope, 0.010 in all, so a
  // tolerance of 0.02 covers every depth here.
  for (const double z : {2.0, 5.0, 10.0}) {
    LoadFixture f(1);
    f.sublayer_centred_at(-z);
    f.embankment(1, {{-15, 0}, {-5, 2}, {5, 2}, {15, 0}}, {{-15, 0}, {15, 0}}, 3);
    LoadFixture::list_in_stage(f.store.StageEmbCount, f.store.StageEmbList, 1, 1);
    const double a = 10.0, b = 5.0, q = 40.0;
    const double a2 = std::atan(b / z);
    const double a1 = std::atan((a + b) / z) - a2;
    const double expected = 2.0 * q / kPi * ((a + b) / a * (a1 + a2) - b / a * a2);
    EXPECT_NEAR(embankment_load_stress(f.store, 1, 1, 0.0, 1, 1), expected, 0.02) << z;
  }
}

}  // namespace
}  // namespace consol1d::testing
