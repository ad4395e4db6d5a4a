// Concentrated vertical force: the three-dimensional point-load solution of an elastic half-space.
#include <cmath>

#include "loads/load_column.hpp"
#include "loads/stress_evaluators.hpp"

namespace consol1d {

namespace {

double point_force_stress(double force, double dx, double dy, double z) {
  // On the plane of the force the stress is zero; at the force itself the formula is 0/0.
  if (z == 0.0) return 0.0;
  const double r2 = dx * dx + z * z + dy * dy;
  return (3.0 * force / (kPi + kPi)) * (z * z * z) / (std::sqrt(r2) * r2 * r2);
}

}  // namespace

double point_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j, std::int32_t s) {
  const std::int32_t n = store.StagePointLoadList(k, s);
  const double force = store.PointLoadValue(n);
  const double xl = store.PointLoadGeom(1, n);
  const double zl = store.PointLoadGeom(2, n);
  const double dx = std::fabs(column.x - xl);
  const double dy = std::fabs(store.PointLoadGeom(3, n));
  const EvaluationElevations at = evaluation_elevations(store, column, j);
  const auto sigma =
      stress_at_elevations(at, [&](int, double ze) { return point_force_stress(force, dx, dy, std::fabs(zl - ze)); });
  return apply_stage_sign(store, s, integrate_sublayer(at, sigma));
}

double point_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j, std::int32_t s) {
  return point_load_stress(store, point_column(store, p, x), k, j, s);
}

double element_point_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                 std::int32_t s) {
  return point_load_stress(store, element_column(store, e, x), k, i, s);
}

}  // namespace consol1d
