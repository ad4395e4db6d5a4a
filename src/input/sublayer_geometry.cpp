// Placeholder until the geometry lands.
#include "input/geometry.hpp"

namespace consol1d {
void compute_edge_crossings(ModelStore&, double) {}
void column_scan(ModelStore&, std::int32_t, std::int32_t, double) {}
void build_sublayers(ModelStore&) {}
void build_embankment_chains(ModelStore&) {}
void build_layer_chains(ModelStore&) {}
void interpolate_water_levels(ModelStore&) {}
}  // namespace consol1d
