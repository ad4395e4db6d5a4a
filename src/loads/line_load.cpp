// Vertical line load, infinitely long out of the section plane (plane-strain line-load solution).
#include <cmath>

#include "loads/load_column.hpp"
#include "loads/stress_evaluators.hpp"

namespace consol1d {

namespace {

double line_force_stress(double q, double dx, double z) {
  // On the plane of the load the stress is zero; on the load line itself the formula is 0/0.
  if (z == 0.0) return 0.0;
  const double r2 = dx * dx + z * z;
  return (q + q) * (z * z * z) / (r2 * r2 * kPi);
}

}  // namespace

double line_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j, std::int32_t s) {
  const std::int32_t n = store.StageLineLoadList(k, s);
  const double q = store.LineLoadValue(n);
  const double zl = store.LineLoadGeom(2, n);
  const double dx = std::fabs(column.x - store.LineLoadGeom(1, n));
  const EvaluationElevations at = evaluation_elevations(store, column, j);
  const auto sigma =
      stress_at_elevations(at, [&](int, double ze) { return line_force_stress(q, dx, std::fabs(zl - ze)); });
  return apply_stage_sign(store, s, integrate_sublayer(at, sigma));
}

double line_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j, std::int32_t s) {
  return line_load_stress(store, point_column(store, p, x), k, j, s);
}

double element_line_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                std::int32_t s) {
  return line_load_stress(store, element_column(store, e, x), k, i, s);
}

}  // namespace consol1d
