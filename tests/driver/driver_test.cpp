/*
 * Checks the elapsed-time line and the path-separator search by direct calls, then runs the built
 * program as a child process and compares its exit status, output and error text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "driver/run.hpp"
#include "store/errors.hpp"
#include "support/process.hpp"

namespace consol1d {
namespace {

using testing::run_process;

// The number fills exactly ten characters after "IS"; 1.0e8 would need twelve ("100000000.00"), so
// ten asterisks replace it and the line keeps its length.
TEST(ElapsedTimeLine, TenCharacterFieldWithTwoDecimals) {
  struct Case {
    float seconds;
    const char* line;
  } cases[] = {
      {0.001f, " TOTAL ELAPSED TIME IS      0.00 SECONDS"},  // below 0.005 s prints 0.00
      {0.0f, " TOTAL ELAPSED TIME IS      0.00 SECONDS"},
      {1234.5678f, " TOTAL ELAPSED TIME IS   1234.57 SECONDS"},
      {1.0e8f, " TOTAL ELAPSED TIME IS********** SECONDS"},  // too wide for the field
  };
  for (const auto& c : cases) EXPECT_EQ(elapsed_time_line(c.seconds), c.line) << c.seconds;
}

// Positions count from 1, so 0 is free to mean no separator: in "a/b/m.in" the second slash is the
// fourth character, giving 4.
TEST(InputPath, LastSeparatorEitherSlash) {
  struct Case {
    const char* path;
    int pos;
  } cases[] = {{"m.in", 0}, {"a/b/m.in", 4}, {"C:\\x\\m.in", 5}, {"a\\b/m.in", 4}, {"/m.in", 1}};
  for (const auto& c : cases) EXPECT_EQ(last_separator_position(FixedText<256>(c.path)), c.pos) << c.path;
}

TEST(CommandLine, UsageHelpVersionAndMissingInput) {
  const std::string bin = CONSOL1D_BIN;
  auto none = run_process({bin});
  EXPECT_EQ(none.status, kExitUsage);
  EXPECT_EQ(none.out, "");
  EXPECT_NE(none.err.find("usage: consol1d INPUT-FILE"), std::string::npos);
  // One newline in total keeps the usage error to a single line; help, by contrast, must leave the
  // error stream empty.
  EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 1);

  auto help = run_process({bin, "--help"});
  EXPECT_EQ(help.status, kExitOk);
  EXPECT_NE(help.out.find("usage: consol1d INPUT-FILE"), std::string::npos);
  EXPECT_EQ(help.err, "");

  auto version = run_process({bin, "--version"});
  EXPECT_EQ(version.status, kExitOk);
  EXPECT_EQ(version.out, std::string("consol1d ") + CONSOL1D_VERSION + "\n");

  // The error text must repeat the path as given, while standard output stays empty on failure.
  auto missing = run_process({bin, "/nonexistent/folder/model.in"});
  EXPECT_EQ(missing.status, kExitInputRead);
  EXPECT_NE(missing.err.find("/nonexistent/folder/model.in"), std::string::npos);
  EXPECT_EQ(missing.out, "");
}

}  // namespace
}  // namespace consol1d
