// Finer sublayers through whole runs: 10 m of uniform, normally consolidated clay (Cc 0.5, e0 1.5, γ' = 7,
// water table at the surface) under a 50 kN/m² strip load 2000 m wide, one point at the centre, method 1.
// Each part j of N (thickness h = 10/N, middle at depth z = (j − ½)h) settles, by hand,
//   S_j = Cc h/(1 + e0) log10((p0 + Δp)/p0),  p0 = 7 z,  Δp = (q/π)(2β + sin 2β), β = atan(1000/z)
// (the strip load's closed form under its centre), so the point's final settlement is the sum over the parts.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "output/result_reader.hpp"
#include "store/errors.hpp"
#include "support/model_run.hpp"

namespace consol1d {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kPi = 3.141592653589793;

json clay_model(int drainage) {
  return json::parse(R"({
    "title": "split", "result_base_name": "split",
    "options": {"method_switch": "equivalent_time", "analysis_duration": 2000.0, "element_analysis_on": 0},
    "constants": {"water_unit_weight": 10.0, "time_unit_code": "day"},
    "calc_options": ["radial_only", "mean", 0, 0, 0, 0, 0, 0, 0],
    "water_table": [[-1000.0, 0.0], [1000.0, 0.0]],
    "nodes": [{"x": -1000.0, "y": 0.0}, {"x": 1000.0, "y": 0.0}, {"x": 1000.0, "y": -10.0}, {"x": -1000.0, "y": -10.0}],
    "edges": [{"nodes": [1, 2]}, {"nodes": [2, 3]}, {"nodes": [3, 4]}, {"nodes": [4, 1]}],
    "layers": [{"edges": [1, 2, 3, 4], "material": 1}],
    "calc_points": [{"x": 0.0}],
    "materials": [{"soil_type": "clay", "settlement_method": "compression_index", "cc": 0.5, "ocr": 1.0,
                   "drainage": 0, "curve_a": 1, "curve_c": 1, "unit_weight_moist": 17.0,
                   "unit_weight_saturated": 17.0}],
    "curves": {"a": [{"points": [[10.0, 1.5]]}], "c": [{"points": [[10.0, 0.01]]}]},
    "loads": {"strip": [{"x1": -1000.0, "z1": 0.0, "q1": -50.0, "x2": 1000.0, "z2": 0.0, "q2": -50.0}]},
    "stages": [{"start": 0.0, "end": 20.0, "code": "place", "strip_loads": [1]}]
  })")
      .patch(json::array({{{"op", "replace"}, {"path", "/materials/0/drainage"}, {"value", drainage}}}));
}

double hand_sum(int n) {
  const double h = 10.0 / n;
  double s = 0.0;
  for (int j = 1; j <= n; ++j) {
    const double z = (j - 0.5) * h, beta = std::atan(1000.0 / z);
    const double p0 = 7.0 * z, dp = 50.0 / kPi * (2.0 * beta + std::sin(2.0 * beta));
    s += 0.5 * h / 2.5 * std::log10((p0 + dp) / p0);
  }
  return s;
}

struct PointSettlement {
  std::vector<double> by_day;  // summed over the sublayers (one stage: curve 1 of stage 1)
  double final = 0.0;          // the sublayers' final settlements, summed
};

PointSettlement point_settlement(const json& model, const fs::path& dir, int parts) {
  const auto r = testing::build_and_solve(model, dir);
  EXPECT_EQ(r.status, kExitOk) << r.err;
  const ResultFile f = decode_result_file(read_file_bytes((dir / "split_split.GNP").string()));
  EXPECT_TRUE(f.Complete) << f.Problem;
  EXPECT_EQ(f.Model.SublayerCount(1), parts);
  PointSettlement s;
  s.by_day.assign(static_cast<std::size_t>(f.Model.TimePointCount), 0.0);
  for (std::int32_t j = 1; j <= f.Model.SublayerCount(1); ++j) {
    const std::int64_t row = f.Model.point_row(1, j);
    s.final += f.PointResults.CumFinalSettlementByStage(1, row);
    for (std::int32_t i = 1; i <= f.Model.TimePointCount; ++i) s.by_day[i - 1] += f.PointCurves(i, 1, 1, row);
  }
  return s;
}

TEST(SublayerSplitRun, FinalSettlementIsTheHandSumOverThePartsAndConverges) {
  const fs::path dir = testing::fresh_test_dir("split");
  double previous = 0.0;
  for (const int n : {1, 2, 5, 10}) {
    SCOPED_TRACE(n);
    json model = clay_model(0);
    model["layers"][0]["sublayers"] = n;
    const double expected = hand_sum(n);
    EXPECT_NEAR(point_settlement(model, dir, n).final, expected, 1e-9 * expected);
    // The midpoint sums of a convex integrand grow towards the integral with N.
    EXPECT_GT(expected, previous);
    previous = expected;
  }
  // The same split asked for by thickness: 10 m at most 2.5 m a part is 4 parts.
  json model = clay_model(0);
  model["layers"][0]["max_sublayer_thickness"] = 2.5;
  EXPECT_NEAR(point_settlement(model, dir, 4).final, hand_sum(4), 1e-9 * hand_sum(4));
  fs::remove_all(dir);
}

// With a grouping drainage code the parts form one drainage group of the layer's thickness: the degree of
// consolidation U(t) = S(t)/S_final is that of the unsplit layer.
TEST(SublayerSplitRun, GroupingDrainageCodeKeepsTheLayersDegreeOfConsolidation) {
  const fs::path dir = testing::fresh_test_dir("split");
  for (const int code : {1, 2}) {
    SCOPED_TRACE(code);
    const auto whole = point_settlement(clay_model(code), dir, 1);
    json model = clay_model(code);
    model["layers"][0]["sublayers"] = 5;
    const auto split = point_settlement(model, dir, 5);
    ASSERT_EQ(split.by_day.size(), whole.by_day.size());
    for (std::size_t day = 0; day < whole.by_day.size(); day += 50) {
      EXPECT_NEAR(split.by_day[day] / split.final, whole.by_day[day] / whole.final, 1e-9) << "day " << day;
    }
    // Still consolidating at the end (Tv = 0.2 one-way, 0.8 two-way): the comparison covers the whole curve.
    EXPECT_LT(whole.by_day.back() / whole.final, 0.95);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace consol1d
