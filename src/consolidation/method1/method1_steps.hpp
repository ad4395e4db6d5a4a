// The steps the method-1 point and soil-element solvers share. Each works on a Column, so one implementation
// serves the sublayers under a calculation point and the sub-elements of a soil element.
#pragma once

#include <cstdint>

#include "consolidation/shared/column.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// Whether material m consolidates: a material with a settlement method whose N value is within the limit of
// its soil type (CalcOption(CalcOpt::NLimitClay) for clay, CalcOption(CalcOpt::NLimitSand) for sand).
bool consolidates(const ModelStore& store, std::int32_t m);

// Final settlement of every sublayer of the column under the cumulative load of every stage, into
// column.FinalSettlementByStage.
void compute_final_settlements(ModelStore& store, const Column& column);

// Copies the first `count` values of `from` into `to` (none when count < 1, never beyond the curve's end).
void copy_leading(Array<double, 1>& to, const Array<double, 1>& from, std::int64_t count);

struct MarchResult {
  double S = 0.0;      // final settlement of the last stage the march reached
  std::int32_t m = 0;  // material of the sublayer in that stage (the element march reads it every step)
};

// Time march of sublayer j with material m over the whole time grid, the stages advancing at most up to
// curve stage K: fills work.OutCurve and work.OutRatioA. Points march once per K with the material of
// stage K; soil elements march once with K = StageCount, reading the material of the active stage at every
// step, and also keep the saved curves, the stage degrees and the cumulative final settlements up to date.
MarchResult time_march(ModelStore& store, const Column& column, Method1Arrays& work, std::int32_t j, std::int32_t K,
                       std::int32_t m);

}  // namespace consol1d
