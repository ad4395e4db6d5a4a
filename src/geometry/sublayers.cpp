// Sublayers under every calculation point and every soil element: the soil layers met on the
// vertical line, from the top down.
#include <algorithm>

#include "geometry/geometry.hpp"
#include "geometry/loads_at_point.hpp"

namespace consol1d {

namespace {

// Destination of one set of columns: the point arrays or their soil-element twins.
struct SublayerTables {
  I1& count;
  R3& elevation;
  I2& layer;
  I2& material;
  I2& improvement;
};

void allocate_tables(SublayerTables t, std::int32_t layers, std::int32_t lines) {
  t.count.allocate(lines);
  t.elevation.allocate(2, layers, lines);
  t.layer.allocate(layers, lines);
  t.material.allocate(layers, lines);
  t.improvement.allocate(layers, lines);
}

// Cuts the soil layers at x and stores the column as the sublayers of line q.
void store_column(ModelStore& s, SublayerTables t, std::int32_t q, double x) {
  compute_edge_crossings(s, x);
  column_scan(s, kScanLayers, s.LayerCount, x);
  t.count(q) = s.ColumnCount;
  for (std::int32_t j = 1; j <= s.ColumnCount; ++j) {
    const std::int32_t l = s.ColumnEntity(j);
    t.layer(j, q) = l;
    t.material(j, q) = s.LayerMaterial(l);
    t.improvement(j, q) = s.LayerImprovement(l);
    t.elevation(1, j, q) = s.ColumnTopBottom(1, j);
    t.elevation(2, j, q) = s.ColumnTopBottom(2, j);
  }
}

// A soil element stands at the mean x of the end nodes of the first 100 edge entries of its
// outline (a node shared by two edges counts twice). An outline without edges gives no position (NaN).
double element_x(const ModelStore& s, std::int32_t l) {
  constexpr std::int64_t kEntriesUsed = 100;
  const std::int64_t entries = std::min(kEntriesUsed, s.LayerEdges.extent(1));
  double sum = 0.0;
  std::int32_t nodes = 0;
  for (std::int64_t k = 1; k <= entries; ++k) {
    const std::int32_t E = s.LayerEdges(k, l);
    if (E == 0) continue;
    sum += s.NodeX(s.EdgeNodes(1, E));
    sum += s.NodeX(s.EdgeNodes(2, E));
    nodes += 2;
  }
  return sum / nodes;
}

}  // namespace

void build_sublayers(ModelStore& store) {
  SublayerTables points{store.SublayerCount, store.SublayerElevation, store.SublayerLayer, store.SublayerMaterial,
                        store.SublayerImprovement};
  SublayerTables elements{store.ElementSublayerCount, store.ElementSublayerElevation, store.ElementSublayerLayer,
                          store.ElementSublayerMaterial, store.ElementSublayerImprovement};
  allocate_tables(points, store.LayerCount, store.CalcPointCount);
  allocate_tables(elements, store.LayerCount, store.LayerCount);
  store.LayerX.allocate(store.LayerCount);

  for (std::int32_t p = 1; p <= store.CalcPointCount; ++p) {
    store_column(store, points, p, store.CalcPointX(p));
    list_loads_at_point(store, p, store.CalcPointX(p));
  }
  for (std::int32_t l = 1; l <= store.LayerCount; ++l) {
    store.LayerX(l) = element_x(store, l);
    store_column(store, elements, l, store.LayerX(l));
  }
  free_column_work(store);
}

}  // namespace consol1d
