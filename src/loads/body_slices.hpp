// Slicing of embankment and soil-layer bodies and the polyline lookups used on each slice.
#pragma once

#include <cstdint>

#include "loads/stress_evaluators.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// Elevation of a boundary chain at xs. When no segment contains xs, last keeps the value found before
// (it is updated whenever a segment does).
double boundary_elevation_at(const ModelStore& store, std::int32_t count, const NodeList& nodes, double xs,
                             CarriedLevel& last);
// Ground-water elevation at xs (last carries the last value found).
double water_level_at(const ModelStore& store, CarriedLevel& last, double xs);

}  // namespace consol1d
