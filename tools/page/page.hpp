// The pieces every self-contained HTML page of the tools is made of: escaping for text and attributes, a JSON
// blob that can sit inside a <script> element whatever its strings hold, and the assembly of one page from
// embedded styles, data and scripts, so that the page opens offline from the file alone.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace consol1d::page {

// Assets embedded at build time (tools/page/CMakeLists.txt).
extern const bool kHaveChartLibrary;  // false when the build found no charting library to embed
extern const std::string_view kUplotJs, kUplotCss;
extern const std::string_view kPageJs;     // global Consol1dPage: number formatting, elements, tooltips
extern const std::string_view kPageCss;    // page layout, tables, legend, tooltip and section drawing styles
extern const std::string_view kSectionJs;  // global Consol1dSection: the cross-section renderer (needs page.js)

// Text for element content or a quoted attribute value: & < > " ' become character references.
std::string escape_html(std::string_view text);

// The JSON text of data for a <script type="application/json"> element: every '<', '>' and '&' (they occur only
// inside strings) is written as a \u escape, so no "</script>" or "<!--" in a name can end or bend the element;
// JSON.parse of the element's text gives back the same data.
std::string script_json(const nlohmann::ordered_json& data);

// One page. Styles and scripts are trusted page code; each data blob becomes
// <script id="ID" type="application/json">, placed before the scripts so that they can read it.
struct Page {
  std::string title;  // plain text, escaped when written
  std::vector<std::string_view> styles;
  std::string body;  // markup of the body (trusted: escape any user text with escape_html)
  std::vector<std::pair<std::string, nlohmann::ordered_json>> data;
  std::vector<std::string_view> scripts;
};

void write_page(std::ostream& out, const Page& page);

}  // namespace consol1d::page
