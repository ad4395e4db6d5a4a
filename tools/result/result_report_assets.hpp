// Files embedded into consol1d-result at build time for the HTML report (generated report_assets.cpp); the
// charting library comes from the shared page library.
#pragma once

#include <string_view>

#include "page.hpp"

namespace consol1d::result_tool {

using page::kHaveChartLibrary;  // false when the build found no charting library to embed
using page::kUplotCss;
using page::kUplotJs;
extern const std::string_view kReportJs, kReportCss;
extern const std::string_view kPlatesJs;    // the plate block (Asaoka and hyperbolic plots)
extern const std::string_view kRigorousJs;  // the rigorous check's curves and table (report/rigorous.js)

}  // namespace consol1d::result_tool
