// Ground-water elevation on the vertical line of every calculation point and soil element, read off
// the water-table polyline.
#include <algorithm>
#include <cmath>

#include "geometry/geometry.hpp"

namespace consol1d {

namespace {

double water_level_at(const ModelStore& s, double x) {
  const std::int32_t n = s.WaterTablePointCount;
  // No water table at all: level 0.0.
  if (n < 1) return 0.0;
  if (n == 1) return s.WaterTable(2, 1);
  for (std::int32_t i = 1; i < n; ++i) {
    const double x1 = s.WaterTable(1, i), x2 = s.WaterTable(1, i + 1);
    if (x1 <= x && x <= x2) {
      const double y1 = s.WaterTable(2, i), y2 = s.WaterTable(2, i + 1);
      return x2 == x1 ? std::max(y1, y2) : y1 + (y2 - y1) / (x2 - x1) * (x - x1);
    }
  }
  // Outside every segment: the level at the end of the table nearer in x (the first point on a tie).
  return std::fabs(x - s.WaterTable(1, 1)) <= std::fabs(x - s.WaterTable(1, n)) ? s.WaterTable(2, 1)
                                                                                : s.WaterTable(2, n);
}

}  // namespace

void interpolate_water_levels(ModelStore& store) {
  store.WaterLevelAtPoint.allocate(store.CalcPointCount);
  store.WaterLevelAtLayer.allocate(store.LayerCount);
  for (std::int32_t p = 1; p <= store.CalcPointCount; ++p) {
    store.WaterLevelAtPoint(p) = water_level_at(store, store.CalcPointX(p));
  }
  for (std::int32_t l = 1; l <= store.LayerCount; ++l) {
    store.WaterLevelAtLayer(l) = water_level_at(store, store.LayerX(l));
  }
}

}  // namespace consol1d
