// The HTML report: one page holding the charting library, the page code and the result data as JSON, so it
// opens offline from the file alone. The page draws the charts; every number it shows is computed here.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "field_report.hpp"
#include "page.hpp"
#include "report_model.hpp"
#include "result_report_assets.hpp"
#include "result_tool.hpp"
#include "section_view.hpp"

namespace consol1d::result_tool {
namespace {

using Json = nlohmann::ordered_json;

// A chart's data: the day axis and its series. Above the size limit every series is reduced to its lowest and
// highest value in each of kReportColumns columns of days (in the order they occur), so peaks survive; the x
// values are then the first and last day of the column.
class ChartData {
 public:
  // Reducing pays only when a column holds more than two days, since each column yields two
  // values. With 4 columns, 8 time points stay as they are and 9 are reduced. A columns_ of 0
  // means full values, and every later branch tests that.
  ChartData(std::int32_t time_points, bool decimate) : time_points_(time_points) {
    columns_ = decimate && time_points > 2 * kReportColumns ? kReportColumns : 0;
    Json x = Json::array();
    if (columns_ == 0) {
      for (std::int32_t d = 0; d < time_points; ++d) x.push_back(d);
    } else {
      for (std::int32_t c = 0; c < columns_; ++c) {
        // Two x values for each column, matching the two y values that add() writes. Each column
        // spans at least two days here, so the x values keep rising: 10 days in 4 columns give 0,
        // 1, 2, 4, 5, 6, 7, 9.
        x.push_back(first_day(c));
        x.push_back(first_day(c + 1) - 1);
      }
    }
    data_["x"] = std::move(x);
    data_["series"] = Json::array();
  }

  // The series must hold one entry for each time point. Reduced charts index it by day up to the
  // last one, and full charts copy it beside an x axis of that length.
  void add(const std::string& label, const std::vector<std::optional<double>>& values) {
    Json y = Json::array();
    // Decimated values are also rounded to kReportDigits significant digits: they stand for a pixel column.
    const bool round = columns_ > 0;
    auto put = [&y, round](const std::optional<double>& v) {
      // An undefined value becomes null, which keeps its place in the series, so later values stay
      // on their days.
      if (!v) return y.push_back(nullptr);
      y.push_back(round ? rounded(*v) : *v);
    };
    if (columns_ == 0) {
      for (const auto& v : values) put(v);
    } else {
      for (std::int32_t c = 0; c < columns_; ++c) {
        // The pair is written by position, not by size. Days 2 to 4 with values 7, 3, 9 give 3
        // then 9, while 9, 3, 7 give 9 then 3, so the line rises or falls as the full curve does.
        const auto [low, high] = extremes(values, first_day(c), first_day(c + 1));
        put(low < high ? values[low] : values[high]);
        put(low < high ? values[high] : values[low]);
      }
    }
    data_["series"].push_back(Json{{"label", label}, {"y", std::move(y)}});
  }
  // Every entry is defined here; the conversion only lets plain curves share the one
  // implementation above.
  void add(const std::string& label, const std::vector<double>& values) {
    add(label, std::vector<std::optional<double>>(values.begin(), values.end()));
  }
  // Moves the data out, so this must be the last call on the object.
  Json take() { return std::move(data_); }

  // Going through text gives the double nearest to the short decimal, which the JSON writer then
  // prints with few digits. With 4 digits, 0.0123456 becomes 0.01235.
  static double rounded(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", kReportDigits, v);
    return std::strtod(text, nullptr);
  }

