/*
 * Translates between the ids users give for calculation points, soil elements and stages and the
 * positions, counted from 1, that the result model uses. position_of_id searches for an id and
 * check_position tests a position given directly; both throw UsageError with a message that starts
 * with the option concerned. entity_count and entity_id hide which model members belong to each
 * kind.
 */
#include "entity_ids.hpp"

#include <vector>

#include "result_tool.hpp"

namespace consol1d::result_tool {
namespace {

std::int32_t entity_count(const ResultModel& m, EntityKind kind) {
  switch (kind) {
    case EntityKind::CalcPoint:
      return m.CalcPointCount;
    case EntityKind::SoilElement:
      return m.LayerCount;  // every soil layer is a soil element
    case EntityKind::Stage:
      return m.StageCount;
  }
  return 0;
}

std::int32_t entity_id(const ResultModel& m, EntityKind kind, std::int32_t position) {
  switch (kind) {
    case EntityKind::CalcPoint:
      return m.CalcPointId(position);
    case EntityKind::SoilElement:
      return m.LayerId(position);
    case EntityKind::Stage:
      return m.StageId(position);
  }
  return 0;
}

constexpr std::size_t kListedIds = 20;

// Lists at most kListedIds ids to keep the error short: with 25 stages it shows the first 20 and
// then "… (25 in all)".
std::string id_list(const ResultModel& m, EntityKind kind) {
  const std::int32_t count = entity_count(m, kind);
  if (count == 0) return "the file has no " + std::string(entity_name(kind)) + "s";
  std::string text = "the ids are ";
  for (std::int32_t k = 1; k <= count && static_cast<std::size_t>(k) <= kListedIds; ++k) {
    if (k > 1) text += ", ";
    text += std::to_string(entity_id(m, kind, k));
  }
  if (static_cast<std::size_t>(count) > kListedIds) text += ", … (" + std::to_string(count) + " in all)";
  return text;
}

}  // namespace

std::string_view entity_name(EntityKind kind) {
  switch (kind) {
    case EntityKind::CalcPoint:
      return "calculation point";
    case EntityKind::SoilElement:
      return "soil element";
    case EntityKind::Stage:
      return "stage";
  }
  return "entity";
}

std::int32_t position_of_id(const ResultModel& m, EntityKind kind, std::int64_t id, std::string_view option) {
  std::vector<std::int32_t> found;
  // The search does not stop at the first match, because ids may repeat. Several matches are an
  // error that lists their positions, so that the user can choose one through the "-index" form of
  // the option.
  for (std::int32_t k = 1; k <= entity_count(m, kind); ++k) {
    if (entity_id(m, kind, k) == id) found.push_back(k);
  }
  const std::string head = std::string(option) + " " + std::to_string(id) + ": ";
  if (found.empty()) {
    throw UsageError(head + "no " + std::string(entity_name(kind)) + " has id " + std::to_string(id) + "; " +
                     id_list(m, kind));
  }
  if (found.size() > 1) {
    std::string positions;
    for (std::int32_t k : found) positions += (positions.empty() ? "" : ", ") + std::to_string(k);
    throw UsageError(head + std::to_string(found.size()) + " " + std::string(entity_name(kind)) + "s have id " +
                     std::to_string(id) + " (positions " + positions + "); name one with " + std::string(option) +
                     "-index");
  }
  return found.front();
}

void check_position(const ResultModel& m, EntityKind kind, std::int64_t position, std::string_view option) {
  const std::int32_t count = entity_count(m, kind);
  // With a count of 0 every position is refused.
  if (position < 1 || position > count) {
    throw UsageError(std::string(option) + " " + std::to_string(position) + ": the file has " + std::to_string(count) +
                     " " + std::string(entity_name(kind)) + "s (positions 1.." + std::to_string(count) + ")");
  }
}

}  // namespace consol1d::result_tool
