// Placeholder until the geometry lands: every line gets no sublayers, so that the stage-material
// writer that runs after it finds its counts allocated.
#include "input/geometry.hpp"

namespace consol1d {
void compute_edge_crossings(ModelStore&, double) {}
void column_scan(ModelStore&, std::int32_t, std::int32_t, double) {}
void build_sublayers(ModelStore& store) {
  store.SublayerCount.allocate(store.CalcPointCount);
  store.ElementSublayerCount.allocate(store.LayerCount);
}
void build_embankment_chains(ModelStore&) {}
void build_layer_chains(ModelStore&) {}
void interpolate_water_levels(ModelStore&) {}
}  // namespace consol1d
