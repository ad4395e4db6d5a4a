// Compaction-pile summary: replacement area ratio and stress-sharing factors of every sand or gravel
// compaction-pile set whose composite-strength flag is set.
#include "consolidation/stages/pile_summary.hpp"

#include "consolidation/stages/strength_increase.hpp"

namespace consol1d {

void summarize_compaction_piles(ModelStore& store) {
  const std::int32_t n_sets = store.ImprovementCount;
  store.PileSummary.allocate(PileSummaryRow::Count, n_sets);
  for (std::int32_t i = 1; i <= n_sets; ++i) {
    const auto kind = static_cast<std::int32_t>(store.ImprovementTable(ImprovementRow::Kind, i));
    if (!is_compaction_pile_kind(kind) || store.ImprovementExtraA(PileRow::CompositeStrength, i) != 1.0) continue;
    // Stress concentration ratio of the pile material over the soil between the piles.
    const double n = kind == 3 ? store.ImprovementExtraA(PileRow::ConcentrationRatio, i)
                               : store.ImprovementExtraB(PileRow::ConcentrationRatio, i);
    double as = 0.0, muc = 0.0, mus = 0.0;
    if (!pile_area_ratio(store, i, n, as, muc, mus)) continue;  // no area per pile: the set keeps zeros
    store.PileSummary(PileSummaryRow::AreaRatio, i) = as;
    store.PileSummary(PileSummaryRow::SoilFactor, i) = muc;  // soil between the piles
    store.PileSummary(PileSummaryRow::PileFactor, i) = mus;  // pile
  }
}

}  // namespace consol1d
