// Secondary compression after primary consolidation: C_alpha H' log10(t2/t1) over the consolidated thickness.
#include "consolidation/shared/secondary_compression.hpp"

#include <cmath>

namespace consol1d {

void secondary_compression(const ModelStore& store, const Column& column, std::int32_t m, std::int32_t j,
                           double h_after) {
  const double coefficient = store.MaterialTable(MaterialRow::SecondaryCoefficient, m);
  const double time_ratio = store.MaterialTable(MaterialRow::SecondaryTimeRatio, m);
  double& out = column.SecondarySettlement(j, column.entity);
  // A material without a time ratio has no secondary compression.
  if (std::fabs(time_ratio) < static_cast<double>(1e-15f)) {
    out = 0.0;
    return;
  }
  out = coefficient * h_after * std::log10(time_ratio);
}

}  // namespace consol1d
