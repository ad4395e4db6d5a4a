// Load distribution: initial effective stress and stage stress histories at calculation points and
// soil elements, and the list of removal stages.
#pragma once

#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

void distribute_point_loads(ModelStore& store);
void distribute_element_loads(ModelStore& store);
void build_removal_list(ModelStore& store);

// The steps of the two loops above, for evaluating columns on several threads: the stress arrays of every
// column, zero-filled, and one column's loads evaluated with the given slice table, carried polyline values
// and layer-load pairing (null: the store's own).
void allocate_point_stresses(ModelStore& store);
void allocate_element_stresses(ModelStore& store);
void point_loads(ModelStore& store, std::int32_t p, LoadWork* work, R2* layerValue);
void element_loads(ModelStore& store, std::int32_t e, LoadWork* work, R2* layerValue);

}  // namespace consol1d
