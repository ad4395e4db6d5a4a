// The rigorous check: its numerical model on hand-built columns, the set-up of the run's columns, and the
// command (files, statuses, the report's data).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>

#include "result_rigorous.hpp"
#include "rigorous_model.hpp"
#include "rigorous_setup.hpp"
#include "support/model_run.hpp"

namespace consol1d {
namespace {

namespace fs = std::filesystem;
using rigorous::ColumnModel;
using rigorous::Grid;
using rigorous::Sublayer;
using rigorous::SublayerStage;

SublayerStage stage_data(double cv, double load, double settlement, int code = 2) {
  SublayerStage s;
  s.cv = cv;
  s.load = load;
  s.settlement = settlement;
  s.drainage_code = code;
  return s;
}

Sublayer clay_sublayer(double h, std::vector<SublayerStage> stages) {
  Sublayer s;
  s.thickness = h;
  s.consolidates = true;
  s.stage = std::move(stages);
  return s;
}

// A sublayer outside the flow (sand): it takes the solver's curve, `curve` day by day.
Sublayer sand_sublayer(double h, double load, std::vector<double> curve) {
  Sublayer s;
  s.thickness = h;
  s.stage = {stage_data(0.0, load, curve.back())};
  s.fixed_curve = std::move(curve);
  return s;
}

constexpr double kPi = 3.141592653589793;

// 1 - U of Terzaghi's series for an instantaneous load at time factor T: sum 2/M^2 exp(-M^2 T).
double terzaghi_remaining(double T) {
  double sum = 0.0;
  for (int m = 0; m < 2000; ++m) {
    const double M = kPi * (2 * m + 1) / 2.0;
    sum += 2.0 / (M * M) * std::exp(-M * M * T);
  }
  return sum;
}

// The exact degree under a load growing linearly until time factor Tc and then held (Olson 1977), as a share
// of the settlement under the whole load; 0 before the load starts.
double ramp_degree(double T, double Tc) {
  if (T <= 0.0) return 0.0;
  if (Tc <= 0.0) return 1.0 - terzaghi_remaining(T);
  double sum = 0.0;
  for (int m = 0; m < 2000; ++m) {
    const double M = kPi * (2 * m + 1) / 2.0, M4 = M * M * M * M;
    sum += T <= Tc ? (1.0 - std::exp(-M * M * T)) / M4 : (std::exp(-M * M * (T - Tc)) - std::exp(-M * M * T)) / M4;
  }
  return T <= Tc ? T / Tc * (1.0 - 2.0 / T * sum) : 1.0 - 2.0 / Tc * sum;
}

TEST(RigorousModel, LiftsAndARemovalRampedOverTheirPeriodsSuperposeAsTheExactRampSolutions) {
  // One layer, 10 m drained at both faces, cv 0.05 m2/day: each stage's increment follows the exact ramp
  // solution from its own start over its own period, and the settlement is their sum (the equation is linear).
  struct Lift {
    double start, end, load, settlement;
  };
  const std::vector<Lift> lifts = {{0, 100, 40, 0.40}, {300, 350, 20, 0.15}, {600, 620, -30, -0.05}};
  ColumnModel c;
  c.days = 1001;
  std::vector<SublayerStage> stages;
  for (const Lift& l : lifts) {
    c.stages.push_back({l.start, l.end});
    stages.push_back(stage_data(0.05, l.load, l.settlement, 2));
  }
  c.sublayers = {clay_sublayer(10.0, stages)};
  const rigorous::Solution s = rigorous::solve_refined(c, std::nullopt, 0.5);
  const auto T = [](double days) { return days * 0.05 / 25.0; };
  for (int day : {50, 100, 200, 320, 350, 500, 610, 620, 700, 1000}) {
    double expected = 0.0;
    for (const Lift& l : lifts) expected += l.settlement * ramp_degree(T(day - l.start), T(l.end - l.start));
    EXPECT_NEAR(s.settlement[static_cast<std::size_t>(day)], expected, 1e-3 * 0.5) << "day " << day;
  }
}

TEST(RigorousModel, CoefficientsAndDrainsOfEachStageActFromItsStart) {
  // 10 m drained at the top, 50 kN/m2 at day 0 with cv 0.05 m2/day and no drains; from day 100 (stage 2, no
  // load of its own) cv 0.02 and drains with ch 0.1, De 1.05 m, F 2. The vertical modes run on the time factor
  // summed over the stages and the radial sink multiplies them by exp(-8 ch (t - 100) / (F De^2)):
  // 1 - U = sum 2/M^2 exp(-M^2 T(t)) exp(-lambda (t - 100)).
  ColumnModel c;
  c.days = 301;
  c.stages = {{0.0, 0.0}, {100.0, 100.0}};
  SublayerStage second = stage_data(0.02, 0.0, 0.0, 1);
  second.ch = 0.1;
  second.De = 1.05;
  second.F = 2.0;
  c.sublayers = {clay_sublayer(10.0, {stage_data(0.05, 50.0, 1.0, 1), second})};
  const rigorous::Solution s = rigorous::solve_refined(c, std::nullopt, 1.0);
  const double lambda = 8.0 * 0.1 / (2.0 * 1.05 * 1.05);
  for (int day : {20, 100, 101, 105, 110, 120, 150, 300}) {
    const double t = day;
    const double T = (0.05 * std::min(t, 100.0) + 0.02 * std::max(t - 100.0, 0.0)) / 100.0;
    const double expected = 1.0 - terzaghi_remaining(T) * std::exp(-lambda * std::max(t - 100.0, 0.0));
    EXPECT_NEAR(s.settlement[static_cast<std::size_t>(day)], expected, 1e-3) << "day " << day;
  }
}

TEST(RigorousModel, ClayDrainsIntoTheSandAboveButNotIntoTheSandBelowUnlessItsCodeSaysSo) {
  // 4 m of clay of drainage code 1 on 2 m of sand on 4 m of clay of code 2: the upper clay drains at the
  // surface only (Hd = 4 m), the lower one into the sand above and at the base (Hd = 2 m), each by Terzaghi's
  // series; the sand settles by its own curve.
  ColumnModel c;
  c.days = 401;
  c.stages = {{0.0, 0.0}};
  c.sublayers = {clay_sublayer(4.0, {stage_data(0.02, 40.0, 0.3, 1)}), sand_sublayer(2.0, 40.0, std::vector(401, 0.01)),
                 clay_sublayer(4.0, {stage_data(0.01, 40.0, 0.2, 2)})};
  const rigorous::Solution s = rigorous::solve_refined(c, std::nullopt, 0.51);
  for (int day : {10, 50, 100, 200, 400}) {
    const double expected =
        0.3 * (1.0 - terzaghi_remaining(0.02 * day / 16.0)) + 0.01 + 0.2 * (1.0 - terzaghi_remaining(0.01 * day / 4.0));
    EXPECT_NEAR(s.settlement[static_cast<std::size_t>(day)], expected, 1e-3 * 0.51) << "day " << day;
  }
}

TEST(RigorousModel, OneWayDrainageOfHIsTwoWayDrainageOf2H) {
  // Symmetry: a layer drained at the top only behaves as either half of a layer twice as thick drained at both
  // faces, so the two curves agree day by day (up to the grid).
  ColumnModel one, two;
  for (ColumnModel* c : {&one, &two}) {
    c->days = 401;
    c->stages = {{0.0, 50.0}};
  }
  one.sublayers = {clay_sublayer(5.0, {stage_data(0.02, 40.0, 0.5, 1)})};
  two.sublayers = {clay_sublayer(10.0, {stage_data(0.02, 40.0, 1.0, 2)})};
  const std::vector<double> a = rigorous::solve_column(one, Grid{80, 8});
  const std::vector<double> b = rigorous::solve_column(two, Grid{160, 8});
  for (std::size_t day : {10u, 50u, 100u, 400u}) EXPECT_NEAR(a[day] / 0.5, b[day] / 1.0, 2e-4) << day;
}

TEST(RigorousModel, FullDissipationGivesEveryStagesFinalSettlementIncludingARemoval) {
  // Two sublayers of different compressibility, a load, a second load and a removal: long after each stage
  // the settlement is the sum of the increments so far, whatever the storage weighting.
  ColumnModel c;
  c.days = 3001;
  c.stages = {{0.0, 10.0}, {1000.0, 1000.0}, {2000.0, 2020.0}};
  c.sublayers = {
      clay_sublayer(3.0, {stage_data(0.5, 30.0, 0.20), stage_data(0.5, 20.0, 0.10), stage_data(0.5, -25.0, -0.02)}),
      clay_sublayer(4.0, {stage_data(0.1, 25.0, 0.05), stage_data(0.1, 15.0, 0.03), stage_data(0.1, -20.0, -0.01)})};
  const std::vector<double> s = rigorous::solve_column(c, Grid{40, 2});
  EXPECT_NEAR(s[999], 0.25, 1e-4);
  EXPECT_NEAR(s[1999], 0.38, 1e-4);
  EXPECT_NEAR(s[3000], 0.35, 1e-4);
  EXPECT_LT(s[2010], s[1999]);  // the removal swells the ground as it is taken off
}

TEST(RigorousModel, ASublayerThatDoesNotConsolidateSettlesAsTheSolverSays) {
  ColumnModel c;
  c.days = 4;
  c.stages = {{0.0, 0.0}};
  const Sublayer sand = sand_sublayer(2.0, 30.0, {0.0, 0.01, 0.01, 0.01});
  c.sublayers = {sand};
  EXPECT_EQ(rigorous::solve_column(c, Grid{}), sand.fixed_curve);
}

TEST(RigorousModel, SettlementWithoutALoadIncrementIsReportedNotModelled) {
  ColumnModel c;
  c.days = 501;
  c.stages = {{0.0, 0.0}, {100.0, 100.0}};
  c.sublayers = {clay_sublayer(4.0, {stage_data(0.05, 30.0, 0.2), stage_data(0.05, 0.0, 0.05)})};
  const auto unmodelled = rigorous::unmodelled_settlements(c);
  ASSERT_EQ(unmodelled.size(), 1u);
  EXPECT_EQ(unmodelled[0].sublayer, 1);
  EXPECT_EQ(unmodelled[0].stage, 2);
  EXPECT_DOUBLE_EQ(unmodelled[0].settlement, 0.05);
  const std::vector<double> s = rigorous::solve_column(c, Grid{40, 2});
  EXPECT_EQ(s[0], 0.0);  // on its day a sudden load is carried by the pore pressure alone
  EXPECT_NEAR(s[500], 0.2, 1e-4);
}

// The example model, run in a folder of the test's own.
class RigorousCheck : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::fresh_test_dir("rigorous"); }
  void TearDown() override { fs::remove_all(dir_); }

