/*
 * Describes a point or an element as one kind of column, so that a load formula can serve both,
 * and reduces stresses at three elevations of a sublayer to one value. The column points into the
 * store's tables, so the store must outlive it.
 */
#include "loads/load_column.hpp"

namespace consol1d {

LoadColumn point_column(const ModelStore& store, std::int32_t p, double x) {
  LoadColumn c;
  c.unit = store.ScratchUnitA;
  c.entity = p;
  c.x = x;
  c.waterLevel = store.WaterLevelAtPoint(p);
  c.sublayerCount = store.SublayerCount(p);
  c.elevation = &store.SublayerElevation;
  c.layer = &store.SublayerLayer;
  c.material = &store.SublayerMaterial;
  return c;
}

LoadColumn element_column(const ModelStore& store, std::int32_t e, double x) {
  LoadColumn c;
  c.unit = store.ScratchUnitB;
  c.entity = e;
  c.x = x;
  c.waterLevel = store.WaterLevelAtLayer(e);
  c.sublayerCount = store.ElementSublayerCount(e);
  c.elevation = &store.ElementSublayerElevation;
  c.layer = &store.ElementSublayerLayer;
  c.material = &store.ElementSublayerMaterial;
  return c;
}

EvaluationElevations evaluation_elevations(const ModelStore& store, const LoadColumn& column, std::int32_t j) {
  EvaluationElevations at;
  const double top = column.top(j);
  const double bottom = column.bottom(j);
  at.simpson = store.IntegrationRule != 1;
  at.z = {top, (top + bottom) / 2.0, bottom};
  return at;
}

double integrate_sublayer(const EvaluationElevations& at, const std::array<double, 3>& sigma) {
  if (!at.simpson) return sigma[1];
  // Simpson's rule divided by the sublayer height gives a mean stress: 10, 20 and 60 yield (10 +
  // 80 + 60) / 6 = 25.
  return (sigma[0] + 4.0 * sigma[1] + sigma[2]) * 0.16666666666666666;
}

double apply_stage_sign(const ModelStore& store, std::int32_t s, double value) {
  return is_removal_stage(store, s) ? -value : value;
}

}  // namespace consol1d
