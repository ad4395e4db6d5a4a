// Run state of the method-1 (equivalent-time) analysis kept between calls.
#pragma once

#include <cstdint>

#include "store/array.hpp"
#include "store/consolidation_state.hpp"

namespace consol1d {

// State of the search for the drain time shift that makes a drained clay's curve continuous where a new
// loading stage begins. One state serves the whole run: the point solver and then the soil-element solver
// use it in turn; at each stage change the caller clears only the last accepted shift.
struct TimeShiftSearch {
  std::int32_t Shift = 0;  // current trial shift (days)
  std::int32_t Lower = 0;  // bracket of the bisection
  std::int32_t Upper = 0;
  std::int32_t Phase = 0;      // 0 stepping the bracket by 100 days, 1 bisecting
  std::int32_t LastShift = 0;  // shift tried by the previous call
  double LastMismatch = 0.0;   // settlement mismatch seen by the previous call
};

// Curves and work data of one method-1 solver (calculation points or soil elements keep separate sets).
struct Method1Arrays {
  // Curves of TimePointCount values, allocated on the first call and kept for the run.
  Array<double, 1> OutCurve;    // settlement
  Array<double, 1> OutRatioA;   // settlement / final settlement of the stage active at that time
  Array<double, 1> OutRatioB;   // settlement / final settlement of the last stage reached
  Array<double, 1> SavedCurve;  // copies of the three curves written last
  Array<double, 1> SavedRatioA;
  Array<double, 1> SavedRatioB;
  // A soil element refreshes its saved copies at one time point per step after the first (the same values
  // as copying all three curves); true copies them whole at every step, the plain form tests compare with.
  bool FullSavedCopies = false;
  // Whether the saved curves were written since the flags were last cleared, and whether they were read
  // before that: a soil element solved in parallel carries them in from the element solved before it.
  bool SavedCurvesSet = false;
  bool SavedCurvesReadFirst = false;
  // Work data of one solver call, allocated at its start and released at its end.
  Array<double, 1> StageEndSettlement;  // (StageCount) settlement each stage's curve reached when the next began
  DrainRecords Drain;                   // drain records of the sublayer being solved
  Array<double, 1> EquivTimeZoned;      // (3) equivalent time of each zone of composite ground
  Array<double, 1> ReboundShiftZoned;   // (3) rebound time shift of each zone of composite ground
};

struct Method1State {
  TimeShiftSearch Search;
  Method1Arrays Point;    // calculation-point solver
  Method1Arrays Element;  // soil-element solver
};

}  // namespace consol1d
