/*
 * Assembles one HTML page as text and escapes what goes into it. write_page runs the title and the
 * data ids through escape_html and the data through script_json, but writes styles, body and
 * scripts unchanged, so callers must escape user text in the body themselves.
 */
#include "page.hpp"

namespace consol1d::page {

std::string escape_html(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string script_json(const nlohmann::ordered_json& data) {
  // Invalid UTF-8 in a string is replaced rather than thrown on: a page is still written.
  const std::string text = data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void write_page(std::ostream& out, const Page& page) {
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << escape_html(page.title)
      << "</title>\n<style>\n";
  for (const auto& css : page.styles) out << css << "\n";
  out << "</style>\n</head>\n<body>\n" << page.body << "\n";
  // Inline scripts run as soon as the browser parses them, so the data elements must come earlier
  // in the body.
  for (const auto& [id, data] : page.data) {
    out << "<script id=\"" << escape_html(id) << "\" type=\"application/json\">" << script_json(data) << "</script>\n";
  }
  for (const auto& js : page.scripts) out << "<script>\n" << js << "\n</script>\n";
  out << "</body>\n</html>\n";
}

}  // namespace consol1d::page
