// Re-timing of the construction stages so that the control point reaches each stage's target degree of
// consolidation before the next stage starts.
#pragma once

#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

// Runs after the stage solver of point p in every pass over the points: counts the passes, sets RepeatFlag
// and, at the control point, re-times the stages from the curves just written to the result file.
void adjust_schedule(ModelStore& store, std::int32_t p);

}  // namespace consol1d
