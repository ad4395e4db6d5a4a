// libFuzzer target: any text given to consol1d-model build (JSON text -> model -> engineering checks ->
// sublayer split -> input file bytes -> the solver's reader) must end in a reported error or a file the
// solver's reader reads or rejects with a message, never in a crash, a leak or undefined behaviour. A file that build writes must also decode to a
// model that encodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "binary_codec.hpp"
#include "engineering_checks.hpp"
#include "json_codec.hpp"
#include "layer_split.hpp"
#include "model_checks.hpp"

namespace {

using namespace consol1d::model;

// The solver's reader sizes its arrays by the counts; large models only make each input slow.
bool small_enough(const Model& m) {
  return m.layers.size() <= 400 && m.calc_points.size() <= 400 && m.stages.size() <= 400 && m.edges.size() <= 4000;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<unsigned char> bytes;
  try {
    const ojson doc = parse_json_text(text, "fuzz.json");
    std::vector<LayerSplitRequest> splits;
    Model m = model_from_json(doc, &splits);
    if (!reference_problems(m).empty()) return 0;  // build refuses the model
    if (small_enough(m)) engineering_checks(m);
    m = split_layers(m, splits);
    if (!reference_problems(m).empty()) return 0;
    bytes = encode_input(m);
    if (!small_enough(m)) return 0;
  } catch (const ModelError&) {
    return 0;
  }
  if (encode_input(decode_input(bytes, "fuzz.in")) != bytes) {
    std::fprintf(stderr, "model build: the file does not decode to the model it was built from\n");
    std::abort();
  }
  read_with_solver(bytes, "fuzz.in");  // reports the reader's errors in its verdict
  return 0;
}
