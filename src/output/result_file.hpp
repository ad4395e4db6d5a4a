// The binary result file: header, model block, element geometry, curves, result blocks, stage block.
#pragma once

#include <cstdint>
#include <string>

#include "store/model_store.hpp"

namespace consol1d {

// Result file name: trimmed ResultBaseName + "_" + trimmed ModelTitle + ".GNP".
std::string result_file_name(const ModelStore& store);

void write_model_header(ModelStore& store);
void write_element_geometry(ModelStore& store);
void append_curve(ModelStore& store, const double* values, std::int32_t count);
void write_point_results(ModelStore& store);
void write_element_results(ModelStore& store);
void write_stage_results(ModelStore& store);
// After a failure: flushes what was written, cuts the file after the last byte written and closes it.
void abandon_result_file(ModelStore& store);

}  // namespace consol1d
