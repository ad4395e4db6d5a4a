// The steps of the method-2 stage solver that one column of sublayers (under a calculation point or in a
// soil element) runs for each sublayer and stage, shared by the point and the element analysis.
#pragma once

#include <cstdint>

#include "consolidation/shared/column.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// What a sublayer carries from one stage to the next.
struct SublayerProgress {
  std::int32_t removal = 0;  // removal stages met so far (the removal number of the current one)
  double Slast = 0.0;        // latest cumulative final settlement
};

// Final settlement of one stage and what decides how the stage consolidates.
struct StageSettlement {
  std::int32_t m = 0;    // material of the sublayer in the stage
  std::int32_t T = 0;    // soil type: 1 clay, 2 sand
  std::int32_t M = 0;    // settlement method
  double N = 0.0;        // N value
  std::int32_t imp = 0;  // improvement set
  std::int32_t g = 0;    // stage sign: > 0 loading, < 0 removal
  double S = 0.0;        // final settlement of the stage
};

// Drain records of the column's analysis (points and soil elements keep their own).
DrainRecords& column_drain(const Column& column);

// Final settlement S of stage s of sublayer j, whose material m is not 0; stores it and fills the
// sublayer's drain data.
StageSettlement stage_final_settlement(ModelStore& store, const Column& column, std::int32_t j, std::int32_t s,
                                       std::int32_t m);

// Superposes the contribution of stage s on the sublayer's curve, time point by time point.
void consolidate_stage(ModelStore& store, const Column& column, std::int32_t j, std::int32_t s,
                       const StageSettlement& stage, SublayerProgress& progress);

// A stage that does not consolidate: the previous stage's curves up to its start, zeros after.
void carry_curves_to_stage_start(ModelStore& store, const Column& column, std::int32_t s);

}  // namespace consol1d