 private:
  // Spreads the days evenly by rounding down: 10 days in 4 columns start at 0, 2, 5 and 7, and
  // column 4 gives 10, the end bound of the last one. The product is formed in 64 bits because it
  // can exceed 32 bits before the division. It must not be called when columns_ is 0.
  std::int32_t first_day(std::int32_t column) const {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(column) * time_points_ / columns_);
  }
  // Positions of the lowest and highest defined value in [begin, end).
  static std::pair<std::size_t, std::size_t> extremes(const std::vector<std::optional<double>>& v, std::int32_t begin,
                                                      std::int32_t end) {
    // Both positions start at the first day even if it is undefined. A column without any defined
    // value therefore returns that day twice, and add() writes two nulls.
    std::size_t low = static_cast<std::size_t>(begin), high = low;
    for (auto i = static_cast<std::size_t>(begin); i < static_cast<std::size_t>(end); ++i) {
      if (!v[i]) continue;
      // The test of v[low] lets the first defined value replace an undefined start; without it an
      // empty optional would be read. Strict comparison keeps the earliest of equal values.
      if (!v[low] || *v[i] < *v[low]) low = i;
      if (!v[high] || *v[i] > *v[high]) high = i;
    }
    return {low, high};
  }
  std::int32_t time_points_;
  std::int32_t columns_ = 0;
  Json data_;
};

// Reads the same quantity and last-stage slice as point_total_curve, so the full sublayer curves
// add up to the total curve on every day.
std::vector<double> point_sublayer_curve(const ResultFile& f, std::int64_t row) {
  const ResultModel& m = f.Model;
  std::vector<double> v;
  for (std::int32_t i = 1; i <= m.TimePointCount; ++i) v.push_back(f.PointCurves(i, 1, m.StageCount, row));
  return v;
}

// Curve 1 is the settlement. Unlike the point curves it has no stage index.
std::vector<double> element_sublayer_curve(const ResultFile& f, std::int64_t row) {
  std::vector<double> v;
  for (std::int32_t i = 1; i <= f.Model.TimePointCount; ++i) v.push_back(f.ElementCurves(i, 1, row));
  return v;
}

// Turns an array counted from 1 into a JSON list counted from 0, so the page finds the id of point
// n at position n - 1.
Json ids(const Array<std::int32_t, 1>& a) {
  Json j = Json::array();
  for (std::int64_t i = 1; i <= a.extent(1); ++i) j.push_back(a(i));
  return j;
}

Json model_summary(const ResultFile& f, const ReportRequest& request) {
  const ResultModel& m = f.Model;
  Json s;
  s["file"] = request.Path;
  s["modified"] = request.Modified;
  s["time_unit_code"] = f.Header.TimeUnitCode;
  s["counts"] = {{"stages", m.StageCount},
                 {"time_points", m.TimePointCount},
                 {"calculation_points", m.CalcPointCount},
                 {"layers", m.LayerCount},
                 {"embankments", m.EmbankmentCount},
                 {"materials", m.MaterialCount},
                 {"improvement_sets", m.ImprovementCount}};
  s["point_ids"] = ids(m.CalcPointId);
  s["layer_ids"] = ids(m.LayerId);
  s["layer_improvement_ids"] = ids(m.LayerImprovementId);
  s["improvement_ids"] = ids(m.ImprovementId);
  Json materials = Json::array();
  for (std::int32_t i = 1; i <= m.MaterialCount; ++i) {
    materials.push_back(
        {{"n", i}, {"id", m.MaterialId(i)}, {"cu0", m.MaterialCuInitial(i)}, {"phi0", m.MaterialPhiInitial(i)}});
  }
  s["materials"] = std::move(materials);
  Json stages = Json::array();
  // Shared with the text and table outputs through stage_periods, so the periods agree. Each stage
  // carries both the input days and the days of the run, which differ once the schedule has been
  // re-timed.
  const std::vector<StagePeriod> periods = stage_periods(f);
  for (std::int32_t k = 1; k <= m.StageCount; ++k) {
    const StagePeriod& p = periods[static_cast<std::size_t>(k - 1)];
    stages.push_back({{"n", k},
                      {"id", m.StageId(k)},
                      {"code", m.StageTable(StageRow::Code, k)},
                      {"input_start", m.StageTable(StageRow::Start, k)},
                      {"input_end", m.StageTable(StageRow::End, k)},
                      {"start", p.Start},
                      {"end", p.End}});
  }
  s["stages"] = std::move(stages);
  return s;
}

// Settlement and U of point p at the end of each stage (after re-timing) and on the last day, exactly as the
// curves hold them; these rows also give the settlement across the section on those days.
Json stage_end_rows(const ResultFile& f, std::int32_t p, const std::vector<std::optional<double>>& degree) {
  const ResultModel& m = f.Model;
  const std::vector<double> total = point_total_curve(f, p);
  Json rows = Json::array();
  auto row = [&](const Json& stage, std::int32_t day) {
    // Keeps the index inside the curve. stage_periods already caps the end at the last day, so for
    // stage rows the clamp matters only for a day below 0. The day written is the clamped one, so
    // it names the day the values come from.
    const auto at = static_cast<std::size_t>(std::clamp(day, 0, m.TimePointCount - 1));
    rows.push_back({{"stage", stage},
                    {"day", static_cast<std::int32_t>(at)},
                    {"settlement", total[at]},
                    {"U", degree[at] ? Json(*degree[at]) : Json()}});
  };
  const std::vector<StagePeriod> periods = stage_periods(f);
  for (std::int32_t s = 1; s <= m.StageCount; ++s) row(m.StageId(s), periods[static_cast<std::size_t>(s - 1)].End);
  // The closing row has null as its stage, which tells it apart from the stage rows even when the
  // last stage also ends on the last day.
  row(nullptr, m.TimePointCount - 1);
  return rows;
}

// Geometry, drain factors and secondary settlement are written for every point; the other members
// depend on which blocks the file holds. The curves themselves are reduced when decimate is set,
// but the figures beside them are taken from the full curves.
Json point_section(const ResultFile& f, std::int32_t p, bool decimate, std::optional<std::int32_t> handover) {
  const ResultModel& m = f.Model;
  const ResultBlockSet& blocks = f.Layout.Blocks;
  Json point{{"n", p}, {"id", m.CalcPointId(p)}};
  Json sublayers = Json::array();
  for (std::int32_t j = 1; j <= m.SublayerCount(p); ++j) {
    const std::int64_t row = m.point_row(p, j);
    Json sub{{"j", j},
             {"top", m.SublayerElevation(1, row)},
             {"bottom", m.SublayerElevation(2, row)},
             {"layer", m.SublayerLayer(row)},
             {"secondary", f.Stages.SecondarySettlement(row)}};
    Json drain = Json::array();
    for (std::int32_t k = 1; k <= DrainReportSlot::Written; ++k) drain.push_back(f.Stages.DrainFactorStore(k, row));
    sub["drain"] = std::move(drain);
    // The stress and settlement lists are keyed by stage position, with stage s at s - 1. Without
    // the block the members are absent, not empty.
    if (blocks.PointResults) {
      const ResultPointResults& r = f.PointResults;
      Json fin = Json::array(), total = Json::array(), cum = Json::array();
      for (std::int32_t s = 1; s <= m.StageCount; ++s) {
        fin.push_back(r.CumFinalSettlementByStage(s, row));
        total.push_back(r.StressTotal(s, row));
        cum.push_back(r.CumStress(s, row));
      }
      sub["initial_stress"] = r.InitialStress(row);
      sub["final"] = std::move(fin);
      sub["stress_total"] = std::move(total);
      sub["cum_stress"] = std::move(cum);
    }
    sublayers.push_back(std::move(sub));
  }
  point["sublayers"] = std::move(sublayers);
  // The curves are read from the slice of the last stage, so at least one stage is needed as well
  // as the block.
  if (blocks.PointCurves && m.StageCount >= 1) {
    ChartData settlement(m.TimePointCount, decimate);
    // The total is the first series and the sublayers follow in order, so series j is sublayer j.
    settlement.add("total", point_total_curve(f, p));
    for (std::int32_t j = 1; j <= m.SublayerCount(p); ++j) {
      settlement.add("sublayer " + std::to_string(j), point_sublayer_curve(f, m.point_row(p, j)));
    }
    point["settlement"] = settlement.take();
    // The degree divides the curve by the final settlement, which lives in the results block, so
    // this part needs both blocks.
    if (blocks.PointResults) {
      // Computed once and used for both the chart and the stage rows, so the U in the table is the
      // value of the curve before any reduction.
      const std::vector<std::optional<double>> u = point_average_degree(f, p);
      ChartData degree(m.TimePointCount, decimate);
      degree.add("U", u);
      point["degree"] = degree.take();
      point["final_total"] = point_final_settlement(f, p);
      point["stage_end"] = stage_end_rows(f, p, u);
      if (handover) {
        // Settlement still to come after handover, as the last day's total less the handover
        // day's: 48.0 at the end and 45.5 at handover leave 2.5. The full curve is used, because a
        // reduced one may not hold the handover day.
        const std::vector<double> total = point_total_curve(f, p);
        point["residual_after_handover"] =
            total.back() - total[static_cast<std::size_t>(std::clamp(*handover, 0, m.TimePointCount - 1))];
      }
    }
  }
  return point;
}

// The counterpart of point_section for soil elements. There is no total curve and no average
// degree here: the element chart shows its sublayers one by one, and the degree comes stored for
// each stage.
Json element_section(const ResultFile& f, std::int32_t l, bool decimate) {
  const ResultModel& m = f.Model;
  const ResultBlockSet& blocks = f.Layout.Blocks;
  Json element{{"n", l}, {"id", m.LayerId(l)}};
  Json sublayers = Json::array();
  for (std::int32_t i = 1; i <= m.ElementSublayerCount(l); ++i) {
    const std::int64_t row = m.element_row(l, i);
    Json sub{{"i", i},
             {"top", m.ElementSublayerElevation(1, row)},
             {"bottom", m.ElementSublayerElevation(2, row)},
             {"layer", m.ElementSublayerLayer(row)}};
    Json drain = Json::array();
    for (std::int32_t k = 1; k <= DrainReportSlot::Written; ++k)
      drain.push_back(f.Stages.ElementDrainFactorStore(k, row));
    sub["drain"] = std::move(drain);
    if (blocks.ElementResults) {
      const ResultElementResults& r = f.ElementResults;
      Json fin = Json::array(), total = Json::array();
      for (std::int32_t s = 1; s <= m.StageCount; ++s) {
        fin.push_back(r.ElementCumFinalSettlementByStage(s, row));
        total.push_back(r.ElementStressTotal(s, row));
      }
      sub["initial_stress"] = r.ElementInitialStress(row);
      sub["final"] = std::move(fin);
      sub["stress_total"] = std::move(total);
    }
    sublayers.push_back(std::move(sub));
  }
  element["sublayers"] = std::move(sublayers);
  // Strengths and degrees belong to the whole element, so they are indexed by stage and l rather
  // than by a sublayer row.
  if (blocks.ElementResults) {
    const ResultElementResults& r = f.ElementResults;
    element["cu_base"] = r.ElementCuBase(l);
    element["phi_first"] = r.ElementPhiFirst(l);
    Json stages = Json::array();
    for (std::int32_t s = 1; s <= m.StageCount; ++s) {
      stages.push_back({{"cu", r.ElementCuByStage(s, l)},
                        {"phi", r.ElementPhiByStage(s, l)},
                        {"degree", r.ElementStageDegree(s, l)}});
    }
    element["stages"] = std::move(stages);
  }
  // The sublayers are the only series of this chart, so an element without any gets no chart at
  // all.
  if (blocks.ElementCurves && m.ElementSublayerCount(l) > 0) {
    ChartData curves(m.TimePointCount, decimate);
    for (std::int32_t i = 1; i <= m.ElementSublayerCount(l); ++i) {
      curves.add("sublayer " + std::to_string(i), element_sublayer_curve(f, m.element_row(l, i)));
    }
    element["settlement"] = curves.take();
  }
  return element;
}

// Number of curve values the page would embed in full.
std::int64_t curve_values(const ResultFile& f) {
  const ResultModel& m = f.Model;
  // Each point brings two series, its total and its U, and every sublayer row brings one more.
  // With 1000 time points, 3 points, 30 point rows and 20 element rows the count is 1000 * (6 + 30
  // + 20) = 56000. It comes from the model's sizes alone, whether or not a block is present.
  const std::int64_t point_series = 2 * m.CalcPointCount + m.SublayerRows;
  return static_cast<std::int64_t>(m.TimePointCount) * (point_series + m.ElementSublayerRows);
}

// Keeps "</script" out of the embedded JSON so the data cannot end its script element.
std::string script_safe(std::string text) {
  // In JSON, "</" can occur only inside a string, where "\/" is a valid escape for "/", so the
  // parsed text is unchanged. The search resumes after the three characters just written.
  for (std::size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 3))
    text.replace(at, 2, "<\\/");
  return text;
}

