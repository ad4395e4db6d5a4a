// People name calculation points, soil elements and stages by their ids, as the JSON model does; a position is
// named only through an option or field that says so (`--point-index`). These turn an id into the 1-based
// position of the entity in the result file, refusing an id that no entity (or more than one) holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "output/result_reader.hpp"

namespace consol1d::result_tool {

enum class EntityKind { CalcPoint, SoilElement, Stage };

// "calculation point", "soil element", "stage".
std::string_view entity_name(EntityKind kind);

// The position of the entity with this id. Throws UsageError naming `option`, the id and the file's ids (the
// first 20 of them and the count) when no entity has it, or the positions when several share it.
std::int32_t position_of_id(const ResultModel& model, EntityKind kind, std::int64_t id, std::string_view option);

// A position given through an index option: throws UsageError naming `option` unless it is 1..count.
void check_position(const ResultModel& model, EntityKind kind, std::int64_t position, std::string_view option);

}  // namespace consol1d::result_tool
