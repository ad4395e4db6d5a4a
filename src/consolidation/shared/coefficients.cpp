// Coefficients of consolidation of a column: in every stage the sublayers are grouped into consolidating
// groups (clay layers that drain together), and each group gets one cv and ch and a common vertical drainage
// path through its transformed thickness.
#include "consolidation/shared/coefficients.hpp"

#include <cmath>
#include <vector>

namespace consol1d {

namespace {

// What a sublayer holds in the stage being grouped.
struct StageSoil {
  std::int32_t m = 0;       // stage material, 0: no soil
  std::int32_t soil = 0;    // soil type
  std::int32_t method = 0;  // settlement method, 0: not consolidated
  std::int32_t code = 0;    // drainage code: 1 drained at both faces, 2 at one face
};

StageSoil stage_soil(const ModelStore& store, const Column& column, std::int32_t k, std::int32_t s) {
  StageSoil r;
  r.m = stage_material(store, column, k, s);
  if (r.m == 0) return r;
  r.soil = static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SoilType, r.m));
  r.method = static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SettlementMethod, r.m));
  r.code = static_cast<std::int32_t>(store.MaterialTable(MaterialRow::Drainage, r.m));
  return r;
}

// Grows the group that starts at sublayer first with drainage code c: consolidating clay of the same code
// (1 or 2) and, when CalcOption(CalcOpt::JoinNonConsolidating) lets them, non-consolidating clay join; anything else
// ends the group (soil types other than clay and sand too). With code_known false, c is taken from the first
// consolidating clay met. Returns the group size.
std::int32_t grow_group(const ModelStore& store, const std::vector<StageSoil>& soil, std::int32_t first,
                        std::int32_t& c, bool code_known) {
  const std::int32_t n = static_cast<std::int32_t>(soil.size()) - 1;
  std::int32_t size = 1;
  for (std::int32_t k = first + 1; k <= n; ++k) {
    const StageSoil& sk = soil[static_cast<std::size_t>(k)];
    if (sk.m == 0 || sk.soil != kClay) break;
    if (sk.method != 0) {
      if (!code_known) {
        c = sk.code;
        code_known = true;
      }
      if (sk.code != c || (c != 1 && c != 2)) break;
    } else if (store.CalcOption(CalcOpt::JoinNonConsolidating) == 0) {
      break;
    }
    ++size;
  }
  return size;
}

// Size of the group starting at sublayer first; updates the running drainage code c.
std::int32_t form_group(const ModelStore& store, const std::vector<StageSoil>& soil, std::int32_t first,
                        std::int32_t& c) {
  const StageSoil& s0 = soil[static_cast<std::size_t>(first)];
  if (s0.m == 0) return 1;  // no soil: a group of its own, the code stays
  if (s0.method != 0) {
    if (s0.soil == kSand) {
      c = 0;
      return 1;
    }
    if (s0.soil != kClay) return 1;
    c = s0.code;
    return grow_group(store, soil, first, c, true);
  }
  if (store.CalcOption(CalcOpt::JoinNonConsolidating) != 0 && s0.soil == kClay)
    return grow_group(store, soil, first, c, false);
  c = 0;
  return 1;
}

// One group in stage s: members first..first+size-1.
struct Group {
  std::int32_t first;
  std::int32_t size;
  std::int32_t last() const { return first + size - 1; }
};

// Thickness, drain length and mean horizontal permeability of the group's members. A sublayer without soil
// in this stage keeps the drain length of the last stage in which it had soil, so that the drain factors of
// an earlier stage still see its drain. Improved clay of code 0 (drained by its drains only) drains over the
// whole group, as code 1 does.
void group_thicknesses(const ModelStore& store, const Column& column, const std::vector<StageSoil>& soil,
                       const Group& g) {
  CoefficientSet& coef = column.Coef;
  double hsum = 0.0;
  double khsum = 0.0;
  for (std::int32_t k = g.first; k <= g.last(); ++k) {
    const StageSoil& sk = soil[static_cast<std::size_t>(k)];
    const double hk = column.thickness(k);
    coef.SublayerThickness(k) = hk;
    hsum += hk;
    if (sk.soil == kClay && column.Improvement(k, column.entity) != 0)
      khsum += store.MaterialTable(MaterialRow::Kh, sk.m) * hk;
  }
  for (std::int32_t k = g.first; k <= g.last(); ++k) {
    const StageSoil& sk = soil[static_cast<std::size_t>(k)];
    if (sk.m == 0) continue;
    coef.GroupDrainThickness(k) = 0.0;
    if (sk.soil != kClay) continue;
    if (sk.code == 0 || sk.code == 1) coef.GroupDrainThickness(k) = hsum;
    if (sk.code == 2) coef.GroupDrainThickness(k) = hsum / 2.0;
    if (column.Improvement(k, column.entity) != 0) coef.GroupKh(k) = khsum / hsum;
  }
}

