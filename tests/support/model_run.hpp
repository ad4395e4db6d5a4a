// Whole runs from a JSON model: a folder of the running test's own, the model tool's build and the solver.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "support/process.hpp"

namespace consol1d::testing {

// <tmp>/consol1d-<label>-<pid>-<test name>, created empty: tests running side by side never share it.
inline std::filesystem::path fresh_test_dir(const std::string& label) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("consol1d-" + label + "-" + std::to_string(getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

#ifdef CONSOL1D_MODEL_BIN
// Writes the model as d/m.json, builds d/m.in with the model tool (a failed build fails the test) and runs
// the solver on it in d; the solver's status and console are returned.
inline ProcessResult build_and_solve(const nlohmann::json& model, const std::filesystem::path& d) {
  std::ofstream(d / "m.json") << model.dump(2);
  const auto b = run_process({CONSOL1D_MODEL_BIN, "build", (d / "m.json").string(), "-o", (d / "m.in").string()});
  EXPECT_EQ(b.status, 0) << b.err;
  return run_process({CONSOL1D_BIN, (d / "m.in").string()}, d.string());
}
#endif

}  // namespace consol1d::testing
