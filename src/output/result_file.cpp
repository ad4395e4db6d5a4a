// Placeholder until the result file lands.
#include "output/result_file.hpp"

namespace consol1d {
std::string result_file_name(const ModelStore&) { return {}; }
void write_model_header(ModelStore&) {}
void write_element_geometry(ModelStore&) {}
void append_curve(ModelStore&, const double*, std::int32_t) {}
void write_point_results(ModelStore&) {}
void write_element_results(ModelStore&) {}
void write_stage_results(ModelStore&) {}
void abandon_result_file(ModelStore&) {}
}  // namespace consol1d
