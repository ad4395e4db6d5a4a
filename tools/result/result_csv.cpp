// CSV tables of a result file, one row per selected point/element, sublayer, stage (and time point).
#include <charconv>
#include <ostream>

#include "result_tool.hpp"

namespace consol1d::result_tool {
namespace {

// Describes a table once for both name lookup and filter checks, so the two cannot disagree.
struct TableSpec {
  const char* name;
  bool points, elements, sublayers, stages;  // which filters apply
};

// A new CsvTable value needs a case here as well as in check_csv_request and write_csv. A table
// with sublayers set has exactly one of points and elements set, and check_filter relies on that.
TableSpec spec_of(CsvTable table) {
  switch (table) {
    case CsvTable::PointCurves:
      return {"point-curves", true, false, true, true};
    case CsvTable::ElementCurves:
      return {"element-curves", false, true, true, false};
    case CsvTable::Stresses:
      return {"stresses", true, false, true, true};
    case CsvTable::FinalSettlements:
      return {"final-settlements", true, false, true, true};
    case CsvTable::Stages:
      return {"stages", false, false, false, true};
    case CsvTable::StageLoads:
      return {"stage-loads", true, false, false, true};
    case CsvTable::PointTotals:
      return {"point-totals", true, false, false, false};
    case CsvTable::Sublayers:
      return {"sublayers", true, false, true, false};
    case CsvTable::DrainFactors:
      return {"drain-factors", true, false, true, false};
    case CsvTable::ElementResults:
      return {"element-results", false, true, false, true};
    case CsvTable::ElementStresses:
      return {"element-stresses", false, true, true, true};
    case CsvTable::ElementDrainFactors:
      return {"element-drain-factors", false, true, true, false};
    case CsvTable::Piles:
      return {"piles", false, false, false, false};
  }
  // Reached only for a value that is none of the listed enumerators; the flags then refuse each
  // filter.
  return {"?", false, false, false, false};
}

// An absent value passes. Numbers are 1-based, so a count of 0 refuses any value; `counted` is the
// noun that ends the message.
void check_range(const std::optional<int>& value, const char* what, std::int64_t count, const char* counted) {
  if (value && (*value < 1 || *value > count)) {
    throw UsageError(std::string("--") + what + " " + std::to_string(*value) + ": the file has " +
                     std::to_string(count) + " " + counted);
  }
}

// Filters must apply to the table and name existing entities; a sublayer must exist under one of the
// selected points or elements.
void check_filter(const ResultFile& f, CsvTable table, const CsvFilter& filter) {
  const TableSpec table_spec = spec_of(table);
  // A filter the table cannot use is an error and is not ignored, since the user would otherwise
  // take the full table for a filtered one.
  auto reject = [&table_spec](const std::optional<int>& value, bool applies, const char* option) {
    if (value && !applies)
      throw UsageError(std::string("--") + option + " does not apply to --what " + table_spec.name);
  };
  // Applicability is tested before the ranges, so a misplaced option is reported as such and not
  // as a number out of range. It also means that the range checks below see only filters the table
  // supports.
  reject(filter.Point, table_spec.points, "point");
  reject(filter.Element, table_spec.elements, "element");
  reject(filter.Sublayer, table_spec.sublayers, "sublayer");
  reject(filter.Stage, table_spec.stages, "stage");
  const ResultModel& m = f.Model;
  check_range(filter.Point, "point", m.CalcPointCount, "calculation points");
  check_range(filter.Element, "element", m.LayerCount, "soil elements");
  check_range(filter.Stage, "stage", m.StageCount, "stages");
  if (!filter.Sublayer) return;
  // Sublayer counts differ between points, so the limit is the largest count among the selected
  // ones. With 5 and 8 sublayers under two points, sublayer 7 is accepted without a point filter
  // and the first point simply gives no rows; with point 1 selected it is refused.
  std::int64_t most = 0;
  // The else branch can assume elements, because a table that accepts a sublayer filter is either
  // by point or by element.
  if (table_spec.points) {
    for (std::int32_t p = 1; p <= m.CalcPointCount; ++p)
      if (!filter.Point || *filter.Point == p) most = std::max<std::int64_t>(most, m.SublayerCount(p));
  } else {
    for (std::int32_t l = 1; l <= m.LayerCount; ++l)
      if (!filter.Element || *filter.Element == l) most = std::max<std::int64_t>(most, m.ElementSublayerCount(l));
  }
  check_range(filter.Sublayer, "sublayer", most, "sublayers under the selected entities at most");
}

// The text in `block` completes the message, so it is written as a noun without an article.
void require(bool present, const char* block) {
  if (!present) throw MissingDataError(std::string("the file holds no ") + block);
}

// An absent filter selects everything.
bool selected(const std::optional<int>& filter, int value) { return !filter || *filter == value; }

// Builds one line: cells are appended with << and the destructor ends the line. A temporary CsvRow
// therefore writes its row at the end of the statement, a named one at the end of its scope. It
// holds only a reference, so the stream must outlive it.
class CsvRow {
 public:
  explicit CsvRow(std::ostream& out) : out_(out) {}
  ~CsvRow() { out_ << '\n'; }
  CsvRow& operator<<(std::int32_t v) { return cell(std::to_string(v)); }
  CsvRow& operator<<(std::int64_t v) { return cell(std::to_string(v)); }
  CsvRow& operator<<(double v) { return cell(format_number(v)); }
  CsvRow& operator<<(const char* v) { return cell(v); }
  // A missing value still writes a cell, so the separators and the column count of the row stay
  // the same.
  CsvRow& operator<<(const std::optional<double>& v) { return cell(v ? format_number(*v) : std::string()); }

