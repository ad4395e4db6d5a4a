// The binary result file: header, model block, element geometry, curves, result blocks, stage block.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "store/model_store.hpp"

namespace consol1d {

// Result file name: trimmed ResultBaseName + "_" + trimmed ModelTitle + ".GNP".
std::string result_file_name(const ModelStore& store);

void write_model_header(ModelStore& store);
void write_element_geometry(ModelStore& store);
void append_curve(ModelStore& store, const double* values, std::int32_t count);

// The curves of one column on their way to their own place in the result file, for columns solved in
// parallel: they collect in a buffer that goes out at `offset` onwards (under `file_lock` when set) once it
// holds kFlushBytes, and when flushed.
struct CurveSink {
  static constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
  std::int64_t offset = 0;  // file offset of bytes[0]
  std::int64_t total = 0;   // bytes appended since the sink was started at a column's offset
  std::vector<unsigned char> bytes;
  std::mutex* file_lock = nullptr;
  void start(std::int64_t at) {
    offset = at;
    total = 0;
    bytes.clear();
  }
};
// Bytes of the time curves of calculation point i (or soil element i): three curves per sublayer and stage
// at a point, two per sub-element of an element, each one value per time point.
std::int64_t column_curve_bytes(const ModelStore& store, bool elements, std::int32_t i);
// Reserves the disk space of the curves of every calculation point (or soil element) from `offset` on.
void reserve_curve_space(ModelStore& store, bool elements, std::int64_t offset);
void append_curve(ModelStore& store, CurveSink& sink, const double* values, std::int32_t count);
void flush_curves(ModelStore& store, CurveSink& sink);
// The three curves of each sublayer and stage of a calculation point, in their order in the result file.
enum class PointCurve { Settlement = 1, RatioToActiveStage = 2, RatioToLastStage = 3 };
// Position, in values from the start of the point curves (ResultFilePosAfterHeader), of value i of curve c of
// sublayer j of calculation point p after stage k: per point, per sublayer, per stage, three curves of
// TimePointCount values.
std::int64_t point_curve_value_index(const ModelStore& store, std::int32_t p, std::int32_t j, std::int32_t k,
                                     PointCurve c, std::int32_t i);
// That value as written to the result file (the schedule step reads the control point's curves back).
double read_point_curve_value(ModelStore& store, std::int32_t p, std::int32_t j, std::int32_t k, PointCurve c,
                              std::int32_t i);
void write_point_results(ModelStore& store);
void write_element_results(ModelStore& store);
void write_stage_results(ModelStore& store);
// After a failure: flushes what was written, cuts the file after the last byte written and closes it.
void abandon_result_file(ModelStore& store);

}  // namespace consol1d
