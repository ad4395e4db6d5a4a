// libFuzzer target: a whole run (reading, geometry, loads, both consolidation methods at points and soil
// elements, drains, piles, stage re-timing, result file) on any small input must complete with a
// complete result file or end in a reported error, never in a crash, a leak or undefined behaviour.
// Runs in a private temporary folder; inputs whose result name would leave it are skipped.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/whole_run_check.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/consol1d-fuzz-XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem = consol1d::fuzzing::check_whole_run(std::vector<unsigned char>(data, data + size));
  if (!problem.empty()) {
    std::fprintf(stderr, "whole run: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