 private:
  // Puts the comma before each cell but the first, which avoids a trailing one. Text is written
  // without quoting, so a cell must not contain commas, quotes or line breaks; the writers here
  // pass numbers and fixed words only.
  CsvRow& cell(const std::string& text) {
    if (!first_) out_ << ',';
    out_ << text;
    first_ = false;
    return *this;
  }
  std::ostream& out_;
  bool first_ = true;
};

// Calls visit(p, j, row) for every selected sublayer of every selected point.
template <typename Visit>
void for_point_sublayers(const ResultModel& m, const CsvFilter& filter, Visit visit) {
  // The filter is applied before the row number is computed. The visitor receives the 1-based
  // numbers for the identifying columns and the row for the arrays stored by sublayer, with points
  // outermost in the order.
  for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
    if (!selected(filter.Point, p)) continue;
    for (std::int32_t j = 1; j <= m.SublayerCount(p); ++j) {
      if (selected(filter.Sublayer, j)) visit(p, j, m.point_row(p, j));
    }
  }
}

void point_curves(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  // The names must stay in the order of the << chain below, as nothing checks one against the
  // other. The same holds for the header of each table in this file.
  out << "point,point_id,sublayer,stage,stage_id,time_point,day,settlement_m,ratio_active_stage,ratio_last_stage\n";
  for_point_sublayers(m, filter, [&](std::int32_t p, std::int32_t j, std::int64_t row) {
    // Without filters a sublayer gives StageCount times TimePointCount rows, stage by stage with
    // the days running fastest. Rows are written as they are read, so the table is not built up in
    // memory.
    for (std::int32_t k = 1; k <= m.StageCount; ++k) {
      if (!selected(filter.Stage, k)) continue;
      for (std::int32_t i = 1; i <= m.TimePointCount; ++i) {
        // Time point i stands for day i - 1 on the one-day grid.
        CsvRow(out) << p << m.CalcPointId(p) << j << k << m.StageId(k) << i << i - 1 << f.PointCurves(i, 1, k, row)
                    << f.PointCurves(i, 2, k, row) << f.PointCurves(i, 3, k, row);
      }
    }
  });
}

void element_curves(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  // There is no stage column because these curves are indexed by time point, value and row only,
  // which is also why spec_of refuses a stage filter for this table.
  out << "element,layer_id,sublayer,time_point,day,settlement_m,ratio\n";
  for (std::int32_t l = 1; l <= m.LayerCount; ++l) {
    if (!selected(filter.Element, l)) continue;
    for (std::int32_t j = 1; j <= m.ElementSublayerCount(l); ++j) {
      if (!selected(filter.Sublayer, j)) continue;
      const std::int64_t row = m.element_row(l, j);
      for (std::int32_t i = 1; i <= m.TimePointCount; ++i) {
        // The day is i - 1, as in the point curves: time point 1 is day 0.
        CsvRow(out) << l << m.LayerId(l) << j << i << i - 1 << f.ElementCurves(i, 1, row) << f.ElementCurves(i, 2, row);
      }
    }
  }
}

void stresses(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  const ResultPointResults& r = f.PointResults;
  out << "point,point_id,sublayer,stage,stage_id,initial_stress_kN_m2,stress_total_kN_m2,cum_stress_kN_m2\n";
  for_point_sublayers(m, filter, [&](std::int32_t p, std::int32_t j, std::int64_t row) {
    for (std::int32_t s = 1; s <= m.StageCount; ++s) {
      if (!selected(filter.Stage, s)) continue;
      // InitialStress has no stage index, so its value repeats in each stage row of a sublayer.
      CsvRow(out) << p << m.CalcPointId(p) << j << s << m.StageId(s) << r.InitialStress(row) << r.StressTotal(s, row)
                  << r.CumStress(s, row);
    }
  });
}

void final_settlements(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  out << "point,point_id,sublayer,stage,stage_id,cum_final_settlement_m\n";
  // One row per sublayer and stage; adding up the sublayers of a point is left to point_totals,
  // which uses point_final_settlement.
  for_point_sublayers(m, filter, [&](std::int32_t p, std::int32_t j, std::int64_t row) {
    for (std::int32_t s = 1; s <= m.StageCount; ++s) {
      if (!selected(filter.Stage, s)) continue;
      CsvRow(out) << p << m.CalcPointId(p) << j << s << m.StageId(s)
                  << f.PointResults.CumFinalSettlementByStage(s, row);
    }
  });
}

void stages(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  // Fetched once for all rows. The vector is 0-based while stages count from 1, so stage 3 is
  // periods[2].
  const std::vector<StagePeriod> periods = stage_periods(f);
  out << "stage,stage_id,start_day_as_read,end_day,code,start_day,input_duration_days,end_day_after_retiming\n";
  for (std::int32_t s = 1; s <= m.StageCount; ++s) {
    if (!selected(filter.Stage, s)) continue;
    const StagePeriod& period = periods[static_cast<std::size_t>(s - 1)];
    // Two sources meet in this row: the first three values after the id come from the model's
    // stage table, the remaining ones from the stage block and from stage_periods. The start day
    // can therefore appear with two different values.
    CsvRow(out) << s << m.StageId(s) << m.StageTable(1, s) << m.StageTable(2, s) << m.StageTable(3, s)
                << f.Stages.StageStartDay(s) << period.InputDuration << period.End;
  }
}

void stage_loads(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  const ResultStageBlock& b = f.Stages;
  // The order of this array is the order of the kinds within a stage. Pointers keep the lists from
  // being copied.
  const std::pair<const char*, const ResultStageList*> families[] = {{"embankment", &b.Embankments},
                                                                     {"point-load", &b.PointLoads},
                                                                     {"line-load", &b.LineLoads},
                                                                     {"strip-load", &b.StripLoads},
                                                                     {"rect-load", &b.RectLoads}};
  out << "point,point_id,stage,stage_id,kind,entry,number,size_m_or_load\n";
  for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
    if (!selected(filter.Point, p)) continue;
    for (std::int32_t s = 1; s <= m.StageCount; ++s) {
      if (!selected(filter.Stage, s)) continue;
      for (const auto& [kind, list] : families) {
        const auto& ids = list->Id(s, p);
        const auto& sizes = list->Value(s, p);
        // The two lists run in parallel, one size or load for each id. The entry column is the
        // position in the list and starts again at 1 for each kind, stage and point, while the
        // number column is the stored id. An empty list gives no rows.
        for (std::size_t e = 0; e < ids.size(); ++e) {
          CsvRow(out) << p << m.CalcPointId(p) << s << m.StageId(s) << kind << static_cast<std::int64_t>(e + 1)
                      << ids[e] << sizes[e];
        }
      }
    }
  }
}

