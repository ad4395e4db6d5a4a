// Method 2 (superposition model): final settlements per stage and superposed time-settlement curves.
#pragma once

#include <cstdint>

#include "consolidation/shared/column.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// All sublayers and stages of calculation point p with a worker's run state; appends 3 curves per
// (sublayer, stage) to work.Curves (or straight to the result file), warnings go to work.Console.
void solve_point_method2(ModelStore& store, std::int32_t p, ColumnWorkspace& work);
// All sub-elements of soil element e; appends 2 curves per sub-element.
void solve_element_method2(ModelStore& store, std::int32_t e, ColumnWorkspace& work);

}  // namespace consol1d
