#include "consolidation/method2/method2_solver.hpp"

namespace consol1d {

void solve_point_method2(ModelStore&, std::int32_t&) {}
void solve_element_method2(ModelStore&, std::int32_t&) {}
void summarize_compaction_piles(ModelStore&) {}

}  // namespace consol1d