// cv and ch of the group by CalcOption(CalcOpt::CoefficientMode): 1 the means over its clay, 2 the first member's,
// otherwise the last member's. A chosen member that is not clay, or whose coefficient is 0, leaves the carried values.
void group_coefficients(const ModelStore& store, const Column& column, const std::vector<StageSoil>& soil,
                        const Group& g, std::int32_t s) {
  CoefficientSet& coef = column.Coef;
  const std::int32_t e = column.entity;
  if (store.CalcOption(CalcOpt::CoefficientMode) == 1) {
    double cvsum = 0.0;
    double chsum = 0.0;
    for (std::int32_t k = g.first; k <= g.last(); ++k) {
      if (soil[static_cast<std::size_t>(k)].soil != kClay) continue;
      cvsum += column.StageCurveCoef(s, k, e);
      const std::int32_t imp = column.Improvement(k, e);
      if (imp != 0) chsum += column.StageCurveCoef(s, k, e) / store.ImprovementTable(ImprovementRow::CvChRatio, imp);
    }
    coef.CarriedCv = cvsum / g.size;
    coef.CarriedCh = chsum / g.size;
    coef.CarriedCvSet = coef.CarriedChSet = true;
    return;
  }
  const std::int32_t k = store.CalcOption(CalcOpt::CoefficientMode) == 2 ? g.first : g.last();
  if (soil[static_cast<std::size_t>(k)].soil != kClay || column.StageCurveCoef(s, k, e) == 0.0) return;
  coef.CarriedCv = column.StageCurveCoef(s, k, e);
  coef.CarriedCvSet = true;
  const std::int32_t imp = column.Improvement(k, e);
  if (imp != 0) {
    coef.CarriedCh = coef.CarriedCv / store.ImprovementTable(ImprovementRow::CvChRatio, imp);
    coef.CarriedChSet = true;
  }
}

// Writes the group's cv, ch to its members and the drainage path through the transformed thickness
// Heq = sum sqrt(cv / cv_k) H_k (a member without a coefficient counts with its own thickness); code 2
// drains at one face and so over Heq / 2.
void group_drainage(const ModelStore& store, const Column& column, const std::vector<StageSoil>& soil,
                    const std::vector<std::int32_t>& code, const Group& g, std::int32_t s) {
  CoefficientSet& coef = column.Coef;
  const std::int32_t e = column.entity;
  if (!coef.CarriedCvSet) coef.CarriedCvReadFirst = true;
  if (!coef.CarriedChSet) coef.CarriedChReadFirst = true;
  const double cv = coef.CarriedCv;
  const double ch = coef.CarriedCh;
  const bool single_member_rule = store.CalcOption(CalcOpt::CoefficientMode) != 1;
  double heq = 0.0;
  for (std::int32_t k = g.first; k <= g.last(); ++k) {
    const StageSoil& sk = soil[static_cast<std::size_t>(k)];
    if (sk.m == 0) continue;
    coef.CoefVertical(k, s) = cv;
    coef.CoefRadial(k, s) = ch;
    if (sk.soil != kClay) continue;
    // Improved clay of a group that leaves ch at 0 (no member has set one yet) takes its own.
    const std::int32_t imp = column.Improvement(k, e);
    if (single_member_rule && ch == 0.0 && imp != 0) {
      coef.CoefRadial(k, s) = column.StageCurveCoef(s, k, e) / store.ImprovementTable(ImprovementRow::CvChRatio, imp);
    }
    const double cvk = column.StageCurveCoef(s, k, e);
    heq += (cvk == 0.0 ? 1.0 : std::sqrt(cv / cvk)) * column.thickness(k);
  }
  for (std::int32_t k = g.first; k <= g.last(); ++k) {
    if (soil[static_cast<std::size_t>(k)].soil != kClay) continue;
    if (code[static_cast<std::size_t>(k)] == 1) coef.DrainageLength(k, s) = heq;
    if (code[static_cast<std::size_t>(k)] == 2) coef.DrainageLength(k, s) = heq / 2.0;
  }
}

}  // namespace

void compute_coefficients(ModelStore& store, const Column& column) {
  CoefficientSet& coef = column.Coef;
  const std::int32_t n = column.sublayers();
  coef.CoefVertical.allocate(n, store.StageCount);
  coef.CoefRadial.allocate(n, store.StageCount);
  coef.DrainageLength.allocate(n, store.StageCount);
  coef.SublayerThickness.allocate(n);
  coef.GroupDrainThickness.allocate(n);
  coef.GroupKh.allocate(n);

  std::vector<StageSoil> soil(static_cast<std::size_t>(n) + 1);  // index 0 unused
  std::vector<std::int32_t> code(static_cast<std::size_t>(n) + 1);
  std::int32_t c = 0;
  for (std::int32_t s = 1; s <= store.StageCount; ++s) {
    for (std::int32_t k = 1; k <= n; ++k) soil[static_cast<std::size_t>(k)] = stage_soil(store, column, k, s);
    for (std::int32_t first = 1; first <= n;) {
      const Group g{first, form_group(store, soil, first, c)};
      for (std::int32_t k = g.first; k <= g.last(); ++k) code[static_cast<std::size_t>(k)] = c;
      group_thicknesses(store, column, soil, g);
      group_coefficients(store, column, soil, g, s);
      group_drainage(store, column, soil, code, g, s);
      first += g.size;
    }
  }
}

void release_coefficients(CoefficientSet& coef) {
  coef.CoefVertical.deallocate();
  coef.CoefRadial.deallocate();
  coef.DrainageLength.deallocate();
  coef.SublayerThickness.deallocate();
  coef.GroupDrainThickness.deallocate();
  coef.GroupKh.deallocate();
}

}  // namespace consol1d
