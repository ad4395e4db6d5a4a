// Embankments and surface loads acting on a calculation point's vertical line, overall and by stage.
#pragma once

#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

void list_loads_at_point(ModelStore& store, std::int32_t p, double x);

}  // namespace consol1d
