// Files embedded into consol1d-result at build time for the HTML report (generated report_assets.cpp).
#pragma once

#include <string_view>

namespace consol1d::result_tool {

extern const bool kHaveChartLibrary;  // false when the build found no charting library to embed
extern const std::string_view kUplotJs, kUplotCss;
extern const std::string_view kReportJs, kReportCss;
extern const std::string_view kRigorousJs;  // the rigorous check's curves and table (report/rigorous.js)

}  // namespace consol1d::result_tool
