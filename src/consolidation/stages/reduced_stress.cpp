#include "consolidation/stages/reduced_stress.hpp"

#include "consolidation/shared/column.hpp"
#include "consolidation/shared/stress_reduction.hpp"

namespace consol1d {

namespace {

// Method 1 works with cumulative stresses, so they are scaled; method 2 superposes stage increments, so
// the reduced cumulative stress is the running sum of reduced increments (a removal lowers it). Other
// method switches leave the stresses as they are.
void reduce_column(ModelStore& s, const Column& c, R3& cum) {
  const std::int32_t e = c.entity;
  for (std::int32_t j = 1; j <= c.sublayers(); ++j) {
    const double mu = stress_reduction_factor(s, c.Material(j, e), c.Improvement(j, e));
    for (std::int32_t st = 1; st <= s.StageCount; ++st) {
      if (s.MethodSwitch == 1) {
        cum(st, j, e) = mu * cum(st, j, e);
      } else if (s.MethodSwitch == 2) {
        cum(st, j, e) = mu * c.StressIncrement(st, j, e) + (st > 1 ? cum(st - 1, j, e) : 0.0);
      }
    }
  }
}

}  // namespace

void reduce_point_stresses(ModelStore& s, std::int32_t p) {
  if (s.CalcOption(CalcOpt::CompositeGround) != 1) return;
  reduce_column(s, point_column(s, p), s.CumStress);
}

void reduce_element_stresses(ModelStore& s, std::int32_t e) {
  reduce_column(s, element_column(s, e), s.ElementCumStress);
}

}  // namespace consol1d
