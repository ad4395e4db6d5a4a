// JSON codec: Model <-> the readable JSON model (documented in docs/model-format.md).
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "model.hpp"

namespace consol1d::model {

using ojson = nlohmann::ordered_json;

enum class JsonDetail {
  Full,   // every item, except entity numbers and point tags equal to their position
  Brief,  // items equal to their documented default are left out
};

ojson model_to_json(const Model& model, JsonDetail detail = JsonDetail::Full);

// Reads a model; every omitted item takes its documented default. Throws ModelError whose message
// starts with the JSON Pointer of the offending member (array positions count from 0).
Model model_from_json(const ojson& doc);

// JSON text for people: a value that fits in a line of about 110 characters is written on one line,
// others one member or element per line. Ends with a newline.
std::string pretty_json(const ojson& doc);

// Parses JSON text (comments allowed); throws ModelError on a syntax error.
ojson parse_json_text(const std::string& text, const std::string& name);

// The JSON with every default filled in, names and unknown "_" members dropped: what build then show gives.
ojson normalised(const ojson& doc);

}  // namespace consol1d::model
