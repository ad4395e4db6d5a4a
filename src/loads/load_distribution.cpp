// Placeholder until the load distribution lands.
#include "loads/load_distribution.hpp"

namespace consol1d {
void distribute_point_loads(ModelStore&) {}
void distribute_element_loads(ModelStore&) {}
void build_removal_list(ModelStore&) {}
}  // namespace consol1d
