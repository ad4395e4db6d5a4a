#include "driver/run.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <thread>

#include "consolidation/shared/compressibility.hpp"
#include "consolidation/stages/pile_summary.hpp"
#include "driver/column_pool.hpp"
#include "driver/parallel_columns.hpp"
#include "driver/progress.hpp"
#include "input/input_reader.hpp"
#include "input/stage_materials.hpp"
#include "loads/load_distribution.hpp"
#include "output/result_file.hpp"
#include "store/errors.hpp"

namespace consol1d {

namespace {

constexpr const char* kUsage = "usage: consol1d INPUT-FILE   (consol1d --help for more)";

constexpr const char* kHelp =
    "consol1d " CONSOL1D_VERSION
    " - one-dimensional consolidation and settlement of soft ground under staged construction\n"
    "\n"
    "usage: consol1d INPUT-FILE\n"
    "       consol1d --help | --version\n"
    "\n"
    "Reads the binary input file, computes stresses, final settlements and time-settlement curves,\n"
    "and writes the binary result file <result base name>_<model title>.GNP. The working directory\n"
    "becomes the input file's folder after the file is opened.\n"
    "\n"
    "Calculation points and soil elements are solved on one thread per core; the environment variable\n"
    "CONSOL1D_THREADS=N (a whole number from 1 to 1024) sets the number of threads, 1 solving them one\n"
    "after another. The result file is the same for every number of threads.\n"
    "\n"
    "Exit status: 0 done (also after the input check's messages), 2 usage (also a CONSOL1D_THREADS value\n"
    "that is not such a number), 3 input file missing, unreadable or truncated, 4 input value breaks a\n"
    "rule, 5 result file I/O failure, 60 input ends with STOP_PROG, 70 internal error.\n";

// A read failure on a file whose first non-blank byte is '{' is most likely a JSON model given in place
// of the input file built from it: the message says how to build one.
std::string json_model_hint(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "";
  int c = 0;
  while ((c = std::fgetc(f)) == ' ' || c == '\t' || c == '\n' || c == '\r') {
  }
  std::fclose(f);
  if (c != '{') return "";
  return "; " + path + " looks like a JSON model; build the input file first: consol1d-model build " + path +
         " -o model.in";
}

// Console lines are written list-directed: one leading blank.
void line(std::ostream& console, std::string_view text) { console << ' ' << text << '\n'; }

void run_point_analysis(ModelStore& store, std::ostream& console, RunProgress& progress, ColumnPool& pool) {
  reserve_curve_space(store, false, store.ResultFilePos);
  run_point_passes(store, pool, progress);
  progress.clear();
  line(console, "Settlement Calculation at Calculation Points ..... Completed.");
  write_point_results(store);
  line(console, "Consolidation Result at Calculation Points ..... Completed.");
}

void run_element_analysis(ModelStore& store, std::ostream& console, RunProgress& progress, ColumnPool& pool) {
  if (pool.workers() > 1 && store.LayerCount > 1) {
    distribute_loads_parallel(store, pool, true);
  } else {
    distribute_element_loads(store);
  }
  prepare_element_compressibility(store);
  reserve_curve_space(store, true, store.ResultFilePos);
  run_element_loop(store, pool, progress);
  progress.clear();
  line(console, "Settlement Calculation of Soil Elements ..... Completed.");
  write_element_results(store);
  line(console, "Consolidation Result for Soil Elements ..... Completed.");
}

}  // namespace

// The system adds up the time of all threads in the process, so with several workers the result
// can exceed the time on the clock.
float process_cpu_time() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  const double s = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                   static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
  // Narrowed to float only after summing in double: 3 s and 250000 microseconds give 3.25.
  return static_cast<float>(s);
}

std::string elapsed_time_line(float seconds) {
  // Even the largest float, with 39 digits before the point, fits with its sign and decimals.
  char field[64];
  std::snprintf(field, sizeof field, "%10.2f", static_cast<double>(seconds));
  std::string f = field;
  // 9999999.99 just fills the field; 10000000.00 has 11 characters and becomes ten asterisks.
  if (f.size() > 10) f = std::string(10, '*');  // a value too wide for the field, as formatted output shows it
  return " TOTAL ELAPSED TIME IS" + f + " SECONDS";
}

// Scans from the end, so the first hit is the last separator. For data/run/a.bin the result is 9,
// which is also the length of the folder part with its separator.
int last_separator_position(const FixedText<256>& path) {
  for (int i = 256; i >= 1; --i) {
    const char c = path[static_cast<std::size_t>(i - 1)];
    if (c == '\\' || c == '/') return i;
  }
  return 0;
}

