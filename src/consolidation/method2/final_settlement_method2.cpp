// Final (primary) settlement of one stage of one sublayer under method 2.
#include <cmath>

#include "consolidation/method2/stage_method2.hpp"
#include "consolidation/shared/drain_factors.hpp"
#include "consolidation/shared/ratio.hpp"
#include "consolidation/shared/sand_void_ratios.hpp"
#include "consolidation/shared/stress_reduction.hpp"

namespace consol1d {

namespace {

// Thickness of the sublayer when stage s starts: a loading stage (and a stage that neither loads nor
// removes) acts on the thickness left by the cumulative final settlement before it; a removal stage on the
// thickness left by the settlement reached at its start.
double current_thickness(const Column& column, double H0, std::int32_t s, std::int32_t g) {
  const Method2State& w = column.Method2;
  if (removes_load(g)) return H0 - w.WorkSettlementAtStart(s);
  return s == 1 ? H0 : H0 - w.WorkCumFinal(s - 1);
}

// Clay by compression indices: recompression up to the preconsolidation stress, virgin compression beyond.
// The branch is chosen with the full increment dp; the settlement uses the reduced increment dpr.
double clay_index_settlement(double p0, double dp, double dpr, double pc, double Cc, double Cr, double e0, double H) {
  if (p0 >= pc) return log10_stress_ratio(p0 + dpr, p0) * Cc * H / (e0 + 1.0);
  if (p0 + dp <= pc) return log10_stress_ratio(p0 + dpr, p0) * Cr * H / (e0 + 1.0);
  return Cr * H / (e0 + 1.0) * log10_stress_ratio(pc, p0) + Cc * H / (e0 + 1.0) * log10_stress_ratio(p0 + dpr, pc);
}

// Sand by its N value; a sand without an N value gets a warning on the console and the run goes on.
double sand_n_value_settlement(const Column& column, double p0, double dp, double N, double H) {
  const double S = log10_stress_ratio(p0 + dp, p0) * (0.4 * p0 * 0.1 / N * H * 100.0) / 100.0;
  if (N < 1e-10) column.Console << ' ' << "CHECK N VALUE" << '\n';
  return S;
}

// A sand settles only when the stage raises its stress above every earlier level, and never on removal.
bool sand_settles(const Column& column, std::int32_t j, std::int32_t s, std::int32_t g) {
  if (removes_load(g)) return false;
  if (places_load(g) && s >= 2) {
    const std::int32_t e = column.entity;
    const double c = column.CumStress(s, j, e) - 1e-7;
    for (std::int32_t k = 1; k <= s - 1; ++k) {
      if (column.CumStress(k, j, e) > c) return false;
    }
  }
  return true;
}

// Drain data of an improved clay sublayer, kept in the drain-factor store (zeros without drains).
void prepare_drain_data(ModelStore& store, const Column& column, std::int32_t j, const StageSettlement& st) {
  DrainRecords& drain = column_drain(column);
  drain.DrainReport.fill(0.0);
  if (st.T == 1 && st.imp != 0) compute_drain_factors(store, column, j, st.m, st.imp, drain);
  for (std::int32_t k = 1; k <= DrainReportSlot::Count; ++k)
    column.DrainFactorStore(k, j, column.entity) = drain.DrainReport(k);
}

}  // namespace

DrainRecords& column_drain(const Column& column) {
  return column.is_element ? column.Method2.ElementDrain : column.Method2.PointDrain;
}

StageSettlement stage_final_settlement(ModelStore& store, const Column& column, std::int32_t j, std::int32_t s,
                                       std::int32_t m) {
  const std::int32_t e = column.entity;
  StageSettlement st;
  st.m = m;
  st.g = store.StageTable(StageRow::Code, s);
  st.T = static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SoilType, m));
  st.M = static_cast<std::int32_t>(store.MaterialTable(MaterialRow::SettlementMethod, m));
  const double Cc = store.MaterialTable(MaterialRow::Cc, m);
  const double Cr = store.MaterialTable(MaterialRow::Cr, m);
  st.N = store.MaterialTable(MaterialRow::NValue, m);
  double pc = store.MaterialTable(MaterialRow::Pc, m);
  const double ocr = store.MaterialTable(MaterialRow::Ocr, m);
  if (std::fabs(pc) < 1e-12) pc = ocr * column.InitialStress(j, e);

  const double p0 = column.StartStress(s, j, e);
  const double dp = column.StressIncrement(s, j, e);
  st.imp = column.Improvement(j, e);
  const std::int32_t kind =
      st.imp != 0 ? static_cast<std::int32_t>(store.ImprovementTable(ImprovementRow::Kind, st.imp)) : 0;
  const double mu = stress_reduction_factor(store, m, st.imp);
  prepare_drain_data(store, column, j, st);

  const double H = current_thickness(column, column.thickness(j), s, st.g);
  // Compaction piles in composite ground carry part of the increment; the soil between them the rest.
  const double dpr = is_compaction_pile_kind(kind) && store.CalcOption(CalcOpt::CompositeGround) == 1 ? mu * dp : dp;

  // Soil types and methods without a settlement formula settle 0.
  double S = 0.0;
  if (st.T == 1) {
    const double e0 = column.VoidRatioAtStart(s, j, e);
    if (st.M == 1) S = clay_index_settlement(p0, dp, dpr, pc, Cc, Cr, e0, H);
    if (st.M == 2) S = (e0 - column.VoidRatioAtEnd(s, j, e)) / (e0 + 1.0) * H;
    if (st.M == 3) S = column.StageMv(s, j, e) * dpr * H;
  } else if (st.T == 2) {
    if (st.M == 1) S = sand_n_value_settlement(column, p0, dp, st.N, H);
    if (st.M == 2) {
      double e0 = 0.0;
      double e1 = 0.0;
      sand_void_ratios(st.N, p0, dp, e0, e1);
      S = (e0 - e1) / (e0 + 1.0) * H;
    }
    if (!sand_settles(column, j, s, st.g)) S = 0.0;
  }
  st.S = S;
  column.FinalSettlementByStage(s, j, e) = S;
  column.Method2.WorkStageFinal(s) = S;
  return st;
}

}  // namespace consol1d
