// consol1d-result: summary, JSON dump and CSV tables of a result file, on top of the result reader.
#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "field_data.hpp"
#include "output/result_reader.hpp"
#include "store/table_rows.hpp"

namespace consol1d::result_tool {

// Exit statuses of consol1d-result.
enum ToolStatus : int {
  kToolOk = 0,
  kToolBadFile = 1,     // unreadable, not a result file, incomplete, or the requested block is absent
  kToolUsage = 2,       // bad command line (unknown command or option, filter out of range)
  kToolOutputFail = 3,  // the output file given with -o could not be written
  kToolBadInput = 4,    // a measurement file or JSON model that cannot be used
};

// The command line is wrong for this file (a filter out of range or not applying to the table).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file lacks what the command needs (a block that the run did not write, an incomplete file).
class MissingDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class CsvTable {
  PointCurves,
  ElementCurves,
  Stresses,
  FinalSettlements,
  Stages,
  StageLoads,
  PointTotals,
  Sublayers,
  DrainFactors,
  ElementResults,
  ElementStresses,
  ElementDrainFactors,
  Piles
};
inline constexpr CsvTable kCsvTables[] = {
    CsvTable::PointCurves,  CsvTable::ElementCurves,  CsvTable::Stresses,        CsvTable::FinalSettlements,
    CsvTable::Stages,       CsvTable::StageLoads,     CsvTable::PointTotals,     CsvTable::Sublayers,
    CsvTable::DrainFactors, CsvTable::ElementResults, CsvTable::ElementStresses, CsvTable::ElementDrainFactors,
    CsvTable::Piles};
std::optional<CsvTable> parse_csv_table(std::string_view name);
std::string csv_table_name(CsvTable table);

// Selects the rows of a table; an empty filter selects all. Points, soil elements and stages are chosen by id
// (`--point`, `--element`, `--stage`) or by 1-based position (`--point-index`, ...); sublayers have no id and
// are positions under the point or element.
struct CsvFilter {
  std::optional<int> Point;  // positions
  std::optional<int> Element;
  std::optional<int> Sublayer;
  std::optional<int> Stage;
  std::optional<int> PointId;  // ids, turned into positions before the table is written
  std::optional<int> ElementId;
  std::optional<int> StageId;
};

// Throws MissingDataError when the file lacks the table's block, UsageError for a filter that does not apply
// or names no entity of the file; returns the filter with its ids turned into positions.
CsvFilter check_csv_request(const ResultFile& file, CsvTable table, const CsvFilter& filter);
void write_csv(std::ostream& out, const ResultFile& file, CsvTable table, const CsvFilter& filter);
void write_summary(std::ostream& out, const ResultFile& file, const std::string& path);
nlohmann::ordered_json to_json(const ResultFile& file, bool with_curves);

// A stage's period on the day axis after any re-timing: the file holds the re-timed start; the end is the start
// plus the input duration, cut at the last day of the curves (TimePointCount - 1).
struct StagePeriod {
  std::int32_t Start = 0;
  std::int32_t End = 0;
  std::int32_t InputDuration = 0;
};
std::vector<StagePeriod> stage_periods(const ResultFile& file);

// Total settlement of point p at every time point: the sum over its sublayers of the last stage's curve.
std::vector<double> point_total_curve(const ResultFile& file, std::int32_t p);
// Sum over the sublayers of point p of the final settlement after the last stage.
double point_final_settlement(const ResultFile& file, std::int32_t p);
// Average degree of consolidation U(t) = total settlement / final settlement (docs/result-format.md); empty
// where the final settlement is 0 and no degree is defined.
std::vector<std::optional<double>> point_average_degree(const ResultFile& file, std::int32_t p);

// The HTML report; throws MissingDataError when the build has no charting library or the file is incomplete.
// Above kReportFullValues embedded curve values, every curve is decimated to kReportColumns min/max pairs,
// each rounded to kReportDigits significant digits.
inline constexpr std::int64_t kReportFullValues = 1'000'000;
inline constexpr std::int32_t kReportColumns = 600;
inline constexpr int kReportDigits = 7;  // significant digits of a decimated value
struct ReportModel;
struct ReportRequest {
  std::string Path;      // the result file as named on the command line
  std::string Modified;  // its modification time, as shown on the page (empty: unknown)
  // Plate readings of compare_measurements, drawn as markers over the points' settlement curves.
  std::vector<PointComparison> Measured;
  const ReportModel* Model = nullptr;       // the model beside the result, already checked to match it
  std::optional<std::int32_t> HandoverDay;  // adds each point's residual settlement from this day to the end
  std::int64_t FullValuesLimit = kReportFullValues;
  nlohmann::ordered_json Rigorous;  // rigorous_report_data of consol1d-result rigorous's curves, or null
};
// Throws UsageError for a handover day outside the analysis.
void write_report(std::ostream& out, const ResultFile& file, const ReportRequest& request);
// `measured` adds the plate readings of compare_measurements as markers over the points' settlement curves.
void write_report(std::ostream& out, const ResultFile& file, const std::string& path,
                  const std::vector<PointComparison>& measured = {},
                  std::int64_t full_values_limit = kReportFullValues,
                  const nlohmann::ordered_json& rigorous = nullptr);

// Shortest text that reads back as the same double.
std::string format_number(double value);

// The whole command line; returns the exit status.
int run_result_tool(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace consol1d::result_tool
