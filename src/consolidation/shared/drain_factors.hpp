// Drain factors of a sublayer's vertical drains (or compaction piles acting as drains).
#pragma once

#include <cstdint>

#include "consolidation/shared/column.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// Allocates (and zeroes) the three drain records.
void allocate_drain_records(DrainRecords& records);
// Fills DrainParams, DrainParamsZoned and DrainReport for sublayer j of the column with material m and
// improvement imp (the caller zeroes DrainReport first).
void compute_drain_factors(const ModelStore& store, const Column& column, std::int32_t j, std::int32_t m,
                           std::int32_t imp, DrainRecords& records);

}  // namespace consol1d