// The arrays run in parallel, one entry for each reading. Excluded readings stay in them and are
// only marked, so the page can still draw them.
Json measured_section(const PointComparison& c) {
  Json days = Json::array(), measured = Json::array(), predicted = Json::array(), residual = Json::array();
  for (std::size_t i = 0; i < c.Day.size(); ++i) {
    days.push_back(c.Day[i]);
    measured.push_back(c.Measured[i]);
    predicted.push_back(c.Predicted[i]);
    residual.push_back(c.Residual[i]);
  }
  // Why each reading is flagged ("" when not) and whether it is left out of the statistics, for hollow markers.
  Json flag = Json::array(), excluded = Json::array();
  // Excluded is stored as a number, and the comparison turns it into a JSON boolean.
  for (std::size_t i = 0; i < c.Day.size(); ++i) flag.push_back(c.Flag[i]), excluded.push_back(c.Excluded[i] != 0);
  return Json{{"day", std::move(days)},
              {"measured", std::move(measured)},
              {"predicted", std::move(predicted)},
              {"residual", std::move(residual)},
              {"flag", std::move(flag)},
              {"excluded", std::move(excluded)},
              {"rmse", c.Rmse},
              {"bias", c.Bias}};
}

// Page code of report extensions (their own files under tools/result/report/, embedded by the CMake list of
// assets), run after the data and before the page code so that their blocks are registered when it builds the
// page. A function rather than a table: the assets are initialised in another translation unit.
std::vector<std::string_view> report_extension_js() { return {kPlatesJs, kRigorousJs}; }

