// Ratio of a settlement to a final settlement for the consolidation-ratio curves.
#include "consolidation/shared/ratio.hpp"

#include <cmath>

namespace consol1d {

double consolidation_ratio(double d, double& x) {
  if (d == 0.0) d = static_cast<double>(1e-20f);
  // A numerator below 1e-4 in magnitude counts as no settlement yet: it is cleared where the caller keeps
  // it, so the curve itself reads 0 there too.
  if (std::fabs(x) < 0.0001) x = 0.0;
  double r = x / d;
  if (std::fabs(r) > 99.9999) r = std::copysign(100.0, r);
  return r;
}

}  // namespace consol1d
