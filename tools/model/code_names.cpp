/*
 * Translates between code names and numbers inside a JSON model, driven by one table of JSON
 * Pointer patterns. Each pattern is cut into tokens and followed down a copy of the document, and
 * a callback swaps the value found at its end. Both directions and the single lookup share the
 * table, so one new row serves them all. Places a pattern does not reach are passed over in
 * silence, while an unknown name throws.
 */
#include "code_names.hpp"

#include <functional>
#include <string>

namespace consol1d::model {

using ojson = nlohmann::ordered_json;

const std::vector<CodedMember>& coded_members() {
  // Built once, on the first call, and then shared by reference. Within a row the names must
  // differ, or turning names into numbers would stop at the first match; their order is also the
  // order in which an error message lists them.
  static const std::vector<CodedMember> members = {
      {"/materials/*/soil_type", "soil type", {{1, "clay"}, {2, "sand"}}},
      {"/stages/*/replacements/*/soil_type", "soil type", {{1, "clay"}, {2, "sand"}}},
      {"/materials/*/settlement_method",
       "settlement method",
       {{0, "none"}, {1, "compression_index"}, {2, "e_log_p"}, {3, "mv"}}},
      {"/materials/*/drainage", "drainage code", {{0, "single"}, {1, "one_way"}, {2, "two_way"}}},
      {"/improvements/*/kind",
       "improvement kind",
       {{1, "vertical_drains"}, {3, "sand_piles"}, {4, "zoned_drains"}, {6, "gravel_piles"}}},
      {"/improvements/*/drain_method",
       "drain method",
       {{1, "ideal"}, {2, "mid_depth"}, {3, "well_resistance_added"}, {4, "total_factor"}}},
      {"/improvements/*/smear_well",
       "smear and well flag",
       {{0, "none"}, {1, "well"}, {2, "smear"}, {3, "smear_and_well"}}},
      {"/improvements/*/pattern", "drain pattern", {{1, "square"}, {2, "triangular"}}},
      {"/stages/*/code", "stage code", {{1, "place"}, {0, "none"}, {-1, "remove_with_layers"}, {-2, "remove"}}},
      {"/stages/*/replacements/*/geometry", "replacement geometry", {{0, "embankment"}, {1, "layer"}}},
      {"/layers/*/kind", "layer kind", {{0, "fixed_strength"}, {1, "strength_gain"}}},
      {"/calc_options/0", "degree with drains", {{0, "radial_only"}, {2, "radial_and_vertical"}}},
      {"/calc_options/1", "group coefficients", {{1, "mean"}, {2, "first"}, {0, "last"}}},
      {"/calc_options/2", "non-consolidating clay in groups", {{0, "ends_group"}, {1, "joins_group"}}},
      {"/calc_options/3", "ground mode", {{0, "plain"}, {1, "composite"}}},
      {"/calc_options/4", "secondary compression", {{0, "none"}, {1, "after_last_stage"}}},
      {"/calc_options/5", "point stress fill", {{0, "filled"}, {1, "unfilled"}}},
      {"/calc_options/6", "layer loads", {{0, "ignored"}, {1, "counted"}}},
      {"/options/method_switch", "method switch", {{0, "none"}, {1, "equivalent_time"}, {2, "superposition"}}},
      {"/constants/time_unit_code", "time unit", {{1, "second"}, {2, "minute"}, {3, "hour"}, {4, "day"}, {5, "year"}}},
      {"/options/integration_rule", "integration rule", {{1, "midpoint"}, {2, "simpson"}}},
      {"/options/depth_reference", "depth reference", {{0, "body_base"}, {1, "ground_surface"}}},
  };
  return members;
}

namespace {

std::vector<std::string> tokens_of(const char* pattern) {
  std::vector<std::string> tokens;
  std::string p(pattern);
  std::size_t start = 1;
  while (start <= p.size()) {
    const std::size_t slash = p.find('/', start);
    const std::size_t end = slash == std::string::npos ? p.size() : slash;
    tokens.push_back(p.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

// Calls f(value, pointer) for every member of doc the pattern reaches; other shapes are left to the codec.
void visit(ojson& node, const std::vector<std::string>& tokens, std::size_t i, const std::string& path,
           const std::function<void(ojson&, const std::string&)>& f) {
  if (i == tokens.size()) return f(node, path);
  const std::string& t = tokens[i];
  if (t == "*") {
    if (!node.is_array()) return;
    // The path gets the real position in place of "*", counted from 0, so a message can point at
    // /materials/0/soil_type.
    for (std::size_t k = 0; k < node.size(); ++k) visit(node[k], tokens, i + 1, path + "/" + std::to_string(k), f);
  } else if (node.is_array()) {
    // A member name where the model has an array is the codec's to report.
    if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos) return;
    // The digit test above keeps std::stoul from throwing on a member name. The bounds test below
    // lets a short array, such as calc_options with two items, pass untouched.
    const std::size_t k = std::stoul(t);
    if (k < node.size()) visit(node[k], tokens, i + 1, path + "/" + t, f);
  } else if (node.is_object()) {
    // Uses find because operator[] on an object would insert a null member for each optional item
    // the model leaves out.
    const auto it = node.find(t);
    if (it != node.end()) visit(*it, tokens, i + 1, path + "/" + t, f);
  }
}

}  // namespace

// The pattern has to equal the table's text exactly; an unknown pattern gives the empty string
// just as an unnamed number does.
std::string code_name(const std::string& pattern, i32 number) {
  for (const CodedMember& member : coded_members())
    if (pattern == member.pattern)
      for (const CodeName& n : member.names)
        if (n.number == number) return n.name;
  return {};
}

ojson codes_to_numbers(const ojson& doc) {
  ojson out = doc;
  for (const auto& member : coded_members()) {
    visit(out, tokens_of(member.pattern), 0, "", [&](ojson& v, const std::string& path) {
      // Numbers pass through unchanged, which is what lets a model mix names and numbers.
      if (!v.is_string()) return;
      const std::string name = v.get<std::string>();
      std::string known;
      for (const auto& c : member.names) {
        if (name == c.name) {
          v = c.number;
          return;
        }
        known += (known.empty() ? "" : ", ") + std::string(c.name);
      }
      // Reached only when the loop has tried every name, so the list is complete: "silt" as the
      // first material's soil_type gives /materials/0/soil_type: "silt" is no soil type (names:
      // clay, sand; or give the number).
      throw ModelError(path + ": \"" + name + "\" is no " + member.what + " (names: " + known +
                       "; or give the number)");
    });
  }
  return out;
}

ojson codes_to_names(const ojson& doc) {
  ojson out = doc;
  for (const auto& member : coded_members()) {
    visit(out, tokens_of(member.pattern), 0, "", [&](ojson& v, const std::string&) {
      if (!v.is_number_integer()) return;
      // Compared in 64 bits, so a number beyond the 32-bit range is not cut down to a code:
      // 4294967297 would otherwise become 1.
      const auto n = v.get<std::int64_t>();
      for (const auto& c : member.names) {
        if (n == c.number) {
          v = c.name;
          return;
        }
      }
    });
  }
  return out;
}

}  // namespace consol1d::model