// The "name" member of entity `index` of the JSON model's array `key`; empty for an input file or no name.
std::string name_of(const ReportModel& rm, const char* key, std::size_t index) {
  const Json& doc = rm.Document;
  // The order of these tests matters: the document is const, and reading a missing key from a
  // const JSON object is not allowed, so contains() must come first. Names are matched by
  // position, so the index must be that of the same entity in the parsed model.
  if (!doc.is_object() || !doc.contains(key) || !doc[key].is_array() || index >= doc[key].size()) return {};
  const Json& entity = doc[key][index];
  if (!entity.is_object() || !entity.contains("name") || !entity["name"].is_string()) return {};
  return entity["name"].get<std::string>();
}

// The control point's degree U = settlement / final settlement of stage k's own curve, on the day stage k + 1
// started after re-timing: what the schedule adjustment compared with stage k's target degree.
Json degree_reached(const ResultFile& f, std::int32_t control, std::int32_t k) {
  const ResultModel& m = f.Model;
  // The last stage has no following start day to measure at, so it yields null, as does a control
  // point outside 1 to CalcPointCount.
  if (control < 1 || control > m.CalcPointCount || k >= m.StageCount || !f.Layout.Blocks.PointCurves ||
      !f.Layout.Blocks.PointResults)
    return nullptr;
  // The start days count from 0 while the curve index counts from 1, hence day + 1 in the loop
  // below.
  const std::int32_t day = f.Stages.StageStartDay(k + 1);
  if (day < 0 || day > m.TimePointCount - 1) return nullptr;
  double settled = 0.0, final_settlement = 0.0;
  for (std::int32_t j = 1; j <= m.SublayerCount(control); ++j) {
    const std::int64_t row = m.point_row(control, j);
    // Stage k's own slice is read here, not the last stage's as in point_total_curve, and the
    // final settlement is taken for the same stage k. A sum of 30 settled against 40 final gives
    // 0.75.
    settled += f.PointCurves(day + 1, 1, k, row);
    final_settlement += f.PointResults.CumFinalSettlementByStage(k, row);
  }
  // Without any final settlement the degree is undefined and the page gets null, in line with
  // point_average_degree.
  if (final_settlement == 0.0) return nullptr;
  return settled / final_settlement;
}

