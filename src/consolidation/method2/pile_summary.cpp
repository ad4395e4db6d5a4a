// Compaction-pile summary: replacement area ratio and stress-sharing factors of every sand or gravel
// compaction-pile set whose composite-strength flag is set.
#include <cmath>

#include "consolidation/method2/method2_solver.hpp"

namespace consol1d {

namespace {
constexpr double kPi = 3.141592653589793;
}

void summarize_compaction_piles(ModelStore& store) {
  const std::int32_t n_sets = store.ImprovementCount;
  store.PileSummary.allocate(5, n_sets);
  for (std::int32_t i = 1; i <= n_sets; ++i) {
    const auto kind = static_cast<std::int32_t>(store.ImprovementTable(1, i));
    if ((kind != 3 && kind != 6) || store.ImprovementExtraA(5, i) != 1.0) continue;
    // Stress concentration ratio of the pile material over the soil between the piles.
    const double n = kind == 3 ? store.ImprovementExtraA(1, i) : store.ImprovementExtraB(1, i);
    const double spacing = store.ImprovementTable(5, i);
    const double pattern = store.ImprovementTable(4, i);
    double area = 0.0;  // ground area served by one pile
    if (pattern == 1.0) {
      area = spacing * spacing;  // square grid
    } else if (pattern == 2.0) {
      area = spacing * spacing * std::sqrt(3.0) * 0.5;  // triangular grid
    } else {
      continue;  // no area per pile without a known pattern: the set keeps zeros
    }
    const double d = store.ImprovementTable(6, i);
    const double as = kPi * (d * d) * 0.25 / area;
    const double shared = (n - 1.0) * as + 1.0;
    store.PileSummary(1, i) = as;
    store.PileSummary(2, i) = 1.0 / shared;  // soil between the piles
    store.PileSummary(3, i) = n / shared;    // pile
  }
}

}  // namespace consol1d
