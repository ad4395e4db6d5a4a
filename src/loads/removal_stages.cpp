// Removal stages and, for each, the latest loading stage at or before it, whose load it takes away.
#include "loads/load_distribution.hpp"

namespace consol1d {

void build_removal_list(ModelStore& store) {
  store.RemovalStageCount = 0;
  for (std::int32_t s = 1; s <= store.StageCount; ++s) {
    if (is_removal_stage(store, s)) ++store.RemovalStageCount;
  }
  if (store.RemovalStageCount == 0) return;
  store.RemovalSourceStage.allocate(store.RemovalStageCount);
  std::int32_t k = 0;
  for (std::int32_t s = 1; s <= store.StageCount; ++s) {
    if (!is_removal_stage(store, s)) continue;
    ++k;
    for (std::int32_t t = s; t >= 1; --t) {
      if (places_load(store.StageTable(StageRow::Code, t))) {
        store.RemovalSourceStage(k) = t;
        break;
      }
    }
  }
}

}  // namespace consol1d
