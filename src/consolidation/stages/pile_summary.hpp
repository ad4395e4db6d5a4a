// Compaction-pile summary: replacement area ratio and stress-sharing factors of every compaction-pile set
// with composite strength, written to the stage block of the result file for either method.
#pragma once

#include "store/model_store.hpp"

namespace consol1d {

// PileSummary(row, i) of every set (zeros for sets that are not summarised).
void summarize_compaction_piles(ModelStore& store);

}  // namespace consol1d
