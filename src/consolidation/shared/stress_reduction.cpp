// Stress reduction by sand and gravel compaction piles: the stiffer piles carry a larger share of the load,
// so the soil between them sees the fraction mu = 1 / ((n - 1) as + 1) of the increment, with the stress
// concentration ratio n and the replacement area ratio as.
#include "consolidation/shared/stress_reduction.hpp"

namespace consol1d {

namespace {
constexpr double kPi4 = 3.141592653589793 / 4.0;
}  // namespace

double stress_reduction_factor(const ModelStore& store, std::int32_t m, std::int32_t imp) {
  if (m <= 0 || imp <= 0 || static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SoilType, m)) == 2) return 1.0;
  const std::int32_t kind = static_cast<std::int32_t>(store.ImprovementTable(ImprovementRow::Kind, imp));
  double nc = 0.0;
  if (kind == 3) {
    nc = store.ImprovementExtraA(PileRow::ConcentrationRatio, imp);  // sand compaction piles
  } else if (kind == 6) {
    nc = store.ImprovementExtraB(PileRow::ConcentrationRatio, imp);  // gravel compaction piles
  } else {
    return 1.0;
  }
  const double d = store.ImprovementTable(ImprovementRow::Diameter, imp);
  const double s = store.ImprovementTable(ImprovementRow::Spacing, imp);
  const double as = kPi4 * (d * d) / (s * s);
  return 1.0 / ((nc - 1.0) * as + 1.0);
}

}  // namespace consol1d
