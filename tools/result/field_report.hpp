// The data of the report's plate block (the page's "plates" key): readings with their flags and the Asaoka and
// hyperbolic fits the page draws.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "field_data.hpp"

namespace consol1d::result_tool {

nlohmann::ordered_json plates_page_data(const ResultFile& file, const std::vector<PointComparison>& measured);

}  // namespace consol1d::result_tool
