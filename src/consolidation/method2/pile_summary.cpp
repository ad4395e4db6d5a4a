// Compaction-pile summary: replacement area ratio and stress-sharing factors of every sand or gravel
// compaction-pile set whose composite-strength flag is set.
#include "consolidation/method2/method2_solver.hpp"
#include "consolidation/method2/strength_increase.hpp"

namespace consol1d {

void summarize_compaction_piles(ModelStore& store) {
  const std::int32_t n_sets = store.ImprovementCount;
  store.PileSummary.allocate(5, n_sets);
  for (std::int32_t i = 1; i <= n_sets; ++i) {
    const auto kind = static_cast<std::int32_t>(store.ImprovementTable(1, i));
    if ((kind != 3 && kind != 6) || store.ImprovementExtraA(5, i) != 1.0) continue;
    // Stress concentration ratio of the pile material over the soil between the piles.
    const double n = kind == 3 ? store.ImprovementExtraA(1, i) : store.ImprovementExtraB(1, i);
    double as = 0.0, muc = 0.0, mus = 0.0;
    if (!pile_area_ratio(store, i, n, as, muc, mus)) continue;  // no area per pile: the set keeps zeros
    store.PileSummary(1, i) = as;
    store.PileSummary(2, i) = muc;  // soil between the piles
    store.PileSummary(3, i) = mus;  // pile
  }
}

}  // namespace consol1d
