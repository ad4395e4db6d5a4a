// Method-1 degree of consolidation of a sublayer in its active stage: Terzaghi's vertical solution, Barron's
// radial solution for vertical drains (alone or combined with the vertical one), zoned drains of composite
// ground, Terzaghi's construction-period correction; the equivalent time with which a new stage's curve is
// entered, the rebound of a removal stage and the drain time-shift search.
#pragma once

#include <cstdint>

#include "consolidation/shared/column.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// What the degree functions read about a sublayer in its active stage besides the drain records.
struct Method1DegreeInputs {
  std::int32_t improvement = 0;  // improvement set of the sublayer, 0 none
  double ts = 0.0;               // start and end of the active stage's construction period
  double te = 0.0;
  double teq = 0.0;     // equivalent time of the stage
  double tshift = 0.0;  // drain time shift (loading stages)
  double trb = 0.0;     // rebound time shift (removal stages)
  double cv = 0.0;      // coefficients of consolidation and vertical drainage path of (sublayer, stage)
  double ch = 0.0;
  double Hdr = 0.0;
};

// Drain-factor method of an improvement set (0 without one).
std::int32_t drain_method(const ModelStore& store, std::int32_t improvement);

// Loading stage, during its construction period: half the elapsed construction time counts.
double degree_during_loading(const ModelStore& store, const Method1Arrays& work, const Method1DegreeInputs& in,
                             double t);
// Loading stage after its construction period, counted from the middle of the period; also the degree the
// stage has reached when the next stage begins (t = tn).
double degree_after_loading(const ModelStore& store, const Method1Arrays& work, const Method1DegreeInputs& in,
                            double t);
// The removal-stage twins: the rebound shift trb replaces the drain shift, and drains act radially only.
double degree_during_removal(const ModelStore& store, const Method1Arrays& work, const Method1DegreeInputs& in,
                             double t);
double degree_after_removal(const ModelStore& store, const Method1Arrays& work, const Method1DegreeInputs& in,
                            double t);

// Equivalent time of a new stage whose final settlement is S when the sublayer has settled Sprev: the time at
// which the stage's own curve would have reached Sprev. Writes the zones' times in composite ground.
double equivalent_time(const ModelStore& store, Method1Arrays& work, const Method1DegreeInputs& in, double S,
                       double Sprev);

struct Rebound {
  bool held = false;  // the rebound leaves the settlement at or above the stage's final settlement
  double Srb = 0.0;   // settlement after the rebound
  double trb = 0.0;   // time shift that starts the removal curve at Srb
};

// Rebound of removal stage s of sublayer j (base material, swelling from the end of stage s-1) with final
// settlement S after the sublayer had settled Sprev. trb is kept from `in` when the rebound is held.
Rebound rebound(const ModelStore& store, const Column& column, Method1Arrays& work, std::int32_t j, std::int32_t s,
                const Method1DegreeInputs& in, double S, double Sprev);

// One call of the drain time-shift search with settlement mismatch dS: moves tshift, counts the iteration in
// n and turns `continuous` on when the shift has settled or after 100 iterations. q is the search state of the
// column being solved.
void drain_time_shift_search(const ModelStore& store, TimeShiftSearch& q, double dS, double& tshift, std::int32_t& n,
                             bool& continuous);

}  // namespace consol1d
