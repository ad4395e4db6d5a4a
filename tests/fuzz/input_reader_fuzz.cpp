// libFuzzer target: any byte string fed to the input reader (with the derived set-up it runs) must end
// in a completed read or a reported input error, never in a crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <vector>

#include "input/input_reader.hpp"
#include "store/errors.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  consol1d::RecordReader in(std::vector<unsigned char>(data, data + size), "fuzz.in");
  consol1d::ModelStore store;
  std::ostringstream console;
  try {
    consol1d::read_input(store, in, console);
  } catch (const consol1d::InputError&) {
  } catch (const consol1d::InputReadError&) {
  }
  return 0;
}
