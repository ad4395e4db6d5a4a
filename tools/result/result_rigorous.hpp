// consol1d-result rigorous: the run's columns solved again by the rigorous consolidation model (tools/rigorous)
// and compared with the solver's curves, point by point; and the report's view of that comparison.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "output/result_reader.hpp"
#include "rigorous_model.hpp"

namespace consol1d::result_tool {

struct RigorousRequest {
  std::string Input;   // the solver's input file
  std::string Result;  // its result file; empty: run the solver in a temporary folder
  std::string Output;  // the CSV of the curves; the summary goes beside it (see rigorous_summary_path)
  std::string Solver;
  bool Elements = false;
  std::optional<rigorous::Grid> Grid;  // fixed grid instead of refining
};

// Parses "CELLS,STEPS" (cells over each consolidating run, time steps per day); throws UsageError.
rigorous::Grid parse_rigorous_grid(const std::string& text);

// One column compared: the rigorous curve beside the solver's.
struct RigorousColumn {
  bool Element = false;
  std::int32_t Number = 0, Id = 0;
  double Final = 0.0;  // the solver's final settlement after the last stage
  std::vector<double> Solver, Rigorous;
  rigorous::Grid Grid;
  double GridChange = 0.0;
  bool Converged = true;
  std::vector<rigorous::Unmodelled> Unmodelled;
  std::vector<std::string> Notes;  // of the set-up (rigorous::ColumnSetup::notes)
};

// The differences that the CSV summary, the console and the report show (rigorous - solver).
struct RigorousDifference {
  double Largest = 0.0;  // of the largest magnitude
  std::int32_t LargestDay = 0;
  std::vector<double> AtStageEnd;  // at each stage's end day after re-timing
  double AtEnd = 0.0;              // at the last day
};
RigorousDifference rigorous_difference(const RigorousColumn& c, const ResultFile& result);

// Sets the columns up, solves them on every core (CONSOL1D_THREADS, as the solver) and compares.
// Throws UsageError, MissingDataError, and MeasurementError for an input or result that cannot be used.
std::vector<RigorousColumn> run_rigorous_check(const RigorousRequest& request, ResultFile& result);

// The summary file beside the curves: rigorous.csv -> rigorous-summary.csv.
std::string rigorous_summary_path(const std::string& output);
void write_rigorous_curves(std::ostream& out, const std::vector<RigorousColumn>& columns);
void write_rigorous_summary(std::ostream& out, const std::vector<RigorousColumn>& columns, const ResultFile& result);
void write_rigorous_table(std::ostream& out, const std::vector<RigorousColumn>& columns, const ResultFile& result);

// The curves CSV read back for the report (calculation points only); throws MeasurementError naming the line.
std::vector<RigorousColumn> read_rigorous_curves(const std::string& path, const ResultFile& result);
// The report's "rigorous" data: per point the rigorous curve on the chart's days and the difference table.
nlohmann::ordered_json rigorous_report_data(const std::vector<RigorousColumn>& columns, const ResultFile& result);

}  // namespace consol1d::result_tool

namespace CLI {
class App;
}

namespace consol1d::result_tool {

// The command line of `rigorous`, registered on the tool's parser and run on its own.
struct RigorousCommandLine {
  RigorousRequest Request;
  std::string Grid;
};
CLI::App* add_rigorous_command(CLI::App& app, RigorousCommandLine& cl);
// Runs the check and writes the CSV files and the console table; returns the exit status (4 for an input or
// result file that cannot be used, among them a result that does not match the input).
int run_rigorous_command(const RigorousCommandLine& cl, std::ostream& out, std::ostream& err);

}  // namespace consol1d::result_tool
