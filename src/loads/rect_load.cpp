// Uniform pressure on a horizontal rectangle: the corner solution of the loaded rectangle, combined over
// the four rectangles that share the foot of the vertical line as a corner.
#include <cmath>

#include "loads/load_column.hpp"
#include "loads/stress_evaluators.hpp"

namespace consol1d {

namespace {

// Stress at depth z under the corner of a rectangle with sides a and b.
double corner_stress(double q, double a, double b, double z) {
  // A rectangle with a zero side has no area and carries nothing.
  if (a == 0.0 || b == 0.0) return 0.0;
  const double r1 = std::sqrt(a * a + z * z);
  const double r2 = std::sqrt(b * b + z * z);
  const double r3 = std::sqrt(a * a + b * b + z * z);
  const double m = a * b * z / r3;
  // At the loaded plane N = ab/(z R3) is infinite with the sign of ab, and atan N is its limit +-pi/2.
  const double n = a * b / (z * r3);
  return (q / (kPi + kPi)) * (std::atan(n) + (1.0 / (r1 * r1) + 1.0 / (r2 * r2)) * m);
}

// Four corner rectangles (sides a, b) and the signs with which they combine.
struct CornerSet {
  double a[4];
  double b[4];
  double sign[4];
};

// The foot (xp, 0) is a corner of four rectangles; outside the loaded area the excess rectangles are
// subtracted. Inside is tested first, then the x position, then y (y0 < 0 before y0 > 0).
CornerSet corner_set(double xp, double x0, double x1, double y0, double y1) {
  const bool yInside = y0 <= 0.0 && 0.0 <= y1;
  if (x0 <= xp && xp <= x1 && yInside) {
    return {{x1 - xp, x1 - xp, xp - x0, xp - x0}, {-y0, y1, -y0, y1}, {1, 1, 1, 1}};
  }
  if (xp > x1 || xp < x0) {
    const double far = xp > x1 ? xp - x0 : x1 - xp;
    const double near = xp > x1 ? xp - x1 : x0 - xp;
    if (yInside) return {{far, far, near, near}, {-y0, y1, -y0, y1}, {1, 1, -1, -1}};
    if (y0 < 0.0) return {{far, far, near, near}, {-y0, -y1, -y0, -y1}, {1, -1, -1, 1}};
    return {{far, far, near, near}, {y1, y0, y1, y0}, {1, -1, -1, 1}};
  }
  if (y0 < 0.0) return {{xp - x0, xp - x0, x1 - xp, x1 - xp}, {-y0, -y1, -y0, -y1}, {1, -1, 1, -1}};
  return {{xp - x0, xp - x0, x1 - xp, x1 - xp}, {y1, y0, y1, y0}, {1, -1, 1, -1}};
}

}  // namespace

double rect_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j, std::int32_t s) {
  const std::int32_t n = store.StageRectLoadList(k, s);
  const double q = store.RectLoadValue(n);
  const double x0 = store.RectLoadGeom(1, n);
  const double zr = store.RectLoadGeom(2, n);
  const double y0 = store.RectLoadGeom(3, n);
  const double x1 = x0 + store.RectLoadGeom(4, n);
  const double y1 = y0 + store.RectLoadGeom(5, n);
  const CornerSet corners = corner_set(column.x, x0, x1, y0, y1);
  const EvaluationElevations at = evaluation_elevations(store, column, j);
  const auto sigma = stress_at_elevations(at, [&](int, double ze) {
    const double z = std::fabs(zr - ze);
    double sum = 0.0;
    for (int c = 0; c < 4; ++c) {
      const double f = corner_stress(q, corners.a[c], corners.b[c], z);
      sum = corners.sign[c] > 0.0 ? sum + f : sum - f;
    }
    return sum;
  });
  return apply_stage_sign(store, s, integrate_sublayer(at, sigma));
}

double rect_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j, std::int32_t s) {
  return rect_load_stress(store, point_column(store, p, x), k, j, s);
}

double element_rect_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                std::int32_t s) {
  return rect_load_stress(store, element_column(store, e, x), k, i, s);
}

}  // namespace consol1d
