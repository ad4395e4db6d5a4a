// Compressibility tables: the material curves read at a stress, and the void ratios, mv and curve
// coefficient of every clay sublayer and stage that both methods read.
#pragma once

#include <cstdint>

#include "consolidation/shared/column.hpp"
#include "store/model_store.hpp"

namespace consol1d {

enum class CurveSet { A = 1, B = 2, C = 3 };  // e-log p, mv, coefficient of consolidation
// Value of curve number `curve` of a set at stress p.
double curve_value(const ModelStore& store, CurveSet set, std::int32_t curve, double p);
// Void ratios, mv and curve coefficient of every clay sublayer and stage, before the point loop.
void prepare_point_compressibility(ModelStore& store);
// The same for the sub-elements of every soil element, before the element loop.
void prepare_element_compressibility(ModelStore& store);

}  // namespace consol1d
