// Stage materials: the material every sublayer holds in every stage, after replacements and removals,
// worked out once after reading and read back by the analysis.
#pragma once

#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

void write_scratch_files(ModelStore& store);
// Material of sublayer j of entity e in stage s; unit is ScratchUnitA (points) or ScratchUnitB (elements).
std::int32_t read_stage_material(const ModelStore& store, std::int32_t unit, std::int32_t entity, std::int32_t sublayer,
                                 std::int32_t stage);
void close_scratch_files(ModelStore& store);

}  // namespace consol1d
