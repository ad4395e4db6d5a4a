// Secondary compression of a sublayer after the last stage.
#pragma once

#include <cstdint>

#include "consolidation/shared/column.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// Secondary settlement of sublayer j of the column with material m and consolidated thickness h_after,
// written to column.SecondarySettlement(j, entity).
void secondary_compression(const ModelStore& store, const Column& column, std::int32_t m, std::int32_t j,
                           double h_after);

}  // namespace consol1d
