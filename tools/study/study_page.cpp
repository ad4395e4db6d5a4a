// The study page: one self-contained HTML file holding the report's charting library and styles, the study
// page code and the study's numbers as JSON.
#include <ostream>

#include "result_report_assets.hpp"
#include "study.hpp"
#include "study_page_assets.hpp"

namespace consol1d::study {

bool can_write_study_page() { return result_tool::kHaveChartLibrary; }

void write_study_page(std::ostream& out, const ojson& data) {
  std::string json = data.dump();
  // Keeps "</script" out of the embedded JSON so the data cannot end its script element.
  for (std::size_t at = json.find("</"); at != std::string::npos; at = json.find("</", at + 3))
    json.replace(at, 2, "<\\/");
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>consol1d study</title>\n"
      << "<style>\n"
      << result_tool::kUplotCss << "\n"
      << result_tool::kReportCss << "\n"
      << kStudyCss << "\n</style>\n</head>\n<body>\n<main id=\"study\"></main>\n<script>\n"
      << result_tool::kUplotJs << "\n</script>\n<script id=\"study-data\" type=\"application/json\">" << json
      << "</script>\n<script>\n"
      << kStudyJs << "\n</script>\n</body>\n</html>\n";
}

}  // namespace consol1d::study
