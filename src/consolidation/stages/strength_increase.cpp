#include "consolidation/stages/strength_increase.hpp"

#include <algorithm>
#include <cmath>

#include "consolidation/shared/column.hpp"

namespace consol1d {

namespace {

constexpr double kPi = 3.141592653589793;

bool is_compaction_pile(const ModelStore& s, std::int32_t imp) {
  if (imp == 0) return false;
  const auto kind = static_cast<std::int32_t>(s.ImprovementTable(ImprovementRow::Kind, imp));
  return is_compaction_pile_kind(kind);
}

// Stress concentration ratio (row 1) and pile friction angle (row 2) of a sand (kind 3) or gravel (kind 6)
// compaction-pile set.
double pile_row(const ModelStore& s, std::int32_t imp, std::int32_t row) {
  const auto kind = static_cast<std::int32_t>(s.ImprovementTable(ImprovementRow::Kind, imp));
  return kind == 3 ? s.ImprovementExtraA(row, imp) : s.ImprovementExtraB(row, imp);
}

// First sub-element of element e that belongs to layer e itself (0: none).
std::int32_t representative_sub_element(const ModelStore& s, std::int32_t e) {
  for (std::int32_t j = 1; j <= s.ElementSublayerCount(e); ++j) {
    if (s.ElementSublayerLayer(j, e) == e) return j;
  }
  return 0;
}

}  // namespace

bool pile_area_ratio(const ModelStore& s, std::int32_t imp, double n, double& as, double& muc, double& mus) {
  const double spacing = s.ImprovementTable(ImprovementRow::Spacing, imp);
  const auto pattern = static_cast<std::int32_t>(s.ImprovementTable(ImprovementRow::Pattern, imp));
  double area = 0.0;
  if (pattern == 1) {
    area = spacing * spacing;
  } else if (pattern == 2) {
    area = spacing * spacing * std::sqrt(3.0) * 0.5;
  } else {
    return false;
  }
  const double d = s.ImprovementTable(ImprovementRow::Diameter, imp);
  as = kPi * (d * d) * 0.25 / area;
  const double shared = (n - 1.0) * as + 1.0;
  muc = 1.0 / shared;
  mus = n / shared;
  return true;
}

void increase_element_strength(ModelStore& s, std::int32_t e) {
  const std::int32_t S = s.StageCount;
  if (!s.ElementCuByStage.allocated()) {
    s.ElementCuByStage.allocate(S, s.LayerCount);
    s.ElementPhiByStage.allocate(S, s.LayerCount);
    s.ElementPhiFirst.allocate(s.LayerCount);
    s.ElementCuBase.allocate(s.LayerCount);
  }
  // An element with no sub-element of its own layer (or a model without stages) has no strength of its
  // own: its entries stay 0.
  const std::int32_t r = representative_sub_element(s, e);
  if (r == 0 || S < 1) return;
  const Column c = element_column(s, e);
  const std::int32_t imp = s.ElementSublayerImprovement(r, e);
  const bool strength_gain = s.LayerKind(e) == 1;
  double as = 0.0;
  double cu0 = 0.0;
  for (std::int32_t st = 1; st <= S; ++st) {
    const std::int32_t m = stage_material(s, c, r, st);
    // No soil in this stage (removed, or replaced by material 0): nothing to store.
    if (m == 0) continue;
    // The base strength takes cu0 and the area ratio of the last stage with soil; the ratio is 0 unless that
    // stage's soil is clay between piles with composite strength.
    cu0 = s.MaterialTable(MaterialRow::Cu0, m);
    as = 0.0;
    const double phi0 = s.MaterialTable(MaterialRow::Phi0, m);
    const bool clay = static_cast<std::int32_t>(s.MaterialTable(MaterialRow::SoilType, m)) == 1;
    if (!strength_gain || !clay) {
      // Strength from the material alone, stage by stage.
      s.ElementCuByStage(st, e) = cu0;
      s.ElementPhiByStage(st, e) = phi0;
      continue;
    }
    const double sigma0 = s.ElementInitialStress(r, e);
    double pc = s.MaterialTable(MaterialRow::Pc, m);
    if (std::fabs(pc) < 1e-12) pc = s.MaterialTable(MaterialRow::Ocr, m) * sigma0;
    // Method 2 superposes stage increments from the stage's start stress; otherwise cumulative stresses.
    const bool by_increment = s.MethodSwitch == 2;
    const double p0 = by_increment ? s.ElementStartStress(st, r, e) : sigma0;
    const double dp = by_increment ? s.ElementStressIncrement(st, r, e) : s.ElementCumStress(st, r, e);
    const bool solved = s.MethodSwitch == 1 || s.MethodSwitch == 2;
    const double u = solved ? s.ElementStageDegree(st, e) : 0.0;
    const double m13 = s.MaterialTable(MaterialRow::StrengthRatio, m);
    double cu = 0.0;
    double phi = phi0;
    if (!is_compaction_pile(s, imp)) {
      cu = (p0 + dp - pc) * m13 * u + cu0;
    } else if (s.ImprovementExtraA(PileRow::CompositeStrength, imp) == 1.0) {
      // Composite ground: the soil between the piles gains strength under its reduced share of the
      // increment; the piles contribute friction in proportion to their area and stress share.
      double muc = 0.0, mus = 0.0;
      pile_area_ratio(s, imp, pile_row(s, imp, 1), as, muc, mus);
      cu = (1.0 - as) * ((muc * dp + p0 - pc) * m13 * u + cu0);
      phi = std::atan(std::tan(pile_row(s, imp, 2) * kPi / 180.0) * mus * as) * 180.0 / kPi;
    } else {
      continue;  // piles without composite strength: nothing stored for the stage
    }
    // Strength gained by consolidation is not lost when load is removed.
    s.ElementCuByStage(st, e) = std::max(cu, st == 1 ? cu0 : s.ElementCuByStage(st - 1, e));
    s.ElementPhiByStage(st, e) = phi;
  }
  s.ElementPhiFirst(e) = s.ElementPhiByStage(1, e);
  if (!strength_gain) {
    s.ElementCuBase(e) = s.ElementCuByStage(1, e);
  } else {
    s.ElementCuBase(e) = is_compaction_pile(s, imp) ? (1.0 - as) * cu0 : cu0;
  }
}

}  // namespace consol1d