void point_totals(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  out << "point,point_id,time_point,day,total_settlement_m,final_settlement_m,average_degree\n";
  for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
    if (!selected(filter.Point, p)) continue;
    // The three summaries are computed once per point and not once per day. The curve and the
    // degrees are indexed by time point, so both need at least TimePointCount values.
    const std::vector<double> total = point_total_curve(f, p);
    const std::vector<std::optional<double>> degree = point_average_degree(f, p);
    const double final_settlement = point_final_settlement(f, p);
    for (std::int32_t i = 1; i <= m.TimePointCount; ++i) {
      const auto at = static_cast<std::size_t>(i - 1);
      // The final settlement repeats on each day. The degree is optional, and a day without one
      // ends in an empty cell after the last comma.
      CsvRow(out) << p << m.CalcPointId(p) << i << i - 1 << total[at] << final_settlement << degree[at];
    }
  }
}

void sublayers(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  out << "point,point_id,sublayer,layer,layer_id,top_m,bottom_m,secondary_settlement_m\n";
  for_point_sublayers(m, filter, [&](std::int32_t p, std::int32_t j, std::int64_t row) {
    // The layer number is written as stored, but it is used as an index for the id only when it
    // lies in 1..LayerCount; otherwise the id column shows 0.
    const std::int32_t layer = m.SublayerLayer(row);
    CsvRow(out) << p << m.CalcPointId(p) << j << layer << (layer >= 1 && layer <= m.LayerCount ? m.LayerId(layer) : 0)
                << m.SublayerElevation(1, row) << m.SublayerElevation(2, row) << f.Stages.SecondarySettlement(row);
  });
}

