#include "consolidation/shared/helpers.hpp"

namespace consol1d {

void prepare_point_compressibility(ModelStore&) {}
void prepare_element_compressibility(ModelStore&) {}

}  // namespace consol1d
