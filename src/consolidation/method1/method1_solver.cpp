#include "consolidation/method1/method1_solver.hpp"

namespace consol1d {

void solve_point_method1(ModelStore&, std::int32_t&) {}
void solve_element_method1(ModelStore&, std::int32_t&) {}

}  // namespace consol1d
