// Every input of the fuzzing corpus (the fixtures' input files, generated consolidation models and
// inputs the fuzzer once found troublesome) must end in a completed read or a reported input error, and
// as a whole run in a complete result file or a reported error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "fuzz/whole_run_check.hpp"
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

std::vector<unsigned char> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {(std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()};
}

TEST(FuzzCorpus, EveryInputRunsWholeToACompleteFileOrAReportedError) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(CONSOL1D_SOURCE_DIR) / "tests" / "fuzz" / "corpus";
  const fs::path work = fs::temp_directory_path() / ("consol1d-corpus-" + std::to_string(getpid()));
  fs::create_directories(work);
  const fs::path before = fs::current_path();
  fs::current_path(work);  // results go to the current folder, as in the fuzz target
  for (const auto& entry : fs::directory_iterator(corpus)) {
    EXPECT_EQ(fuzzing::check_whole_run(file_bytes(entry.path())), "") << entry.path().filename();
  }
  fs::current_path(before);
  fs::remove_all(work);
}

}  // namespace
}  // namespace consol1d
