// Run state of the method-2 (superposition) analysis kept between calls.
#pragma once

#include <cstdint>

#include "store/array.hpp"
#include "store/consolidation_state.hpp"

namespace consol1d {

struct Method2State {
  // Drain calculation type of the last call of each degree function (0: no drain).
  std::int32_t DrainTypeRamp = 0;
  std::int32_t DrainTypeAfter = 0;
  std::int32_t DrainTypeNext = 0;

  // Drain data of the sublayer being solved: one set for calculation points, one for soil elements.
  DrainRecords PointDrain;
  DrainRecords ElementDrain;

  // Curves of one sublayer (TimePointCount each), allocated once for the run.
  Array<double, 1> CurveAccum;  // superposed settlement of all stages so far
  Array<double, 1> RatioAccum;  // running consolidation ratio (calculation points only)
  Array<double, 1> OutCurve, OutRatioA, OutRatioB;
  Array<double, 1> SavedCurve, SavedRatioA, SavedRatioB;  // the three curves of the previous stage

  // Stage work of one solver call, allocated at the call and released at its end.
  Array<double, 1> WorkStageFinal;              // (StageCount) final settlement S of each stage
  Array<double, 1> WorkCumFinal;                // (StageCount) cumulative final settlement after each stage
  Array<double, 1> WorkSettlementAtStart;       // (StageCount) settlement reached when each stage starts
  Array<double, 2> WorkRemovedAtStart;          // (StageCount, RemovalStageCount) removal source at each start
  Array<double, 2> WorkRemovedHistory;          // (TimePointCount, RemovalStageCount) removal source's contribution
  Array<double, 1> WorkRemovalFrozen;           // (RemovalStageCount) frozen value F each removal left (0 before)
  Array<std::int32_t, 1> WorkRemovalRebounded;  // (RemovalStageCount) 1 once the removal has rebounded
};

}  // namespace consol1d
