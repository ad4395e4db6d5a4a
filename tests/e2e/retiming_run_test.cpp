// Whole runs with stage targets on tests/fixtures/method2-clay-on-sand.json (10 m of clay over sand under two
// strip surcharges, one calculation point): the second stage is re-timed to start when the point's average
// degree of consolidation reaches the first stage's target. The run repeats its pass over the points once per
// stage and rewrites the point curves in place, so only the final pass remains in the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "output/result_reader.hpp"
#include "store/errors.hpp"
#include "store/table_rows.hpp"
#include "support/model_run.hpp"

namespace consol1d {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const std::string kFixture = std::string(CONSOL1D_FIXTURES_DIR) + "/method2-clay-on-sand.json";

class RetimingRun : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::fresh_test_dir("retime"); }
  void TearDown() override { fs::remove_all(dir_); }

  // Two loading stages: 0-30 with strip 1 (target `target` %), then strip 2 over start..start + 20.
  static json model(int method, double target, double start) {
    json m = json::parse(std::ifstream(kFixture), nullptr, true, true);
    m["options"]["method_switch"] = method;
    m["options"]["control_point"] = 1;
    m["stages"] =
        json::array({{{"start", 0.0}, {"end", 30.0}, {"code", 1}, {"strip_loads", {1}}, {"target_degree", target}},
                     {{"start", start}, {"end", start + 20.0}, {"code", 1}, {"strip_loads", {2}}}});
    return m;
  }

  // Builds and runs a model in its own folder; returns the result file's bytes.
  std::vector<std::uint8_t> run(const json& m, const std::string& name) {
    const fs::path d = dir_ / name;
    fs::create_directories(d);
    const auto r = testing::build_and_solve(m, d);
    EXPECT_EQ(r.status, kExitOk) << r.err;
    return read_file_bytes((d / "m2_m2.GNP").string());
  }

  fs::path dir_;
};

TEST_F(RetimingRun, SecondStageStartsWhenTheTargetIsReached) {
  for (int method : {1, 2}) {
    const auto timed = run(model(method, 40.0, 40.0), "timed" + std::to_string(method));
    const ResultFile f = decode_result_file(timed);
    ASSERT_TRUE(f.Complete) << f.Problem;
    // The model block keeps the input times; the stage block holds the re-timed start.
    EXPECT_EQ(f.Model.StageTable(StageRow::Start, 2), 40);
    // From the final pass's curves: the first day at or after the end of stage 1 (day 30) at which the
    // settlement of both sublayers after stage 1 reaches 40 % of their final settlement.
    const std::int64_t rows[] = {f.Model.point_row(1, 1), f.Model.point_row(1, 2)};
    double s_final = 0.0;
    for (const auto r : rows) s_final += f.PointResults.CumFinalSettlementByStage(1, r);
    std::int32_t expected = -1;
    for (std::int64_t i = 31; i <= f.Model.TimePointCount && expected < 0; ++i) {
      double s_cur = 0.0;
      for (const auto r : rows) s_cur += f.PointCurves(i, 1, 1, r);
      if (s_cur / s_final >= 0.4) expected = static_cast<std::int32_t>(i - 1);
    }
    ASSERT_GT(expected, 30) << method;  // the target is not reached by the end of construction
    EXPECT_EQ(f.Stages.StageStartDay(2), expected) << method;

    // The curves left in the file are those of a run whose input already has stage 2 at the re-timed days
    // (it keeps its 20-day period), and the file has the length of a run without targets: the earlier
    // passes were overwritten in place.
    const auto retimed = run(model(method, 0.0, expected), "input" + std::to_string(method));
    ASSERT_EQ(timed.size(), retimed.size()) << method;
    const ResultFile g = decode_result_file(retimed);
    const auto at = static_cast<std::size_t>(f.Layout.PointCurvesAt);
    const auto size = static_cast<std::size_t>(f.Layout.PointResultsAt) - at;
    EXPECT_TRUE(std::equal(timed.begin() + static_cast<std::ptrdiff_t>(at),
                           timed.begin() + static_cast<std::ptrdiff_t>(at + size),
                           retimed.begin() + static_cast<std::ptrdiff_t>(at)))
        << method;
    EXPECT_EQ(g.Stages.StageStartDay(2), expected) << method;
  }
}

TEST_F(RetimingRun, TargetNeverReachedMovesTheNextStageToTheAnalysisEnd) {
  const ResultFile f = decode_result_file(run(model(2, 100.0, 40.0), "never"));
  ASSERT_TRUE(f.Complete) << f.Problem;
  EXPECT_EQ(f.Stages.StageStartDay(2), 400);  // the analysis duration
}

}  // namespace
}  // namespace consol1d
