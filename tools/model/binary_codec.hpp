// Binary codec: the input file's records <-> Model, item for item, with nothing converted.
// decode then encode gives back the same bytes for every file whose counts are not negative.
#pragma once

#include <string>
#include <vector>

#include "model.hpp"

namespace consol1d::model {

// Decodes every record of an input file. name is used in messages. Throws ModelError naming the
// record when a record is missing or too short, or a count is negative or larger than the rest of the
// file can hold.
Model decode_input(const std::vector<unsigned char>& bytes, const std::string& name);

// Encodes a model into the records of an input file. Throws ModelError when a value cannot be written
// (a record tail naming no record, a traffic run of the wrong length).
std::vector<unsigned char> encode_input(const Model& model);

}  // namespace consol1d::model
