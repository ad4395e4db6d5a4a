// Ratios of the consolidation curves and of effective stresses.
#pragma once

#include <cmath>
#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

// x / d with a zero denominator replaced by 1e-20 and the result clamped to +-100; a numerator below 1e-4
// in magnitude is set to 0 in the caller's storage first.
double consolidation_ratio(double d, double& x);

// log10(num / den) of two effective stresses. A stress that is not positive (p0 <= 0, a load that takes the
// effective stress to 0 or below) has no logarithm: the term counts 0 instead of -inf, +inf or NaN.
inline double log10_stress_ratio(double num, double den) {
  if (!(num > 0.0) || !(den > 0.0)) return 0.0;
  return std::log10(num / den);
}

}  // namespace consol1d
