#include <cmath>

#include "consolidation/method1/method1_steps.hpp"
#include "consolidation/shared/ratio.hpp"
#include "consolidation/shared/sand_void_ratios.hpp"
#include "consolidation/shared/stress_reduction.hpp"

namespace consol1d {

namespace {

// End-of-primary settlement of clay by its settlement method. The stress increment is reduced by the
// compaction piles' share (dpReduced); whether the load crosses the preconsolidation stress is decided
// on the full increment dp.
double clay_settlement(const ModelStore& store, const Column& column, std::int32_t j, std::int32_t s, std::int32_t m,
                       double H, double p0, double dp, double dpReduced) {
  const std::int32_t p = column.entity;
  const auto method = static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SettlementMethod, m));
  const double e0 = column.VoidRatioAtStart(s, j, p);
  switch (method) {
    case 1: {
      const double Cc = store.MaterialTable(MaterialRow::Cc, m), Cr = store.MaterialTable(MaterialRow::Cr, m);
      double pc = store.MaterialTable(MaterialRow::Pc, m);
      if (std::fabs(pc) < 1e-12) pc = store.MaterialTable(MaterialRow::Ocr, m) * p0;
      if (p0 >= pc) return Cc * H / (1.0 + e0) * log10_stress_ratio(p0 + dpReduced, p0);
      if (p0 + dp <= pc) return Cr * H / (1.0 + e0) * log10_stress_ratio(p0 + dpReduced, p0);
      return Cr * H / (1.0 + e0) * log10_stress_ratio(pc, p0) +
             Cc * H / (1.0 + e0) * log10_stress_ratio(p0 + dpReduced, pc);
    }
    case 2:
      return (e0 - column.VoidRatioAtEnd(s, j, p)) / (1.0 + e0) * H;
    case 3:
      return column.StageMv(s, j, p) * dpReduced * H;
    default:
      return 0.0;
  }
}

// Settlement of sand from its N value (method 1) or from the sand void-ratio table (method 2).
double sand_settlement(const ModelStore& store, const Column& column, std::int32_t m, double H, double p0, double dp) {
  const auto method = static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SettlementMethod, m));
  const double N = store.MaterialTable(MaterialRow::NValue, m);
  if (method == 1) {
    // An N value of (nearly) 0 leaves this settlement infinite or undefined; the run says so, as method 2 does.
    if (N < 1e-10) column.Console << ' ' << "CHECK N VALUE" << '\n';
    return 0.4 * p0 * 0.1 / N * H * 100.0 * log10_stress_ratio(p0 + dp, p0) / 100.0;
  }
  if (method == 2) {
    double ea = 0.0, eb = 0.0;
    sand_void_ratios(N, p0, dp, ea, eb);
    return (ea - eb) / (1.0 + ea) * H;
  }
  return 0.0;
}

// Sand does not swell back: a removal stage, or a stage whose cumulative stress does not exceed an earlier
// stage's, keeps the previous stage's settlement (none before the first stage).
bool sand_holds(const ModelStore& store, const Column& column, std::int32_t j, std::int32_t s) {
  const std::int32_t sign = store.StageTable(StageRow::Code, s);
  if (removes_load(sign)) return true;
  if (!places_load(sign) || s <= 1) return false;
  const std::int32_t p = column.entity;
  for (std::int32_t k = 1; k < s; ++k)
    if (column.CumStress(k, j, p) > column.CumStress(s, j, p) - 1e-7) return true;
  return false;
}

}  // namespace

bool consolidates(const ModelStore& store, std::int32_t m) {
  if (m == 0) return false;
  if (static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SettlementMethod, m)) == 0) return false;
  const auto soil = static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SoilType, m));
  const double N = store.MaterialTable(MaterialRow::NValue, m);
  if (soil == kClay && N > store.CalcOption(CalcOpt::NLimitClay)) return false;
  if (soil == kSand && N > store.CalcOption(CalcOpt::NLimitSand)) return false;
  return true;
}

void compute_final_settlements(ModelStore& store, const Column& column) {
  const std::int32_t p = column.entity;
  for (std::int32_t j = 1; j <= column.sublayers(); ++j) {
    const double H = column.thickness(j);
    for (std::int32_t s = 1; s <= store.StageCount; ++s) {
      double S = 0.0;
      const std::int32_t m = stage_material(store, column, j, s);
      if (m != 0) {
        const auto soil = static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SoilType, m));
        const double p0 = column.InitialStress(j, p);
        const double dp = column.CumStress(s, j, p);
        const std::int32_t imp = column.Improvement(j, p);
        const std::int32_t kind =
            imp == 0 ? 0 : static_cast<std::int32_t>(store.ImprovementTable(ImprovementRow::Kind, imp));
        const double mu = stress_reduction_factor(store, m, imp);
        const double dpReduced =
            store.CalcOption(CalcOpt::CompositeGround) == 1 && is_compaction_pile_kind(kind) ? mu * dp : dp;
        if (soil == kClay) S = clay_settlement(store, column, j, s, m, H, p0, dp, dpReduced);
        if (soil == kSand) {
          S = sand_settlement(store, column, m, H, p0, dp);
          if (sand_holds(store, column, j, s)) S = s > 1 ? column.FinalSettlementByStage(s - 1, j, p) : 0.0;
        }
      }
      column.FinalSettlementByStage(s, j, p) = S;
    }
  }
}

}  // namespace consol1d
