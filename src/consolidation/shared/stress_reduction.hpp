// Stress reduction by compaction piles: the share of the increment the soil between the piles carries.
#pragma once

#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

// Share of the stress increment the soil between the piles carries (1 without piles or for sand).
double stress_reduction_factor(const ModelStore& store, std::int32_t m, std::int32_t imp);

}  // namespace consol1d
