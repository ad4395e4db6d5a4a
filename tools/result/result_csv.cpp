// CSV tables of a result file, one row per selected point/element, sublayer, stage (and time point).
#include <charconv>
#include <ostream>

#include "entity_ids.hpp"
#include "result_tool.hpp"

namespace consol1d::result_tool {
namespace {

// Turns parts of a result file into comma-separated text. write_csv first calls check_csv_request,
// which refuses an incomplete file, resolves the filter and confirms that the needed blocks are
// present; the table's writer runs after that, so a refused request leaves the stream untouched.
// The writers read positions counted from 1 from the resolved filter, never ids, and send each
// data line through a CsvRow, which places the commas and ends the line when it is destroyed.
// spec_of ties a table to its command-line name and the filters it accepts, and both name parsing
// and filter checking rely on it.
struct TableSpec {
  const char* name;
  bool points, elements, sublayers, stages;  // which filters apply
};

// The flags stand in the order points, elements, sublayers, stages: drain-factors, for example,
// takes a point and a sublayer but no stage. parse_csv_table matches the name and the error
// messages print it, so changing it changes the command line.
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
  // Reached only by a value outside the enumerators; such a table would refuse every filter.
  return {"?", false, false, false, false};
}

// Turns the id filters into positions (an id no entity holds is refused with the file's ids) and checks that
// every filter applies to the table and names an existing entity; a sublayer must exist under one of the
// selected points or elements.
CsvFilter resolve_filter(const ResultFile& f, CsvTable table, const CsvFilter& filter) {
  const TableSpec table_spec = spec_of(table);
  // Refusing a filter that does not apply keeps the user from taking an unfiltered table for a
  // filtered one.
  auto reject = [&table_spec](bool given, bool applies, const char* option) {
    if (given && !applies)
      throw UsageError(std::string("--") + option + " does not apply to --what " + table_spec.name);
  };
  // The message names the option as the user gave it, by id or by index; when both are given, it
  // names the id form.
  reject(filter.Point || filter.PointId, table_spec.points, filter.PointId ? "point" : "point-index");
  reject(filter.Element || filter.ElementId, table_spec.elements, filter.ElementId ? "element" : "element-index");
  reject(filter.Sublayer.has_value(), table_spec.sublayers, "sublayer");
  reject(filter.Stage || filter.StageId, table_spec.stages, filter.StageId ? "stage" : "stage-index");
  const ResultModel& m = f.Model;
  CsvFilter resolved = filter;
  // position refers to a member of resolved, so assigning through it below changes the filter that
  // is returned, even though the loop variable is const. id refers to the caller's filter.
  struct Choice {
    std::optional<int>& position;
    const std::optional<int>& id;
    EntityKind kind;
    const char* option;
  };
  for (const Choice& c : {Choice{resolved.Point, filter.PointId, EntityKind::CalcPoint, "--point"},
                          Choice{resolved.Element, filter.ElementId, EntityKind::SoilElement, "--element"},
                          Choice{resolved.Stage, filter.StageId, EntityKind::Stage, "--stage"}}) {
    // resolved began as a copy of filter, so a position found here, before anything is assigned,
    // was given by the user.
    if (c.id && c.position) throw UsageError(std::string(c.option) + " and " + c.option + "-index exclude each other");
    // An id is looked up and its position stored; a position given directly is only checked. The
    // id itself stays set in the resolved filter next to the position.
    if (c.id)
      c.position = position_of_id(m, c.kind, *c.id, c.option);
    else if (c.position)
      check_position(m, c.kind, *c.position, std::string(c.option) + "-index");
  }
  if (!resolved.Sublayer) return resolved;
  // Highest sublayer count among the selected entities. With two points of 5 and 8 sublayers and
  // no point filter, sublayer 7 is accepted and gives rows for the second point alone; with the
  // first point selected it is refused. If there are no entities, this stays 0 and every sublayer
  // number is refused.
  std::int64_t most = 0;
  // Each table that accepts a sublayer accepts either points or elements, not both, so the else
  // branch can take elements for granted.
  if (table_spec.points) {
    for (std::int32_t p = 1; p <= m.CalcPointCount; ++p)
      if (!resolved.Point || *resolved.Point == p) most = std::max<std::int64_t>(most, m.SublayerCount(p));
  } else {
    for (std::int32_t l = 1; l <= m.LayerCount; ++l)
      if (!resolved.Element || *resolved.Element == l) most = std::max<std::int64_t>(most, m.ElementSublayerCount(l));
  }
  if (*resolved.Sublayer < 1 || *resolved.Sublayer > most) {
    throw UsageError("--sublayer " + std::to_string(*resolved.Sublayer) + ": the selected entities have " +
                     std::to_string(most) + " sublayers at most");
  }
  return resolved;
}

// Throws MissingDataError, not UsageError: the request is well formed, but this file cannot answer
// it.
void require(bool present, const char* block) {
  if (!present) throw MissingDataError(std::string("the file holds no ") + block);
}

// An unset filter lets every value through. The value is a position counted from 1, never an id.
bool selected(const std::optional<int>& filter, int value) { return !filter || *filter == value; }

// One output line. A temporary lives until the end of its full expression, so CsvRow(out) << a <<
// b; ends its line at the semicolon, while a named row ends it on leaving its scope. Two rows must
// not be open on the same stream at once, or their cells would mix.
class CsvRow {
 public:
  explicit CsvRow(std::ostream& out) : out_(out) {}
  ~CsvRow() { out_ << '\n'; }
  CsvRow& operator<<(std::int32_t v) { return cell(std::to_string(v)); }
  CsvRow& operator<<(std::int64_t v) { return cell(std::to_string(v)); }
  CsvRow& operator<<(double v) { return cell(format_number(v)); }
  // Text goes out without quoting, so it must hold no comma, quote or line break. The load kinds
  // in stage_loads are the text cells that come this way.
  CsvRow& operator<<(const char* v) { return cell(v); }
  // A missing value gives an empty cell; its comma is still written, so the later columns keep
  // their places.
  CsvRow& operator<<(const std::optional<double>& v) { return cell(v ? format_number(*v) : std::string()); }

