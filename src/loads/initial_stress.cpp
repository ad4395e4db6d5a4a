// Effective overburden stress at the middle of every sublayer: the weight of the sublayers above plus the
// upper half of the sublayer itself, buoyant below the ground-water level.
#include <cmath>

#include "loads/load_column.hpp"

namespace consol1d {

namespace {

struct SublayerWeights {
  double wet;
  double buoyant;
};

SublayerWeights weights_of(const ModelStore& store, std::int32_t material) {
  return {store.MaterialTable(MaterialRow::UnitWeightMoist, material),
          store.MaterialTable(MaterialRow::UnitWeightSaturated, material) - store.WaterUnitWeight};
}

// Weight of the whole sublayer from top t to bottom b with the water level at w.
double full_sublayer_term(const SublayerWeights& g, double t, double b, double w) {
  const double h = std::fabs(t - b);
  if (w >= t) return g.buoyant * h;
  if (w >= b) return (t - w) * g.wet + g.buoyant * (w - b);
  return h * g.wet;
}

// Weight of the sublayer from its top down to its middle m.
double half_sublayer_term(const SublayerWeights& g, double t, double b, double w) {
  const double h = std::fabs(t - b);
  const double m = (t + b) / 2.0;
  if (w >= t) return g.buoyant * h * 0.5;
  if (w >= m) return (t - w) * g.wet + g.buoyant * (w - m);
  return h * g.wet * 0.5;
}

}  // namespace

void initial_stress(const ModelStore& store, const LoadColumn& column, R2& initial) {
  const double w = column.waterLevel;
  double above = 0.0;  // weight of the sublayers above sublayer j
  for (std::int32_t j = 1; j <= column.sublayerCount; ++j) {
    const SublayerWeights g = weights_of(store, column.material_of(j));
    const double t = column.top(j);
    const double b = column.bottom(j);
    initial(j, column.entity) = above + half_sublayer_term(g, t, b, w);
    above += full_sublayer_term(g, t, b, w);
  }
}

}  // namespace consol1d
