// Placeholder until the load lists land.
#include "input/loads_at_point.hpp"

namespace consol1d {
void list_loads_at_point(ModelStore&, std::int32_t, double) {}
}  // namespace consol1d