 private:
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
  // p and j are the numbers shown to the user, and row is the single index under which the result
  // keeps that sublayer's data. Rows come out by point first, then by sublayer.
  for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
    if (!selected(filter.Point, p)) continue;
    for (std::int32_t j = 1; j <= m.SublayerCount(p); ++j) {
      if (selected(filter.Sublayer, j)) visit(p, j, m.point_row(p, j));
    }
  }
}

void point_curves(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  // The names must stay in the order of the cells streamed below; nothing checks that the two
  // agree.
  out << "point_index,point_id,sublayer,curve_stage_index,curve_stage_id,time_point,day,settlement_m,"
         "ratio_to_active_stage_final,ratio_to_last_stage_final\n";
  for_point_sublayers(m, filter, [&](std::int32_t p, std::int32_t j, std::int64_t row) {
    for (std::int32_t k = 1; k <= m.StageCount; ++k) {
      if (!selected(filter.Stage, k)) continue;
      // The second index of PointCurves picks the quantity: 1 is the settlement, 2 and 3 the two
      // ratios in header order. Time runs fastest, so each curve comes out as one unbroken run of
      // lines.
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
  out << "element_index,element_id,sublayer,time_point,day,settlement_m,ratio_to_latest_final\n";
  // Element curves have no stage index, so a sublayer gives one line per time point, and spec_of
  // lets no stage filter through to here.
  for (std::int32_t l = 1; l <= m.LayerCount; ++l) {
    if (!selected(filter.Element, l)) continue;
    for (std::int32_t j = 1; j <= m.ElementSublayerCount(l); ++j) {
      if (!selected(filter.Sublayer, j)) continue;
      const std::int64_t row = m.element_row(l, j);
      for (std::int32_t i = 1; i <= m.TimePointCount; ++i) {
        CsvRow(out) << l << m.LayerId(l) << j << i << i - 1 << f.ElementCurves(i, 1, row) << f.ElementCurves(i, 2, row);
      }
    }
  }
}

void stresses(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  const ResultPointResults& r = f.PointResults;
  out << "point_index,point_id,sublayer,stage_index,stage_id,initial_effective_stress_kN_m2,"
         "cum_load_increment_kN_m2,cum_increment_after_pile_reduction_kN_m2\n";
  // The initial stress belongs to the sublayer, not to a stage. It is repeated on each stage's
  // line so that a line can be read alone, also when a stage filter leaves just one.
  for_point_sublayers(m, filter, [&](std::int32_t p, std::int32_t j, std::int64_t row) {
    for (std::int32_t s = 1; s <= m.StageCount; ++s) {
      if (!selected(filter.Stage, s)) continue;
      CsvRow(out) << p << m.CalcPointId(p) << j << s << m.StageId(s) << r.InitialStress(row) << r.StressTotal(s, row)
                  << r.CumStress(s, row);
    }
  });
}

void final_settlements(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  out << "point_index,point_id,sublayer,stage_index,stage_id,final_settlement_after_stage_m\n";
  // The values are cumulative over the stages, so adding up the lines of one sublayer would count
  // the earlier stages again.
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
  const std::vector<StagePeriod> periods = stage_periods(f);
  out << "stage_index,stage_id,input_start_day,input_end_day,stage_code,start_day_after_retiming,input_duration_days,"
         "end_day_after_retiming\n";
  for (std::int32_t s = 1; s <= m.StageCount; ++s) {
    if (!selected(filter.Stage, s)) continue;
    // Stages count from 1 and the vector from 0, so stage 1 reads periods[0]. This needs
    // stage_periods to return an entry for each stage, in stage order.
    const StagePeriod& period = periods[static_cast<std::size_t>(s - 1)];
    // The input days and code come from the model's stage table, the retimed start from the stage
    // block, and the duration and end from stage_periods.
    CsvRow(out) << s << m.StageId(s) << m.StageTable(StageRow::Start, s) << m.StageTable(StageRow::End, s)
                << m.StageTable(StageRow::Code, s) << f.Stages.StageStartDay(s) << period.InputDuration << period.End;
  }
}

void stage_loads(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  const ResultStageBlock& b = f.Stages;
  // The first of each pair is printed in the kind column; the second points into f.Stages, so
  // nothing is copied. A new load family needs just one more line here.
  const std::pair<const char*, const ResultStageList*> families[] = {{"embankment", &b.Embankments},
                                                                     {"point-load", &b.PointLoads},
                                                                     {"line-load", &b.LineLoads},
                                                                     {"strip-load", &b.StripLoads},
                                                                     {"rect-load", &b.RectLoads}};
  out << "point_index,point_id,stage_index,stage_id,kind,entry,entity_index,thickness_m_or_magnitude\n";
  for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
    if (!selected(filter.Point, p)) continue;
    for (std::int32_t s = 1; s <= m.StageCount; ++s) {
      if (!selected(filter.Stage, s)) continue;
      for (const auto& [kind, list] : families) {
        // Each stage and point has its own list, of any length. Entry e of ids belongs with entry
        // e of sizes, and the loop follows the length of ids, so sizes must be at least as long.
        // An empty list writes no line.
        const auto& ids = list->Id(s, p);
        const auto& sizes = list->Value(s, p);
        for (std::size_t e = 0; e < ids.size(); ++e) {
          // The cast is needed because CsvRow has no overload for std::size_t, and the call would
          // be ambiguous between the integer and double ones. The entity index is printed as
          // stored, without being turned into an id.
          CsvRow(out) << p << m.CalcPointId(p) << s << m.StageId(s) << kind << static_cast<std::int64_t>(e + 1)
                      << ids[e] << sizes[e];
        }
      }
    }
  }
}

void point_totals(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  out << "point_index,point_id,time_point,day,total_settlement_m,final_settlement_m,average_degree\n";
  for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
    if (!selected(filter.Point, p)) continue;
    // The curves and the final settlement are worked out once per point, outside the time loop.
    // Both vectors are read at i - 1, so they need an entry for each time point. A time point
    // without a degree leaves the last cell empty.
    const std::vector<double> total = point_total_curve(f, p);
    const std::vector<std::optional<double>> degree = point_average_degree(f, p);
    const double final_settlement = point_final_settlement(f, p);
    for (std::int32_t i = 1; i <= m.TimePointCount; ++i) {
      const auto at = static_cast<std::size_t>(i - 1);
      CsvRow(out) << p << m.CalcPointId(p) << i << i - 1 << total[at] << final_settlement << degree[at];
    }
  }
}

void sublayers(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  out << "point_index,point_id,sublayer,layer_index,layer_id,top_elevation_m,bottom_elevation_m,"
         "secondary_settlement_m\n";
  for_point_sublayers(m, filter, [&](std::int32_t p, std::int32_t j, std::int64_t row) {
    const std::int32_t layer = m.SublayerLayer(row);
    // A layer number outside 1 to LayerCount is printed as it is, with 0 as its id, since looking
    // it up would read outside the layer ids.
    CsvRow(out) << p << m.CalcPointId(p) << j << layer << (layer >= 1 && layer <= m.LayerCount ? m.LayerId(layer) : 0)
                << m.SublayerElevation(1, row) << m.SublayerElevation(2, row) << f.Stages.SecondarySettlement(row);
  });
}

// The seven slots of the drain record; what slots 4 to 7 hold depends on the drain method (docs/result-format.md).
constexpr const char* kDrainFactorColumns =
    "equivalent_diameter_m,drain_diameter_m,diameter_ratio_n,F_n,F_s_or_F_ne,F_r_or_L,F_total\n";

void drain_factors(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  out << "point_index,point_id,sublayer," << kDrainFactorColumns;
  for_point_sublayers(m, filter, [&](std::int32_t p, std::int32_t j, std::int64_t row) {
    // The row is named because its cells are added in a loop; its line ends when the lambda
    // returns.
    CsvRow r(out);
    r << p << m.CalcPointId(p) << j;
    // The header names seven slots, so DrainReportSlot::Written must equal 7 for the cells to line
    // up with the columns.
    for (std::int32_t k = 1; k <= DrainReportSlot::Written; ++k) r << f.Stages.DrainFactorStore(k, row);
  });
}

void element_results(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  const ResultElementResults& r = f.ElementResults;
  out << "element_index,element_id,stage_index,stage_id,cu_base_kN_m2,phi_after_stage_1_deg,cu_kN_m2,phi_deg,"
         "degree_at_stage_end\n";
  for (std::int32_t l = 1; l <= m.LayerCount; ++l) {
    if (!selected(filter.Element, l)) continue;
    for (std::int32_t s = 1; s <= m.StageCount; ++s) {
      if (!selected(filter.Stage, s)) continue;
      // The first two strength values belong to the element and repeat on each of its lines; the
      // other three are read by stage first, then element.
      CsvRow(out) << l << m.LayerId(l) << s << m.StageId(s) << r.ElementCuBase(l) << r.ElementPhiFirst(l)
                  << r.ElementCuByStage(s, l) << r.ElementPhiByStage(s, l) << r.ElementStageDegree(s, l);
    }
  }
}

// Calls visit(l, i, row) for every selected sublayer of every selected soil element.
template <typename Visit>
void for_element_sublayers(const ResultModel& m, const CsvFilter& filter, Visit visit) {
  for (std::int32_t l = 1; l <= m.LayerCount; ++l) {
    if (!selected(filter.Element, l)) continue;
    for (std::int32_t i = 1; i <= m.ElementSublayerCount(l); ++i) {
      // Element sublayers have their own row numbering: a row from element_row fits the element
      // arrays and must not be used with the point arrays.
      if (selected(filter.Sublayer, i)) visit(l, i, m.element_row(l, i));
    }
  }
}

void element_stresses(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  const ResultElementResults& r = f.ElementResults;
  out << "element_index,element_id,sublayer,top_elevation_m,bottom_elevation_m,stage_index,stage_id,"
         "initial_effective_stress_kN_m2,cum_load_increment_kN_m2,cum_increment_after_pile_reduction_kN_m2,"
         "final_settlement_after_stage_m\n";
  for_element_sublayers(m, filter, [&](std::int32_t l, std::int32_t i, std::int64_t row) {
    for (std::int32_t s = 1; s <= m.StageCount; ++s) {
      if (!selected(filter.Stage, s)) continue;
      // The elevations and the initial stress depend on the sublayer alone and repeat for each
      // stage; the last three values change with s.
      CsvRow(out) << l << m.LayerId(l) << i << m.ElementSublayerElevation(1, row) << m.ElementSublayerElevation(2, row)
                  << s << m.StageId(s) << r.ElementInitialStress(row) << r.ElementStressTotal(s, row)
                  << r.ElementCumStress(s, row) << r.ElementCumFinalSettlementByStage(s, row);
    }
  });
}

void element_drain_factors(std::ostream& out, const ResultFile& f, const CsvFilter& filter) {
  const ResultModel& m = f.Model;
  out << "element_index,element_id,sublayer," << kDrainFactorColumns;
  for_element_sublayers(m, filter, [&](std::int32_t l, std::int32_t i, std::int64_t row) {
    CsvRow r(out);
    r << l << m.LayerId(l) << i;
    // Same slots and column names as in drain_factors, but read from the element store, which goes
    // with element rows.
    for (std::int32_t k = 1; k <= DrainReportSlot::Written; ++k) r << f.Stages.ElementDrainFactorStore(k, row);
  });
}

// The filter is unnamed because spec_of allows none for this table: resolve_filter has already
// refused any that was given, and all improvement sets are listed.
void piles(std::ostream& out, const ResultFile& f, const CsvFilter&) {
  const ResultModel& m = f.Model;
  out << "improvement_index,improvement_id,area_ratio,stress_reduction_factor_clay,stress_reduction_factor_sand\n";
  for (std::int32_t i = 1; i <= m.ImprovementCount; ++i) {
    CsvRow(out) << i << m.ImprovementId(i) << f.Stages.PileSummary(PileSummaryRow::AreaRatio, i)
                << f.Stages.PileSummary(PileSummaryRow::SoilFactor, i)
                << f.Stages.PileSummary(PileSummaryRow::PileFactor, i);
  }
}

}  // namespace

