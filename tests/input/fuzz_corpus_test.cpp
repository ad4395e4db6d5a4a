// Every input of the fuzzing corpus (the fixtures' input files and inputs the fuzzer once found
// troublesome) must end in a completed read or a reported input error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "input/input_reader.hpp"
#include "store/errors.hpp"

namespace consol1d {
namespace {

TEST(FuzzCorpus, EveryInputIsReadOrReported) {
  const std::filesystem::path corpus = std::filesystem::path(CONSOL1D_SOURCE_DIR) / "tests" / "fuzz" / "corpus";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    RecordReader reader(std::move(bytes), entry.path().filename().string());
    ModelStore store;
    std::ostringstream console;
    try {
      read_input(store, reader, console);
    } catch (const InputError&) {
    } catch (const InputReadError&) {
    }
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace consol1d