// Shared by the point and the element table. It ends the header line itself, and its seven names
// must match the loops from 1 to 7 in both writers.
constexpr const char* kDrainFactorColumns = "factor_1,factor_2,factor_3,factor_4,factor_5,factor_6,factor_7\n";

void drain_factors(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  out << "point,point_id,sublayer," << kDrainFactorColumns;
  for_point_sublayers(m, filter, [&](std::int32_t p, std::int32_t j, std::int64_t row) {
    // Named because the loop goes on adding cells to the same row; a temporary would end the line
    // after the first statement. The line break comes when the visitor returns.
    CsvRow r(out);
    r << p << m.CalcPointId(p) << j;
    for (std::int32_t k = 1; k <= 7; ++k) r << f.Stages.DrainFactorStore(k, row);
  });
}

void element_results(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  const ResultElementResults& r = f.ElementResults;
  out << "element,layer_id,stage,stage_id,cu_base_kN_m2,phi_first_deg,cu_kN_m2,phi_deg,stage_degree\n";
  for (std::int32_t l = 1; l <= m.LayerCount; ++l) {
    if (!selected(filter.Element, l)) continue;
    for (std::int32_t s = 1; s <= m.StageCount; ++s) {
      if (!selected(filter.Stage, s)) continue;
      // ElementCuBase and ElementPhiFirst are stored per element, so they repeat over the stages;
      // the other three values belong to the stage of the row.
      CsvRow(out) << l << m.LayerId(l) << s << m.StageId(s) << r.ElementCuBase(l) << r.ElementPhiFirst(l)
                  << r.ElementCuByStage(s, l) << r.ElementPhiByStage(s, l) << r.ElementStageDegree(s, l);
    }
  }
}

// Calls visit(l, i, row) for every selected sublayer of every selected soil element.
template <typename Visit>
void for_element_sublayers(const ResultModel& m, const CsvFilter& filter, Visit visit) {
  // The element counterpart of for_point_sublayers. Its rows come from element_row and fit only
  // the arrays stored by element sublayer, not those stored by point.
  for (std::int32_t l = 1; l <= m.LayerCount; ++l) {
    if (!selected(filter.Element, l)) continue;
    for (std::int32_t i = 1; i <= m.ElementSublayerCount(l); ++i) {
      if (selected(filter.Sublayer, i)) visit(l, i, m.element_row(l, i));
    }
  }
}

void element_stresses(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  const ResultElementResults& r = f.ElementResults;
  out << "element,layer_id,sublayer,top_m,bottom_m,stage,stage_id,initial_stress_kN_m2,stress_total_kN_m2,"
         "cum_stress_kN_m2,cum_final_settlement_m\n";
  for_element_sublayers(m, filter, [&](std::int32_t l, std::int32_t i, std::int64_t row) {
    for (std::int32_t s = 1; s <= m.StageCount; ++s) {
      if (!selected(filter.Stage, s)) continue;
      // The two elevations depend on the sublayer alone and repeat in each stage row, so every row
      // can be read without looking at another.
      CsvRow(out) << l << m.LayerId(l) << i << m.ElementSublayerElevation(1, row) << m.ElementSublayerElevation(2, row)
                  << s << m.StageId(s) << r.ElementInitialStress(row) << r.ElementStressTotal(s, row)
                  << r.ElementCumStress(s, row) << r.ElementCumFinalSettlementByStage(s, row);
    }
  });
}

void element_drain_factors(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  out << "element,layer_id,sublayer," << kDrainFactorColumns;
  for_element_sublayers(m, filter, [&](std::int32_t l, std::int32_t i, std::int64_t row) {
    // Named for the same reason as in drain_factors: the seven factors are added in a loop before
    // the line ends.
    CsvRow r(out);
    r << l << m.LayerId(l) << i;
    for (std::int32_t k = 1; k <= 7; ++k) r << f.Stages.ElementDrainFactorStore(k, row);
  });
}