// Describes the input model that goes with the results. The result file is needed for only two
// things: the degree each stage reached and the re-timed periods.
Json model_data(const ReportModel& rm, const ResultFile& f) {
  const model::Model& mo = rm.Model;
  Json d;
  d["file"] = rm.Path;
  d["title"] = mo.title;
  d["method"] = mo.options.method_switch;
  d["time_unit_code"] = mo.constants.time_unit_code;
  d["analysis_duration"] = mo.options.analysis_duration;
  d["control_point"] = mo.options.control_point;
  d["point_analysis"] = mo.options.point_analysis_on;
  d["element_analysis"] = mo.options.element_analysis_on;
  Json points = Json::array();
  for (std::size_t i = 0; i < mo.calc_points.size(); ++i) {
    points.push_back(
        {{"id", mo.calc_points[i].id}, {"name", name_of(rm, "calc_points", i)}, {"x", mo.calc_points[i].x}});
  }
  d["points"] = std::move(points);
  Json layers = Json::array();
  for (std::size_t i = 0; i < mo.layers.size(); ++i) {
    const model::Layer& l = mo.layers[i];
    layers.push_back(
        {{"id", l.id}, {"name", name_of(rm, "layers", i)}, {"material", l.material}, {"improvement", l.improvement}});
  }
  d["layers"] = std::move(layers);
  Json materials = Json::array();
  for (std::size_t i = 0; i < mo.materials.size(); ++i) {
    const model::Material& x = mo.materials[i];
    materials.push_back({{"id", x.id},
                         {"name", name_of(rm, "materials", i)},
                         {"soil_type", x.soil_type},
                         {"secondary", x.secondary_coefficient}});
  }
  d["materials"] = std::move(materials);
  Json improvements = Json::array();
  for (std::size_t i = 0; i < mo.improvements.size(); ++i) {
    const model::Improvement& x = mo.improvements[i];
    improvements.push_back({{"id", x.id},
                            {"name", name_of(rm, "improvements", i)},
                            {"kind", x.kind},
                            {"drain_method", x.drain_method},
                            {"smear_well", x.smear_well},
                            {"spacing", x.spacing},
                            {"diameter", x.diameter}});
  }
  d["improvements"] = std::move(improvements);
  Json embankments = Json::array();
  for (std::size_t i = 0; i < mo.embankments.size(); ++i)
    embankments.push_back({{"id", mo.embankments[i].id}, {"name", name_of(rm, "embankments", i)}});
  d["embankments"] = std::move(embankments);
  Json stages = Json::array();
  for (std::size_t i = 0; i < mo.stages.size(); ++i) {
    // The list position counts from 0, the result arrays from 1. This pairs the stages of the
    // model with those of the file by order, not by id.
    const auto k = static_cast<std::int32_t>(i + 1);
    stages.push_back({{"id", mo.stages[i].id},
                      {"name", name_of(rm, "stages", i)},
                      {"target_degree", mo.stages[i].target_degree},
                      {"degree_reached", degree_reached(f, mo.options.control_point, k)}});
  }
  d["stages"] = std::move(stages);
  // The drawing of the section, by the renderer the model view uses.
  d["section"] = model::section_view_data(mo);
  // The drawing names each stage by its period: the one the run used, after re-timing.
  const std::vector<StagePeriod> periods = stage_periods(f);
  Json& drawn = d["section"]["stages"];
  // Bounded by both lists, so a model and a result file with different stage counts do not index
  // past either; surplus drawn stages keep the days the renderer gave them.
  for (std::size_t k = 0; k < drawn.size() && k < periods.size(); ++k) {
    drawn[k]["start"] = periods[k].Start;
    drawn[k]["end"] = periods[k].End;
  }
  return d;
}

}  // namespace

