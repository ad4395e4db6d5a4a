// Uniform strip load, infinitely long out of the section plane (plane-strain strip solution).
#include <cmath>

#include "loads/load_column.hpp"
#include "loads/stress_evaluators.hpp"

namespace consol1d {

namespace {

// Single-precision 1.0E-10: keeps the depth at the strip's own elevation off zero.
constexpr double kStripMinDepth = 1.000000013351432e-10;

// Vertical stress at depth z under a uniform strip whose edges lie at offsets x1, x2 from the line.
// On the strip's own plane a line through an edge gives 0/0 for that edge's angle: it takes its limit
// along the line, 0 (so the edge of a strip carries q/2 at its own level instead of not-a-number).
double edge_angle(double offset, double z) { return offset == 0.0 && z == 0.0 ? 0.0 : std::atan(offset / z); }

double strip_stress(double q, double x1, double x2, double z) {
  const double b1 = edge_angle(x1, z);
  const double b2 = edge_angle(x2, z);
  const double alpha = b1 - b2;
  return (q / kPi) * (std::sin(alpha) * std::cos(b1 + b2) + alpha);
}

}  // namespace

double strip_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j, std::int32_t s) {
  const std::int32_t n = store.StageStripLoadList(k, s);
  // The two edge pressures are averaged into one uniform pressure at the mean elevation.
  const double q = (store.StripLoadValue(1, n) + store.StripLoadValue(2, n)) / 2.0;
  const double zc = (store.StripLoadGeom(2, n) + store.StripLoadGeom(4, n)) / 2.0;
  const double x1 = column.x - store.StripLoadGeom(1, n);
  const double x2 = column.x - store.StripLoadGeom(3, n);
  const EvaluationElevations at = evaluation_elevations(store, column, j);
  const auto sigma = stress_at_elevations(at, [&](int i, double ze) {
    if (!at.simpson) return strip_stress(q, x1, x2, std::fabs(zc - ze));
    // Simpson's rule uses signed depths; only the top one is kept off zero.
    double z = zc - ze;
    if (i == 0 && std::fabs(z) < kStripMinDepth) z = kStripMinDepth;
    return strip_stress(q, x1, x2, z);
  });
  return apply_stage_sign(store, s, integrate_sublayer(at, sigma));
}

double strip_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j, std::int32_t s) {
  return strip_load_stress(store, point_column(store, p, x), k, j, s);
}

double element_strip_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                 std::int32_t s) {
  return strip_load_stress(store, element_column(store, e, x), k, i, s);
}

}  // namespace consol1d
