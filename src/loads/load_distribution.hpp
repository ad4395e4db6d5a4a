// Load distribution: initial effective stress and stage stress histories at calculation points and
// soil elements, and the list of removal stages.
#pragma once

#include "store/model_store.hpp"

namespace consol1d {

void distribute_point_loads(ModelStore& store);
void distribute_element_loads(ModelStore& store);
void build_removal_list(ModelStore& store);

}  // namespace consol1d
