// The verification manual: whole runs of the solver against closed forms, published tables and hand
// calculations. Each case builds a model with consol1d-model, runs consol1d, decodes the result file and
// compares one quantity with an independent value computed here (the series solutions are summed in this
// file, not taken from the solver). Every comparison is also recorded; with CONSOL1D_VERIFICATION_RECORD
// set to a file name the records are written there as JSON, and scripts/verification-manual renders them
// into the tables of docs/verification.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "output/result_reader.hpp"
#include "result_rigorous.hpp"
#include "rigorous_model.hpp"
#include "store/errors.hpp"
#include "store/table_rows.hpp"
#include "support/model_run.hpp"

namespace consol1d {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr double kPi = 3.141592653589793;
constexpr double kGammaW = 9.81;
constexpr double kHalfWidth = 500.0;  // ground extent either side of the calculation line

// ---------------------------------------------------------------------------------------------------------
// Records of the comparisons, written once at the end of the run.

std::vector<json>& records() {
  // The list is a function-local static, so it is built on first use and does not depend on
  // initialisation order elsewhere. All cases append to it in the order they run, and the writer
  // below reads it once they are done.
  static std::vector<json> r;
  return r;
}

class RecordWriter : public ::testing::Environment {
 public:
  // Runs after the last case. An unset variable and an empty one are treated alike, and nothing is
  // written. Otherwise the file is replaced by one JSON array that holds the case records and the
  // row records mixed, in run order.
  void TearDown() override {
    const char* path = std::getenv("CONSOL1D_VERIFICATION_RECORD");
    if (path == nullptr || *path == '\0') return;
    std::ofstream(path) << json(records()).dump(1) << "\n";
  }
};
// The variable exists only so that its initialiser registers the writer before the tests are
// started. GoogleTest takes ownership of the environment and deletes it, so it must not be deleted
// here.
[[maybe_unused]] ::testing::Environment* const kRecordWriter = ::testing::AddGlobalTestEnvironment(new RecordWriter);

// A case of the manual: its group, name, source of the expected values and a short note.
struct Case {
  // Group and name together tie a row to its case, because compare copies both into each row. Two
  // cases sharing both texts could not be told apart in the written file.
  std::string group, name, source, note;
};

// Records the heading of a case. Each test calls this before its first compare, so a case appears
// in the list ahead of its rows.
void describe(const Case& c) {
  records().push_back({{"kind", "case"}, {"group", c.group}, {"case", c.name}, {"source", c.source}, {"note", c.note}});
}

// Compares one quantity within an absolute tolerance and records it.
void compare(const Case& c, const std::string& quantity, double expected, double computed, double tolerance) {
  // EXPECT_NEAR does not end the test, so a value outside the tolerance is still recorded and the
  // remaining rows still run. The tolerance is absolute; callers wanting a relative one multiply
  // it by the expected value, as in 1e-9 * sp. It is not part of the record.
  EXPECT_NEAR(computed, expected, tolerance) << c.name << ": " << quantity;
  records().push_back({{"kind", "row"},
                       {"group", c.group},
                       {"case", c.name},
                       {"quantity", quantity},
                       {"expected", expected},
                       {"computed", computed}});
}

// ---------------------------------------------------------------------------------------------------------
// Independent solutions.

// Terzaghi's exact average degree for an instantaneous load: U = 1 - sum 2/M^2 exp(-M^2 T), M = pi(2m+1)/2.
double terzaghi_exact(double T) {
  // At T = 0 the truncated sum falls slightly short of 1, so zero is returned outright. Negative T
  // occurs as well: the two-stage case asks for the degree of a stage that starts on day 200 at
  // day 100, T = -0.2, where the exponentials would grow without bound instead of giving no
  // settlement.
  if (T <= 0.0) return 0.0;
  double sum = 0.0;
  // The terms die out slowest at small T. At T = 0.0001, the smallest value two_branch_error asks
  // for, the last term has M of about 6280 and an exponent near -3900, so 2000 terms are ample.
  for (int m = 0; m < 2000; ++m) {
    const double M = kPi * (2 * m + 1) / 2.0;
    sum += 2.0 / (M * M) * std::exp(-M * M * T);
  }
  return 1.0 - sum;
}

// The exact average degree under a load growing linearly to its full value at Tc, then held (Olson 1977),
// as a share of the final settlement under the full load.
double ramp_exact(double T, double Tc) {
  // This also keeps the ramp branch below from dividing by T = 0.
  if (T <= 0.0) return 0.0;
  double sum = 0.0;
  for (int m = 0; m < 2000; ++m) {
    const double M = kPi * (2 * m + 1) / 2.0;
    const double M4 = M * M * M * M;
    // On the ramp each term holds the pressure built up so far; after it, the same term decays
    // from the end of loading. At T = Tc the first exponential of the second form is 1, so both
    // forms give the same sum and the curve has no jump.
    sum += T <= Tc ? (1.0 - std::exp(-M * M * T)) / M4 : (std::exp(-M * M * (T - Tc)) - std::exp(-M * M * T)) / M4;
  }
  // The factor T / Tc is the share of the load in place, which makes the result a share of the
  // final settlement under the full load. For Tc = 0.4 the value at T = 0.2 is about 0.168, and at
  // T = 0.4 about 0.473.
  return T <= Tc ? T / Tc * (1.0 - 2.0 / T * sum) : 1.0 - 2.0 / Tc * sum;
}

// Time factor at which the exact instantaneous-load degree reaches u (bisection).
double terzaghi_time_factor(double u) {
  // The series rises steadily with T, which bisection needs. It reaches about 0.9995 at T = 3, so
  // a target above that would only return the upper bound. The 200 halvings go well past double
  // precision, so the result is as exact as the series.
  double lo = 0.0, hi = 3.0;
  for (int k = 0; k < 200; ++k) {
    const double mid = 0.5 * (lo + hi);
    (terzaghi_exact(mid) < u ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// Vertical stress under the centre line of a uniform strip of half-width b at depth z (Boussinesq):
// (q/pi)(alpha + sin alpha cos(alpha + 2 delta)) with delta = -alpha/2 under the centre.
double strip_centre(double q, double b, double z) {
  // Under the centre alpha + 2 delta is zero, so the cosine is 1 and drops out. For a very wide
  // strip alpha approaches pi and its sine approaches zero, and the stress tends to q. The depth z
  // must be positive.
  const double alpha = 2.0 * std::atan(b / z);
  return q / kPi * (alpha + std::sin(alpha));
}

// ---------------------------------------------------------------------------------------------------------
// Models: horizontal layers over -500 .. 500 m, one calculation point at x = 0.

struct Ground {
  // With n elevations there are n - 1 layers, and the materials list needs that many entries, plus
  // a last one for the fill when there is an embankment.
  std::vector<double> interfaces;  // elevations from the surface (0) down
  std::vector<json> materials;     // one per layer (the layer uses material k)
  double water_level = 0.0;
  bool embankment = false;  // a trapezoid -15 .. 15 at the base, crest -5 .. 5 at elevation 2 (material n + 1)
};

// Turns the ground into the JSON model: nodes first, then shared edges, then closed outlines that
// refer to edges by number. Loads and stages are left empty for the caller to fill in. An
// embankment adds its outline here, but its material must already be the last in g.materials.
json build_model(const Ground& g, int method, double duration) {
  // The lists are created explicitly as arrays because a default json value is null, not an empty
  // list.
  json nodes = json::array(), edges = json::array(), layers = json::array();
  const auto node = [&](double x, double y) {
    nodes.push_back({{"x", x}, {"y", y}});
    // The size after the push is the number of the new node, so numbering starts at 1. The edge
    // helper below numbers the same way, and materials, loads and improvements are also referred
    // to from 1 in these models.
    return static_cast<int>(nodes.size());
  };
  const auto edge = [&](int a, int b) {
    edges.push_back({{"nodes", {a, b}}});
    return static_cast<int>(edges.size());
  };
  const std::size_t n = g.interfaces.size();
  std::vector<int> left(n), right(n);
  for (std::size_t i = 0; i < n; ++i) {
    left[i] = node(-kHalfWidth, g.interfaces[i]);
    right[i] = node(kHalfWidth, g.interfaces[i]);
  }
  std::vector<int> surface;
  json body;
  if (g.embankment) {
    // The body's outline: the base edge it shares with the top layer and the three edges above it.
    const int toe_l = node(-15.0, 0.0), toe_r = node(15.0, 0.0);
    const int crest_l = node(-5.0, 2.0), crest_r = node(5.0, 2.0);
    const int base = edge(toe_l, toe_r);
    // With an embankment the ground surface is split at the two toes, so that the middle piece can
    // be the very edge that the fill outline uses. Neither helper looks for duplicates, so a
    // shared boundary has to be created once and its number reused.
    surface = {edge(left[0], toe_l), base, edge(toe_r, right[0])};
    body = {base, edge(toe_r, crest_r), edge(crest_r, crest_l), edge(crest_l, toe_l)};
  } else {
    surface = {edge(left[0], right[0])};
  }
  std::vector<int> level(n);
  // Starts at 1 because the surface edges take the place of the first interface, which leaves
  // level[0] unused. Each inner interface is one edge that serves as the bottom of the layer above
  // and the top of the layer below.
  for (std::size_t i = 1; i < n; ++i) level[i] = edge(left[i], right[i]);
  for (std::size_t k = 0; k + 1 < n; ++k) {
    json outline = json::array();
    if (k == 0) {
      for (int e : surface) outline.push_back(e);
    } else {
      outline.push_back(level[k]);
    }
    // The outline runs round the layer: along the top, down the right side, along the bottom and
    // up the left side. The side edges span a single layer and are not shared, so they can be
    // created on the spot.
    outline.push_back(edge(right[k], right[k + 1]));
    outline.push_back(level[k + 1]);
    outline.push_back(edge(left[k + 1], left[k]));
    layers.push_back({{"edges", outline}, {"material", static_cast<int>(k + 1)}});
  }
  json m = {{"title", "v"},
            {"result_base_name", "v"},
            {"options", {{"method_switch", method}, {"analysis_duration", duration}, {"element_analysis_on", 0}}},
            {"constants", {{"water_unit_weight", kGammaW}, {"time_unit_code", 4}}},
            {"calc_options", {0, 1, 0, 0, 0, 0, 0, 0, 50}},
            {"water_table", {{-kHalfWidth, g.water_level}, {kHalfWidth, g.water_level}}},
            {"calc_points", {{{"x", 0.0}}}},
            {"materials", g.materials},
            {"curves", {{"a", json::array()}, {"b", json::array()}, {"c", json::array()}}},
            {"loads", json::object()},
            {"stages", json::array()}};
  // Here n counts interfaces, so n - 1 materials belong to the layers and number n is the next
  // one. With the five stress levels the clays are materials 1 to 4 and the fill is material 5.
  if (g.embankment) m["embankments"] = {{{"edges", body}, {"material", static_cast<int>(n)}}};
  m["nodes"] = nodes;
  m["edges"] = edges;
  m["layers"] = layers;
  return m;
}

// Ground for the stress cases, which read only stress increments and never a settlement. Both unit
// weights are equal, so a change of water level leaves the weight given for the clay unchanged.
json inert_clay(double gamma_sat) {
  return {{"soil_type", 1},
          {"settlement_method", 0},
          {"unit_weight_moist", gamma_sat},
          {"unit_weight_saturated", gamma_sat}};
}

// Times are in days. Equal start and end place the load at once, and a later end spreads it as a
// ramp. The cases here use code 1 to place a load and code -1 to take it away.
json stage(double start, double end, int code) { return {{"start", start}, {"end", end}, {"code", code}}; }

class VerificationManual : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::fresh_test_dir("manual"); }
  void TearDown() override { fs::remove_all(dir_); }

  // Builds and runs the model in a folder of its own; returns the decoded result file.
  ResultFile run(const json& model) {
    // Runs are numbered within a test, so several results can exist side by side and
    // rigorous_check can find the latest by its number. The whole tree is deleted when the test
    // ends.
    const fs::path d = dir_ / std::to_string(runs_++);
    fs::create_directories(d);
    const auto r = testing::build_and_solve(model, d);
    // A failed status is reported together with the solver's error text but does not stop the
    // function, which goes on to read the result file.
    EXPECT_EQ(r.status, kExitOk) << r.err;
    ResultFile f = decode_result_file(read_file_bytes((d / "v_v.GNP").string()));
    EXPECT_TRUE(f.Complete) << f.Problem;
    return f;
  }

  // Increment of stage s in sublayer j of the point.
  static double increment(const ResultFile& f, std::int32_t s, std::int32_t j) {
    // Stresses are stored accumulated over the stages, so one stage's share is the difference from
    // the stage before. Stages count from 1, and the first has nothing to subtract. In the
    // rectangle case this separates the 6 x 3 m load from the 6 x 6 m load placed earlier.
    const std::int64_t row = f.Model.point_row(1, j);
    return f.PointResults.CumStress(s, row) - (s > 1 ? f.PointResults.CumStress(s - 1, row) : 0.0);
  }
  // Reads the curve belonging to stage s, which includes the settlement of the stages before it.
  // Day 0 is stored at index 1, so day 10 is read from index 11; a fractional day would be cut to
  // the whole day below.
  static double curve(const ResultFile& f, std::int32_t s, double day, std::int32_t j = 1) {
    return f.PointCurves(static_cast<std::int64_t>(day) + 1, 1, s, f.Model.point_row(1, j));
  }
  // This too is accumulated over the stages: the value for stage 2 is S1 + S2, not S2 alone.
  static double final_settlement(const ResultFile& f, std::int32_t s, std::int32_t j = 1) {
    return f.PointResults.CumFinalSettlementByStage(s, f.Model.point_row(1, j));
  }

  // The rigorous check of the last model run: its only calculation point.
  result_tool::RigorousColumn rigorous_check() {
    // Uses the files left by the latest call of run, which must therefore come first in the same
    // test. With no earlier run the folder number would be -1. A further run in between changes
    // which model is checked.
    const fs::path d = dir_ / std::to_string(runs_ - 1);
    result_tool::RigorousRequest request;
    request.Input = (d / "m.in").string();
    request.Result = (d / "v_v.GNP").string();
    ResultFile result;
    std::vector<result_tool::RigorousColumn> columns = result_tool::run_rigorous_check(request, result);
    EXPECT_EQ(columns.size(), 1u);
    // The checked access throws when no column came back, so an empty result ends the test with an
    // exception and not with a read past the end.
    return columns.at(0);
  }

  fs::path dir_;
  int runs_ = 0;
};

// =========================================================================================================
// Stress: each load kind alone, evaluated at the middle of sublayers 0-2, 2-4, 4-8, 8-16 m (depths 1, 3, 6,
// 12) under the mid-point rule, so the solver evaluates its formula exactly at the depth of the closed form.

const std::vector<double> kStressLevels = {0.0, -2.0, -4.0, -8.0, -16.0};
// These are the middles of the sublayers given by kStressLevels, for example (4 + 8) / 2 = 6, and
// are looked up with j - 1 for sublayer j. A change to the levels has to be carried over here.
const double kDepths[] = {1.0, 3.0, 6.0, 12.0};

// Puts the water table at the surface and runs method 2 for one day with a single stage. The stage
// has to name its loads by number before it is passed in, since the loads object alone does not
// say when they act.
json stress_model(const json& loads, const json& stage1) {
  Ground g{kStressLevels, {inert_clay(18.0), inert_clay(18.0), inert_clay(18.0), inert_clay(18.0)}, 0.0, false};
  json m = build_model(g, 2, 1.0);
  m["loads"] = loads;
  m["stages"] = {stage1};
  return m;
}

TEST_F(VerificationManual, StressUnderPointLineAndStripLoads) {
  const Case point{"stress", "point load", "Boussinesq: 3P z^3 / (2 pi R^5)",
                   "100 kN at 2 m along the section and 1 m out of it; rounding only (tolerance 1e-9 relative)."};
  const Case line{"stress", "line load", "Boussinesq (plane strain): 2q z^3 / (pi (x^2 + z^2)^2)",
                  "30 kN/m at 1.5 m from the point; rounding only (tolerance 1e-9 relative)."};
  const Case strip{"stress", "strip load", "(q/pi)(alpha + sin alpha cos(alpha + 2 delta))",
                   "50 kN/m2 over x = -1 .. 3 (point off-centre, delta to the nearer edge); rounding only."};
  for (const Case* c : {&point, &line, &strip}) describe(*c);

  json st = stage(0, 0, 1);
  st["point_loads"] = {1};
  // Loads acting downwards are given as negative values, while the stresses read back and the
  // closed forms are positive. The x and y offsets of 2 m and 1 m return below as 4 + 1 in R
  // squared.
  const ResultFile fp = run(stress_model({{"point", {{{"x", 2.0}, {"z", 0.0}, {"y", 1.0}, {"value", -100.0}}}}}, st));
  st = stage(0, 0, 1);
  st["line_loads"] = {1};
  const ResultFile fl = run(stress_model({{"line", {{{"x", 1.5}, {"z", 0.0}, {"value", -30.0}}}}}, st));
  st = stage(0, 0, 1);
  st["strip_loads"] = {1};
  const ResultFile fs_ = run(stress_model(
      {{"strip", {{{"x1", -1.0}, {"z1", 0.0}, {"q1", -50.0}, {"x2", 3.0}, {"z2", 0.0}, {"q2", -50.0}}}}}, st));
  for (std::int32_t j = 1; j <= 4; ++j) {
    const double z = kDepths[j - 1];
    const std::string at = "z = " + std::to_string(static_cast<int>(z)) + " m";
    const double R = std::sqrt(4.0 + 1.0 + z * z);
    // At z = 3, R squared is 4 + 1 + 9 = 14 and R to the fifth power is about 733.4, so the stress
    // is 8100 / (2 pi 733.4), about 1.76 kN/m2.
    const double sp = 3.0 * 100.0 * z * z * z / (2.0 * kPi * std::pow(R, 5));
    compare(point, at, sp, increment(fp, 1, j), 1e-9 * sp);
    const double sl = 2.0 * 30.0 * z * z * z / (kPi * std::pow(1.5 * 1.5 + z * z, 2));
    compare(line, at, sl, increment(fl, 1, j), 1e-9 * sl);
    // Edges at x = -1 and 3 seen from x = 0: alpha the angle the strip subtends, delta from the vertical
    // to the nearer edge (negative: the strip spans the vertical).
    const double alpha = std::atan(3.0 / z) + std::atan(1.0 / z);
    const double delta = -std::atan(1.0 / z);
    // At z = 1, alpha is 1.2490 + 0.7854 = 2.0344 and alpha + 2 delta is 0.4636. The product of
    // sine and cosine is 0.8, and the stress is 50 / pi times 2.8344, about 45.1 kN/m2.
    const double ss = 50.0 / kPi * (alpha + std::sin(alpha) * std::cos(alpha + 2.0 * delta));
    compare(strip, at, ss, increment(fs_, 1, j), 1e-9 * ss);
  }
}

TEST_F(VerificationManual, StressUnderRectanglesAtTheirCorner) {
  // Published corner influence values I(m, n), m = B/z, n = L/z, given to four decimals.
  const Case c{"stress", "rectangular load, corner", "tabulated corner influence values I(m, n)",
               "100 kN/m2 on 6 x 6 m and 6 x 3 m rectangles with a corner above the point; the table's four "
               "decimals allow 5e-5 q."};
  describe(c);
  // Both rectangles have their corner at x = 0, y = 0, directly above the calculation point, so a
  // single corner value applies without adding or subtracting neighbouring rectangles.
  json loads = {{"rect",
                 {{{"x0", 0.0}, {"z", 0.0}, {"y0", 0.0}, {"bx", 6.0}, {"ly", 6.0}, {"value", -100.0}},
                  {{"x0", 0.0}, {"z", 0.0}, {"y0", 0.0}, {"bx", 6.0}, {"ly", 3.0}, {"value", -100.0}}}}};
  json m = stress_model(loads, stage(0, 0, 1));
  m["stages"][0]["rect_loads"] = {1};
  // The second rectangle gets a stage of its own one day later. One run then covers both, and
  // increment takes the first rectangle out of the stage 2 stress.
  json st2 = stage(1, 1, 1);
  st2["rect_loads"] = {2};
  m["stages"].push_back(st2);
  const ResultFile f = run(m);
  struct Row {
    std::int32_t stage, j;
    const char* what;
    double influence;
  };
  for (const Row r :
       {Row{1, 2, "6 x 6 m, z = 3 m: I(2, 2)", 0.2325}, Row{1, 3, "6 x 6 m, z = 6 m: I(1, 1)", 0.1752},
        Row{1, 4, "6 x 6 m, z = 12 m: I(0.5, 0.5)", 0.0840}, Row{2, 2, "6 x 3 m, z = 3 m: I(2, 1)", 0.1999},
        Row{2, 3, "6 x 3 m, z = 6 m: I(1, 0.5)", 0.1202}}) {
    // The influence value is a share of q. For the 6 x 3 m rectangle at z = 3, m = 6/3 = 2 and n =
    // 3/3 = 1, so 100 times 0.1999 gives 19.99 kN/m2, checked to half a unit of the table's last
    // decimal, 0.005 kN/m2.
    compare(c, r.what, 100.0 * r.influence, increment(f, r.stage, r.j), 100.0 * 5e-5);
  }
}

TEST_F(VerificationManual, StressUnderAnEmbankmentCentre) {
  const Case c{"stress", "embankment (trapezoid)",
               "closed form of a symmetric embankment: 2 (q/pi)[((a+b)/a)(a1 + a2) - (b/a) a2]",
               "Base 30 m, crest 10 m, height 2 m, fill 20 kN/m3 (q = 40) above the water table. The solver cuts "
               "each 10 m slope into 15 uniform slices; the mid-point error of that is below q' w^2/12 |K(5) - "
               "K(15)| per slope (0.005 at z = 12), so 0.02 kN/m2 covers every depth."};
  describe(c);
  // A water level of -20 lies below the deepest interface at -16, so the fill is entirely dry. Its
  // load then comes from the moist weight, 20 times 2 m = 40 kN/m2, and the saturated 21 plays no
  // part.
  Ground g{kStressLevels, {inert_clay(18.0), inert_clay(18.0), inert_clay(18.0), inert_clay(18.0)}, -20.0, true};
  g.materials.push_back(
      {{"soil_type", 2}, {"settlement_method", 0}, {"unit_weight_moist", 20.0}, {"unit_weight_saturated", 21.0}});
  json m = build_model(g, 2, 1.0);
  json st = stage(0, 0, 1);
  st["embankments"] = {1};
  m["stages"] = {st};
  const ResultFile f = run(m);
  // Here a is the horizontal width of one slope, from 5 to 15 m, b is half the crest width, and q
  // is the full height of fill times its weight.
  const double a = 10.0, b = 5.0, q = 40.0;
  for (std::int32_t j = 1; j <= 4; ++j) {
    const double z = kDepths[j - 1];
    const double a2 = std::atan(b / z);
    const double a1 = std::atan((a + b) / z) - a2;
    // The angles are seen from the point: a2 spans half the crest and a1 the slope beyond it. At z
    // = 3, a2 is 1.0304 and a1 is 0.3430, which gives about 39.3 kN/m2, a little below the full
    // 40.
    const double expected = 2.0 * q / kPi * ((a + b) / a * (a1 + a2) - b / a * a2);
    compare(c, "z = " + std::to_string(static_cast<int>(z)) + " m", expected, increment(f, 1, j), 0.02);
  }
}

// =========================================================================================================
// Final settlement: one 4 m layer, water table at the surface (p0 = (18 - 9.81) 2 = 16.38 kN/m2 at its
// middle), under a 2000 m wide strip of 40 kN/m2 (dp by the strip closed form at z = 2, 40 to 1e-6).

constexpr double kH = 4.0, kGammaSat = 18.0, kQ = 40.0;
// The layer is one sublayer evaluated at mid-depth, so one initial stress and one increment
// describe it completely and the hand formulas need no sum over depth.
const double kP0 = (kGammaSat - kGammaW) * kH / 2.0;
const double kDp = strip_centre(kQ, 1000.0, 2.0);

// The strip reaches 1000 m either side, far beyond the 4 m layer depth, so the increment is
// practically the full load at mid-depth. The material is the only thing that differs between the
// settlement cases, apart from the curves that with_curves adds.
json settlement_model(const json& material, int method) {
  Ground g{{0.0, -kH}, {material}, 0.0, false};
  json m = build_model(g, method, 10.0);
  m["loads"] = {{"strip", {{{"x1", -1000.0}, {"z1", 0.0}, {"q1", -kQ}, {"x2", 1000.0}, {"z2", 0.0}, {"q2", -kQ}}}}};
  json st = stage(0, 0, 1);
  st["strip_loads"] = {1};
  m["stages"] = {st};
  return m;
}

// Refers to curve 1 of list c, so any model built from this clay must supply that curve. The
// caller adds the compression data that the chosen settlement method needs.
json clay(int settlement_method) {
  return {{"soil_type", 1}, {"settlement_method", settlement_method}, {"drainage", 2},
          {"curve_c", 1},   {"unit_weight_moist", kGammaSat},         {"unit_weight_saturated", kGammaSat}};
}

TEST_F(VerificationManual, FinalSettlementByHand) {
  const double log_ratio = std::log10((kP0 + kDp) / kP0);
  const Case initial{"settlement", "initial effective stress", "hand calculation: (gamma_sat - gamma_w) H/2",
                     "Water table at the surface, the middle of the 4 m layer; rounding only."};
  const Case nc{"settlement", "clay, normally consolidated (Cc)", "hand calculation: Cc H/(1 + e0) log(p1/p0)",
                "Cc 0.4, e0 1.2 (a one-point e-log p curve), p0 = pc; rounding only (1e-9 relative)."};
  const Case oc_pc{"settlement", "clay, over-consolidated, pc given (Cr, Cc)",
                   "hand calculation: Cr H/(1+e0) log(pc/p0) + Cc H/(1+e0) log(p1/pc)",
                   "pc = 30 kN/m2 between p0 and p1, Cr 0.05; rounding only."};
  const Case oc_ocr{"settlement", "clay, over-consolidated by OCR", "hand calculation with pc = OCR p0",
                    "OCR 1.5 (pc = 24.57 kN/m2); rounding only."};
  const Case oc_re{"settlement", "clay, reloading below pc (Cr only)", "hand calculation: Cr H/(1 + e0) log(p1/p0)",
                   "pc = 100 kN/m2 above p1; rounding only."};
  const Case elogp{"settlement", "clay, e-log p curve", "hand calculation: (e0 - e1)/(1 + e0) H, e linear in log p",
                   "Curve (10, 1.30), (100, 1.00), (1000, 0.70); rounding only."};
  const Case mv{"settlement", "clay, volume compressibility mv", "hand calculation: mv dp H, mv at p0 + dp/2",
                "mv curve (10, 0.002), (100, 0.0005) m2/kN, log-log between the points; rounding only."};
  const Case sand1{"settlement", "sand, N-value formula", "hand calculation: 0.04 p0 H log(p1/p0) / N",
                   "N = 15; rounding only."};
  const Case sand2{"settlement", "sand, void-ratio table",
                   "hand calculation from the sand void-ratio table (10 <= N < 30)",
                   "e at p0 between 10 and 20 kN/m2, at p1 between 50 and 100, linear in ln p; rounding only."};
  for (const Case* c : {&initial, &nc, &oc_pc, &oc_ocr, &oc_re, &elogp, &mv, &sand1, &sand2}) describe(*c);

  // Takes the model by value and returns the changed copy. List a holds void ratio curves, list b
  // the mv curves, and list c always gets a single-point curve so that the reference made by clay
  // is satisfied.
  const auto with_curves = [](json m, const json& a, const json& b) {
    m["curves"]["a"] = a;
    m["curves"]["b"] = b;
    m["curves"]["c"] = {{{"points", {{100.0, 0.05}}}}};
    return m;
  };
  const json e_const = {{{"points", {{100.0, 1.2}}}}};
  const json e_curve = {{{"points", {{10.0, 1.30}, {100.0, 1.00}, {1000.0, 0.70}}}}};
  const json mv_curve = {{{"points", {{10.0, 0.002}, {100.0, 0.0005}}}}};

  json cc = clay(1);
  cc["cc"] = 0.4;
  cc["cr"] = 0.05;
  cc["curve_a"] = 1;
  // The 2.2 is 1 + e0 with the void ratio 1.2 from e_const, so a change to that curve must be made
  // here too. For the normally consolidated case 0.7273 times log10(56.38 / 16.38) = 0.5368 gives
  // about 0.390 m.
  const double k_cc = 0.4 * kH / 2.2, k_cr = 0.05 * kH / 2.2;
  // Both methods are held to the same hand value. Each sub-case starts again from a fresh copy of
  // the base material, so an OCR set for one does not carry over into the next, which sets pc.
  for (int method : {1, 2}) {
    const std::string by = " (method " + std::to_string(method) + ")";
    json m = cc;
    m["ocr"] = 1.0;
    const ResultFile f = run(with_curves(settlement_model(m, method), e_const, json::array()));
    if (method == 1) compare(initial, "p0", kP0, f.PointResults.InitialStress(1), 1e-9 * kP0);
    compare(nc, "S" + by, k_cc * log_ratio, final_settlement(f, 1), 1e-9);

    m = cc;
    m["pc"] = 30.0;
    const ResultFile g = run(with_curves(settlement_model(m, method), e_const, json::array()));
    // The path is split at pc = 30. Up to it the stiffer Cr applies, 0.0909 times 0.2628 = 0.0239
    // m, and beyond it Cc, 0.7273 times 0.2740 = 0.1993 m, together about 0.223 m.
    compare(oc_pc, "S" + by, k_cr * std::log10(30.0 / kP0) + k_cc * std::log10((kP0 + kDp) / 30.0),
            final_settlement(g, 1), 1e-9);

    m = cc;
    m["ocr"] = 1.5;
    const ResultFile h = run(with_curves(settlement_model(m, method), e_const, json::array()));
    const double pc = 1.5 * kP0;
    compare(oc_ocr, "S" + by, k_cr * std::log10(pc / kP0) + k_cc * std::log10((kP0 + kDp) / pc), final_settlement(h, 1),
            1e-9);

    m = cc;
    m["pc"] = 100.0;
    const ResultFile r = run(with_curves(settlement_model(m, method), e_const, json::array()));
    // The final stress of 56.38 stays under pc = 100, so the Cc term must not appear at all. The
    // result is about 0.049 m, against 0.390 m for the same load on normally consolidated clay.
    compare(oc_re, "S" + by, k_cr * log_ratio, final_settlement(r, 1), 1e-9);

    m = clay(2);
    m["curve_a"] = 1;
    const ResultFile e = run(with_curves(settlement_model(m, method), e_curve, json::array()));
    // Both stresses, 16.38 and 56.38, lie between the first two curve points, so the straight line
    // from 1.30 with a drop of 0.30 per log cycle is enough. It gives e0 = 1.2357 and e1 = 1.0747,
    // hence about 0.288 m.
    const auto void_ratio = [](double p) { return 1.30 - 0.30 * std::log10(p / 10.0); };
    const double e0 = void_ratio(kP0), e1 = void_ratio(kP0 + kDp);
    compare(elogp, "S" + by, (e0 - e1) / (1.0 + e0) * kH, final_settlement(e, 1), 1e-9);

    m = clay(3);
    m["curve_a"] = 1;
    m["curve_b"] = 1;
    const ResultFile v = run(with_curves(settlement_model(m, method), e_const, mv_curve));
    const double pm = kP0 + kDp / 2.0;
    // The two curve points are one log cycle apart, so log10(pm / 10) is directly the position
    // between them. For pm = 36.38 it is 0.561, mv is 0.002 times 0.25 to that power, about
    // 0.00092, and the settlement is about 0.147 m.
    const double mv_pm = 0.002 * std::pow(0.0005 / 0.002, std::log10(pm / 10.0));
    compare(mv, "S" + by, mv_pm * kDp * kH, final_settlement(v, 1), 1e-9);

    json sand = {{"soil_type", 2},
                 {"settlement_method", 1},
                 {"n_value", 15.0},
                 {"unit_weight_moist", kGammaSat},
                 {"unit_weight_saturated", kGammaSat}};
    const ResultFile s1 = run(settlement_model(sand, method));
    compare(sand1, "S" + by, 0.04 * kP0 * kH * log_ratio / 15.0, final_settlement(s1, 1), 1e-9);

    sand["settlement_method"] = 2;
    const ResultFile s2 = run(settlement_model(sand, method));
    // Column 10 <= N < 30 of the table: (10, 0.554), (20, 0.540), (50, 0.521), (100, 0.507).
    const auto table = [](double p, double pa, double ea, double pb, double eb) {
      return ea - (ea - eb) * (std::log(p) - std::log(pa)) / (std::log(pb) - std::log(pa));
    };
    // The pairs of table points must bracket the stresses: 16.38 lies between 10 and 20, and 56.38
    // between 50 and 100. The void ratios come out near 0.5440 and 0.5186, which gives about 0.066
    // m. A different load or layer would need other pairs.
    const double ea = table(kP0, 10.0, 0.554, 20.0, 0.540), eb = table(kP0 + kDp, 50.0, 0.521, 100.0, 0.507);
    compare(sand2, "S" + by, (ea - eb) / (1.0 + ea) * kH, final_settlement(s2, 1), 1e-9);
  }
}

// =========================================================================================================
// Consolidation: 10 m of normally consolidated clay (Cc 0.5, e 1.5, cv 0.05 m2/day), drained at both faces
// (Hd = 5 m, T = 0.002 t with t in days), under a 2000 m wide strip of 50 kN/m2. The degree is read as the
// curve over the final settlement S in the file (S itself is checked in the settlement group).

constexpr double kCv = 0.05, kHd = 5.0;
// Stays linear for negative days, which the two-stage case uses together with the zero that
// terzaghi_exact returns for them.
double time_factor(double days) { return days * kCv / (kHd * kHd); }

// Both strips, 50 and 30 kN/m2, are defined in every model, and a stage picks one by number
// through loading. The void ratio and cv curves have one point each, so neither varies with
// pressure and T stays proportional to time.
json consolidation_model(int method, double duration, std::vector<json> stages) {
  json c = clay(1);
  c["cc"] = 0.5;
  c["cs"] = 0.05;
  c["ocr"] = 1.0;
  c["curve_a"] = 1;
  c["unit_weight_moist"] = 16.5;
  c["unit_weight_saturated"] = 16.5;
  Ground g{{0.0, -10.0}, {c}, 0.0, false};
  json m = build_model(g, method, duration);
  m["curves"]["a"] = {{{"points", {{100.0, 1.5}}}}};
  m["curves"]["c"] = {{{"points", {{100.0, kCv}}}}};
  m["loads"] = {{"strip",
                 {{{"x1", -1000.0}, {"z1", 0.0}, {"q1", -50.0}, {"x2", 1000.0}, {"z2", 0.0}, {"q2", -50.0}},
                  {{"x1", -1000.0}, {"z1", 0.0}, {"q1", -30.0}, {"x2", 1000.0}, {"z2", 0.0}, {"q2", -30.0}}}}};
  m["stages"] = stages;
  return m;
}

// The third argument is the number of the strip and not the stage code: loading(200, 200, 2)
// places strip 2 on day 200, and loading(400, 400, 1, -1) takes strip 1 away on day 400.
json loading(double start, double end, int strip, int code = 1) {
  json st = stage(start, end, code);
  st["strip_loads"] = {strip};
  return st;
}

// The largest error of the two-branch approximation of Terzaghi's degree, on the grid T = 0.0001 k up to 3.
double two_branch_error() {
  double worst = 0.0;
  for (int k = 1; k <= 30000; ++k) {
    const double T = 1e-4 * k;
    double u = std::sqrt(4.0 * T / kPi);
    // The first branch reaches 0.53 at T = 0.2206, where the second gives about 0.5296, so the two
    // almost meet. The condition tests the degree found by the first branch and not T.
    if (u > 0.53) u = 1.0 - std::pow(10.0, (1.781 - T) / 0.933) / 100.0;
    worst = std::max(worst, std::fabs(u - terzaghi_exact(T)));
  }
  return worst;
}

TEST_F(VerificationManual, QuickLoadAgainstTerzaghisSeries) {
  const double approx = two_branch_error();
  const Case c{"consolidation", "one layer, instantaneous load", "Terzaghi's series U = 1 - sum 2/M^2 exp(-M^2 T)",
               "Load placed at day 0. The solver uses the two-branch approximation sqrt(4T/pi), then "
               "1 - 10^((1.781 - T)/0.933)/100; its largest error against the series over 0 < T <= 3 is " +
                   std::to_string(approx).substr(0, 7) + " in U, the tolerance (0.001 in U) allows for it."};
  describe(c);
  // The tolerance used below is only justified while the approximation's own error stays under it,
  // so the test stops here if that does not hold.
  ASSERT_LT(approx, 0.001);
  for (int method : {1, 2}) {
    const ResultFile f = run(consolidation_model(method, 1000.0, {loading(0, 0, 1)}));
    const double S = final_settlement(f, 1);
    double worst = 0.0;
    for (int day = 1; day <= 1000; ++day) {
      // Dividing by the final settlement from the same file leaves only the shape of the curve to
      // be judged. Each day is examined, but only the largest difference becomes a row, so the
      // table stays short.
      worst = std::max(worst, std::fabs(curve(f, 1, day) / S - terzaghi_exact(time_factor(day))));
    }
    const std::string by = " (method " + std::to_string(method) + ")";
    for (double day : {10.0, 50.0, 100.0, 250.0, 500.0}) {
      compare(c, "U at T = " + std::to_string(time_factor(day)).substr(0, 4) + by, terzaghi_exact(time_factor(day)),
              curve(f, 1, day) / S, 0.001);
    }
    compare(c, "largest |U - U series|, days 1-1000" + by, 0.0, worst, 0.001);
  }
}

TEST_F(VerificationManual, RampLoadAgainstTheExactLinearLoadingSolution) {
  const Case c{"consolidation", "one layer, load ramped over 200 days",
               "exact solution for a linearly increasing "
               "load, then held (Olson 1977)",
               "Tc = 0.4. The solver applies the half-time rule (U(t/2) t/tc on the ramp, U(t - tc/2) after). "
               "Computed here, the rule is furthest from the exact solution at the end of the ramp (about 0.032 "
               "in U, the curve runs ahead); the tolerance of 0.035 in U allows for it and the two-branch error."};
  describe(c);
  const double Tc = time_factor(200.0);
  for (int method : {1, 2}) {
    const ResultFile f = run(consolidation_model(method, 1000.0, {loading(0, 200, 1)}));
    const double S = final_settlement(f, 1);
    const std::string by = " (method " + std::to_string(method) + ")";
    for (double day : {50.0, 100.0, 200.0, 300.0, 500.0, 1000.0}) {
      // At day 200 the half-time rule gives U(0.2), about 0.505, where the exact value is 0.473.
      // That gap of 0.032 is the reason for a tolerance so much wider than in the instantaneous
      // case.
      compare(c, "U at day " + std::to_string(static_cast<int>(day)) + by, ramp_exact(time_factor(day), Tc),
              curve(f, 1, day) / S, 0.035);
    }
  }
}

TEST_F(VerificationManual, VerticalDrainsAgainstBarronAndHansbo) {
  const Case barron{"consolidation", "vertical drains, ideal (Barron)",
                    "Barron's equal-strain solution U = 1 - exp(-8 Th/F(n)), F(n) = n^2/(n^2-1) ln n - (3n^2-1)/(4n^2)",
                    "Triangular grid s = 1.0 m (De = 1.05 s), dw = 0.1 m (n = 10.5), ch = 0.1 m2/day, radial flow "
                    "only; the solver evaluates the same closed form (1e-9 relative)."};
  const Case hansbo{"consolidation", "vertical drains, smear and well resistance (Hansbo)",
                    "Hansbo: F = ln(n/s) + (kh/ks) ln s - 0.75 + pi z (2l - z) kh/qw at z = l/2",
                    "Square grid s = 1.5 m (De = 1.128 s), dw = 0.05 m, smear ds = 0.15 m with kh/ks = 3, kh = 8.64e-5 "
                    "m/day, kw = 14 m/day, drain length l = 10 m (one-way); the same closed form (1e-9 relative)."};
  describe(barron);
  describe(hansbo);
  struct Drain {
    const Case* c;
    json improvement;
    double De, F;
  };
  const double n1 = 1.05 * 1.0 / 0.1;
  // With n = 10.5 the first term is 1.00915 times 2.3514 and the second 0.7477, so F is about
  // 1.625.
  const double F1 = n1 * n1 / (n1 * n1 - 1.0) * std::log(n1) - (3.0 * n1 * n1 - 1.0) / (4.0 * n1 * n1);
  const double De2 = 1.128 * 1.5, n2 = De2 / 0.05, s2 = 0.15 / 0.05, kh = 8.64e-5, l = 10.0, z = l / 2.0;
  const double qw = 14.0 * kPi * 0.05 * 0.05 / 4.0;
  // The parts are the undisturbed ring, ln(11.28) = 2.423, the smear zone, 3 ln 3 = 3.296, the
  // constant -0.75, and the well resistance at mid-length, about 0.741. The sum is about 5.71, and
  // the smear contributes the largest share.
  const double F2 = std::log(n2 / s2) + 3.0 * std::log(s2) - 0.75 + kPi * z * (2.0 * l - z) * kh / qw;
  const Drain drains[] = {
      {&barron,
       {{"kind", 1}, {"drain_method", 1}, {"pattern", 2}, {"spacing", 1.0}, {"diameter", 0.1}, {"cv_ch_ratio", 0.5}},
       1.05,
       F1},
      {&hansbo,
       {{"kind", 1},
        {"drain_method", 2},
        {"smear_well", 3},
        {"pattern", 1},
        {"spacing", 1.5},
        {"diameter", 0.05},
        {"kw", 14.0},
        {"cv_ch_ratio", 0.5},
        {"smear_diameter", 0.15},
        {"kh_ks_ratio", 3.0}},
       De2,
       F2},
  };
  for (const Drain& d : drains) {
    json m = consolidation_model(2, 200.0, {loading(0, 0, 1)});
    m["materials"][0]["kh"] = kh;
    m["materials"][0]["drainage"] = 1;
    m["improvements"] = {d.improvement};
    m["layers"][0]["improvement"] = 1;
    const ResultFile f = run(m);
    // The report record: De, dw, n, then F(n) (Barron) or Fn, Fs, Fr, F (Hansbo).
    const double F = d.c == &barron ? f.Stages.DrainFactorStore(DrainReportSlot::Fn, 1)
                                    : f.Stages.DrainFactorStore(DrainReportSlot::Total, 1);
    compare(*d.c, "drain factor F", d.F, F, 1e-9 * d.F);
    const double S = final_settlement(f, 1);
    // The ratio is cv over ch, so ch is 0.05 / 0.5 = 0.1 m2/day and must follow the cv_ch_ratio in
    // both improvement records.
    const double ch = kCv / 0.5;
    for (double day : {5.0, 20.0, 60.0}) {
      // For the ideal drain at day 5 the exponent is 8 times 0.5 / 1.1025 / 1.625 = 2.232, so U is
      // about 0.893.
      const double U = 1.0 - std::exp(-8.0 * day * ch / (d.De * d.De) / d.F);
      compare(*d.c, "U at day " + std::to_string(static_cast<int>(day)), U, curve(f, 1, day) / S, 1e-9);
    }
  }
}

TEST_F(VerificationManual, TwoStagesSuperposeAndRebound) {
  const Case two{"consolidation", "two stages by superposition", "S1 U(T) + S2 U(T - T2), Terzaghi's series",
                 "50 kN/m2 at day 0, 30 kN/m2 more at day 200 (method 2); S2 by hand on the thickness left after S1. "
                 "Tolerance 0.001 (S1 + S2) for the two-branch approximation."};
  const Case rebound{"consolidation", "rebound on removal", "hand calculation: F = S1 U(400) - Cs H'/(1+e) log(p1/p0)",
                     "50 kN/m2 at day 0 removed at day 400 (method 2), H' = H - S1 U(400), Cs 0.05; the curve holds "
                     "F afterwards. Tolerance 0.001 S1 for the two-branch approximation in U(400)."};
  describe(two);
  describe(rebound);
  const double p0 = (16.5 - kGammaW) * 5.0;
  const double dp1 = strip_centre(50.0, 1000.0, 5.0), dp2 = strip_centre(30.0, 1000.0, 5.0);
  // With p0 = 33.45 and nearly 50 kN/m2 added, S1 is 2 log10(83.45 / 33.45), about 0.794 m. The
  // divisor 2.5 is 1 + e with e = 1.5 from the model's void ratio curve.
  const double S1 = 0.5 * 10.0 / 2.5 * std::log10((p0 + dp1) / p0);
  {
    const ResultFile f = run(consolidation_model(2, 1000.0, {loading(0, 0, 1), loading(200, 200, 2)}));
    // The second stage starts from the stress reached in the first and from a layer already
    // thinner by S1, 9.206 m, while the void ratio term stays at 2.5. That gives about 0.246 m;
    // with the full 10 m it would be too large for the 1e-9 tolerance.
    const double S2 = 0.5 * (10.0 - S1) / 2.5 * std::log10((p0 + dp1 + dp2) / (p0 + dp1));
    compare(two, "S1 + S2", S1 + S2, final_settlement(f, 2), 1e-9 * S1);
    for (double day : {100.0, 300.0, 600.0}) {
      // Each stage runs on its own clock. At day 100 the second term is zero, and at day 300 the
      // first stage stands at T = 0.6 and the second at T = 0.2.
      const double expected = S1 * terzaghi_exact(time_factor(day)) + S2 * terzaghi_exact(time_factor(day - 200.0));
      compare(two, "settlement at day " + std::to_string(static_cast<int>(day)), expected, curve(f, 2, day),
              0.001 * (S1 + S2));
    }
  }
  {
    const ResultFile f = run(consolidation_model(2, 1000.0, {loading(0, 0, 1), loading(400, 400, 1, -1)}));
    const double reached = S1 * terzaghi_exact(time_factor(400.0));
    // The rebound uses Cs and the thickness at the moment of removal, and the stress falls back
    // from p0 + dp1 to p0. U(400) is about 0.887, so 0.705 m was reached, 0.074 m is recovered and
    // about 0.631 m remains.
    const double R = 0.05 * (10.0 - reached) / 2.5 * std::log10((p0 + dp1) / p0);
    // The day after the removal and the last day share one expected value, which shows that the
    // rebound is taken at once and that the curve is level from then on.
    for (double day : {401.0, 1000.0}) {
      compare(rebound, "settlement at day " + std::to_string(static_cast<int>(day)), reached - R, curve(f, 2, day),
              0.001 * S1);
    }
  }
}

TEST_F(VerificationManual, SecondaryCompressionAfterTheLastStage) {
  const Case c{"consolidation", "secondary compression", "hand calculation: C H' log10(t2/t1), H' = H - S",
               "Coefficient C = 0.01 (strain per log cycle), t2/t1 = 10, after the one loading stage; both "
               "methods; rounding only."};
  describe(c);
  const double p0 = (16.5 - kGammaW) * 5.0;
  const double S1 = 0.5 * 10.0 / 2.5 * std::log10((p0 + strip_centre(50.0, 1000.0, 5.0)) / p0);
  for (int method : {1, 2}) {
    json m = consolidation_model(method, 400.0, {loading(0, 0, 1)});
    // Switches secondary compression on; build_model leaves this option at zero, so the other
    // cases are free of it.
    m["calc_options"][4] = 1;
    m["materials"][0]["secondary_coefficient"] = 0.01;
    m["materials"][0]["secondary_time_ratio"] = 10.0;
    const ResultFile f = run(m);
    // The time ratio of 10 makes the logarithm exactly 1, so the factor is left out: 0.01 times
    // (10 - 0.794) is about 0.092 m.
    compare(c, "Ss (method " + std::to_string(method) + ")", 0.01 * (10.0 - S1), f.Stages.SecondarySettlement(1),
            1e-12);
  }
}

// =========================================================================================================
// The schedule adjustment: stage 2 (input days 10-30) waits until the point reaches 50 % under stage 1.

TEST_F(VerificationManual, StageRetimedToATargetDegree) {
  // Turns T50 back into days, the inverse of time_factor: 0.1967 times 25 / 0.05 is a little over
  // 98 days. The next whole day, 99, is where stage 2 has to start.
  const double t50 = terzaghi_time_factor(0.5) * kHd * kHd / kCv;
  const Case c{"schedule", "stage re-timed to a 50 % target",
               "first whole day at which Terzaghi's series reaches U = 0.5 (T50 = 0.1967)",
               "Stage 1 loaded at day 0 with a 50 % target, stage 2 put in for days 10-30. Exact t50 = " +
                   std::to_string(t50).substr(0, 5) +
                   " days; the two-branch approximation reaches 0.5 at T = pi/16 (98.17 days), the same day. The "
                   "second row re-reads the day from the stage-1 curve of the file."};
  describe(c);
  for (int method : {1, 2}) {
    json m = consolidation_model(method, 400.0, {loading(0, 0, 1), loading(10, 30, 2)});
    m["options"]["control_point"] = 1;
    m["stages"][0]["target_degree"] = 50.0;
    const ResultFile f = run(m);
    const std::string by = " (method " + std::to_string(method) + ")";
    // The tolerance is zero because a whole day is expected. This works only while the exact and
    // the approximate time fall between the same two days.
    compare(c, "start day of stage 2" + by, std::ceil(t50), f.Stages.StageStartDay(2), 0.0);
    // From the curves: the first day the stage-1 curve reaches half its final settlement.
    const double S = final_settlement(f, 1);
    // The value -1 means not found yet. It ends the search at the first hit, and it would be
    // recorded as the day if the curve never came to 0.5, which then fails against the schedule.
    int first = -1;
    for (int day = 0; day <= 400 && first < 0; ++day) {
      if (curve(f, 1, day) / S >= 0.5) first = day;
    }
    compare(c, "first day U >= 0.5 on the curve" + by, first, f.Stages.StageStartDay(2), 0.0);
  }
}

// =========================================================================================================
// The rigorous check (consol1d-result rigorous): the numerical model of the same columns against closed forms
// and an independent scheme. Tolerance 0.001 of the final settlement throughout (the grid is refined until
// the curve changes by less than that).

constexpr double kRigorousTolerance = 0.001;

// Largest |U(day) - expected(day)| over days 1..last of a rigorous curve.
template <typename Expected>
double largest_error(const result_tool::RigorousColumn& c, int last, Expected expected) {
  // The curve is indexed by day with day 0 first, so it must hold at least last + 1 values. Each
  // value is divided by the column's own final settlement before it is compared.
  double worst = 0.0;
  for (int day = 1; day <= last; ++day)
    worst = std::max(worst, std::fabs(c.Rigorous[static_cast<std::size_t>(day)] / c.Final - expected(day)));
  return worst;
}

TEST_F(VerificationManual, RigorousAgainstTerzaghiOneAndTwoWay) {
  const Case c{"rigorous", "one layer, instantaneous load", "Terzaghi's series U = 1 - sum 2/M^2 exp(-M^2 T)",
               "The clay of the consolidation cases, 10 m, drainage code 2 (drained at both faces, Hd = 5 m) and "
               "code 1 (drained at the top only, Hd = 10 m); the grid is refined until the curve changes by less "
               "than 0.1 % of the final settlement; tolerance 0.001 in U."};
  describe(c);
  for (int code : {2, 1}) {
    json m = consolidation_model(2, 1000.0, {loading(0, 0, 1)});
    m["materials"][0]["drainage"] = code;
    // The decoded result is not needed, but the call is: it writes the files that rigorous_check
    // reads next, and it still checks that the solver succeeded.
    run(m);
    const result_tool::RigorousColumn r = rigorous_check();
    // The same 10 m of clay has half the drainage path when both faces drain. At day 500 that
    // means T = 1.0 for two-way and only 0.25 for one-way drainage.
    const double hd = code == 2 ? kHd : 2.0 * kHd;
    const auto series = [&](double day) { return terzaghi_exact(day * kCv / (hd * hd)); };
    const std::string way = code == 2 ? " (two-way)" : " (one-way)";
    for (double day : {10.0, 100.0, 500.0}) {
      compare(c, "U at T = " + std::to_string(day * kCv / (hd * hd)).substr(0, 5) + way, series(day),
              r.Rigorous[static_cast<std::size_t>(day)] / r.Final, kRigorousTolerance);
    }
    compare(c, "largest |U - U series|, days 1-1000" + way, 0.0, largest_error(r, 1000, series), kRigorousTolerance);
  }
}

TEST_F(VerificationManual, RigorousAgainstTheExactRampSolution) {
  const Case c{"rigorous", "one layer, load ramped over 200 days",
               "exact solution for a linearly increasing load, then held (Olson 1977)",
               "Tc = 0.4, two-way; the rigorous model places the load linearly over the stage, so it follows the "
               "exact solution where the half-time rule runs 0.032 ahead at the end of the ramp; a second run "
               "ends the analysis at day 100, half-way up the ramp, which still rises at its own rate; tolerance "
               "0.001 in U."};
  describe(c);
  run(consolidation_model(2, 1000.0, {loading(0, 200, 1)}));
  const result_tool::RigorousColumn r = rigorous_check();
  const double Tc = time_factor(200.0);
  const auto exact = [&](double day) { return ramp_exact(time_factor(day), Tc); };
  for (double day : {50.0, 200.0, 500.0}) {
    compare(c, "U at day " + std::to_string(static_cast<int>(day)), exact(day),
            r.Rigorous[static_cast<std::size_t>(day)] / r.Final, kRigorousTolerance);
  }
  compare(c, "largest |U - U exact|, days 1-1000", 0.0, largest_error(r, 1000, exact), kRigorousTolerance);

  // The same ramp in an analysis of 100 days: the load still grows over 200 days, so on the last day half of
  // it is in place.
  run(consolidation_model(2, 100.0, {loading(0, 200, 1)}));
  const result_tool::RigorousColumn cut = rigorous_check();
  // At T = 0.2 half the load is in place and the exact degree is about 0.168. It is a share of the
  // settlement under the full 50 kN/m2, so Final has to stand for the full load even though the
  // analysis ends before it is reached.
  compare(c, "U at day 100, analysis ending half-way up the ramp", exact(100.0), cut.Rigorous[100] / cut.Final,
          kRigorousTolerance);
  compare(c, "largest |U - U exact|, days 1-100, analysis ending half-way up the ramp", 0.0,
          largest_error(cut, 100, exact), kRigorousTolerance);
}

TEST_F(VerificationManual, RigorousDrainedLayerAgainstTheEqualStrainSolution) {
  const Case c{"rigorous", "vertical drains in one layer",
               "Barron's equal-strain U_h = 1 - exp(-8 Th/F(n)) with vertical flow by Carrillo: "
               "1 - (1 - U_h)(1 - U_v)",
               "Ideal drains, triangular grid s = 1.0 m (De = 1.05 m), dw = 0.1 m, ch = 0.1 m2/day, 10 m of clay "
               "drained at the top (U_v Terzaghi's series with Hd = 10 m); for the averaged radial sink the "
               "product is exact; tolerance 0.001 in U."};
  describe(c);
  json m = consolidation_model(2, 200.0, {loading(0, 0, 1)});
  m["materials"][0]["drainage"] = 1;
  m["materials"][0]["kh"] = 8.64e-5;
  m["improvements"] = {
      {{"kind", 1}, {"drain_method", 1}, {"pattern", 2}, {"spacing", 1.0}, {"diameter", 0.1}, {"cv_ch_ratio", 0.5}}};
  m["layers"][0]["improvement"] = 1;
  run(m);
  const result_tool::RigorousColumn r = rigorous_check();
  const double n = 1.05 / 0.1, De = 1.05, ch = kCv / 0.5;
  const double F = n * n / (n * n - 1.0) * std::log(n) - (3.0 * n * n - 1.0) / (4.0 * n * n);
  const auto exact = [&](double day) {
    const double Uh = 1.0 - std::exp(-8.0 * ch * day / (De * De) / F);
    // The remaining pressure shares multiply. At day 5 the drains leave 0.107 and vertical flow,
    // with T = 0.0025 over a 10 m path, leaves 0.944, so the combined degree is about 0.899. The
    // factor 4 on kHd squared is that doubled path.
    return 1.0 - (1.0 - Uh) * (1.0 - terzaghi_exact(day * kCv / (4.0 * kHd * kHd)));
  };
  for (double day : {5.0, 20.0, 60.0}) {
    compare(c, "U at day " + std::to_string(static_cast<int>(day)), exact(day),
            r.Rigorous[static_cast<std::size_t>(day)] / r.Final, kRigorousTolerance);
  }
  compare(c, "largest |U - U exact|, days 1-200", 0.0, largest_error(r, 200, exact), kRigorousTolerance);
}

// Two clay layers drained at the surface and the base, solved here by a vertex-centred explicit scheme on a
// much finer grid (dz = 0.025 m) from the same sublayer data the check reads: thickness, load, final settlement
// (mv = dS / (H dp)) and cv of each sublayer. Returns U on days 0..days.
std::vector<double> two_layer_reference(const std::vector<double>& h, const std::vector<double>& dp,
                                        const std::vector<double>& ds, const std::vector<double>& cv, int days) {
  const double dz = 0.025;
  std::vector<double> mv, k, load;  // per interval
  for (std::size_t j = 0; j < h.size(); ++j) {
    // Rounds to the nearest count because a quotient such as 2.0 / 0.025 need not come out as an
    // exact integer. A sublayer thickness has to be a multiple of dz, or the column would change
    // height.
    const int n = static_cast<int>(std::lround(h[j] / dz));
    for (int i = 0; i < n; ++i) {
      mv.push_back(ds[j] / (h[j] * dp[j]));
      // This is cv times mv. The unit weight of water is left out here and in the storage term
      // alike, so it cancels from the balance at the nodes.
      k.push_back(cv[j] * ds[j] / (h[j] * dp[j]));
      load.push_back(dp[j]);
    }
  }
  const std::size_t N = mv.size();  // intervals; nodes 0..N, the end nodes drained
  // A node stores water for half of the interval on each side, so the node at the layer boundary
  // gets half of each clay's mv. Pressure is then continuous there by construction, and one flux
  // per interval keeps the flow in balance.
  std::vector<double> u(N + 1, 0.0), storage(N + 1, 0.0);
  for (std::size_t i = 0; i < N; ++i) {
    storage[i] += mv[i] * dz / 2.0;
    storage[i + 1] += mv[i] * dz / 2.0;
  }
  // The starting pressure at a node is the load of its two intervals weighted by mv. The end nodes
  // are skipped and stay at zero, which is what makes the surface and the base drained.
  for (std::size_t i = 1; i < N; ++i) u[i] = (mv[i - 1] * load[i - 1] + mv[i] * load[i]) / (mv[i - 1] + mv[i]);
  double final = 0.0, dt = 1e9;
  for (std::size_t i = 0; i < N; ++i) {
    final += mv[i] * dz * load[i];
    // An explicit step is stable only up to 0.5 dz squared / cv, and mv / k is 1 / cv. With 0.4
    // and cv = 0.02 the limit is 0.0125 day, and the fastest draining interval sets it for the
    // whole column.
    dt = std::min(dt, 0.4 * dz * dz * mv[i] / k[i]);
  }
  // Rounding the step count up shortens the step to a whole fraction of a day, so each stored
  // value falls exactly on a day and the stability limit still holds.
  const int steps = static_cast<int>(std::ceil(1.0 / dt));
  dt = 1.0 / steps;
  std::vector<double> U(static_cast<std::size_t>(days) + 1, 0.0), flux(N);
  for (int day = 1; day <= days; ++day) {
    for (int n = 0; n < steps; ++n) {
      // All fluxes are taken from the old pressures before any node is changed. Merging the two
      // loops would mix old and new values and break the water balance.
      for (std::size_t i = 0; i < N; ++i) flux[i] = k[i] * (u[i + 1] - u[i]) / dz;
      for (std::size_t i = 1; i < N; ++i) u[i] += dt * (flux[i] - flux[i - 1]) / storage[i];
    }
    double s = 0.0;
    // The load less the mean pressure of an interval is the stress the soil carries, and times mv
    // and dz it is that interval's settlement. Day 0 is not computed and keeps its initial zero.
    for (std::size_t i = 0; i < N; ++i) s += mv[i] * dz * (load[i] - 0.5 * (u[i] + u[i + 1]));
    U[static_cast<std::size_t>(day)] = s / final;
  }
  return U;
}

TEST_F(VerificationManual, RigorousTwoLayersAgainstAFinerIndependentScheme) {
  const Case c{"rigorous", "two clay layers, instantaneous load",
               "vertex-centred explicit finite differences, dz = 0.025 m, computed in the test",
               "4 m of soft clay (Cc 0.6, e 1.8, cv 0.02 m2/day) over 6 m of stiffer clay (Cc 0.2, e 1.0, cv 0.005 "
               "m2/day), drained at the surface and the base, 50 kN/m2 at day 0; pressure and flux continuous at "
               "the interface in both schemes; tolerance 0.001 in U."};
  describe(c);
  // Each clay needs its own void ratio and cv curve, so the stiff layer is pointed at curve 2 of
  // both lists. The order of the two lists set further down has to match these numbers.
  json soft = clay(1), stiff = clay(1);
  soft["cc"] = 0.6;
  soft["curve_a"] = 1;
  soft["curve_c"] = 1;
  stiff["cc"] = 0.2;
  stiff["curve_a"] = 2;
  stiff["curve_c"] = 2;
  for (json* m : {&soft, &stiff}) {
    (*m)["ocr"] = 1.0;
    (*m)["unit_weight_moist"] = 16.5;
    (*m)["unit_weight_saturated"] = 16.5;
  }
  Ground g{{0.0, -4.0, -10.0}, {soft, stiff}, 0.0, false};
  json m = build_model(g, 2, 1000.0);
  m["curves"]["a"] = {{{"points", {{100.0, 1.8}}}}, {{"points", {{100.0, 1.0}}}}};
  m["curves"]["c"] = {{{"points", {{100.0, 0.02}}}}, {{"points", {{100.0, 0.005}}}}};
  m["loads"] = {{"strip", {{{"x1", -1000.0}, {"z1", 0.0}, {"q1", -50.0}, {"x2", 1000.0}, {"z2", 0.0}, {"q2", -50.0}}}}};
  m["stages"] = {loading(0, 0, 1)};
  const ResultFile f = run(m);
  const result_tool::RigorousColumn r = rigorous_check();
  std::vector<double> h, dp, ds, cv;
  for (std::int32_t j = 1; j <= f.Model.SublayerCount(1); ++j) {
    const std::int64_t row = f.Model.point_row(1, j);
    // The first index gives the top elevation of the sublayer and the second the bottom, so the
    // difference is a positive thickness.
    h.push_back(f.Model.SublayerElevation(1, row) - f.Model.SublayerElevation(2, row));
    dp.push_back(increment(f, 1, j));
    ds.push_back(final_settlement(f, 1, j));
    // The cv values are repeated by hand for the two layers and must agree with the curves above.
    // Those have one point each, so a single value per layer is exact.
    cv.push_back(f.Model.SublayerLayer(row) == 1 ? 0.02 : 0.005);
  }
  const std::vector<double> reference = two_layer_reference(h, dp, ds, cv, 1000);
  const auto expected = [&](double day) { return reference[static_cast<std::size_t>(day)]; };
  for (double day : {10.0, 100.0, 300.0, 1000.0}) {
    compare(c, "U at day " + std::to_string(static_cast<int>(day)), expected(day),
            r.Rigorous[static_cast<std::size_t>(day)] / r.Final, kRigorousTolerance);
  }
  compare(c, "largest |U - U reference|, days 1-1000", 0.0, largest_error(r, 1000, expected), kRigorousTolerance);
}

TEST_F(VerificationManual, RigorousGridConvergence) {
  const Case c{"rigorous", "grid convergence, one layer, instantaneous load",
               "Terzaghi's series; each grid doubles the cells and the time steps of the one before",
               "10 m two-way, cv 0.05 m2/day, 1000 days, the grids the check refines through (CELLS x STEPS per "
               "day). The error falls about fourfold a doubling once the early days are resolved; the check stops "
               "at the first grid whose curve changed by less than 0.001 of the final settlement (160 x 16 here). "
               "Tolerances: the table records the coarse grids, the accepted grid must be within 0.001."};
  describe(c);
  rigorous::ColumnModel column;
  // The count includes day 0, which allows index 1000 to be read below.
  column.days = 1001;
  column.stages = {{0.0, 0.0}};
  rigorous::Sublayer clay_layer;
  clay_layer.thickness = 10.0;
  clay_layer.consolidates = true;
  rigorous::SublayerStage st;
  st.cv = kCv;
  st.drainage_code = 2;
  st.load = 50.0;
  // With a final settlement of 1 the curve that comes back is the degree itself, so it is compared
  // with the series without a division.
  st.settlement = 1.0;
  clay_layer.stage = {st};
  column.sublayers = {clay_layer};
  std::vector<double> before;
  double last_change = 1.0;
  for (int level = 0; level < 5; ++level) {
    // Gives 20 x 2, 40 x 4, 80 x 8, 160 x 16 and 320 x 32.
    const rigorous::Grid grid{20 << level, 2 << level};
    const std::vector<double> s = rigorous::solve_column(column, grid);
    double error = 0.0, change = 0.0;
    for (int day = 1; day <= 1000; ++day) {
      const auto i = static_cast<std::size_t>(day);
      error = std::max(error, std::fabs(s[i] - terzaghi_exact(time_factor(day))));
      if (!before.empty()) change = std::max(change, std::fabs(s[i] - before[i]));
    }
    const std::string name = std::to_string(grid.cells) + " x " + std::to_string(grid.steps_per_day);
    // Level 3 is the 160 x 16 grid that solve_refined is expected to stop at, so the strict
    // tolerance applies from there on. The coarser grids only have to stay within a loose 0.05.
    const bool accepted = level >= 3;
    compare(c, "grid " + name + ": largest |U - U series|", 0.0, error, accepted ? kRigorousTolerance : 0.05);
    if (!before.empty()) {
      compare(c, "grid " + name + ": largest change from the grid before", 0.0, change, 0.05);
      // Each refinement must change the curve by less than the one before. The first comparison,
      // at the second grid, is measured against the starting value of 1, the whole final
      // settlement.
      EXPECT_LT(change, last_change) << name;
      last_change = change;
    }
    before = s;
  }
  const rigorous::Solution refined = rigorous::solve_refined(column, std::nullopt, 1.0);
  // Fixes the grid at which the automatic refinement stops. A change to its stopping rule or to
  // its first grid shows up here, and then the level limit above and the case note need to follow.
  EXPECT_EQ(refined.grid.cells, 160);
  EXPECT_TRUE(refined.converged);
}

}  // namespace
}  // namespace consol1d
