// Sublayer geometry: the cross-section cut into vertical columns at every calculation point and soil
// element, the boundary chains of every embankment and soil layer, and the water level on every line.
#pragma once

#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

// Column scan modes: which outlines are cut by the vertical line.
inline constexpr std::int32_t kScanLayers = 1;
inline constexpr std::int32_t kScanEmbankments = 2;

// Which edges cross the vertical line x, and at what elevation (EdgeCrosses, EdgeYAtX).
void compute_edge_crossings(ModelStore& store, double x);
// Entities met on the line x, highest top first (mode 1 soil layers, mode 2 embankments). Uses the
// edge crossings of x, which must have been computed just before.
void column_scan(ModelStore& store, std::int32_t mode, std::int32_t n, double x);
// Releases the per-line work arrays of the two steps above (they are allocated on first use).
void free_column_work(ModelStore& store);
// Sublayers under every calculation point (listing the loads at each), then under every soil element.
void build_sublayers(ModelStore& store);
// Upper and lower boundary chains, left to right.
void build_embankment_chains(ModelStore& store);
void build_layer_chains(ModelStore& store);
// Ground-water elevation at every calculation point and soil element.
void interpolate_water_levels(ModelStore& store);

}  // namespace consol1d
