// Undrained strength and friction angle of every soil element after each stage: the strength gain of
// consolidating clay, with the composite strength of sand and gravel compaction piles.
#pragma once

#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

// Area replacement ratio as = (pi/4) d^2 / A of a compaction-pile set (A = s^2 for a square pattern,
// s^2 sqrt(3)/2 for a triangular one) and the stress-sharing factors of soil (muc) and pile (mus) for a
// stress concentration ratio n. Returns false for any other pattern (nothing is set).
bool pile_area_ratio(const ModelStore& store, std::int32_t imp, double n, double& as, double& muc, double& mus);

// After the element solver of soil element e.
void increase_element_strength(ModelStore& store, std::int32_t e);

}  // namespace consol1d
