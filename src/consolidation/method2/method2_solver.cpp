// Method-2 stage solver of one column of sublayers: the calculation point's sublayers or the soil element's
// sub-elements, one implementation for both.
#include "consolidation/method2/method2_solver.hpp"

#include <utility>

#include "consolidation/method2/stage_method2.hpp"
#include "consolidation/shared/coefficients.hpp"
#include "consolidation/shared/drain_factors.hpp"
#include "consolidation/shared/ratio.hpp"
#include "consolidation/shared/secondary_compression.hpp"
#include "output/result_file.hpp"

namespace consol1d {

namespace {

void allocate_curve(Array<double, 1>& curve, std::int32_t n) {
  if (!curve.allocated() || curve.extent(1) != n) curve.allocate(n);
}

// Curves kept for the run; drain records; the stage work of this call.
void prepare_work(ModelStore& store, const Column& column) {
  Method2State& w = column.Method2;
  const std::int32_t nt = store.TimePointCount;
  for (Array<double, 1>* c : {&w.CurveAccum, &w.RatioAccum, &w.OutCurve, &w.OutRatioA, &w.OutRatioB, &w.SavedCurve,
                              &w.SavedRatioA, &w.SavedRatioB}) {
    allocate_curve(*c, nt);
  }
  DrainRecords& drain = column_drain(column);
  if (!drain.DrainParams.allocated()) allocate_drain_records(drain);
  const std::int32_t S = store.StageCount;
  const std::int32_t R = store.RemovalStageCount;
  w.WorkStageFinal.allocate(S);
  w.WorkCumFinal.allocate(S);
  w.WorkSettlementAtStart.allocate(S);
  w.WorkRemovedAtStart.allocate(S, R);
  w.WorkRemovedHistory.allocate(nt, R);
  w.WorkRemovalFrozen.allocate(R);
  w.WorkRemovalRebounded.allocate(R);
}

void release_work(const Column& column) {
  Method2State& w = column.Method2;
  for (Array<double, 1>* a : {&w.WorkStageFinal, &w.WorkCumFinal, &w.WorkSettlementAtStart, &w.WorkRemovalFrozen}) {
    a->deallocate();
  }
  w.WorkRemovalRebounded.deallocate();
  w.WorkRemovedAtStart.deallocate();
  w.WorkRemovedHistory.deallocate();
  release_coefficients(column.Coef);
}

bool stage_consolidates(const ModelStore& store, const StageSettlement& st) {
  if (st.T != 1 && st.T != 2) return true;
  if (st.M == 0) return false;
  if (st.T == 1 && st.N > static_cast<double>(store.CalcOption(CalcOpt::NLimitClay))) return false;
  if (st.T == 2 && st.N > static_cast<double>(store.CalcOption(CalcOpt::NLimitSand))) return false;
  return true;
}

// Output of a stage: at calculation points the settlement curve, the running ratio and the ratio to the
// latest cumulative final settlement go to the result file; soil elements only keep the curve.
void finish_stage(ModelStore& store, const Column& column, const SublayerProgress& progress) {
  Method2State& w = column.Method2;
  const std::int32_t nt = store.TimePointCount;
  if (!column.is_element) {
    append_column_curve(store, column, w.OutCurve.data(), nt);
    append_column_curve(store, column, w.OutRatioA.data(), nt);
    for (std::int32_t i = 1; i <= nt; ++i) w.OutRatioB(i) = consolidation_ratio(progress.Slast, w.OutCurve(i));
    append_column_curve(store, column, w.OutRatioB.data(), nt);
    // The curves just written become the saved ones; the next stage clears the old saved storage first.
    std::swap(w.SavedRatioA, w.OutRatioA);
    std::swap(w.SavedRatioB, w.OutRatioB);
    std::swap(w.SavedCurve, w.OutCurve);
    return;
  }
  // A soil element writes one curve over all stages: the next stage starts from the settlement accumulated so
  // far, also after a stage in which the sub-element had no soil or did not consolidate (which must not wipe
  // the settlement reached before it).
  w.SavedCurve = w.CurveAccum;
}

// A soil element's sub-element: its settlement curve over all stages and the ratio to the latest cumulative
// final settlement.
void write_element_curves(ModelStore& store, const Column& column, const SublayerProgress& progress) {
  Method2State& w = column.Method2;
  const std::int32_t nt = store.TimePointCount;
  append_column_curve(store, column, w.CurveAccum.data(), nt);
  for (std::int32_t i = 1; i <= nt; ++i) w.OutRatioB(i) = consolidation_ratio(progress.Slast, w.CurveAccum(i));
  append_column_curve(store, column, w.OutRatioB.data(), nt);
}

// Secondary compression after the last stage, on the thickness left by primary consolidation. A sublayer
// without soil in the last stage has none.
void secondary_after_last_stage(ModelStore& store, const Column& column, std::int32_t j,
                                const SublayerProgress& progress) {
  const std::int32_t last = store.StageCount;
  if (store.CalcOption(CalcOpt::SecondaryCompression) != 1 || last < 1) return;
  const std::int32_t m = stage_material(store, column, j, last);
  if (m == 0) return;
  const double H0 = column.thickness(j);
  const double Hf =
      is_removal_stage(store, last) ? H0 - column.Method2.CurveAccum(store.TimePointCount) : H0 - progress.Slast;
  secondary_compression(store, column, m, j, Hf);
}

void solve_sublayer(ModelStore& store, const Column& column, std::int32_t j) {
  Method2State& w = column.Method2;
  for (Array<double, 1>* a : {&w.WorkSettlementAtStart, &w.WorkCumFinal, &w.WorkRemovalFrozen, &w.CurveAccum,
                              &w.RatioAccum, &w.SavedCurve, &w.SavedRatioA, &w.SavedRatioB}) {
    a->fill(0.0);
  }
  w.WorkRemovalRebounded.fill(0);
  w.WorkRemovedAtStart.fill(0.0);
  w.WorkRemovedHistory.fill(0.0);
  SublayerProgress progress;
  for (std::int32_t s = 1; s <= store.StageCount; ++s) {
    w.OutCurve.fill(0.0);
    w.OutRatioA.fill(0.0);
    w.OutRatioB.fill(0.0);
    if (is_removal_stage(store, s)) progress.removal = progress.removal + 1;
    const std::int32_t m = stage_material(store, column, j, s);
    if (m == 0) {
      // No soil in this stage: zero curves, and a final settlement of 0 for the removals that read it.
      w.WorkStageFinal(s) = 0.0;
    } else {
      const StageSettlement st = stage_final_settlement(store, column, j, s, m);
      if (stage_consolidates(store, st)) {
        consolidate_stage(store, column, j, s, st, progress);
      } else {
        carry_curves_to_stage_start(store, column, s);
      }
    }
    finish_stage(store, column, progress);
  }
  if (column.is_element) write_element_curves(store, column, progress);
  secondary_after_last_stage(store, column, j, progress);
}

void solve_column(ModelStore& store, const Column& column) {
  compute_coefficients(store, column);
  allocate_column_results(store, column);
  clear_column_results(store, column);
  prepare_work(store, column);
  for (std::int32_t j = 1; j <= column.sublayers(); ++j) solve_sublayer(store, column, j);
  release_work(column);
}

}  // namespace

void solve_point_method2(ModelStore& store, std::int32_t p, ColumnWorkspace& work) {
  solve_column(store, point_column(store, p, work));
}

void solve_element_method2(ModelStore& store, std::int32_t e, ColumnWorkspace& work) {
  solve_column(store, element_column(store, e, work));
}

}  // namespace consol1d