// The filter has no name because none applies: check_filter refuses all four for this table before
// this function runs. The parameter keeps the signature in line with the other writers.
void piles(std::ostream& out, const ResultFile& f, const CsvFilter&) {
  const ResultModel& m = f.Model;
  out << "improvement,improvement_id,area_ratio,stress_factor_clay,stress_factor_sand\n";
  for (std::int32_t i = 1; i <= m.ImprovementCount; ++i) {
    CsvRow(out) << i << m.ImprovementId(i) << f.Stages.PileSummary(1, i) << f.Stages.PileSummary(2, i)
                << f.Stages.PileSummary(3, i);
  }
}

}  // namespace

// Compares with the names in spec_of exactly, including upper and lower case. A table can be found
// only if kCsvTables lists it; an unknown name gives an empty optional and leaves the error to the
// caller.
std::optional<CsvTable> parse_csv_table(std::string_view name) {
  for (CsvTable t : kCsvTables) {
    if (name == spec_of(t).name) return t;
  }
  return std::nullopt;
}

std::string csv_table_name(CsvTable table) { return spec_of(table).name; }

std::string format_number(double value) {
  char text[64];
  // std::to_chars writes the shortest text that reads back as the same double, and it ignores the
  // locale, so the decimal sign is always a point and cannot clash with the comma between cells.
  // 0.1 comes out as 0.1. The buffer is ample for that form.
  const auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars adds no terminating zero, so the end pointer sets the length.
  return std::string(text, result.ptr);
}

// Checks run from the general to the particular: a complete file, then the filters, then the
// blocks the table reads. A wrong option is thus reported as a usage error even when the block is
// absent too.
void check_csv_request(const ResultFile& file, CsvTable table, const CsvFilter& filter) {
  if (!file.Complete) throw MissingDataError(file.Problem);
  check_filter(file, table, filter);
  const ResultBlockSet& blocks = file.Layout.Blocks;
  switch (table) {
    case CsvTable::PointCurves:
      return require(blocks.PointCurves, "point curves");
    case CsvTable::ElementCurves:
      return require(blocks.ElementCurves, "element curves");
    case CsvTable::Stresses:
    case CsvTable::FinalSettlements:
      return require(blocks.PointResults, "point result block");
    case CsvTable::PointTotals:
      // Totals need the curves for the daily sum and the point results for the final value, so
      // both blocks are required and the first one missing is named.
      require(blocks.PointCurves, "point curves");
      return require(blocks.PointResults, "point result block");
    case CsvTable::ElementResults:
    case CsvTable::ElementStresses:
      return require(blocks.ElementResults, "element result block");
    // These tables read only the model and the stage block, for which there is no presence flag to
    // test here.
    case CsvTable::Stages:
    case CsvTable::StageLoads:
    case CsvTable::Sublayers:
    case CsvTable::DrainFactors:
    case CsvTable::ElementDrainFactors:
    case CsvTable::Piles:
      return;
  }
}

void write_csv(std::ostream& out, const ResultFile& file, CsvTable table, const CsvFilter& filter) {
  // Runs before the first byte is written, so a refused request leaves the output empty, without a
  // header that looks like an empty table. The writers below rely on it and check neither blocks
  // nor filter ranges themselves.
  check_csv_request(file, table, filter);
  switch (table) {
    case CsvTable::PointCurves:
      return point_curves(out, file, filter);
    case CsvTable::ElementCurves:
      return element_curves(out, file, filter);
    case CsvTable::Stresses:
      return stresses(out, file, filter);
    case CsvTable::FinalSettlements:
      return final_settlements(out, file, filter);
    case CsvTable::Stages:
      return stages(out, file, filter);
    case CsvTable::StageLoads:
      return stage_loads(out, file, filter);
    case CsvTable::PointTotals:
      return point_totals(out, file, filter);
    case CsvTable::Sublayers:
      return sublayers(out, file, filter);
    case CsvTable::DrainFactors:
      return drain_factors(out, file, filter);
    case CsvTable::ElementResults:
      return element_results(out, file, filter);
    case CsvTable::ElementStresses:
      return element_stresses(out, file, filter);
    case CsvTable::ElementDrainFactors:
      return element_drain_factors(out, file, filter);
    case CsvTable::Piles:
      return piles(out, file, filter);
  }
}

}  // namespace consol1d::result_tool
