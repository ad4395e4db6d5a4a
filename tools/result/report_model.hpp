// The model a result came from, read beside the result for the report: the JSON model or the binary input file.
// The result file holds no title, no point positions, no outlines, no target degrees and no drain methods; the
// model does, once it is shown to describe the same run.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "model.hpp"
#include "output/result_reader.hpp"

namespace consol1d::result_tool {

struct ReportModel {
  std::string Path;
  model::Model Model;
  // The JSON text as written, for what the binary file does not keep (the entities' "name" members); null for
  // an input file.
  nlohmann::ordered_json Document;
};

// Reads MODEL as JSON when its first non-blank byte is '{', otherwise as the solver's input file. Throws
// model::ModelError naming the file and the fault.
ReportModel read_report_model(const std::string& path);

// The first difference between the model and the result file (counts, ids, stage times and codes, the layers'
// improvement sets, the materials' initial strengths, sublayers), as "what: the model has A, the result B";
// nothing when the model describes the run that wrote the result.
std::optional<std::string> model_mismatch(const ReportModel& model, const ResultFile& result);

// Throws model::ModelError("--model PATH does not match RESULT: ...") on the first mismatch.
void check_model_matches(const ReportModel& model, const ResultFile& result, const std::string& result_path);

}  // namespace consol1d::result_tool
