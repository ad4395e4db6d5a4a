// consol1d-result rigorous: sets up the run's columns, solves them with the rigorous model on every core and
// compares the curves with the solver's.
#include "result_rigorous.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <mutex>
#include <ostream>
#include <sstream>
#include <thread>

#include "field_calibrate.hpp"
#include "result_tool.hpp"
#include "rigorous_setup.hpp"

namespace consol1d::result_tool {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Reads number, character, number, so "80,8" gives 80 cells and 8 steps per day. The last
// extraction must run into the end of the text: "80,8x", and even "80,8 " with a trailing blank,
// leave eof unset and are refused. On any failure nothing is returned, so a caller never sees a
// half-filled grid.
rigorous::Grid parse_rigorous_grid(const std::string& text) {
  rigorous::Grid g;
  char comma = 0;
  std::istringstream in(text);
  if (!(in >> g.cells >> comma >> g.steps_per_day) || comma != ',' || !in.eof() || g.cells < 2 || g.cells > 100000 ||
      g.steps_per_day < 1 || g.steps_per_day > 10000)
    throw UsageError("--grid " + text +
                     ": give CELLS,STEPS (cells over each consolidating run, 2 to 100000, and time "
                     "steps per day, 1 to 10000), for example 80,8");
  return g;
}

namespace {

// Threads as the solver takes them: CONSOL1D_THREADS, else one per core.
unsigned thread_count() {
  const char* text = std::getenv("CONSOL1D_THREADS");
  if (text != nullptr && *text != '\0') {
    char* end = nullptr;
    // The whole text must be a number from 1 to 1024. "8" is taken, while "8x", "0" and "2000" are
    // passed over without a message and the core count is used.
    const long n = std::strtol(text, &end, 10);
    if (*end == '\0' && n >= 1 && n <= 1024) return static_cast<unsigned>(n);
  }
  // hardware_concurrency may return 0 when the count is unknown; at least one thread is needed to
  // do the work.
  return std::max(1u, std::thread::hardware_concurrency());
}

// These words go into the first column of the curves CSV, and read_rigorous_curves selects its
// rows by "point": change both together.
std::string entity_name(bool element) { return element ? "element" : "point"; }

// The result file for the request: the one given, or a run of the solver on the input in a temporary folder.
ResultFile result_for(const RigorousRequest& r, const rigorous::InputModel& model) {
  if (!r.Result.empty()) {
    // A result that decodes but is not complete is refused here, before any column is set up from
    // it.
    ResultFile f = decode_result_file(read_file_bytes(r.Result));
    if (!f.Complete) throw rigorous::ModelMismatch(r.Result + ": " + f.Problem);
    return f;
  }
  const std::string name = model.result_name();
  const fs::path rel(name);
  // The name comes from the input file, so it is checked before the solver runs: an absolute path
  // or any ".." component could place the result outside the temporary folder.
  if (rel.is_absolute() || std::any_of(rel.begin(), rel.end(), [](const fs::path& p) { return p == ".."; }))
    throw UsageError("the input's result file name " + name +
                     " leads out of its folder: run the solver yourself and name the result file");
  std::ifstream in(r.Input, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened has its fail bit set without the end-of-file bit, which is
  // what this test picks out.
  if (!in && !in.eof()) throw rigorous::InputProblem("cannot read " + r.Input);
  if (rel.has_parent_path()) {
    // The solver writes into a sub-folder of the input's folder only when it exists.
    throw UsageError("the input's result file name " + name +
                     " names a sub-folder: run the solver yourself and name the result file");
  }
  return run_input_bytes(bytes, name, find_solver(r.Solver));
}

}  // namespace

// Both curves are indexed by day, so the subtraction is day by day over the length they share.
// Signs are kept throughout: a negative value means that the rigorous model settles less than the
// solver.
RigorousDifference rigorous_difference(const RigorousColumn& c, const ResultFile& result) {
  RigorousDifference d;
  const std::size_t n = std::min(c.Solver.size(), c.Rigorous.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double v = c.Rigorous[i] - c.Solver[i];
    // Every comparison with NaN is false, so the test below would pass over such a day silently.
    // The first one is recorded and ends the search.
    if (std::isnan(v)) {  // a curve that is not finite has no largest difference: say so
      d.Largest = v;
      d.LargestDay = static_cast<std::int32_t>(i);
      break;
    }
    // Compares magnitudes but stores the signed value: differences 0.001, -0.003, 0.002 give
    // -0.003 on day 1. The strict comparison keeps the earliest of equal days, and identical
    // curves leave 0 on day 0.
    if (std::fabs(v) > std::fabs(d.Largest)) {
      d.Largest = v;
      d.LargestDay = static_cast<std::int32_t>(i);
    }
  }
  for (const StagePeriod& p : stage_periods(result)) {
    // A stage may end after the last day of the curves; its difference is then taken on the last
    // day. With 366 values, an end on day 400 reads day 365.
    const auto day = static_cast<std::size_t>(std::clamp<std::int32_t>(p.End, 0, static_cast<std::int32_t>(n) - 1));
    d.AtStageEnd.push_back(n > 0 ? c.Rigorous[day] - c.Solver[day] : 0.0);
  }
  d.AtEnd = n > 0 ? c.Rigorous[n - 1] - c.Solver[n - 1] : 0.0;
  return d;
}

// The result parameter is an output: it is filled first, because the stage periods and the column
// set-up are taken from it, and the caller needs the same result to write the summary and the
// table.
std::vector<RigorousColumn> run_rigorous_check(const RigorousRequest& request, ResultFile& result) {
  rigorous::InputModel model(request.Input);
  result = result_for(request, model);
  // Each lift is placed at its own rate over its whole input duration, also where the construction runs on past
  // the last day of the analysis (the days shown are then part-way up the ramp, as in the solver).
  std::vector<rigorous::StagePeriod> periods;
  // The end is counted from the input duration, not from the period's own End: a start on day 100
  // with a duration of 30 gives 100 to 130. A negative duration counts as 0, a lift placed at
  // once.
  for (const StagePeriod& p : stage_periods(result))
    periods.push_back({static_cast<double>(p.Start), static_cast<double>(p.Start + std::max(p.InputDuration, 0))});
  const std::vector<rigorous::ColumnSetup> setups = model.set_up_columns(result, request.Elements, periods);

  // Every column's set-up is recorded: the columns are independent now and are solved in parallel.
  std::vector<RigorousColumn> out(setups.size());
  // The columns that settle most need the finest grids: they go first, so that no long solve is left for the
  // end when the other threads are idle.
  std::vector<std::size_t> order(setups.size());
  // Only indices are sorted. Each solution is stored under its original index, so the output keeps
  // the order of the set-ups whatever the order of solving.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::fabs(setups[a].final_settlement) > std::fabs(setups[b].final_settlement);
  });
  // Hands out positions in the order list. fetch_add gives each position to exactly one thread, so
  // a thread that finishes early simply takes the next column and no work is divided beforehand.
  std::atomic<std::size_t> next{0};
  // Holds the first exception from any thread, guarded by the mutex below while the threads run.
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto work = [&] {
    for (std::size_t k; (k = next.fetch_add(1)) < setups.size();) {
      const std::size_t i = order[k];
      // An exception that left a thread's function would end the program, so it is caught here and
      // carried to the calling thread. The remaining columns are still solved after a failure.
      try {
        const rigorous::ColumnSetup& s = setups[i];
        const rigorous::Solution sol = rigorous::solve_refined(s.model, request.Grid, s.final_settlement);
        // No lock is needed: the vector has its full size before the threads start, and each
        // thread writes only to the elements whose index it drew.
        RigorousColumn& c = out[i];
        c.Element = s.element;
        c.Number = s.number;
        c.Id = s.id;
        c.Final = s.final_settlement;
        c.Solver = s.solver_curve;
        c.Rigorous = sol.settlement;
        c.Grid = sol.grid;
        c.GridChange = sol.change;
        c.Converged = sol.converged;
        c.Unmodelled = rigorous::unmodelled_settlements(s.model);
        c.Notes = s.notes;
      } catch (...) {
        const std::lock_guard<std::mutex> lock(failure_lock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  // No more threads than columns, and at least one even without columns, so that the unsigned
  // count stays valid for the loop below.
  const unsigned n = std::min<unsigned>(thread_count(), static_cast<unsigned>(std::max<std::size_t>(setups.size(), 1)));
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread is a worker too: with n = 4, three threads are started
  // and the fourth share runs in the direct call to work.
  for (unsigned t = 1; t < n; ++t) threads.emplace_back(work);
  work();
  // All threads must have ended before the failure and the columns are read; joining also makes
  // their writes visible here.
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
  return out;
}

std::string rigorous_summary_path(const std::string& output) {
  fs::path p(output);
  const std::string stem = p.stem().string();
  return (p.parent_path() / (stem + "-summary.csv")).string();
}

namespace {

// Settlement as a fraction of the final one: 0.03 of 0.12 gives 0.25. A final settlement of zero
// has no degree, and the cell is left empty instead of dividing by zero.
std::string degree(double s, double final) { return final != 0.0 ? format_number(s / final) : ""; }

}  // namespace

// One row per column and day, with the days of a column together and counted from 0;
// read_rigorous_curves relies on that order. The rigorous curve must be at least as long as the
// solver's, whose length sets the number of rows.
void write_rigorous_curves(std::ostream& out, const std::vector<RigorousColumn>& columns) {
  // read_rigorous_curves checks the first six headings literally and reads those cells by
  // position, so they cannot be renamed or moved here alone. Columns after them are free to
  // change.
  out << "entity,index,id,day,solver_settlement_m,rigorous_settlement_m,difference_m,solver_degree,"
         "rigorous_degree\n";
  for (const RigorousColumn& c : columns) {
    for (std::size_t i = 0; i < c.Solver.size(); ++i) {
      out << entity_name(c.Element) << ',' << c.Number << ',' << c.Id << ',' << i << ',' << format_number(c.Solver[i])
          << ',' << format_number(c.Rigorous[i]) << ',' << format_number(c.Rigorous[i] - c.Solver[i]) << ','
          << degree(c.Solver[i], c.Final) << ',' << degree(c.Rigorous[i], c.Final) << '\n';
    }
  }
}

void write_rigorous_summary(std::ostream& out, const std::vector<RigorousColumn>& columns, const ResultFile& result) {
  out << "entity,index,id,final_settlement_m,largest_difference_m,largest_difference_day,"
         "largest_difference_percent_of_final";
  // One heading per stage, named by the stage's id. The rows below write one value per entry of
  // AtStageEnd, so stage_periods has to give one period per stage or the later cells shift against
  // their headings.
  for (std::int32_t s = 1; s <= result.Model.StageCount; ++s)
    out << ",difference_end_stage_" << result.Model.StageId(s) << "_m";
  out << ",difference_end_m,unmodelled_settlement_m,cells,steps_per_day,grid_change_percent_of_final,grid_converged\n";
  for (const RigorousColumn& c : columns) {
    const RigorousDifference d = rigorous_difference(c, result);
    double unmodelled = 0.0;
    for (const rigorous::Unmodelled& u : c.Unmodelled) unmodelled += u.settlement;
    out << entity_name(c.Element) << ',' << c.Number << ',' << c.Id << ',' << format_number(c.Final) << ','
        << format_number(d.Largest) << ',' << d.LargestDay << ','
        << (c.Final != 0.0 ? format_number(100.0 * d.Largest / c.Final) : "");
    for (double v : d.AtStageEnd) out << ',' << format_number(v);
    // GridChange is a fraction of the final settlement, hence the factor 100: 0.0008 is written as
    // 0.08.
    out << ',' << format_number(d.AtEnd) << ',' << format_number(unmodelled) << ',' << c.Grid.cells << ','
        << c.Grid.steps_per_day << ',' << format_number(100.0 * c.GridChange) << ',' << (c.Converged ? "yes" : "no")
        << '\n';
  }
}

void write_rigorous_table(std::ostream& out, const std::vector<RigorousColumn>& columns, const ResultFile& result) {
  const ResultModel& m = result.Model;
  out << "Rigorous check: rigorous - solver settlement (m); stage ends after re-timing\n";
  out << std::left << std::setw(11) << "entity" << std::right << std::setw(6) << "id" << std::setw(10) << "final"
      << std::setw(10) << "largest" << std::setw(6) << "day" << std::setw(8) << "%";
  for (std::int32_t s = 1; s <= m.StageCount; ++s) out << std::setw(10) << ("end st " + std::to_string(m.StageId(s)));
  out << std::setw(10) << "at end" << std::setw(9) << "grid" << '\n';
  // Formats in a stream of its own, so that the fixed notation and precision do not stay set on
  // the caller's stream. The width needs no such care, as it applies to one output only.
  const auto fixed = [&out](double v, int w) {
    std::ostringstream t;
    t << std::fixed << std::setprecision(4) << v;
    out << std::setw(w) << t.str();
  };
  for (const RigorousColumn& c : columns) {
    const RigorousDifference d = rigorous_difference(c, result);
    out << std::left << std::setw(11) << (entity_name(c.Element) + " " + std::to_string(c.Number)) << std::right
        << std::setw(6) << c.Id;
    fixed(c.Final, 10);
    fixed(d.Largest, 10);
    out << std::setw(6) << d.LargestDay;
    // Stays empty when the final settlement is zero; the padded blank keeps the later columns
    // aligned.
    std::ostringstream pct;
    if (c.Final != 0.0) pct << std::fixed << std::setprecision(1) << 100.0 * d.Largest / c.Final;
    out << std::setw(8) << pct.str();
    for (double v : d.AtStageEnd) fixed(v, 10);
    fixed(d.AtEnd, 10);
    out << std::setw(9) << (std::to_string(c.Grid.cells) + "x" + std::to_string(c.Grid.steps_per_day))
        << (c.Converged ? "" : " (not converged)") << '\n';
    for (const rigorous::Unmodelled& u : c.Unmodelled) {
      out << "  sublayer " << u.sublayer << ", stage " << m.StageId(u.stage) << ": " << format_number(u.settlement)
          << " m of settlement without a load increment, not modelled\n";
    }
    for (const std::string& note : c.Notes) out << "  " << note << '\n';
  }
}

// Rebuilds only what the CSV holds and the report needs: the two curves and the point's identity.
// Grid, convergence and notes keep their defaults, so they say nothing about the run that wrote
// the file.
std::vector<RigorousColumn> read_rigorous_curves(const std::string& path, const ResultFile& result) {
  std::ifstream in(path);
  if (!in) throw MeasurementError(path + ": cannot be read");
  std::string line;
  std::getline(in, line);
  if (line.rfind("entity,index,id,day,solver_settlement_m,rigorous_settlement_m", 0) != 0)
    throw MeasurementError(path + ", line 1: not a rigorous-check CSV (consol1d-result rigorous writes it)");
  std::vector<RigorousColumn> out;
  const ResultModel& m = result.Model;
  for (std::int64_t no = 2; std::getline(in, line); ++no) {
    if (line.empty()) continue;
    std::vector<std::string> cell;
    std::istringstream cells(line);
    for (std::string x; std::getline(cells, x, ',');) cell.push_back(x);
    const std::string at = path + ", line " + std::to_string(no) + ": ";
    if (cell.size() < 6) throw MeasurementError(at + "fewer than 6 columns");
    if (cell[0] != "point") continue;  // the report shows calculation points
    std::int32_t number = 0, day = 0;
    double solver = 0.0, rig = 0.0;
    try {
      number = std::stoi(cell[1]);
      day = std::stoi(cell[3]);
      solver = std::stod(cell[4]);
      rig = std::stod(cell[5]);
    } catch (const std::exception&) {
      throw MeasurementError(at + "a number is not readable");
    }
    // The range is tested first, so the id is looked up only for a valid number. Number and id
    // must both agree, which catches a CSV that belongs to another result file.
    if (number < 1 || number > m.CalcPointCount || std::stoi(cell[2]) != m.CalcPointId(number))
      throw MeasurementError(at + "point " + cell[1] + " (id " + cell[2] + ") is not a point of this result file");
    // A change of number opens a new column, so the rows of one point must stand together.
    if (out.empty() || out.back().Number != number) {
      out.push_back({});
      out.back().Number = number;
      out.back().Id = m.CalcPointId(number);
      // The CSV of the curves has no final settlement; it is taken from the result file.
      out.back().Final = point_final_settlement(result, number);
    }
    RigorousColumn& c = out.back();
    // The next day must equal the number of values read so far: 0, then 1, then 2. Gaps, repeats
    // and a late start are refused, which is what lets the index serve as the day everywhere else.
    if (day != static_cast<std::int32_t>(c.Rigorous.size()))
      throw MeasurementError(at + "day " + cell[3] + " out of order (expected " + std::to_string(c.Rigorous.size()) +
                             ")");
    if (day >= m.TimePointCount)
      throw MeasurementError(at + "day " + cell[3] + " beyond the result file's last day " +
                             std::to_string(m.TimePointCount - 1));
    c.Solver.push_back(solver);
    c.Rigorous.push_back(rig);
  }
  for (const RigorousColumn& c : out) {
    // Catches a file that was cut short: with 366 time points each column needs days 0 to 365.
    if (static_cast<std::int32_t>(c.Rigorous.size()) != m.TimePointCount)
      throw MeasurementError(path + ": point " + std::to_string(c.Number) + " has " +
                             std::to_string(c.Rigorous.size()) + " days, the result file " +
                             std::to_string(m.TimePointCount));
  }
  return out;
}

Json rigorous_report_data(const std::vector<RigorousColumn>& columns, const ResultFile& result) {
  // Curves of many days are embedded on every k-th day (the CSV keeps every value).
  constexpr std::size_t kMaxValues = 1'000'000;
  std::size_t values = 0;
  for (const RigorousColumn& c : columns) values += 2 * c.Rigorous.size();
  // Division rounded up: 2,500,000 values give a step of 3, and up to 1,000,000 keep every day.
  // The maximum covers an empty list, where the division gives 0 and the loop below would never
  // advance.
  const std::size_t step = std::max<std::size_t>(1, (values + kMaxValues - 1) / kMaxValues);
  const std::vector<StagePeriod> periods = stage_periods(result);
  Json points = Json::array();
  for (const RigorousColumn& c : columns) {
    if (c.Element || c.Rigorous.empty()) continue;
    Json solver = Json::array(), rig = Json::array();
    for (std::size_t i = 0; i < c.Rigorous.size(); i += step) {
      solver.push_back(c.Solver[i]);
      rig.push_back(c.Rigorous[i]);
    }
    // Taken from the full curves, not the thinned ones, so the table stays exact for days that the
    // chart leaves out. With a step of 3 the chart has days 0, 3, 6 and may miss the last one.
    const RigorousDifference d = rigorous_difference(c, result);
    Json rows = Json::array();
    // Adds one table row: label, day, solver, rigorous, difference, percent of final. The day is
    // first limited to the curve, and the limited day is the one shown. The percentage is null
    // when the final settlement is zero.
    const auto row = [&](const std::string& what, std::int32_t day) {
      const auto i =
          static_cast<std::size_t>(std::clamp<std::int32_t>(day, 0, static_cast<std::int32_t>(c.Rigorous.size()) - 1));
      const double diff = c.Rigorous[i] - c.Solver[i];
      rows.push_back({what, static_cast<std::int32_t>(i), c.Solver[i], c.Rigorous[i], diff,
                      c.Final != 0.0 ? Json(100.0 * diff / c.Final) : Json(nullptr)});
    };
    // Periods are counted from 0 but StageId takes stage numbers from 1, hence the added 1.
    for (std::size_t k = 0; k < periods.size(); ++k)
      row("end of stage " + std::to_string(result.Model.StageId(static_cast<std::int32_t>(k) + 1)), periods[k].End);
    row("largest difference", d.LargestDay);
    row("end of the analysis", static_cast<std::int32_t>(c.Rigorous.size()) - 1);
    points.push_back({{"n", c.Number},
                      {"id", c.Id},
                      {"final", c.Final},
                      {"solver", std::move(solver)},
                      {"rigorous", std::move(rig)},
                      {"rows", std::move(rows)}});
  }
  return Json{{"step", step}, {"points", std::move(points)}};
}

// The options keep references to the members of cl and are filled when the command line is parsed,
// so cl must outlive the parser's use. The grid is kept as text here and is parsed only in
// run_rigorous_command.
CLI::App* add_rigorous_command(CLI::App& app, RigorousCommandLine& cl) {
  CLI::App* sub = app.add_subcommand(
      "rigorous", "solve the run's columns with a numerical layered consolidation model and compare the curves");
  sub->add_option("model", cl.Request.Input, "the solver's input file (.in)")->required();
  sub->add_option("result", cl.Request.Result,
                  "its result file (.GNP); without it the solver runs in a temporary folder");
  sub->add_option("-o,--output", cl.Request.Output, "CSV of the curves; the summary goes to <name>-summary.csv")
      ->required();
  sub->add_flag("--elements", cl.Request.Elements, "check the soil elements too");
  sub->add_option("--grid", cl.Grid, "CELLS,STEPS: a fixed grid instead of refining to 0.1 % of the final settlement");
  sub->add_option("--solver", cl.Request.Solver, "the solver (default: consol1d beside this tool)");
  return sub;
}

int run_rigorous_command(const RigorousCommandLine& cl, std::ostream& out, std::ostream& err) {
  RigorousRequest request = cl.Request;
  // Without --grid the optional stays unset, which asks for refinement. This stands outside the
  // try block, so a UsageError from it goes on to the caller, as does any exception other than the
  // two caught below.
  if (!cl.Grid.empty()) request.Grid = parse_rigorous_grid(cl.Grid);
  ResultFile result;
  std::vector<RigorousColumn> columns;
  try {
    columns = run_rigorous_check(request, result);
  } catch (const rigorous::ModelMismatch& e) {
    err << "consol1d-result: error: " << (request.Result.empty() ? std::string() : request.Result + ": ") << e.what()
        << "\n";
    return kToolBadInput;
  } catch (const rigorous::InputProblem& e) {
    err << "consol1d-result: error: " << request.Input << ": " << e.what() << "\n";
    return kToolBadInput;
  }
  const auto write = [&](const std::string& path, const auto& fn) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (file) fn(file);
    // Buffered data may fail to reach the disk only at this point, so the file is closed before
    // its state is tested. A file that never opened also ends up in the error branch.
    file.close();
    if (file) return true;
    err << "consol1d-result: error: cannot write " << path << "\n";
    return false;
  };
  // The curves go first, then the summary, and the console table is printed only once both are
  // written. If the summary fails, the curves file stays on disk.
  if (!write(request.Output, [&](std::ostream& o) { write_rigorous_curves(o, columns); })) return kToolOutputFail;
  const std::string summary = rigorous_summary_path(request.Output);
  if (!write(summary, [&](std::ostream& o) { write_rigorous_summary(o, columns, result); })) return kToolOutputFail;
  write_rigorous_table(out, columns, result);
  out << "Curves: " << request.Output << "; summary: " << summary << "\n";
  return kToolOk;
}

}  // namespace consol1d::result_tool
