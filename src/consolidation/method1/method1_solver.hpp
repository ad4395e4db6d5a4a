// Method 1 (equivalent-time model): final settlements and time-settlement curves of every sublayer.
#pragma once

#include <cstdint>

#include "consolidation/shared/column.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// All sublayers and stages of calculation point p with a worker's run state; appends 3 curves per
// (sublayer, curve stage) to work.Curves (or straight to the result file), warnings go to work.Console.
void solve_point_method1(ModelStore& store, std::int32_t p, ColumnWorkspace& work);
// All sub-elements of soil element e; appends 2 curves per sub-element.
void solve_element_method1(ModelStore& store, std::int32_t e, ColumnWorkspace& work);

}  // namespace consol1d
