// Building blocks of the degree of consolidation both methods use: Terzaghi's vertical degree, Barron's
// radial degree, the De and F of a drain record and the mean of zoned drains.
#pragma once

#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

// Terzaghi's average vertical degree for time factor T: sqrt(4T/pi), switching to the logarithmic
// approximation once that first value exceeds 0.53.
double vertical_degree(double T);
// Barron's radial degree for time factor Th and drain factor F: 1 - exp(-8 Th / F).
double radial_degree(double Th, double F);
// Equivalent diameter De and drain factor F of a 15-slot drain record (column `zone` of a rank-2 record)
// for drain-factor method d = 1..4; returns false for any other method (De, F untouched).
bool drain_diameter_and_factor(const Array<double, 1>& record, std::int32_t d, double& De, double& F);
bool drain_diameter_and_factor(const Array<double, 2>& zoned, std::int32_t zone, std::int32_t d, double& De, double& F);
// Degree of zoned drains: the degrees U[1..3] of the three zones weighted by their areas (the weight slot of
// each zone's record), the third zone counted twice.
double zoned_drain_mean(const Array<double, 2>& zoned, const double (&U)[4]);

}  // namespace consol1d