// All checks and all computing come before the first write to the stream, so a missing library, an
// incomplete file or a bad handover day throws without leaving a partial page.
void write_report(std::ostream& out, const ResultFile& f, const ReportRequest& request) {
  if (!kHaveChartLibrary) {
    throw MissingDataError(
        "this consol1d-result was built without the charting library: run scripts/setup, then build again");
  }
  if (!f.Complete) throw MissingDataError(f.Problem);
  const ResultModel& m = f.Model;
  // Days count from 0, so 366 time points allow a handover from day 0 to day 365.
  if (request.HandoverDay && (*request.HandoverDay < 0 || *request.HandoverDay > m.TimePointCount - 1)) {
    throw UsageError("--handover " + std::to_string(*request.HandoverDay) + ": not a day of the analysis (0 to " +
                     std::to_string(m.TimePointCount - 1) + ")");
  }
  // Decided once for the whole page, so all charts are either full or reduced. A count equal to
  // the limit is still embedded in full. The flag, the limit and the column count go into the data
  // along with the curves.
  const bool decimate = curve_values(f) > request.FullValuesLimit;
  Json data;
  data["summary"] = model_summary(f, request);
  data["decimated"] = decimate;
  data["full_values_limit"] = request.FullValuesLimit;
  data["columns"] = kReportColumns;
  // Null stands for no handover day, which keeps it distinct from a handover on day 0.
  data["handover"] = request.HandoverDay ? Json(*request.HandoverDay) : Json();
  if (request.Model) data["model"] = model_data(*request.Model, f);
  data["points"] = Json::array();
  for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
    Json point = point_section(f, p, decimate, request.HandoverDay);
    // Comparisons are matched by the point's running number. If several carry the same number, the
    // last one is kept; a point without readings has no "measured" member.
    for (const PointComparison& c : request.Measured)
      if (c.Point == p) point["measured"] = measured_section(c);
    data["points"].push_back(std::move(point));
  }
  data["elements"] = Json::array();
  for (std::int32_t l = 1; l <= m.LayerCount; ++l) data["elements"].push_back(element_section(f, l, decimate));
  Json piles = Json::array();
  for (std::int32_t i = 1; i <= m.ImprovementCount; ++i) {
    piles.push_back({{"n", i},
                     {"id", m.ImprovementId(i)},
                     {"area_ratio", f.Stages.PileSummary(PileSummaryRow::AreaRatio, i)},
                     {"clay", f.Stages.PileSummary(PileSummaryRow::SoilFactor, i)},
                     {"sand", f.Stages.PileSummary(PileSummaryRow::PileFactor, i)}});
  }
  data["piles"] = std::move(piles);
  if (!request.Measured.empty()) data["plates"] = plates_page_data(f, request.Measured);
  // Passed through unchanged. The member is left out when there is nothing to show, as with
  // "model" and "plates".
  if (!request.Rigorous.is_null()) data["rigorous"] = request.Rigorous;  // drawn by rigorous.js

  // Only the file name goes into the title, not its directory. The model's title comes from input,
  // so the whole text is escaped when it is written.
  std::string title = "consol1d report: " + std::filesystem::path(request.Path).filename().string();
  if (request.Model) title = request.Model->Model.title + " — " + title;
  // The order of the scripts matters: the chart library and the shared page code come first
  // because later scripts use them, then the data. The data block has a JSON type, so the browser
  // does not run it and the page code has to find and parse it.
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << page::escape_html(title)
      << "</title>\n<style>\n"
      << kUplotCss << "\n"
      << page::kPageCss << "\n"
      << kReportCss << "\n</style>\n</head>\n<body>\n<main id=\"report\"></main>\n"
      << "<script>\n"
      << kUplotJs << "\n</script>\n"
      << "<script>\n"
      << page::kPageJs << "\n"
      << page::kSectionJs << "\n</script>\n"
      << "<script id=\"report-data\" type=\"application/json\">" << script_safe(data.dump()) << "</script>\n";
  // Extensions register their blocks in window.consol1dReportExtensions before the page code runs.
  for (const std::string_view extension : report_extension_js()) out << "<script>\n" << extension << "\n</script>\n";
  // Comes last so that the main element, the data and the extensions all exist when it runs.
  out << "<script>\n" << kReportJs << "\n</script>\n</body>\n</html>\n";
}

// A shorter form for callers without a model or handover day: the fields not set here keep the
// defaults of ReportRequest, and the work and the checks are those of the overload above.
void write_report(std::ostream& out, const ResultFile& f, const std::string& path,
                  const std::vector<PointComparison>& measured, std::int64_t full_values_limit,
                  const Json& rigorous) {
  ReportRequest request;
  request.Path = path;
  request.Measured = measured;
  request.FullValuesLimit = full_values_limit;
  request.Rigorous = rigorous;
  write_report(out, f, request);
}

}  // namespace consol1d::result_tool
