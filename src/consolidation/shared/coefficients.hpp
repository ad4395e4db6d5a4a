// Coefficients of consolidation and drainage paths of the sublayer groups of one column.
#pragma once

#include <cstdint>

#include "consolidation/shared/column.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// Groups the sublayers of the column in every stage and fills column.Coef (cv, ch, drainage path, the
// thickness arrays the drain-factor helper reads); the carried cv, ch persist in column.Coef.
void compute_coefficients(ModelStore& store, const Column& column);
// Releases the per-call arrays of a coefficient set (the carried cv, ch stay).
void release_coefficients(CoefficientSet& coef);

}  // namespace consol1d
