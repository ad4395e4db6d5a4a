// Void ratios of sand from its N value (the sand void-ratio table).
#pragma once

#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

// Void ratios of the sand table for an N value at p0 (ea) and at p0 + dp (eb).
void sand_void_ratios(double n_value, double p0, double dp, double& ea, double& eb);

}  // namespace consol1d
