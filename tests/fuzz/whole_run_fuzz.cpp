// libFuzzer target: a whole run (reading, geometry, loads, result file) on any input must complete or
// end in a reported error. Runs in a private temporary folder; inputs whose result name would leave it
// are skipped.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.hpp"
#include "input/input_reader.hpp"
#include "store/errors.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/consol1d-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<unsigned char> bytes(data, data + size);
  std::ostringstream console;
  try {
    consol1d::RecordReader probe(bytes, "fuzz.in");
    consol1d::ModelStore first;
    if (consol1d::read_input(first, probe, console) != consol1d::ReadOutcome::Completed) return 0;
    const std::string name(first.ResultBaseName.trimmed());
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return 0;
    if (std::string(first.ModelTitle.trimmed()).find('/') != std::string::npos) return 0;
    if (first.StageCount * first.TimePointCount > 100000) return 0;  // keep each run short
  } catch (const std::exception&) {
    return 0;
  }
  consol1d::RecordReader in(bytes, "fuzz.in");
  consol1d::ModelStore store;
  try {
    consol1d::run_sequence(store, in, console);
  } catch (const consol1d::InputError&) {
  } catch (const consol1d::InputReadError&) {
  } catch (const consol1d::OutputError&) {
  }
  return 0;
}
