/*
 * Builds the views through which the solvers reach the store, so one implementation serves
 * calculation points and soil elements. Each view copies a few numbers and otherwise binds
 * references, so writes through it land in the store or in a worker's workspace, and both must
 * outlive the view. The plain overloads use the store's own run state, while the workspace
 * overloads put a worker's in its place. Result arrays have to be allocated before a column is
 * cleared, and cleared before it is solved.
 */
#include "consolidation/shared/column.hpp"

#include <cmath>

#include "input/stage_materials.hpp"

namespace consol1d {

double Column::thickness(std::int32_t j) const { return std::fabs(Elevation(1, j, entity) - Elevation(2, j, entity)); }

Column point_column(ModelStore& s, std::int32_t p) {
  // Values are matched to the members of Column by position alone. Neighbours such as StartStress
  // and StressIncrement share a type, so swapping them would still compile; keep this list in step
  // with the struct. Console is dereferenced here and must already be set.
  return Column{false,
                p,
                s.ScratchUnitA,
                s.CalcPointCount,
                s.SublayerCount,
                s.SublayerElevation,
                s.SublayerMaterial,
                s.SublayerImprovement,
                s.SublayerLayer,
                s.InitialStress,
                s.StartStress,
                s.StressIncrement,
                s.CumStress,
                s.VoidRatioAtStart,
                s.VoidRatioAtEnd,
                s.StageMv,
                s.StageCurveCoef,
                s.Coefficients,
                s.FinalSettlementByStage,
                s.CumFinalSettlementByStage,
                s.SecondarySettlement,
                s.DrainFactorStore,
                s.Method1.Point,
                s.Method1.Search,
                s.Method2,
                s.TimeAxis,
                nullptr,
                *s.Console};
}

Column element_column(ModelStore& s, std::int32_t e) {
  // Search, Method2 and TimeAxis are the same store members the point view binds, so views made
  // without a workspace must not be solved at the same time.
  return Column{true,
                e,
                s.ScratchUnitB,
                s.LayerCount,
                s.ElementSublayerCount,
                s.ElementSublayerElevation,
                s.ElementSublayerMaterial,
                s.ElementSublayerImprovement,
                s.ElementSublayerLayer,
                s.ElementInitialStress,
                s.ElementStartStress,
                s.ElementStressIncrement,
                s.ElementCumStress,
                s.ElementVoidRatioAtStart,
                s.ElementVoidRatioAtEnd,
                s.ElementStageMv,
                s.ElementStageCurveCoef,
                s.ElementCoefficients,
                s.ElementFinalSettlementByStage,
                s.ElementCumFinalSettlementByStage,
                s.ElementSecondarySettlement,
                s.ElementDrainFactorStore,
                s.Method1.Element,
                s.Method1.Search,
                s.Method2,
                s.TimeAxis,
                nullptr,
                *s.Console};
}

namespace {

// Replaces only the run state; inputs and result arrays stay those of the store. Workers therefore
// share the result arrays and stay apart by writing only their own entity's slice.
Column with_workspace(const Column& c, ColumnWorkspace& w) {
  return Column{c.is_element,
                c.entity,
                c.unit,
                c.entity_count,
                c.SublayerCount,
                c.Elevation,
                c.Material,
                c.Improvement,
                c.Layer,
                c.InitialStress,
                c.StartStress,
                c.StressIncrement,
                c.CumStress,
                c.VoidRatioAtStart,
                c.VoidRatioAtEnd,
                c.StageMv,
                c.StageCurveCoef,
                w.Coef,
                c.FinalSettlementByStage,
                c.CumFinalSettlementByStage,
                c.SecondarySettlement,
                c.DrainFactorStore,
                w.Method1,
                w.Search,
                w.Method2,
                w.TimeAxis,
                w.DirectCurves ? nullptr : &w.Curves,
                w.Console};
}

}  // namespace

Column point_column(ModelStore& s, std::int32_t p, ColumnWorkspace& work) {
  // The temporary view may die after this call, because the new references bind to the store's
  // arrays, not to the temporary's members.
  return with_workspace(point_column(s, p), work);
}

Column element_column(ModelStore& s, std::int32_t e, ColumnWorkspace& work) {
  return with_workspace(element_column(s, e), work);
}

void allocate_column_results(ModelStore& store, const Column& column) {
  const std::int32_t S = store.StageCount, L = store.LayerCount, n = column.entity_count;
  const std::int32_t nt = store.TimePointCount;
  if (!column.FinalSettlementByStage.allocated()) column.FinalSettlementByStage.allocate(S, L, n);
  if (!column.CumFinalSettlementByStage.allocated()) column.CumFinalSettlementByStage.allocate(S, L, n);
  if (!column.SecondarySettlement.allocated()) column.SecondarySettlement.allocate(L, n);
  if (!column.DrainFactorStore.allocated()) column.DrainFactorStore.allocate(DrainReportSlot::Count, L, n);
  // With a workspace this is the worker's own axis, so the call is needed once per workspace even
  // when the shared arrays already exist.
  if (!column.TimeAxis.allocated()) column.TimeAxis.allocate(nt);
  if (!column.is_element) return;
  if (!store.ElementStageDegree.allocated()) store.ElementStageDegree.allocate(S, L);
  set_element_stage_times(store);
}

// Covers all layers rather than the column's own sublayers, so entries the solve never fills read
// as zero. DrainFactorStore and the time axis are left untouched.
void clear_column_results(ModelStore& store, const Column& column) {
  const std::int32_t e = column.entity;
  // Only this column's slice is read by its solve: clearing it alone costs stages x layers, not x columns.
  for (std::int32_t j = 1; j <= store.LayerCount; ++j) {
    for (std::int32_t s = 1; s <= store.StageCount; ++s) {
      column.FinalSettlementByStage(s, j, e) = 0.0;
      column.CumFinalSettlementByStage(s, j, e) = 0.0;
    }
    column.SecondarySettlement(j, e) = 0.0;
  }
}

void set_element_stage_times(ModelStore& store) {
  const std::int32_t S = store.StageCount;
  // A changed stage count forces a new array, since the loop below fills exactly S entries.
  if (!store.ElementStageTime.allocated() || store.ElementStageTime.extent(1) != S) store.ElementStageTime.allocate(S);
  for (std::int32_t k = 1; k <= S; ++k) {
    // Stages starting at 0, 30 and 90 in an analysis of 365 give 30, 90 and 365. Testing k < S
    // also keeps k + 1 within the stages.
    const double t = k < S ? static_cast<double>(store.StageTable(StageRow::Start, k + 1)) : store.AnalysisDuration;
    // Storing even an equal value would race with a parallel solve reading the entry, so the first
    // filling must come before the workers start.
    if (store.ElementStageTime(k) != t) store.ElementStageTime(k) = t;
  }
}

void append_column_curve(ModelStore& store, const Column& column, const double* values, std::int32_t count) {
  if (column.Curves != nullptr) {
    append_curve(store, *column.Curves, values, count);
  } else {
    append_curve(store, values, count);
  }
}

std::int32_t stage_material(const ModelStore& store, const Column& c, std::int32_t j, std::int32_t s) {
  // Point and element numbers overlap, so the unit is what tells their stage materials apart.
  return read_stage_material(store, c.unit, c.entity, j, s);
}

}  // namespace consol1d
