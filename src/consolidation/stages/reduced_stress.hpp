// Cumulative stresses reduced to the share the soil between compaction piles carries, for the result file.
#pragma once

#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

// After the final pass of point p's stage solver; only in composite-ground mode
// (CalcOption(CalcOpt::CompositeGround) = 1).
void reduce_point_stresses(ModelStore& store, std::int32_t p);
// After the solver and the strength increase of soil element e; always.
void reduce_element_stresses(ModelStore& store, std::int32_t e);

}  // namespace consol1d