  nlohmann::json example() const {
    std::ifstream in(std::string(CONSOL1D_FIXTURES_DIR) + "/two-clay-layers.json");
    return nlohmann::json::parse(in);
  }
  // Builds and solves the model in dir_/name; returns the input and result paths.
  std::pair<std::string, std::string> solve(const nlohmann::json& model, const std::string& name) {
    const fs::path d = dir_ / name;
    fs::create_directories(d);
    const auto r = testing::build_and_solve(model, d);
    EXPECT_EQ(r.status, 0) << r.err;
    return {(d / "m.in").string(), (d / "two-clay-layers_example.GNP").string()};
  }
  testing::ProcessResult tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{CONSOL1D_RESULT_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing::run_process(argv);
  }
  fs::path dir_;
};

TEST_F(RigorousCheck, ColumnsCarryTheCoefficientsFromPointToPointAsTheRun) {
  // The soft clay under point 2 (layer 3) gets a material without a cv curve; with the group coefficient
  // taken from its first member (calc option 1 = 2) the run gives it the cv carried from point 1, whose
  // soft clay has cv 0.01 m2/day at every stress.
  nlohmann::json m = example();
  m["calc_options"][1] = 2;
  m["curves"]["c"][0] = {{"points", {{100.0, 0.01}}}};
  nlohmann::json bare = m["materials"][0];
  bare["id"] = 5;
  bare["curve_c"] = 0;
  m["materials"].push_back(bare);
  m["layers"][2]["material"] = 5;
  const auto [input, result_path] = solve(m, "carried");
  const ResultFile result = decode_result_file(read_file_bytes(result_path));
  rigorous::InputModel model(input);
  const std::vector<rigorous::StagePeriod> periods = {{0.0, 30.0}, {120.0, 150.0}};
  const auto columns = model.set_up_columns(result, false, periods);
  ASSERT_EQ(columns.size(), 2u);
  for (std::size_t s = 0; s < 2; ++s) {
    EXPECT_DOUBLE_EQ(columns[1].model.sublayers[0].stage[s].cv, 0.01) << "stage " << s + 1;
    EXPECT_TRUE(columns[1].model.sublayers[0].consolidates);
  }
  EXPECT_FALSE(columns[0].model.sublayers[2].consolidates);  // the sand
}

