// Method-1 stage solvers. A calculation point gets, for every sublayer and every stage K, the settlement
// history as if construction stopped after stage K (three curves); a soil element gets one history per
// sub-element through all stages (two curves) and the degree it reached at the end of each stage.
#include "consolidation/method1/method1_solver.hpp"

#include <cmath>
#include <utility>

#include "consolidation/method1/method1_steps.hpp"
#include "consolidation/shared/coefficients.hpp"
#include "consolidation/shared/drain_factors.hpp"
#include "consolidation/shared/ratio.hpp"
#include "consolidation/shared/secondary_compression.hpp"
#include "output/result_file.hpp"

namespace consol1d {

namespace {

void allocate_if_missing(Array<double, 1>& a, std::int32_t n) {
  if (!a.allocated()) a.allocate(n);
}

// Curves are allocated once for the run; the work data of a call start from zeros.
void begin_call(const ModelStore& store, Method1Arrays& w, std::int32_t NT) {
  for (R1* curve : {&w.OutCurve, &w.OutRatioA, &w.OutRatioB, &w.SavedCurve, &w.SavedRatioA, &w.SavedRatioB})
    allocate_if_missing(*curve, NT);
  w.StageEndSettlement.allocate(store.StageCount);
  allocate_drain_records(w.Drain);
  w.EquivTimeZoned.allocate(3);
  w.ReboundShiftZoned.allocate(3);
}

void end_call(Method1Arrays& w, CoefficientSet& coef) {
  release_coefficients(coef);
  w.StageEndSettlement.deallocate();
  w.Drain.DrainParams.deallocate();
  w.Drain.DrainParamsZoned.deallocate();
  w.Drain.DrainReport.deallocate();
  w.EquivTimeZoned.deallocate();
  w.ReboundShiftZoned.deallocate();
}

// Secondary compression of a sublayer after the last stage, over the thickness left after consolidation:
// H less the settlement reached at the end when the last stage removes load, H - S otherwise (a last stage
// that neither loads nor removes counts as loading). A sublayer without soil in the last stage has none.
void secondary_step(ModelStore& store, const Column& column, Method1Arrays& w, std::int32_t j, std::int32_t m,
                    double S) {
  if (store.CalcOption(CalcOpt::SecondaryCompression) != 1 || m == 0) return;
  const double H = column.thickness(j);
  const bool removal = is_removal_stage(store, store.StageCount);
  const double Hafter = removal ? H - w.StageEndSettlement(store.StageCount) : H - S;
  secondary_compression(store, column, m, j, Hafter);
}

// Curve K of sublayer j of point p; returns the final settlement its ratio to the last stage uses.
double point_curve(ModelStore& store, const Column& column, Method1Arrays& w, std::int32_t j, std::int32_t K,
                   std::int32_t m) {
  const std::int32_t p = column.entity;
  if (!consolidates(store, m)) {
    // No consolidation: the curve keeps the previous curve up to the stage start and is zero after it.
    w.OutCurve.fill(0.0);
    w.OutRatioA.fill(0.0);
    w.OutRatioB.fill(0.0);
    const std::int64_t upTo = static_cast<std::int64_t>(store.StageTable(StageRow::Start, K)) + 1;
    copy_leading(w.OutCurve, w.SavedCurve, upTo);
    copy_leading(w.OutRatioA, w.SavedRatioA, upTo);
    copy_leading(w.OutRatioB, w.SavedRatioB, upTo);
    return m == 0 ? 0.0 : column.FinalSettlementByStage(K, j, p);
  }
  // The march writes every time point of the settlement and ratio-A curves (ratio B follows from them).
  const MarchResult r = time_march(store, column, w, j, K, m);
  column.CumFinalSettlementByStage(K, j, p) = r.S;
  return r.S;
}

void point_sublayer(ModelStore& store, const Column& column, Method1Arrays& w, std::int32_t j) {
  const std::int32_t NT = store.TimePointCount;
  w.SavedCurve.fill(0.0);
  w.SavedRatioA.fill(0.0);
  w.SavedRatioB.fill(0.0);
  w.StageEndSettlement.fill(0.0);
  std::int32_t m = 0;
  double S = 0.0;
  for (std::int32_t K = 1; K <= store.StageCount; ++K) {
    m = stage_material(store, column, j, K);
    S = point_curve(store, column, w, j, K, m);
    append_column_curve(store, column, w.OutCurve.data(), NT);
    append_column_curve(store, column, w.OutRatioA.data(), NT);
    for (std::int32_t i = 1; i <= NT; ++i) w.OutRatioB(i) = consolidation_ratio(S, w.OutCurve(i));
    append_column_curve(store, column, w.OutRatioB.data(), NT);
    // The curves just written become the saved ones; the next curve overwrites the old saved storage.
    std::swap(w.SavedCurve, w.OutCurve);
    std::swap(w.SavedRatioA, w.OutRatioA);
    std::swap(w.SavedRatioB, w.OutRatioB);
  }
  if (store.StageCount >= 1) {
    w.StageEndSettlement(store.StageCount) = w.SavedCurve(NT);
    secondary_step(store, column, w, j, m, S);
  }
}

void element_sub_element(ModelStore& store, const Column& column, Method1Arrays& w, std::int32_t k) {
  const std::int32_t NT = store.TimePointCount;
  const std::int32_t e = column.entity;
  w.StageEndSettlement.fill(0.0);
  w.OutCurve.fill(0.0);
  w.OutRatioA.fill(0.0);
  w.OutRatioB.fill(0.0);
  if (store.StageCount < 1) {
    // Without stages nothing is loaded: both curves are zero.
    append_column_curve(store, column, w.OutCurve.data(), NT);
    append_column_curve(store, column, w.OutRatioB.data(), NT);
    return;
  }
  const MarchResult r = time_march(store, column, w, k, store.StageCount, 0);
  append_column_curve(store, column, w.OutCurve.data(), NT);
  const double S = column.FinalSettlementByStage(store.StageCount, k, e);
  for (std::int32_t i = 1; i <= NT; ++i) w.OutRatioB(i) = consolidation_ratio(S, w.OutCurve(i));
  append_column_curve(store, column, w.OutRatioB.data(), NT);
  w.StageEndSettlement(store.StageCount) = w.OutCurve(NT);
  // The material of the stage active at the last step, where the march ended or stood still.
  secondary_step(store, column, w, k, r.m, S);
}

}  // namespace

namespace {

// One calculation point or soil element: final settlements, then the time march of every sublayer.
void solve_column(ModelStore& store, const Column& column) {
  compute_coefficients(store, column);
  allocate_column_results(store, column);
  clear_column_results(store, column);
  compute_final_settlements(store, column);
  Method1Arrays& w = column.Method1Work;
  begin_call(store, w, store.TimePointCount);

  for (std::int32_t j = 1; j <= column.sublayers(); ++j) {
    if (column.is_element) {
      element_sub_element(store, column, w, j);
    } else {
      point_sublayer(store, column, w, j);
    }
  }
  end_call(w, column.Coef);
}

}  // namespace

void solve_point_method1(ModelStore& store, std::int32_t p, ColumnWorkspace& work) {
  solve_column(store, point_column(store, p, work));
}

void solve_element_method1(ModelStore& store, std::int32_t e, ColumnWorkspace& work) {
  solve_column(store, element_column(store, e, work));
}

}  // namespace consol1d
