// Names for the coded integers of the JSON model: a member such as "soil_type" takes "clay" as well as 1.
// build (every reader of a JSON model) turns names into numbers; show turns numbers into names.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "model.hpp"

namespace consol1d::model {

struct CodeName {
  i32 number;
  const char* name;
};

// One coded member: its place as a JSON Pointer pattern ("*" stands for any array position), a noun for
// messages and its names. Numbers without a name are still accepted and written as numbers.
struct CodedMember {
  const char* pattern;
  const char* what;
  std::vector<CodeName> names;
};

// Every coded member of the JSON model, in the order docs/model-format.md lists their tables.
const std::vector<CodedMember>& coded_members();

// The name of `number` in the coded member whose pattern is `pattern` ("/materials/*/soil_type"); empty when
// the number has none.
std::string code_name(const std::string& pattern, i32 number);

// The model with every code name replaced by its number. Throws ModelError naming the member when a
// string is no name of the member's code.
nlohmann::ordered_json codes_to_numbers(const nlohmann::ordered_json& doc);

// The model with every coded number that has a name written as that name.
nlohmann::ordered_json codes_to_names(const nlohmann::ordered_json& doc);

}  // namespace consol1d::model
