// Stage compressibility tables: the void ratios, the coefficient of volume compressibility and the
// coefficient of consolidation of every clay sublayer in every stage, read from the material curves at the
// stresses of that stage.
#include "consolidation/shared/compressibility.hpp"

#include <cmath>

#include "input/stage_materials.hpp"

namespace consol1d {

namespace {

// log10 of a curve value; set C takes the logarithm of a zero value as 0.
double curve_log(CurveSet set, double v) {
  if (set == CurveSet::C && v == 0.0) return 0.0;
  return std::log10(v);
}

// Interpolation inside segment k of a curve: linear in log10 p for void ratios (set A), log-log for mv and
// the coefficient of consolidation (sets B and C).
double interpolate(CurveSet set, const R3& pts, std::int32_t k, std::int32_t c, double p) {
  const double xk = pts(1, k, c);
  const double xk1 = pts(1, k + 1, c);
  const double yk = pts(2, k, c);
  const double yk1 = pts(2, k + 1, c);
  if (set == CurveSet::A) {
    return yk + (yk1 - yk) / (std::log10(xk1) - std::log10(xk)) * (std::log10(p) - std::log10(xk));
  }
  const double lxk = curve_log(set, xk);
  const double lyk = curve_log(set, yk);
  return std::pow(10.0, lyk + (curve_log(set, yk1) - lyk) / (curve_log(set, xk1) - lxk) * (std::log10(p) - lxk));
}

// The arrays one compressibility preparation reads and writes: a calculation point's or a soil element's.
struct CompressibilityArrays {
  std::int32_t unit;
  std::int32_t entity_count;
  const I1& SublayerCount;
  const I2& Material;
  const R2& InitialStress;
  const R3& StartStress;
  const R3& StressIncrement;
  const R3& CumStress;
  R3& VoidRatioAtStart;
  R3& VoidRatioAtEnd;
  R3& StageMv;
  R3& StageCurveCoef;
};

std::int32_t curve_number(const ModelStore& store, CurveSet set, std::int32_t m) {
  return static_cast<std::int32_t>(
      store.MaterialTable(MaterialRow::CurveA + static_cast<int>(set) - static_cast<int>(CurveSet::A), m));
}

// Value of the material's curve of a set at p; 0 without a material or without a curve of that set.
double material_curve(const ModelStore& store, CurveSet set, std::int32_t m, double p) {
  if (m == 0) return 0.0;
  const std::int32_t c = curve_number(store, set, m);
  return c == 0 ? 0.0 : curve_value(store, set, c, p);
}

void prepare_sublayer(const ModelStore& store, CompressibilityArrays& a, std::int32_t e, std::int32_t j) {
  // Only consolidating clay (judged by the layer's own material) has compressibility tables.
  const std::int32_t m0 = a.Material(j, e);
  if (m0 == 0) return;
  if (static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SoilType, m0)) != 1) return;
  if (static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SettlementMethod, m0)) == 0) return;
  const bool method1 = store.MethodSwitch == 1;

  // Void ratio at the start of each stage from the layer's own e-log p curve: at the initial stress for
  // method 1 (every stage the same), at the stage's start stress for method 2.
  const std::int32_t curveA = curve_number(store, CurveSet::A, m0);
  if (curveA != 0) {
    for (std::int32_t s = 1; s <= store.StageCount; ++s) {
      const double p = method1 ? a.InitialStress(j, e) : a.StartStress(s, j, e);
      a.VoidRatioAtStart(s, j, e) = curve_value(store, CurveSet::A, curveA, p);
    }
  }

  // End void ratio, mv and coefficient of consolidation from the material the sublayer holds in the stage,
  // at the end stress and at the mean stress of the stage.
  for (std::int32_t s = 1; s <= store.StageCount; ++s) {
    const double p0 = method1 ? a.InitialStress(j, e) : a.StartStress(s, j, e);
    const double dp = method1 ? a.CumStress(s, j, e) : a.StressIncrement(s, j, e);
    const double pe = p0 + dp;
    const double pm = p0 + 0.5 * dp;
    const std::int32_t m = read_stage_material(store, a.unit, e, j, s);
    a.VoidRatioAtEnd(s, j, e) = material_curve(store, CurveSet::A, m, pe);
    a.StageMv(s, j, e) = material_curve(store, CurveSet::B, m, pm);
    a.StageCurveCoef(s, j, e) = material_curve(store, CurveSet::C, m, pm);
  }
}

void prepare(const ModelStore& store, CompressibilityArrays a) {
  for (R3* t : {&a.VoidRatioAtStart, &a.VoidRatioAtEnd, &a.StageMv, &a.StageCurveCoef}) {
    if (!t->allocated()) t->allocate(store.StageCount, store.LayerCount, a.entity_count);
  }
  // Only the two consolidation methods read the tables; with any other switch they stay zero.
  if (store.MethodSwitch != 1 && store.MethodSwitch != 2) return;
  for (std::int32_t e = 1; e <= a.entity_count; ++e) {
    for (std::int32_t j = 1; j <= a.SublayerCount(e); ++j) prepare_sublayer(store, a, e, j);
  }
}

}  // namespace

double curve_value(const ModelStore& store, CurveSet set, std::int32_t curve, double p) {
  const I1& len = set == CurveSet::A ? store.CurveLenA : set == CurveSet::B ? store.CurveLenB : store.CurveLenC;
  const R3& pts = set == CurveSet::A ? store.CurveA : set == CurveSet::B ? store.CurveB : store.CurveC;
  const std::int32_t n = len(curve);
  if (n == 1) return pts(2, 1, curve);
  // The first segment that applies: below the first point the first value, at or beyond the last point the
  // last value, otherwise the segment whose lower end is at or below p.
  for (std::int32_t k = 1; k <= n - 1; ++k) {
    if (k == 1 && pts(1, 1, curve) >= p) return pts(2, 1, curve);
    if (k == n - 1 && p >= pts(1, n, curve)) return pts(2, n, curve);
    if (pts(1, k, curve) <= p && p < pts(1, k + 1, curve)) return interpolate(set, pts, k, curve, p);
  }
  return 0.0;
}

void prepare_point_compressibility(ModelStore& store) {
  prepare(store, {store.ScratchUnitA, store.CalcPointCount, store.SublayerCount, store.SublayerMaterial,
                  store.InitialStress, store.StartStress, store.StressIncrement, store.CumStress,
                  store.VoidRatioAtStart, store.VoidRatioAtEnd, store.StageMv, store.StageCurveCoef});
}

void prepare_element_compressibility(ModelStore& store) {
  prepare(store, {store.ScratchUnitB, store.LayerCount, store.ElementSublayerCount, store.ElementSublayerMaterial,
                  store.ElementInitialStress, store.ElementStartStress, store.ElementStressIncrement,
                  store.ElementCumStress, store.ElementVoidRatioAtStart, store.ElementVoidRatioAtEnd,
                  store.ElementStageMv, store.ElementStageCurveCoef});
}

}  // namespace consol1d
