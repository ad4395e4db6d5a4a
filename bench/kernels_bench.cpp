// Micro-benchmarks of the solver's hot kernels (Google Benchmark): the degree functions of the time march,
// the consolidation ratio of every curve value, the curve append path to the result file, and a whole run
// of an input file (CONSOL1D_BENCH_MODEL, for instance a consol1d-bench-model file), which covers the load
// distribution with its embankment slices and one time march per sublayer and stage.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "consolidation/shared/degree_blocks.hpp"
#include "consolidation/shared/ratio.hpp"
#include "driver/run.hpp"
#include "input/record_reader.hpp"
#include "output/file_api.hpp"
#include "output/result_file.hpp"
#include "store/model_store.hpp"

namespace {

using namespace consol1d;

// Time factors over the range a 3650-day march passes through (both branches of the vertical degree).
std::vector<double> time_factors() {
  std::vector<double> T(3651);
  for (std::size_t i = 0; i < T.size(); ++i) T[i] = 1e-4 * static_cast<double>(i);
  return T;
}

void VerticalDegree(benchmark::State& state) {
  const std::vector<double> T = time_factors();
  for (auto _ : state)
    for (double t : T) benchmark::DoNotOptimize(vertical_degree(t));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(T.size()));
}
BENCHMARK(VerticalDegree);

void RadialDegree(benchmark::State& state) {
  const std::vector<double> T = time_factors();
  for (auto _ : state)
    for (double t : T) benchmark::DoNotOptimize(radial_degree(t, 2.3));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(T.size()));
}
BENCHMARK(RadialDegree);

void ConsolidationRatio(benchmark::State& state) {
  std::vector<double> S = time_factors();
  for (auto _ : state)
    for (double& s : S) benchmark::DoNotOptimize(consolidation_ratio(0.37, s));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(S.size()));
}
BENCHMARK(ConsolidationRatio);

// One curve of days + 1 values appended to a result file, as every sublayer and stage does.
void AppendCurve(benchmark::State& state) {
  const std::string name =
      (std::filesystem::temp_directory_path() / ("consol1d-bench-" + std::to_string(getpid()) + ".bin")).string();
  ModelStore store;
  create_result_file(name.c_str(), store.ResultFileHandle, static_cast<std::int32_t>(name.size()));
  const std::vector<double> curve = time_factors();
  for (auto _ : state) {
    // Rewrite the same 64 curves so the file stays small.
    if (store.ResultFilePos > std::int64_t{64} * 8 * 3651) store.ResultFilePos = 0;
    append_curve(store, curve.data(), static_cast<std::int32_t>(curve.size()));
  }
  close_file(store.ResultFileHandle);
  std::filesystem::remove(name);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(curve.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(curve.size() * 8));
}
BENCHMARK(AppendCurve);

// The whole run of one input file, result file included.
void WholeRun(benchmark::State& state) {
  const char* path = std::getenv("CONSOL1D_BENCH_MODEL");
  if (path == nullptr) {
    state.SkipWithError("set CONSOL1D_BENCH_MODEL to an input file");
    return;
  }
  std::ifstream f(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  for (auto _ : state) {
    ModelStore store;
    RecordReader in(bytes, path);
    std::ostringstream console;
    benchmark::DoNotOptimize(run_sequence(store, in, console));
  }
}
BENCHMARK(WholeRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
