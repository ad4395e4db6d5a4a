// Command line of consol1d-result: summary | dump | csv | report, the field-measurement commands compare |
// forecast | calibrate, and options that settle which blocks a file holds.
#include "result_tool.hpp"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "field_calibrate.hpp"
#include "field_data.hpp"
#include "json_codec.hpp"

namespace consol1d::result_tool {
namespace {

// Parses one of seven subcommands into a single CommandLine, which CLI11 fills through references,
// and then carries it out. run_command handles calibrate first, since that one starts from a JSON
// model; the others share one read and decode of the result file before they branch, with csv as
// the last case. Results go to standard output or through with_output to a named file, while
// warnings and errors go to the error stream. Failures deeper down are thrown, and run_result_tool
// turns the types it catches into a message and an exit status.
constexpr const char* kIdRuleHelp =
    "Calculation points, soil elements and stages are named by their ids, as in the JSON model; a position only "
    "through an option that says so (--point-index, --element-index, --stage-index).";
constexpr const char* kExitStatusHelp =
    "Exit status: 0 ok; 1 unreadable, not a result file, incomplete, or the block asked for is absent; "
    "2 usage error; 3 the -o file could not be written; 4 the measurement file or the model cannot be used, or a "
    "forecast window holds a stage start or more than one consolidation regime.";

// One instance serves all subcommands. Several of them bind the same field, such as output or
// measured, which works because exactly one subcommand is accepted per run.
struct CommandLine {
  std::string path;
  std::string output;
  // Each holds "yes", "no" or nothing; empty means that the option was not given, and yes_no keeps
  // that third state.
  std::string point_curves, point_results, element_curves, element_results;
  bool no_curves = false;
  std::string what;
  CsvFilter filter;
  // Field measurements.
  std::string measured, report_page;
  // Kept beside reading and not inside it, so it must be copied into the read options before any
  // measurement file is read; checked_measurements and the calibrate branch both do this.
  std::optional<std::string> start_date;
  ReadOptions reading;
  bool keep_outliers = false;
  ForecastRequest forecast;
  CalibrationRequest calibration;
  // Stays empty unless --range is given; the limits already in calibration then remain.
  std::vector<double> range;
};

// An empty text becomes nullopt, which leaves the question of that block open for the decoder. Any
// other text than "yes" counts as no, so the function relies on the IsMember check that admits
// just the two words.
std::optional<bool> yes_no(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return text == "yes";
}

void add_file_options(CLI::App* sub, CommandLine& cl) {
  sub->add_option("file", cl.path, "result file (.GNP)")->required();
  const auto yes_or_no = CLI::IsMember({"yes", "no"});
  sub->add_option("--point-curves", cl.point_curves, "the file holds point curves (yes|no)")->check(yes_or_no);
  sub->add_option("--point-results", cl.point_results, "the file holds the point result block (yes|no)")
      ->check(yes_or_no);
  sub->add_option("--element-curves", cl.element_curves, "the file holds element curves (yes|no)")->check(yes_or_no);
  sub->add_option("--element-results", cl.element_results, "the file holds the element result block (yes|no)")
      ->check(yes_or_no);
}

// The callback runs only when the option is on the command line, so an unused filter stays empty
// and cannot be confused with a number such as 0. It holds a reference to value, which must
// therefore outlive the parsing.
void add_filter(CLI::App* sub, const char* name, std::optional<int>& value, const char* help) {
  sub->add_option_function<int>(
      name, [&value](const int& v) { value = v; }, help);
}

// Writes through fn to standard output, or to the -o file when one is given.
template <typename Write>
int with_output(const std::string& output, std::ostream& out, std::ostream& err, Write write) {
  if (output.empty()) {
    write(out);
    return kToolOk;
  }
  // Opening truncates an existing file at once, so callers make their checks before they get here.
  // Binary mode keeps line ends exactly as the writer produced them.
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  if (file) write(file);
  // Closing flushes the buffer, so the test below also catches an error that shows only at the
  // last write, such as a full disk. A file that could not be opened fails the same test.
  file.close();
  if (!file) {
    err << "consol1d-result: error: cannot write " << output << "\n";
    return kToolOutputFail;
  }
  return kToolOk;
}

// Goes to the error stream so that JSON or CSV on standard output stays parseable.
void warn_if_ambiguous(const ResultFile& f, std::ostream& err) {
  if (!f.ambiguous()) return;
  err << "consol1d-result: warning: " << f.Candidates.size()
      << " block layouts fit this file; taking the one that ends first. Name the blocks with --point-curves, "
         "--point-results, --element-curves, --element-results to settle it.\n";
}

// Every table the file can serve, one file per table named after it, in the folder given with -o.
int write_all_tables(const ResultFile& f, const std::string& folder, std::ostream& out, std::ostream& err) {
  if (folder.empty()) throw UsageError("--what all needs -o FOLDER");
  std::error_code ec;
  // This form reports through ec and does not throw. If the folder cannot be made, opening the
  // first table in it fails and with_output returns kToolOutputFail.
  std::filesystem::create_directories(folder, ec);
  for (CsvTable table : kCsvTables) {
    try {
      // Checked before the file is opened, so a table whose block is absent is skipped without
      // leaving an empty CSV behind. Only MissingDataError is swallowed; other exceptions still
      // reach the caller.
      check_csv_request(f, table, {});
    } catch (const MissingDataError&) {
      continue;  // a block this run did not write
    }
    const std::string path = (std::filesystem::path(folder) / (csv_table_name(table) + ".csv")).string();
    const int written = with_output(path, out, err, [&](std::ostream& o) { write_csv(o, f, table, {}); });
    // The first failed write ends the run; tables written before it stay in the folder.
    if (written != kToolOk) return written;
  }
  return kToolOk;
}

struct Commands {
  // Plain pointers to the subcommands; the CLI::App that created them owns them and must outlive
  // this struct.
  CLI::App *summary, *dump, *csv, *report, *compare, *forecast, *calibrate;
};

// Reads and checks the plate readings against the result file, printing the warnings and flagged readings.
MeasurementFile checked_measurements(const ResultFile& f, CommandLine& cl, std::ostream& err) {
  if (!f.Complete) throw MissingDataError(f.Problem);
  cl.reading.StartDate = cl.start_date;
  // The ids come from this result file, so they can be set only after decoding and must be in
  // place before the measurement file is read.
  cl.reading.PointIds = point_ids_of(f);
  MeasurementFile plates = read_measurements_file(cl.measured, cl.reading);
  check_readings(plates, &f, cl.keep_outliers);
  write_reading_notes(err, plates, cl.measured);
  return plates;
}

int run_command(const CLI::App& app, const Commands& c, CommandLine& cl, std::ostream& out, std::ostream& err) {
  // Must come before the decoding below: calibrate has no result file argument, so cl.path is
  // empty for it.
  if (app.got_subcommand(c.calibrate)) {
    // Both elements exist whenever the vector is not empty, because --range is declared with
    // exactly two values.
    if (!cl.range.empty()) cl.calibration.Low = cl.range[0], cl.calibration.High = cl.range[1];
    // Copies the whole set of read options, so the start date has to be set after this line or it
    // would be overwritten.
    cl.calibration.Reading = cl.reading;
    cl.calibration.Reading.StartDate = cl.start_date;
    cl.calibration.KeepOutliers = cl.keep_outliers;
    const CalibrationResult result = calibrate(cl.calibration, &err);
    write_calibration(out, cl.calibration, result);
    for (const std::string& w : result.Warnings) err << "consol1d-result: warning: " << w << "\n";
    // The calibration text has already gone to standard output; the fitted model itself is written
    // only when -o names a file for it.
    if (cl.output.empty()) return kToolOk;
    return with_output(cl.output, out, err, [&](std::ostream& o) { o << model::pretty_json(result.Model); });
  }
  ResultReadOptions options;
  options.PointCurves = yes_no(cl.point_curves);
  options.PointResults = yes_no(cl.point_results);
  options.ElementCurves = yes_no(cl.element_curves);
  options.ElementResults = yes_no(cl.element_results);
  const std::vector<std::uint8_t> bytes = read_file_bytes(cl.path);
  const ResultFile f = decode_result_file(bytes, options);
  warn_if_ambiguous(f, err);
  // Being incomplete is not an exception here: summary and dump still print what was decoded, but
  // the exit status becomes 1 so that scripts notice.
  const int file_status = f.Complete ? kToolOk : kToolBadFile;
  if (!f.Complete) err << "consol1d-result: " << cl.path << ": " << f.Problem << "\n";

  if (app.got_subcommand(c.summary)) {
    write_summary(out, f, cl.path);
    return file_status;
  }
  if (app.got_subcommand(c.dump)) {
    const int written =
        with_output(cl.output, out, err, [&](std::ostream& o) { o << to_json(f, !cl.no_curves).dump(1) << "\n"; });
    // A failed write takes precedence over an incomplete file: if both happen the status is 3, not
    // 1.
    return written != kToolOk ? written : file_status;
  }
  if (app.got_subcommand(c.report)) {
    // The problem text was already printed above, so returning the status is enough.
    if (!f.Complete) return file_status;
    std::vector<PointComparison> measured;
    // Without --measured the list stays empty and the page is written with no plate readings.
    if (!cl.measured.empty()) measured = compare_measurements(f, checked_measurements(f, cl, err).Plates);
    return with_output(cl.output, out, err, [&](std::ostream& o) { write_report(o, f, cl.path, measured); });
  }
  if (app.got_subcommand(c.compare)) {
    const MeasurementFile plates = checked_measurements(f, cl, err);
    const std::vector<PointComparison> comparisons = compare_measurements(f, plates.Plates);
    for (const PointComparison& p : comparisons) {
      // Outside counts readings later than the model's curves. They stay in the comparison, so the
      // user is told that the model side is held at its last value.
      if (p.Outside > 0)
        err << "consol1d-result: warning: point id " << p.PointId << ": " << p.Outside
            << " readings after the last day of the model's curves are compared with its last value\n";
    }
    // The page is written before the table, and a failure here returns at once, so no table is
    // written in that case.
    if (!cl.report_page.empty()) {
      const int written =
          with_output(cl.report_page, out, err, [&](std::ostream& o) { write_report(o, f, cl.path, comparisons); });
      if (written != kToolOk) return written;
    }
    return with_output(cl.output, out, err,
                       [&](std::ostream& o) { write_comparison(o, comparisons, plates.ExtraColumns); });
  }
  if (app.got_subcommand(c.forecast)) {
    if (!f.Complete) throw MissingDataError(f.Problem);
    const MeasurementFile plates = checked_measurements(f, cl, err);
    // Writes straight to the output stream, as forecast has no -o option.
    write_forecast(out, err, f, plates.Plates, cl.forecast);
    return kToolOk;
  }
  // Only csv gets this far, because every other subcommand has returned and the parser demands
  // one.
  if (cl.what == "all") {
    if (!f.Complete) throw MissingDataError(f.Problem);
    return write_all_tables(f, cl.output, out, err);
  }
  // --what was already limited to the known names by the parser; the test below covers a name that
  // parse_csv_table does not accept.
  const std::optional<CsvTable> table = parse_csv_table(cl.what);
  if (!table) throw UsageError("--what " + cl.what + ": not a table");
  // Filters and blocks are checked before the output file is opened, so a refusal leaves no empty file.
  check_csv_request(f, *table, cl.filter);
  return with_output(cl.output, out, err, [&](std::ostream& o) { write_csv(o, f, *table, cl.filter); });
}

}  // namespace

int run_result_tool(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Reads a consol1d result file: summary, JSON dump, CSV tables, HTML report.", "consol1d-result"};
  app.footer(std::string(kIdRuleHelp) + "\n" + kExitStatusHelp);
  // Exactly one subcommand, neither none nor two; the shared fields of CommandLine depend on it.
  app.require_subcommand(1, 1);
  // The options below store references into this object, so it has to exist before they are added
  // and last until run_command has returned.
  CommandLine cl;
  CLI::App* summary = app.add_subcommand("summary", "counts, blocks found, completeness, final settlements");
  CLI::App* dump = app.add_subcommand("dump", "JSON of everything the file holds");
  CLI::App* csv = app.add_subcommand("csv", "one table as CSV, or every table (--what all -o FOLDER)");
  CLI::App* report = app.add_subcommand("report", "self-contained HTML report with interactive charts");
  CLI::App* compare = app.add_subcommand("compare", "settlement-plate readings against the model's total settlement");
  CLI::App* forecast =
      app.add_subcommand("forecast", "final settlement and cv/ch from a plate's readings (Asaoka, hyperbolic)");
  CLI::App* calibrate_cmd =
      app.add_subcommand("calibrate", "scale model parameters to fit the plate readings, re-running the solver");
  // calibrate is left out, because it takes a JSON model and no result file.
  for (CLI::App* sub : {summary, dump, csv, report, compare, forecast}) add_file_options(sub, cl);
  const char* start_date_help = "date of day 0 (YYYY-MM-DD) for dated readings";
  // The four commands that can read plate measurements share these options and the fields behind
  // them.
  for (CLI::App* sub : {report, compare, forecast, calibrate_cmd}) {
    sub->add_option("--start-date", cl.start_date, start_date_help);
    sub->add_option("--units", cl.reading.Units, "unit of the readings: m|cm|mm (default: the header's, else m)")
        ->check(CLI::IsMember({"m", "cm", "mm"}));
    sub->add_option("--sign", cl.reading.Sign, "down (settlement positive, the default) or up (heave positive)")
        ->check(CLI::IsMember({"down", "up"}));
    sub->add_option("--map", cl.reading.Map, "plate names to calculation point ids: SP1=101,SP2=102");
    sub->add_option("--baseline", cl.reading.Baseline,
                    "first: settlements relative to each plate's first reading (and the model's since that day)")
        ->check(CLI::IsMember({"first"}));
    sub->add_flag("--keep-outliers", cl.keep_outliers, "keep readings flagged as outliers in the fits");
  }
  // Optional here, since a report makes sense without readings; compare and forecast require the
  // file.
  report->add_option("--measured", cl.measured, "plate readings (CSV, docs/field-data.md) to mark on the charts");
  compare->add_option("--measured", cl.measured, "plate readings (CSV, docs/field-data.md)")->required();
  compare->add_option("-o,--output", cl.output, "write the comparison table to this file");
  compare->add_option("--report", cl.report_page, "also write the HTML report with the readings to this file");
  forecast->add_option("measured", cl.measured, "plate readings (CSV, docs/field-data.md)")->required();
  auto* point_id = forecast->add_option("--point", cl.forecast.PointId, "calculation point id of the plate");
  auto* point_index =
      forecast->add_option("--point-index", cl.forecast.PointIndex, "the calculation point by its position (from 1)");
  auto* plate_name = forecast->add_option("--plate", cl.forecast.Plate, "the plate by its name in the file");
  // Giving both an id and a position could name two different points, so the parser refuses the
  // pair. --plate is not part of this exclusion.
  point_id->excludes(point_index);
  (void)plate_name;
  forecast->add_flag("--allow-stage-in-window", cl.forecast.AllowStageInWindow,
                     "forecast although a stage starts inside the window");
  forecast->add_flag("--allow-regimes", cl.forecast.AllowRegimes,
                     "forecast although the window holds more than one consolidation regime");
  forecast->add_option("--from", cl.forecast.From, "first day of the fitted window")->required();
  forecast->add_option("--to", cl.forecast.To, "last day of the window (default: the last reading)");
  forecast->add_option("--dt", cl.forecast.Dt, "Asaoka interval in days (default: a tenth of the window)");
  forecast->add_option("--drainage-path", cl.forecast.DrainagePath, "vertical drainage path H (m), for cv");
  forecast
      ->add_option("--drainage", cl.forecast.Drainage,
                   "vertical|radial: the hyperbolic correction (default: "
                   "radial where the point has drains)")
      ->check(CLI::IsMember({"vertical", "radial"}));
  forecast->add_option("--load-start", cl.forecast.LoadStart,
                       "day the load went on (default: the start of the last stage before --from)");
  calibrate_cmd->add_option("model", cl.calibration.ModelPath, "JSON model (docs/model-format.md)")->required();
  calibrate_cmd->add_option("measured", cl.calibration.PlatesPath, "plate readings (CSV, docs/field-data.md)")
      ->required();
  calibrate_cmd
      ->add_option("--vary", cl.calibration.Vary,
                   "parameters to scale: cc:MATERIAL (Cc and Cr), mv:MATERIAL (its mv curve), elogp:MATERIAL (its "
                   "e-log p curve's void-ratio drop), cv:MATERIAL (its cv curve), ch:IMPROVEMENT (its cv/ch ratio), "
                   "spacing:IMPROVEMENT")
      ->required();
  calibrate_cmd->add_option("--weights", cl.calibration.Weights,
                            "plate (every plate counts the same, the default), reading (every reading counts the "
                            "same), or NAME=W,... (a weight per plate)");
  calibrate_cmd->add_option("--solver", cl.calibration.Solver, "the solver (default: consol1d beside this tool)");
  calibrate_cmd->add_option("--target-degree", cl.calibration.TargetDegree,
                            "degree of consolidation in percent for the re-forecast (default 90)");
  // expected(2) is what lets run_command index the first two elements without a size check.
  calibrate_cmd->add_option("--range", cl.range, "LOW HIGH: range of every factor (default 0.1 10)")->expected(2);
  calibrate_cmd->add_option("-o,--output", cl.output, "write the calibrated JSON model to this file");
  dump->add_flag("--no-curves", cl.no_curves, "leave the curves out");
  for (CLI::App* sub : {dump, csv}) sub->add_option("-o,--output", cl.output, "write to this file");
  report->add_option("-o,--output", cl.output, "write the page to this file")->required();
  std::vector<std::string> tables{"all"};
  std::string table_help = "all";
  // The help text and the accepted names are both built from kCsvTables, so a table added there
  // appears here without further change. "all" is not a CsvTable and is put in by hand.
  for (CsvTable t : kCsvTables) {
    tables.push_back(csv_table_name(t));
    table_help += "|" + csv_table_name(t);
  }
  // IsMember works on the finished list, so the loop above has to run first.
  csv->add_option("--what", cl.what, table_help)->required()->check(CLI::IsMember(tables));
  // The options without "-index" fill the id fields and those with it fill the positions;
  // check_csv_request later turns ids into positions. --sublayer has no id form.
  add_filter(csv, "--point", cl.filter.PointId, "calculation point id (as in the JSON model)");
  add_filter(csv, "--point-index", cl.filter.Point, "calculation point by position (1-based)");
  add_filter(csv, "--element", cl.filter.ElementId, "soil element by its layer's id");
  add_filter(csv, "--element-index", cl.filter.Element, "soil element by position (1-based)");
  add_filter(csv, "--sublayer", cl.filter.Sublayer, "sublayer number under the point or element (1-based)");
  add_filter(csv, "--stage", cl.filter.StageId, "stage id");
  add_filter(csv, "--stage-index", cl.filter.Stage, "stage by position (1-based)");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, out, err);
    // CLI11 reports a request for help as a ParseError too, with code 0, so that ends as success.
    // Its other codes are all folded into status 2, to keep to the statuses listed in the footer.
    return code == 0 ? kToolOk : kToolUsage;
  }
  try {
    // The braces fill Commands by position, so the order here must match its declaration. A swap
    // would compile, as all members have the same type, and would run the wrong command.
    return run_command(app, {summary, dump, csv, report, compare, forecast, calibrate_cmd}, cl, out, err);
  } catch (const UsageError& e) {
    err << "consol1d-result: usage error: " << e.what() << "\n";
    return kToolUsage;
  } catch (const std::invalid_argument& e) {
    // std::invalid_argument is not related to UsageError by inheritance, so it needs a handler of
    // its own to end with the same status.
    err << "consol1d-result: usage error: " << e.what() << "\n";
    return kToolUsage;
  } catch (const ResultFormatError& e) {
    err << "consol1d-result: error: " << e.what() << "\n";
    return kToolBadFile;
  } catch (const MissingDataError& e) {
    // Same status as a file that cannot be decoded: in both cases the result file does not serve
    // the command.
    err << "consol1d-result: error: " << e.what() << "\n";
    return kToolBadFile;
  } catch (const WindowError& e) {
    // This handler and the two below give status 4, which tells a caller that the result file was
    // readable but the readings, the window or the model could not be used.
    err << "consol1d-result: error: " << e.what() << "\n";
    return kToolBadInput;
  } catch (const MeasurementError& e) {
    err << "consol1d-result: error: " << e.what() << "\n";
    return kToolBadInput;
  } catch (const model::ModelError& e) {
    err << "consol1d-result: error: " << e.what() << "\n";
    return kToolBadInput;
  }
}

}  // namespace consol1d::result_tool
