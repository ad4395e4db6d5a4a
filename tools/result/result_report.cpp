// The HTML report: one page holding the charting library, the page code and the result data as JSON, so it
// opens offline from the file alone. The page draws the charts; every number it shows is computed here.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "result_report_assets.hpp"
#include "result_tool.hpp"

namespace consol1d::result_tool {
namespace {

using Json = nlohmann::ordered_json;

// A chart's data: the day axis and its series. Above the size limit every series is reduced to its lowest and
// highest value in each of kReportColumns columns of days (in the order they occur), so peaks survive; the x
// values are then the first and last day of the column.
class ChartData {
 public:
  ChartData(std::int32_t time_points, bool decimate) : time_points_(time_points) {
    columns_ = decimate && time_points > 2 * kReportColumns ? kReportColumns : 0;
    Json x = Json::array();
    if (columns_ == 0) {
      for (std::int32_t d = 0; d < time_points; ++d) x.push_back(d);
    } else {
      for (std::int32_t c = 0; c < columns_; ++c) {
        x.push_back(first_day(c));
        x.push_back(first_day(c + 1) - 1);
      }
    }
    data_["x"] = std::move(x);
    data_["series"] = Json::array();
  }

  void add(const std::string& label, const std::vector<std::optional<double>>& values) {
    Json y = Json::array();
    // Decimated values are also rounded to kReportDigits significant digits: they stand for a pixel column.
    const bool round = columns_ > 0;
    auto put = [&y, round](const std::optional<double>& v) {
      if (!v) return y.push_back(nullptr);
      y.push_back(round ? rounded(*v) : *v);
    };
    if (columns_ == 0) {
      for (const auto& v : values) put(v);
    } else {
      for (std::int32_t c = 0; c < columns_; ++c) {
        const auto [low, high] = extremes(values, first_day(c), first_day(c + 1));
        put(low < high ? values[low] : values[high]);
        put(low < high ? values[high] : values[low]);
      }
    }
    data_["series"].push_back(Json{{"label", label}, {"y", std::move(y)}});
  }
  void add(const std::string& label, const std::vector<double>& values) {
    add(label, std::vector<std::optional<double>>(values.begin(), values.end()));
  }
  Json take() { return std::move(data_); }

  static double rounded(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", kReportDigits, v);
    return std::strtod(text, nullptr);
  }

