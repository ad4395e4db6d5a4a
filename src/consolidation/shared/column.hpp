// One column of sublayers being solved: the sublayers under a calculation point or the sub-elements of a
// soil element. The stage solvers and the shared helpers work through this view, so the point and the
// element analyses run one implementation over different arrays.
#pragma once

#include <cstdint>
#include <ostream>
#include <sstream>

#include "output/result_file.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// The run state one column solve writes besides its own result columns, owned by one worker thread when
// columns are solved in parallel (the store's own members are the state of a solve outside a run).
struct ColumnWorkspace {
  CoefficientSet Coef;
  Method1Arrays Method1;
  TimeShiftSearch Search;
  Method2State Method2;
  R1 TimeAxis;
  CurveSink Curves;
  // The curves go straight to the result file at ResultFilePos instead of through Curves: the pool's only
  // worker is the calling thread, which writes the columns one after another (one copy fewer per curve).
  bool DirectCurves = false;
  std::ostringstream Console;
};

struct Column {
  bool is_element;            // false: calculation point, true: soil element
  std::int32_t entity;        // point p or element e
  std::int32_t unit;          // stage-material unit (ScratchUnitA for points, ScratchUnitB for elements)
  std::int32_t entity_count;  // CalcPointCount or LayerCount: the last extent of the result arrays
  const I1& SublayerCount;    // SublayerCount or ElementSublayerCount
  const R3& Elevation;        // (2, LayerCount, entity) top and bottom
  const I2& Material;         // base material of each sublayer
  const I2& Improvement;
  const I2& Layer;  // layer number of each sublayer
  const R2& InitialStress;
  const R3& StartStress;
  const R3& StressIncrement;
  const R3& CumStress;
  const R3& VoidRatioAtStart;
  const R3& VoidRatioAtEnd;
  const R3& StageMv;
  const R3& StageCurveCoef;
  CoefficientSet& Coef;
  R3& FinalSettlementByStage;
  R3& CumFinalSettlementByStage;
  R2& SecondarySettlement;
  R3& DrainFactorStore;
  // Run state of the solve: method-1 arrays of this analysis, the time-shift search, the method-2 state, the
  // time axis, where curves go (nullptr: the result file at ResultFilePos) and the console for warnings.
  Method1Arrays& Method1Work;
  TimeShiftSearch& Search;
  Method2State& Method2;
  R1& TimeAxis;
  CurveSink* Curves;
  std::ostream& Console;

  std::int32_t sublayers() const { return SublayerCount(entity); }
  // Thickness of sublayer j: |top - bottom|.
  double thickness(std::int32_t j) const;
};

Column point_column(ModelStore& store, std::int32_t p);
Column element_column(ModelStore& store, std::int32_t e);
// The same columns solved with a worker's own run state.
Column point_column(ModelStore& store, std::int32_t p, ColumnWorkspace& work);
Column element_column(ModelStore& store, std::int32_t e, ColumnWorkspace& work);

// The result arrays the stage solvers of both methods fill, allocated zero-filled with their extents for the
// whole analysis (points or soil elements) when missing, with the values every solve of the analysis sets
// alike (the soil elements' stage times). Written only where they change, so that columns solved in parallel,
// which all find them set, share them without writing them.
void allocate_column_results(ModelStore& store, const Column& column);
// Zeroes the column's own share of the result arrays before its solve.
void clear_column_results(ModelStore& store, const Column& column);

// Time at which each stage's degree of a soil element is judged: when the next stage starts, the last stage
// at the end of the analysis. Entries are written only where they change, so that soil elements solved in
// parallel, which all find them set, share the array without writing it.
void set_element_stage_times(ModelStore& store);

// Appends one curve of the column: to its curve sink, or at ResultFilePos of the result file.
void append_column_curve(ModelStore& store, const Column& column, const double* values, std::int32_t count);

// Material of sublayer j in stage s after replacements and removals (0: no soil in that stage).
std::int32_t stage_material(const ModelStore& store, const Column& c, std::int32_t j, std::int32_t s);

}  // namespace consol1d