TEST_F(RigorousCheck, RunsTheSolverWritesBothFilesAndFeedsTheReport) {
  const auto [input, result_path] = solve(example(), "example");
  const std::string csv = (dir_ / "rigorous.csv").string();
  const auto r = tool({"rigorous", input, "-o", csv, "--elements"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("point 2"), std::string::npos) << r.out;
  std::ifstream curves(csv), summary((dir_ / "rigorous-summary.csv").string());
  std::string line;
  std::size_t rows = 0;
  while (std::getline(curves, line)) ++rows;
  EXPECT_EQ(rows, 1u + 7u * 731u);  // header, two points and five soil elements of 731 days
  std::getline(summary, line);
  EXPECT_EQ(line.rfind("entity,index,id,final_settlement_m,largest_difference_m,largest_difference_day,", 0), 0u);
  // The solver's final settlement under the centre (0.940 m) heads the point's summary row.
  std::getline(summary, line);
  EXPECT_EQ(line.rfind("point,1,1,0.940", 0), 0u) << line;

  const std::string page = (dir_ / "report.html").string();
  const auto rep = tool({"report", result_path, "--rigorous", csv, "-o", page});
  ASSERT_EQ(rep.status, 0) << rep.err;
  std::ifstream html(page);
  const std::string text((std::istreambuf_iterator<char>(html)), std::istreambuf_iterator<char>());
  // The table of point 1 starts with the end of the first lift, day 30.
  EXPECT_NE(text.find("\"rigorous\":{\"step\":1,\"points\":[{\"n\":1,\"id\":1,"), std::string::npos);
  EXPECT_NE(text.find("\"rows\":[[\"end of stage 1\",30,"), std::string::npos);
  EXPECT_NE(text.find("consol1dRigorous"), std::string::npos);
}

TEST_F(RigorousCheck, RefusesAResultOfAnotherModelAndBadArguments) {
  const auto [input, result_path] = solve(example(), "a");
  nlohmann::json other = example();
  other["options"]["analysis_duration"] = 365.0;
  const auto [other_input, other_result] = solve(other, "b");
  const std::string csv = (dir_ / "out.csv").string();

  const auto mismatch = tool({"rigorous", input, other_result, "-o", csv});
  EXPECT_EQ(mismatch.status, 4);
  EXPECT_NE(mismatch.err.find("time points 366 in the file, 731"), std::string::npos) << mismatch.err;
  EXPECT_FALSE(fs::exists(csv));

  EXPECT_EQ(tool({"rigorous", input, result_path, "-o", csv, "--grid", "40"}).status, 2);
  EXPECT_EQ(tool({"rigorous", (dir_ / "missing.in").string(), "-o", csv}).status, 4);
  // A report refuses a CSV that is not the check's, or one written for other points.
  std::ofstream((dir_ / "plain.csv").string()) << "a,b\n1,2\n";
  const auto page = (dir_ / "r.html").string();
  EXPECT_EQ(tool({"report", result_path, "--rigorous", (dir_ / "plain.csv").string(), "-o", page}).status, 4);
  ASSERT_EQ(tool({"rigorous", other_input, other_result, "-o", csv, "--grid", "20,1"}).status, 0);
  const auto days = tool({"report", result_path, "--rigorous", csv, "-o", page});
  EXPECT_EQ(days.status, 4);
  EXPECT_NE(days.err.find("366 days, the result file 731"), std::string::npos) << days.err;
}

}  // namespace
}  // namespace consol1d
