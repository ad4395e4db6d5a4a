// Method 2 (superposition model): final settlements per stage and superposed time-settlement curves.
#pragma once

#include <cstdint>

#include "consolidation/shared/column.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// All sublayers and stages of calculation point p; appends 3 curves per (sublayer, stage).
void solve_point_method2(ModelStore& store, std::int32_t& p);
// All sub-elements of soil element e; appends 2 curves per sub-element.
void solve_element_method2(ModelStore& store, std::int32_t& e);
// The same with a worker's own run state: curves go to work.Curves, warnings to work.Console.
void solve_point_method2(ModelStore& store, std::int32_t& p, ColumnWorkspace& work);
void solve_element_method2(ModelStore& store, std::int32_t& e, ColumnWorkspace& work);

}  // namespace consol1d