int run_sequence(ModelStore& store, RecordReader& in, std::ostream& console, std::ostream* progress_out) {
  RunProgress progress(progress_out);
  store.Console = &console;
  if (read_input(store, in, console) == ReadOutcome::InputCheckFailed) return kExitOk;
  // The end-of-run marker is read after the results; a missing or broken marker record is found now, so
  // that a failed read never leaves a complete-looking result file behind.
  in.check_next_record("end-of-run marker record", "end-of-run marker", 9);

  write_model_header(store);
  write_element_geometry(store);
  store.TimeStep = 1.0;
  line(console, "");
  line(console, "Reading Input Data ..... Completed.");

  // Several threads pay off only for a stage solver; otherwise the calling thread is the pool's one worker.
  std::optional<ColumnPool> pool;
  pool.emplace(store.MethodSwitch == 1 || store.MethodSwitch == 2 ? store.ThreadCount : 1);

  if (pool->workers() > 1 && store.CalcPointCount > 1) {
    distribute_loads_parallel(store, *pool, false);
  } else {
    distribute_point_loads(store);
  }
  build_removal_list(store);
  line(console, "Load Calculation ..... Completed.");
  prepare_point_compressibility(store);
  if (store.PointAnalysisOn == 1) run_point_analysis(store, console, progress, *pool);
  if (store.ElementAnalysisOn == 1) run_element_analysis(store, console, progress, *pool);
  pool.reset();
  summarize_compaction_piles(store);

  line(console, "");
  write_stage_results(store);
  line(console, "Output Data for Construction Stage ..... Completed.");

  store.CpuTimeEnd = process_cpu_time();
  close_scratch_files(store);

  line(console, "");
  line(console, std::string(66, '='));
  line(console, "1-D CONSOLIDATION ANALYSIS HAS BEEN COMPLETED.");
  console << elapsed_time_line(store.CpuTimeEnd - store.CpuTimeStart) << '\n';
  line(console, std::string(66, '='));
  console.flush();

  // The record after the end section decides the exit status.
  in.begin("end-of-run marker record");
  store.SectionName = in.text<9>("end-of-run marker");
  in.end();
  return store.SectionName.view() == "STOP_PROG" ? kExitStopMarker : kExitOk;
}

int run_solver(int argc, char** argv, std::ostream& out, std::ostream& err) {
  if (argc < 2) {
    err << kUsage << '\n';
    return kExitUsage;
  }
  const std::string_view arg1 = argv[1];
  if (arg1 == "--help" || arg1 == "-h") {
    out << kHelp;
    return kExitOk;
  }
  if (arg1 == "--version") {
    out << "consol1d " CONSOL1D_VERSION "\n";
    return kExitOk;
  }

  // One rule for the thread count, checked before anything is read or written.
  const char* threads = std::getenv("CONSOL1D_THREADS");
  const int thread_count = thread_count_from(threads, std::thread::hardware_concurrency());
  if (thread_count == 0) {
    err << "consol1d: environment variable CONSOL1D_THREADS=\"" << threads
        << "\" is not a number of threads: give a whole number from 1 to 1024, or leave it unset or empty for one "
           "thread per core\n";
    return kExitUsage;
  }

  ModelStore store;
  store.ThreadCount = thread_count;
  store.CpuTimeStart = process_cpu_time();
  store.InputUnit = 7;
  store.ResultFileHandle = 8;
  store.ScratchUnitA = 31;
  store.ScratchUnitB = 32;
  store.InputPath.assign(arg1);  // cut at 256 characters
  const std::string path(store.InputPath.trimmed());
  const int n = last_separator_position(store.InputPath);
  if (n > 0) store.PathSplitPos = n;

  try {
    // The input is opened by the path as given, relative to the folder the solver started in;
    // only then does the working directory become the input's folder.
    RecordReader in = RecordReader::open_file(path);
    if (store.PathSplitPos > 0) {
      const std::string folder = path.substr(0, static_cast<std::size_t>(store.PathSplitPos));
      if (chdir(folder.c_str()) != 0) {
        // A failed change of directory is not an error: results then go to the current folder.
      }
    }
    return run_sequence(store, in, out, RunProgress::terminal_or_null(err, STDERR_FILENO));
  } catch (const InputReadError& e) {
    out.flush();
    err << "consol1d: input read error: " << e.what() << json_model_hint(path) << '\n';
    abandon_result_file(store);
    return kExitInputRead;
  } catch (const InputError& e) {
    out.flush();
    err << "consol1d: input error: " << e.what() << '\n';
    return kExitInputInvalid;
  } catch (const OutputError& e) {
    out.flush();
    abandon_result_file(store);
    err << "consol1d: output error: " << e.what() << '\n';
    return kExitOutputIo;
  } catch (const std::exception& e) {
    out.flush();
    abandon_result_file(store);
    err << "consol1d: internal error: " << e.what() << '\n';
    return kExitInternal;
  }
}

}  // namespace consol1d