std::optional<CsvTable> parse_csv_table(std::string_view name) {
  // The match is exact, including case. A new table must be added to kCsvTables as well as to
  // spec_of, or its name will not be found here.
  for (CsvTable t : kCsvTables) {
    if (name == spec_of(t).name) return t;
  }
  return std::nullopt;
}

std::string csv_table_name(CsvTable table) { return spec_of(table).name; }

// Without a precision, std::to_chars writes the shortest text that reads back as the same double,
// and always with a point whatever the locale: 0.1 gives 0.1, not a long run of digits. Such text
// is far shorter than the 64 characters provided.
std::string format_number(double value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  // to_chars adds no terminating zero, so the end of the text has to come from result.ptr.
  return std::string(text, result.ptr);
}

namespace {

// Keeps the writers from reading blocks that this file was written without. A writer that starts
// to use another block needs its check added here.
void require_blocks(const ResultFile& file, CsvTable table) {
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
      // The one table that needs two blocks; if both are missing, the message names the point
      // curves.
      require(blocks.PointCurves, "point curves");
      return require(blocks.PointResults, "point result block");
    case CsvTable::ElementResults:
    case CsvTable::ElementStresses:
      return require(blocks.ElementResults, "element result block");
    // These tables read the model and stage blocks, for which no presence flag is tested here.
    case CsvTable::Stages:
    case CsvTable::StageLoads:
    case CsvTable::Sublayers:
    case CsvTable::DrainFactors:
    case CsvTable::ElementDrainFactors:
    case CsvTable::Piles:
      return;
  }
}

}  // namespace

CsvFilter check_csv_request(const ResultFile& file, CsvTable table, const CsvFilter& filter) {
  // Completeness comes first because resolving the filter already reads counts and ids from the
  // file. A bad filter is then reported before a missing block.
  if (!file.Complete) throw MissingDataError(file.Problem);
  const CsvFilter resolved = resolve_filter(file, table, filter);
  require_blocks(file, table);
  return resolved;
}

void write_csv(std::ostream& out, const ResultFile& file, CsvTable table, const CsvFilter& requested) {
  // Expects the filter as the user gave it. One already returned by check_csv_request holds both
  // id and position wherever an id was given, and resolving it again would fail because the two
  // exclude each other.
  const CsvFilter filter = check_csv_request(file, table, requested);
  // With no default label, compilers that warn about unhandled enumerators can point out a new
  // table that has no writer yet.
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
