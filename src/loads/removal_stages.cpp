// Removal stages and, for each, the latest loading stage at or before it, whose load it takes away.
#include "loads/load_distribution.hpp"

namespace consol1d {

void build_removal_list(ModelStore& store) {
  store.RemovalStageCount = 0;
  for (std::int32_t s = 1; s <= store.StageCount; ++s) {
    if (store.StageTable(3, s) < 0) ++store.RemovalStageCount;
  }
  if (store.RemovalStageCount == 0) return;
  store.RemovalSourceStage.allocate(store.RemovalStageCount);
  std::int32_t k = 0;
  for (std::int32_t s = 1; s <= store.StageCount; ++s) {
    if (store.StageTable(3, s) >= 0) continue;
    ++k;
    for (std::int32_t t = s; t >= 1; --t) {
      if (store.StageTable(3, t) > 0) {
        store.RemovalSourceStage(k) = t;
        break;
      }
    }
  }
}

}  // namespace consol1d
