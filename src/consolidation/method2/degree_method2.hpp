// Method-2 degree of consolidation of one loading stage (half-time rule over the construction ramp,
// Terzaghi vertical drainage, Barron radial drainage to vertical drains) and the rebound of a removal stage.
#pragma once

#include <cstdint>

#include "consolidation/shared/column.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// Coefficients of the sublayer in the stage being solved and its drain data.
struct Method2DegreeInputs {
  std::int32_t imp;  // improvement set of the sublayer (0: none)
  double cv;         // vertical coefficient of consolidation
  double ch;         // radial coefficient of consolidation
  double Hd;         // vertical drainage path
  const DrainRecords& drain;
};

// The drain type each of the three remembers goes to the given state (the column's own).
// Degree at time t while the stage is being placed (ts < t <= te): effective time (t - ts) / 2.
double degree_during_ramp(const ModelStore& store, Method2State& state, const Method2DegreeInputs& in, double t,
                          double ts, double te);
// Degree at time t after the ramp: effective time t - (ts + te) / 2.
double degree_after_ramp(const ModelStore& store, Method2State& state, const Method2DegreeInputs& in, double t,
                         double ts, double te);
// The same formula as degree_after_ramp, used when a later stage starts at time t.
double degree_at_next_start(const ModelStore& store, Method2State& state, const Method2DegreeInputs& in, double t,
                            double ts, double te);

// Degree for an effective elapsed time tau, remembering the drain calculation type in drain_type.
double degree_at_effective_time(const ModelStore& store, const Method2DegreeInputs& in, double tau,
                                std::int32_t& drain_type);

// Settlement a removal stage s freezes the removed load at: the source's value Sref at the start of s less
// the swelling R of sublayer j (thickness reduced by Scur, the settlement reached when s starts). At
// calculation points the second and later removals (removal number r >= 2) swell by half; soil elements
// always swell fully.
double rebound_frozen_value(const ModelStore& store, const Column& column, std::int32_t j, std::int32_t s, double Sref,
                            double Scur, std::int32_t r);

// Contribution of a removal stage at one time: the frozen value less the source stage's own contribution.
inline double removal_contribution(double F, double source_contribution) { return F - source_contribution; }

}  // namespace consol1d
