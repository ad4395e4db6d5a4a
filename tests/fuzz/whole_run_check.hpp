// One whole run on an input byte string, in the current folder, with the checks the whole-run fuzz
// target and the corpus regression test share: a run either completes with a complete result file or
// ends in a reported error that leaves no result file looking complete.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "driver/run.hpp"
#include "input/input_reader.hpp"
#include "loads/stress_evaluators.hpp"
#include "output/result_file.hpp"
#include "output/result_reader.hpp"
#include "store/errors.hpp"

namespace consol1d::fuzzing {

// Small models only, so that each run stays short: counts bound the work of every analysis, and every body
// is cut into few slices (a boundary that doubles back to nearly its first x is cut into millions, and the
// load phase then takes minutes under the sanitizers).
inline bool small_enough(const ModelStore& m) {
  const std::int64_t st = std::int64_t{m.StageCount} * m.TimePointCount;
  if (st > 100000 || m.CalcPointCount > 8 || m.LayerCount > 16 || st * (m.CalcPointCount + m.LayerCount) > 400000)
    return false;
  constexpr double kMaxSlices = 20000;
  for (std::int32_t c = 1; c <= m.EmbankmentCount; ++c)
    if (section_slice_count(m, m.EmbankmentUpperCount(c), {&m.EmbankmentUpperNodes, c}) > kMaxSlices) return false;
  for (std::int32_t c = 1; c <= m.LayerCount; ++c)
    if (section_slice_count(m, m.LayerUpperCount(c), {&m.LayerUpperNodes, c}) > kMaxSlices) return false;
  return true;
}

inline bool looks_complete(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    return decode_result_file(bytes).Complete;
  } catch (const ResultFormatError&) {
    return false;
  }
}

// Returns "" when the run behaved, otherwise what went wrong. Inputs that are not small, or whose result
// name would leave the current folder, are skipped ("").
inline std::string check_whole_run(const std::vector<unsigned char>& bytes) {
  std::ostringstream console;
  std::string result;
  try {
    RecordReader probe(bytes, "fuzz.in");
    ModelStore first;
    if (read_input(first, probe, console) != ReadOutcome::Completed) return "";
    const std::string name = result_file_name(first);
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return "";
    if (!small_enough(first)) return "";
    result = name;
  } catch (const std::exception&) {
    return "";
  }
  std::error_code ignored;  // a name the system rejects (too long, say) is the solver's to report
  std::filesystem::remove(result, ignored);
  RecordReader in(bytes, "fuzz.in");
  ModelStore store;
  int status = -1;
  try {
    status = run_sequence(store, in, console);
  } catch (const InputError&) {
  } catch (const InputReadError&) {
  } catch (const OutputError&) {
  }
  if (status < 0) {
    abandon_result_file(store);  // as the driver does; also keeps the process from running out of handles
    if (looks_complete(result)) return "a failed run left a result file that looks complete";
  } else if (status != kExitOk && status != kExitStopMarker) {
    return "unexpected status " + std::to_string(status);
  } else if (!looks_complete(result)) {
    return "a completed run left an incomplete result file";
  }
  std::filesystem::remove(result, ignored);
  return "";
}

}  // namespace consol1d::fuzzing