 private:
  std::int32_t first_day(std::int32_t column) const {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(column) * time_points_ / columns_);
  }
  // Positions of the lowest and highest defined value in [begin, end).
  static std::pair<std::size_t, std::size_t> extremes(const std::vector<std::optional<double>>& v, std::int32_t begin,
                                                      std::int32_t end) {
    std::size_t low = static_cast<std::size_t>(begin), high = low;
    for (auto i = static_cast<std::size_t>(begin); i < static_cast<std::size_t>(end); ++i) {
      if (!v[i]) continue;
      if (!v[low] || *v[i] < *v[low]) low = i;
      if (!v[high] || *v[i] > *v[high]) high = i;
    }
    return {low, high};
  }
  std::int32_t time_points_;
  std::int32_t columns_ = 0;
  Json data_;
};

std::vector<double> point_sublayer_curve(const ResultFile& f, std::int64_t row) {
  const ResultModel& m = f.Model;
  std::vector<double> v;
  for (std::int32_t i = 1; i <= m.TimePointCount; ++i) v.push_back(f.PointCurves(i, 1, m.StageCount, row));
  return v;
}

std::vector<double> element_sublayer_curve(const ResultFile& f, std::int64_t row) {
  std::vector<double> v;
  for (std::int32_t i = 1; i <= f.Model.TimePointCount; ++i) v.push_back(f.ElementCurves(i, 1, row));
  return v;
}

Json ids(const Array<std::int32_t, 1>& a) {
  Json j = Json::array();
  for (std::int64_t i = 1; i <= a.extent(1); ++i) j.push_back(a(i));
  return j;
}

Json model_summary(const ResultFile& f, const std::string& path) {
  const ResultModel& m = f.Model;
  Json s;
  s["file"] = path;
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
  Json materials = Json::array();
  for (std::int32_t i = 1; i <= m.MaterialCount; ++i) {
    materials.push_back(
        {{"n", i}, {"id", m.MaterialId(i)}, {"cu0", m.MaterialCuInitial(i)}, {"phi0", m.MaterialPhiInitial(i)}});
  }
  s["materials"] = std::move(materials);
  Json stages = Json::array();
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

Json point_section(const ResultFile& f, std::int32_t p, bool decimate) {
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
  if (blocks.PointCurves && m.StageCount >= 1) {
    ChartData settlement(m.TimePointCount, decimate);
    settlement.add("total", point_total_curve(f, p));
    for (std::int32_t j = 1; j <= m.SublayerCount(p); ++j) {
      settlement.add("sublayer " + std::to_string(j), point_sublayer_curve(f, m.point_row(p, j)));
    }
    point["settlement"] = settlement.take();
    if (blocks.PointResults) {
      ChartData degree(m.TimePointCount, decimate);
      degree.add("U", point_average_degree(f, p));
      point["degree"] = degree.take();
      point["final_total"] = point_final_settlement(f, p);
    }
  }
  return point;
}

Json element_section(const ResultFile& f, std::int32_t l, bool decimate) {
  const ResultModel& m = f.Model;
  const ResultBlockSet& blocks = f.Layout.Blocks;
  Json element{{"n", l}, {"id", m.LayerId(l)}};
  Json sublayers = Json::array();
  for (std::int32_t i = 1; i <= m.ElementSublayerCount(l); ++i) {
    const std::int64_t row = m.element_row(l, i);
    Json sub{{"i", i}, {"top", m.ElementSublayerElevation(1, row)}, {"bottom", m.ElementSublayerElevation(2, row)}};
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
  const std::int64_t point_series = 2 * m.CalcPointCount + m.SublayerRows;
  return static_cast<std::int64_t>(m.TimePointCount) * (point_series + m.ElementSublayerRows);
}

// Keeps "</script" out of the embedded JSON so the data cannot end its script element.
std::string script_safe(std::string text) {
  for (std::size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at + 3))
    text.replace(at, 2, "<\\/");
  return text;
}

Json measured_section(const PointComparison& c) {
  Json days = Json::array(), measured = Json::array(), predicted = Json::array(), residual = Json::array();
  for (std::size_t i = 0; i < c.Day.size(); ++i) {
    days.push_back(c.Day[i]);
    measured.push_back(c.Measured[i]);
    predicted.push_back(c.Predicted[i]);
    residual.push_back(c.Residual[i]);
  }
  return Json{{"day", std::move(days)},
              {"measured", std::move(measured)},
              {"predicted", std::move(predicted)},
              {"residual", std::move(residual)},
              {"rmse", c.Rmse},
              {"bias", c.Bias}};
}

}  // namespace

void write_report(std::ostream& out, const ResultFile& f, const std::string& path,
                  const std::vector<PointComparison>& measured, std::int64_t full_values_limit) {
  if (!kHaveChartLibrary) {
    throw MissingDataError(
        "this consol1d-result was built without the charting library: run scripts/setup, then build again");
  }
  if (!f.Complete) throw MissingDataError(f.Problem);
  const bool decimate = curve_values(f) > full_values_limit;
  Json data;
  data["summary"] = model_summary(f, path);
  data["decimated"] = decimate;
  data["full_values_limit"] = full_values_limit;
  data["columns"] = kReportColumns;
  data["points"] = Json::array();
  for (std::int32_t p = 1; p <= f.Model.CalcPointCount; ++p) {
    Json point = point_section(f, p, decimate);
    for (const PointComparison& c : measured)
      if (c.Point == p) point["measured"] = measured_section(c);
    data["points"].push_back(std::move(point));
  }
  data["elements"] = Json::array();
  for (std::int32_t l = 1; l <= f.Model.LayerCount; ++l) data["elements"].push_back(element_section(f, l, decimate));
  Json piles = Json::array();
  for (std::int32_t i = 1; i <= f.Model.ImprovementCount; ++i) {
    piles.push_back({{"n", i},
                     {"id", f.Model.ImprovementId(i)},
                     {"area_ratio", f.Stages.PileSummary(PileSummaryRow::AreaRatio, i)},
                     {"clay", f.Stages.PileSummary(PileSummaryRow::SoilFactor, i)},
                     {"sand", f.Stages.PileSummary(PileSummaryRow::PileFactor, i)}});
  }
  data["piles"] = std::move(piles);

  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>consol1d report</title>\n"
      << "<style>\n"
      << kUplotCss << "\n"
      << kReportCss << "\n</style>\n</head>\n<body>\n<main id=\"report\"></main>\n"
      << "<script>\n"
      << kUplotJs << "\n</script>\n"
      << "<script id=\"report-data\" type=\"application/json\">" << script_safe(data.dump()) << "</script>\n"
      << "<script>\n"
      << kReportJs << "\n</script>\n</body>\n</html>\n";
}

}  // namespace consol1d::result_tool
