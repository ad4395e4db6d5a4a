// Reading the model beside a result and making sure it describes the run that wrote the result. The model is
// read by the solver's own input reader, so the counts, stage times and sublayers compared are exactly those the
// solver would have written into the result's model block.
#include "report_model.hpp"

#include <cmath>
#include <fstream>
#include <sstream>

#include "binary_codec.hpp"
#include "json_codec.hpp"
#include "model_checks.hpp"
#include "store/table_rows.hpp"

namespace consol1d::result_tool {
namespace {

// Loads a model file and compares it with a result, item by item. read_report_model takes in all
// the bytes, picks a decoder from the first non-blank one and fills a ReportModel. model_mismatch
// encodes that model again and passes it through the solver's reader, so what it compares is the
// solver's store, not the parsed model. It goes from counts to ids, tables and sublayers, because
// the later loops index both sides with counts already found equal. One FirstMismatch carries the
// first difference through all the steps, and check_model_matches turns it into an exception.
std::vector<unsigned char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw model::ModelError(path + ": cannot be read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An empty or all-blank file gives false and so goes to the binary decoder.
bool looks_like_json(const std::vector<unsigned char>& bytes) {
  for (unsigned char c : bytes) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '{';
  }
  return false;
}

// Seventeen significant digits tell any two different doubles apart, so equal texts mean equal
// values. Unlike with ==, two NaNs that print alike count as equal, and 0 and -0 count as
// different.
std::string text(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// Collects the first difference; later comparisons are skipped once one is found.
class FirstMismatch {
 public:
  template <typename A, typename B>
  bool differ(const std::string& what, const A& model_value, const B& result_value) {
    // True also when an earlier call found the difference, so a true result tells the caller to
    // stop, not that this pair differs.
    if (found_) return true;
    if (model_value == result_value) return false;
    std::ostringstream s;
    s.precision(17);
    s << what << ": the model has " << model_value << ", the result " << result_value;
    found_ = s.str();
    return true;
  }
  bool found() const { return found_.has_value(); }
  // The optional stays engaged after the move, so found() would still be true with its text gone;
  // take() has to be the last call.
  std::optional<std::string> take() { return std::move(found_); }

 private:
  std::optional<std::string> found_;
};

template <typename StoreIds, typename ResultIds>
void compare_ids(FirstMismatch& m, const char* what, std::int32_t count, const StoreIds& store,
                 const ResultIds& result) {
  // Both callables take the position, counted from 1, so the same ids in another order are a
  // mismatch too.
  for (std::int32_t i = 1; i <= count && !m.found(); ++i)
    m.differ(std::string(what) + " " + std::to_string(i) + " id", store(i), result(i));
}

}  // namespace

ReportModel read_report_model(const std::string& path) {
  ReportModel r;
  r.Path = path;
  const std::vector<unsigned char> bytes = read_bytes(path);
  try {
    if (looks_like_json(bytes)) {
      r.Document = model::parse_json_text(std::string(bytes.begin(), bytes.end()), path);
      r.Model = model::model_from_json(r.Document);
    } else {
      r.Model = model::decode_input(bytes, path);
    }
  } catch (const model::ModelError& e) {
    // Only decoding errors get the option's name in front; a file that cannot be opened throws
    // from read_bytes, before the try, with the path alone.
    throw model::ModelError("--model " + path + ": " + e.what());
  }
  return r;
}

std::optional<std::string> model_mismatch(const ReportModel& model, const ResultFile& result) {
  const model::SolverVerdict verdict = model::read_with_solver(model::encode_input(model.Model), model.Path);
  if (verdict.kind != model::SolverVerdict::Valid) return "the solver does not read it: " + verdict.message;
  const ModelStore& s = *verdict.store;
  const ResultModel& r = result.Model;
  FirstMismatch m;
  m.differ("stages", s.StageCount, r.StageCount);
  m.differ("time points (analysis duration + 1)", s.TimePointCount, r.TimePointCount);
  m.differ("calculation points", s.CalcPointCount, r.CalcPointCount);
  m.differ("layers", s.LayerCount, r.LayerCount);
  m.differ("embankments", s.EmbankmentCount, r.EmbankmentCount);
  m.differ("materials", s.MaterialCount, r.MaterialCount);
  m.differ("improvement sets", s.ImprovementCount, r.ImprovementCount);
  // The loops below index the store with the result's counts, so unequal counts must end here.
  // With 3 stages in the result and 2 in the model, StageId(3) would ask the store for a stage it
  // does not have.
  if (m.found()) return m.take();
  compare_ids(
      m, "stage", r.StageCount, [&](auto i) { return s.StageId(i); }, [&](auto i) { return r.StageId(i); });
  compare_ids(
      m, "calculation point", r.CalcPointCount, [&](auto i) { return s.CalcPointId(i); },
      [&](auto i) { return r.CalcPointId(i); });
  compare_ids(
      m, "layer", r.LayerCount, [&](auto i) { return s.LayerId(i); }, [&](auto i) { return r.LayerId(i); });
  compare_ids(
      m, "embankment", r.EmbankmentCount, [&](auto i) { return s.EmbankmentId(i); },
      [&](auto i) { return r.EmbankmentId(i); });
  compare_ids(
      m, "material", r.MaterialCount, [&](auto i) { return s.MaterialId(i); }, [&](auto i) { return r.MaterialId(i); });
  compare_ids(
      m, "improvement set", r.ImprovementCount, [&](auto i) { return s.ImprovementId(i); },
      [&](auto i) { return r.ImprovementId(i); });
  // The labels follow the numbering of the StageRow items, as item picks both the label and the
  // table row. A larger StageRow::Count would leave null labels at the end.
  static const char* const kStageItem[StageRow::Count] = {"input start day", "input end day", "code"};
  for (std::int32_t k = 1; k <= r.StageCount && !m.found(); ++k) {
    for (std::int32_t item = 1; item <= StageRow::Count; ++item) {
      m.differ("stage id " + std::to_string(r.StageId(k)) + " " + kStageItem[item - 1], s.StageTable(item, k),
               r.StageTable(item, k));
    }
  }
  for (std::int32_t l = 1; l <= r.LayerCount && !m.found(); ++l) {
    // The store gives the improvement set's position and the result its id, so the position is
    // translated first: position 2 holding id 7 is compared as 7. Position 0 means no set and is
    // not looked up.
    const std::int32_t imp = s.LayerImprovement(l);
    m.differ("layer id " + std::to_string(r.LayerId(l)) + " improvement set id", imp == 0 ? 0 : s.ImprovementId(imp),
             r.LayerImprovementId(l));
  }
  for (std::int32_t i = 1; i <= r.MaterialCount && !m.found(); ++i) {
    const std::string what = "material id " + std::to_string(r.MaterialId(i));
    m.differ(what + " cu0", text(s.MaterialTable(MaterialRow::Cu0, i)), text(r.MaterialCuInitial(i)));
    m.differ(what + " phi0", text(s.MaterialTable(MaterialRow::Phi0, i)), text(r.MaterialPhiInitial(i)));
  }
  // Sublayers come from the outlines: the same counts, elevations and layers mean the same section.
  for (std::int32_t p = 1; p <= r.CalcPointCount && !m.found(); ++p) {
    const std::string what = "calculation point id " + std::to_string(r.CalcPointId(p));
    // j runs to the result's count and indexes the store as well, so the counts must agree before
    // any sublayer is compared.
    if (m.differ(what + " sublayers", s.SublayerCount(p), r.SublayerCount(p))) break;
    for (std::int32_t j = 1; j <= r.SublayerCount(p) && !m.found(); ++j) {
      // The result keeps its sublayers in one run of rows, while the store is addressed by
      // sublayer and point; point_row leads from one to the other.
      const std::int64_t row = r.point_row(p, j);
      const std::string sub = what + " sublayer " + std::to_string(j);
      m.differ(sub + " top elevation", text(s.SublayerElevation(1, j, p)), text(r.SublayerElevation(1, row)));
      m.differ(sub + " bottom elevation", text(s.SublayerElevation(2, j, p)), text(r.SublayerElevation(2, row)));
      m.differ(sub + " layer", s.SublayerLayer(j, p), r.SublayerLayer(row));
    }
  }
  for (std::int32_t l = 1; l <= r.LayerCount && !m.found(); ++l) {
    const std::string what = "soil element id " + std::to_string(r.LayerId(l));
    if (m.differ(what + " sublayers", s.ElementSublayerCount(l), r.ElementSublayerCount(l))) break;
    for (std::int32_t i = 1; i <= r.ElementSublayerCount(l) && !m.found(); ++i) {
      const std::int64_t row = r.element_row(l, i);
      const std::string sub = what + " sublayer " + std::to_string(i);
      m.differ(sub + " top elevation", text(s.ElementSublayerElevation(1, i, l)),
               text(r.ElementSublayerElevation(1, row)));
      m.differ(sub + " bottom elevation", text(s.ElementSublayerElevation(2, i, l)),
               text(r.ElementSublayerElevation(2, row)));
    }
  }
  return m.take();
}

void check_model_matches(const ReportModel& model, const ResultFile& result, const std::string& result_path) {
  if (const std::optional<std::string> problem = model_mismatch(model, result))
    throw model::ModelError("--model " + model.Path + " does not match " + result_path + ": " + *problem);
}

}  // namespace consol1d::result_tool
