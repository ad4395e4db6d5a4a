// Settlement-plate readings: the measurement file, the comparison with the model, the Asaoka and hyperbolic
// forecasts against closed-form consolidation records, and the calibration by re-running the solver.
#include "field_data.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <numbers>
#include <sstream>

#include "field_calibrate.hpp"
#include "field_report.hpp"
#include "json_codec.hpp"
#include "result_tool.hpp"
#include "support/model_run.hpp"
#include "support/result_file_bytes.hpp"

namespace consol1d::result_tool {
namespace {

constexpr double kPi = std::numbers::pi;

MeasurementFile read_file(const std::string& text, ReadOptions options = {}) {
  std::istringstream in(text);
  if (options.PointIds.empty()) options.PointIds = {201, 202};
  return read_measurements(in, "plates.csv", options);
}
std::vector<MeasuredPoint> read(const std::string& text, const std::optional<std::string>& start = std::nullopt) {
  ReadOptions options;
  options.StartDate = start;
  return read_file(text, options).Plates;
}
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}
// A plate record as the reader leaves it: nothing flagged.
MeasuredPoint plate_of(std::int32_t id, const std::vector<double>& day, const std::vector<double>& s) {
  MeasuredPoint p{id, std::to_string(id), day, s, {}, {}, {}, {}, std::nullopt};
  for (std::size_t i = 0; i < day.size(); ++i) p.Line.push_back(static_cast<int>(i + 2));
  p.Extra.assign(day.size(), {});
  p.Flag.assign(day.size(), "");
  p.Excluded.assign(day.size(), 0);
  return p;
}

// Terzaghi's degree of one-dimensional consolidation, U(T) = 1 - sum 2/M^2 exp(-M^2 T), M = pi (2m + 1)/2.
double terzaghi(double T) {
  double rest = 0.0;
  for (int m = 0; m < 200; ++m) {
    const double M = kPi * (2 * m + 1) / 2.0;
    rest += 2.0 / (M * M) * std::exp(-M * M * T);
  }
  return 1.0 - rest;
}

// The time factor of a degree, by bisection.
double terzaghi_time(double U) {
  double lo = 0.0, hi = 10.0;
  for (int k = 0; k < 200; ++k) (terzaghi(0.5 * (lo + hi)) < U ? lo : hi) = 0.5 * (lo + hi);
  return 0.5 * (lo + hi);
}

struct Record {
  std::vector<double> day, s;
};
template <typename F>
Record daily(double from, double to, F settlement) {
  Record r;
  for (double d = from; d <= to + 1e-9; d += 1.0) {
    r.day.push_back(d);
    r.s.push_back(settlement(d));
  }
  return r;
}

}  // namespace

TEST(FieldMeasurements, ReadsDaysDatesCommentsAndHeader) {
  const auto plates = read(
      "# plates of the trial embankment\n"
      "# start-date: 2024-02-01\n"
      "point_id, day, settlement_m\n"
      "201, 0, 0.0\n"
      "202, 2024-03-01, 0.010\n"  // 29 days later: February 2024 has 29 days
      "201, 2.5, 0.125\n"
      "\n"
      "202, 2024-03-03, 0.012\n"
      "201, 7, 0.25\n"
      "202, 40, 0.02\n");
  ASSERT_EQ(plates.size(), 2u);
  EXPECT_EQ(plates[0].PointId, 201);
  EXPECT_EQ(plates[0].Day, (std::vector<double>{0.0, 2.5, 7.0}));
  EXPECT_EQ(plates[0].Line, (std::vector<int>{4, 6, 9}));
  EXPECT_EQ(plates[1].Day, (std::vector<double>{29.0, 31.0, 40.0}));
  EXPECT_EQ(plates[1].Settlement, (std::vector<double>{0.010, 0.012, 0.02}));
  // The command line's start date takes precedence over the file's.
  EXPECT_EQ(read("202, 2024-02-02, 0\n202, 2024-02-03, 0\n202, 2024-02-04, 0\n", "2024-02-01")[0].Day.front(), 1.0);
}

TEST(FieldMeasurements, BadFilesNameTheLine) {
  const std::string ok = "201, 1, 0.1\n201, 2, 0.2\n201, 3, 0.3\n";
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {ok + "303, 4, 0.4\n",
       "plates.csv line 4: no calculation point has id 303 (the result file's point ids: 201, 202)"},
      {ok + "201, 4, 0,4\n", "plates.csv line 4: expected 3 fields"},
      {"plate,day,settlement_m\nSP1,1,0.1\n",
       "plates.csv line 2: plate SP1 names no calculation point: map it with "
       "--map SP1=ID (the point ids: 201, 202)"},
      {"plate,day,settlement_m,remarks\nSP1,1,0.1,a,b\n", "line 2: found 5 fields, the header has 4"},
      {"point_id,day,remarks\n201,1,x\n", "line 1: the header names no settlement_m, settlement_cm or"},
      {"plate,point_id,day,settlement_m\nA,201,1,0\nA,202,2,0\n", "line 3: plate A is at point id 201 on line 2"},
      {"# a comment\n201, 1, 0.1\n201, 2, 0.2x\n", "plates.csv line 3: settlement '0.2x' is not a number"},
      {ok + "201, four, 0.4\n", "plates.csv line 4: day 'four' is neither a number nor a date"},
      {ok + "1o1, 4, 0.4\n", "plates.csv line 4: point id '1o1' is not a whole number"},
      {ok + "202, 5, 0.1\n202, 6, 0.1\n202, 6, 0.2\n",
       "plates.csv line 5: plate 202 (point 202) has 2 reading day(s) (line 4, 5): at least 3"},
      {ok + "202, 2024-01-05, 0.1\n", "plates.csv line 4: the date 2024-01-05 needs a start date"},
      {"# start-date: 2024-13-01\n" + ok, "plates.csv line 1: start date '2024-13-01' is not a date"},
      {"# only comments\n", "plates.csv: no readings"},
  };
  for (const Case& c : cases) {
    try {
      read(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const MeasurementError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(FieldMeasurements, BadOptionsAreRefused) {
  ReadOptions map_to_nothing;
  map_to_nothing.Map = {"SP1=201,SP2=7"};
  EXPECT_THROW(read_file("plate,day,settlement_m\nSP1,1,0\n", map_to_nothing), UsageError);
  try {
    read_file("201,1,0\n201,2,0\n201,3,0\n", map_to_nothing);
  } catch (const UsageError& e) {
    EXPECT_STREQ(e.what(), "--map SP2=7: no calculation point has id 7 (the point ids: 201, 202)");
  }
  ReadOptions no_id;
  no_id.Map = {"SP1"};
  EXPECT_THROW(read_file("201,1,0\n201,2,0\n201,3,0\n", no_id), UsageError);
}

TEST(FieldMeasurements, ReadsUnitsSignsNamesAndExtraColumnsAsTheFileAndOptionsSay) {
  struct Case {
    std::string name, text;
    ReadOptions options;
    std::string plate;
    std::int32_t id;
    std::vector<double> day, s;
    std::vector<std::string> warnings;
  };
  auto with = [](auto set) {
    ReadOptions o;
    set(o);
    return o;
  };
  const std::string rows = "201,1,100\n201,2,200\n201,3,250\n";
  const Case cases[] = {
      {"no header: metres, down positive",
       "201,1,0.1\n201,2,0.2\n201,3,0.25\n",
       {},
       "201",
       201,
       {1, 2, 3},
       {0.1, 0.2, 0.25},
       {}},
      {"a header without known names keeps the positions",
       "id,time,value\n201,1,0.1\n201,2,0.2\n201,3,0.25\n",
       {},
       "201",
       201,
       {1, 2, 3},
       {0.1, 0.2, 0.25},
       {}},
      {"header in millimetres", "point_id,day,settlement_mm\n" + rows, {}, "201", 201, {1, 2, 3}, {0.1, 0.2, 0.25}, {}},
      {"--units wins over the header",
       "point_id,day,settlement_cm\n" + rows,
       with([](ReadOptions& o) { o.Units = "mm"; }),
       "201",
       201,
       {1, 2, 3},
       {0.1, 0.2, 0.25},
       {}},
      {"--units on a file without header",
       "201,1,10\n201,2,20\n201,3,25\n",
       with([](ReadOptions& o) { o.Units = "cm"; }),
       "201",
       201,
       {1, 2, 3},
       {0.1, 0.2, 0.25},
       {}},
      {"heave positive",
       "201,1,-0.1\n201,2,-0.2\n201,3,-0.25\n",
       with([](ReadOptions& o) { o.Sign = "up"; }),
       "201",
       201,
       {1, 2, 3},
       {0.1, 0.2, 0.25},
       {}},
      {"named plates mapped to ids, columns in any order",
       "day,settlement_m,plate\n1,0.1,SP1\n2,0.2,SP1\n3,0.25,SP1\n",
       with([](ReadOptions& o) {
         o.Map = {"SP1=202", "SP9=201"};
       }),
       "SP1",
       202,
       {1, 2, 3},
       {0.1, 0.2, 0.25},
       {"--map SP9=201: no readings of plate SP9"}},
      {"readings out of order are sorted",
       "201,2,0.2\n201,1,0.1\n201,3,0.25\n",
       {},
       "201",
       201,
       {1, 2, 3},
       {0.1, 0.2, 0.25},
       {"plate 201: the reading of line 2 (day 1) comes after that of line 1 (day 2): readings sorted by day"}},
      {"two readings of a day are averaged",
       "201,1,0.1\n201,2,0.19\n201,2,0.21\n201,3,0.25\n",
       {},
       "201",
       201,
       {1, 2, 3},
       {0.1, 0.2, 0.25},
       {"plate 201: 2 readings on day 2 (lines 2, 3): averaged to 0.2 m"}},
      {"baseline: the first reading is zero",
       "201,1,0.05\n201,2,0.15\n201,3,0.2\n",
       with([](ReadOptions& o) { o.Baseline = "first"; }),
       "201",
       201,
       {1, 2, 3},
       {0.0, 0.1, 0.15},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MeasurementFile f = read_file(c.text, c.options);
    ASSERT_EQ(f.Plates.size(), 1u);
    const MeasuredPoint& p = f.Plates[0];
    EXPECT_EQ(p.Plate, c.plate);
    EXPECT_EQ(p.PointId, c.id);
    EXPECT_EQ(p.Day, c.day);
    ASSERT_EQ(p.Settlement.size(), c.s.size());
    for (std::size_t i = 0; i < c.s.size(); ++i) EXPECT_NEAR(p.Settlement[i], c.s[i], 1e-12);
    EXPECT_EQ(f.Warnings.size(), c.warnings.size()) << joined(f.Warnings);
    for (const std::string& w : c.warnings) EXPECT_TRUE(contains(joined(f.Warnings), w)) << joined(f.Warnings);
  }
  // Further columns are kept with their names, a quoted remark with its comma; blank trailing fields are allowed.
  const MeasurementFile f = read_file(
      "# start-date: 2024-04-01\nplate,point_id,date,settlement_mm,remarks,reader\n"
      "SP1,201,2024-04-02,10,\"re-levelled, new peg\",AB\nSP1,201,2024-04-03,20\nSP1,201,2024-04-04,30,,CD\n");
  EXPECT_EQ(f.ExtraColumns, (std::vector<std::string>{"remarks", "reader"}));
  EXPECT_EQ(f.Plates[0].Day, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(f.Plates[0].Extra[0], (std::vector<std::string>{"re-levelled, new peg", "AB"}));
  EXPECT_EQ(f.Plates[0].Extra[1], (std::vector<std::string>{"", ""}));
  EXPECT_EQ(f.Plates[0].Extra[2], (std::vector<std::string>{"", "CD"}));
}

TEST(FieldMeasurements, ComparisonInterpolatesTheTotalCurveBetweenDays) {
  // Synthetic file: point 1 (id 201) has one sublayer whose last-stage curve is 11210 + i at time point i (day
  // i - 1), so the total settlement at day d is 11211 + d on days 0..4 and 11215 after.
  const ResultFile f = decode_result_file(consol1d::testing::build_result_file(consol1d::testing::TestResultModel{}));
  auto plates = read("201, 0.5, 11211.0\n201, 2.25, 11214.25\n201, 6, 11215.5\n");
  const auto c = compare_measurements(f, plates);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].Point, 1);
  EXPECT_EQ(c[0].Predicted, (std::vector<double>{11211.5, 11213.25, 11215.0}));
  EXPECT_EQ(c[0].Residual, (std::vector<double>{-0.5, 1.0, 0.5}));
  EXPECT_DOUBLE_EQ(c[0].Bias, 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(c[0].Rmse, std::sqrt((0.25 + 1.0 + 0.25) / 3.0));
  EXPECT_EQ(c[0].Outside, 1);  // day 6 lies after the curves' last day 4
  // An excluded reading stays in the table and leaves the statistics.
  plates[0].Excluded[1] = 1;
  const auto d = compare_measurements(f, plates);
  EXPECT_EQ(d[0].Used, 2);
  EXPECT_DOUBLE_EQ(d[0].Bias, 0.0);
  EXPECT_DOUBLE_EQ(d[0].Rmse, 0.5);
  // Relative to a first reading on day 0.5, the model counts from its settlement then (11211.5).
  plates[0].BaselineDay = 0.5;
  EXPECT_EQ(compare_measurements(f, plates)[0].Predicted, (std::vector<double>{0.0, 1.75, 3.5}));
}

TEST(FieldMeasurements, OutliersAreJumpsAwayFromBothNeighbours) {
  // Daily readings rising 10 mm a day: the first differences have median 10 mm and MAD 0, so the robust sigma
  // is its floor of 1 mm and the band 10 +- 5 mm. A reading 6 mm off its line leaves the band on both sides; one
  // 4 mm off does not; a fast rise in the same direction (a new lift) is no outlier; nor are the end readings.
  struct Case {
    std::string name;
    std::vector<double> s;
    std::vector<std::size_t> flagged;
  };
  const Case cases[] = {
      {"clean", {0.00, 0.01, 0.02, 0.03, 0.04, 0.05, 0.06}, {}},
      {"+0.25 m", {0.00, 0.01, 0.02, 0.28, 0.04, 0.05, 0.06}, {3}},
      {"typed in mm", {0.00, 0.01, 0.02, 30.0, 0.04, 0.05, 0.06}, {3}},
      {"6 mm below", {0.00, 0.01, 0.02, 0.024, 0.04, 0.05, 0.06}, {3}},
      {"4 mm above", {0.00, 0.01, 0.02, 0.034, 0.04, 0.05, 0.06}, {}},
      {"a lift", {0.00, 0.01, 0.02, 0.09, 0.16, 0.17, 0.18}, {}},
      {"last reading", {0.00, 0.01, 0.02, 0.03, 0.04, 0.05, 0.50}, {}},
  };
  for (const bool keep : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      MeasurementFile f;
      f.Plates.push_back(plate_of(201, {1, 2, 3, 4, 5, 6, 7}, c.s));
      check_readings(f, nullptr, keep);
      for (std::size_t i = 0; i < c.s.size(); ++i) {
        const bool expected = std::find(c.flagged.begin(), c.flagged.end(), i) != c.flagged.end();
        EXPECT_EQ(contains(f.Plates[0].Flag[i], "outlier"), expected) << i;
        EXPECT_EQ(f.Plates[0].Excluded[i] != 0, expected && !keep) << i;
      }
    }
  }
  MeasurementFile f;
  f.Plates.push_back(plate_of(201, {1, 2, 3, 4, 5, 6, 7}, {0.0, 0.01, 0.02, 0.27, 0.04, 0.05, 0.06}));
  check_readings(f, nullptr, false);
  std::ostringstream notes;
  write_reading_notes(notes, f, "plates.csv");
  EXPECT_TRUE(contains(notes.str(),
                       "consol1d-result: flagged: plates.csv line 5 (plate 201, day 4, 0.27 m): outlier: "
                       "0.25 m from the previous reading and -0.23 m to the next, beyond the band "
                       "0.01 +- 0.005 m"))
      << notes.str();
  EXPECT_TRUE(contains(notes.str(), "left out of the fits (--keep-outliers keeps it)"));
}

namespace {
const ResultFile& example_result();
}

TEST(FieldMeasurements, UnitAndSignMixUpsAreWarnedAgainstTheModel) {
  // The example settles 0.940 m at point id 1 under two loading stages (days 0-30 and 120-150).
  struct Case {
    std::string name;
    std::vector<double> s;
    std::vector<std::string> warnings;
    std::vector<std::size_t> flagged;
  };
  const Case cases[] = {
      {"metres", {0.2, 0.4, 0.6, 0.7}, {}, {}},
      {"millimetres", {200, 400, 600, 700}, {"the median reading 500 m is 532 times", "look like millimetres"}, {}},
      {"centimetres", {20, 40, 60, 70}, {"look like centimetres (or millimetres)", "--units mm|cm"}, {}},
      {"heave positive",
       {-0.002, -0.006, -0.02, -0.03},
       {"plate 1: 3 reading(s) show a heave beyond 5.0 mm under a loading stage (first on line 3, stage 1 id 1)",
        "--sign up"},
       {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasurementFile f;
    f.Plates.push_back(plate_of(1, {10, 20, 130, 200}, c.s));
    check_readings(f, &example_result(), false);
    EXPECT_EQ(f.Warnings.size(), c.warnings.empty() ? 0u : 1u) << joined(f.Warnings);
    for (const std::string& w : c.warnings) EXPECT_TRUE(contains(joined(f.Warnings), w)) << joined(f.Warnings);
    for (std::size_t i = 0; i < c.s.size(); ++i) {
      const bool expected = std::find(c.flagged.begin(), c.flagged.end(), i) != c.flagged.end();
      EXPECT_EQ(contains(f.Plates[0].Flag[i], "heave"), expected) << i;
      EXPECT_EQ(f.Plates[0].Excluded[i], 0);  // a heave is shown, never left out
    }
  }  // Read with --sign up already, the same heave asks the other way.
  MeasurementFile up;
  up.HeavePositive = true;
  up.Plates.push_back(plate_of(1, {10, 20, 130, 200}, {-0.002, -0.006, -0.02, -0.03}));
  check_readings(up, &example_result(), false);
  EXPECT_TRUE(contains(joined(up.Warnings), "is it settlement positive after all? leave --sign up out"))
      << joined(up.Warnings);
}

TEST(FieldForecast, AsaokaRecoversAnExponentialRecordExactly) {
  struct Case {
    double sf, c, dt, from, to;
  };
  const Case cases[] = {{0.8, 0.01, 10.0, 50.0, 400.0}, {1.7, 0.004, 25.0, 0.0, 900.0}, {0.3, 0.05, 3.0, 20.0, 80.0}};
  for (const Case& k : cases) {
    Record r;
    for (double d = k.from; d <= k.to + 1e-9; d += k.dt) {
      r.day.push_back(d);
      r.s.push_back(k.sf * (1.0 - std::exp(-k.c * d)));
    }
    const AsaokaFit fit = asaoka_fit(r.day, r.s, k.from, k.to, k.dt);
    EXPECT_NEAR(fit.Beta1, std::exp(-k.c * k.dt), 1e-9);
    ASSERT_TRUE(fit.FinalSettlement);
    EXPECT_NEAR(*fit.FinalSettlement / k.sf, 1.0, 1e-9);
    // Radial drainage: c = 8 ch / (De^2 F).
    const double De = 1.3536, F = 3.1144, ch = k.c * De * De * F / 8.0;
    EXPECT_NEAR(asaoka_ch(fit, De, F) / ch, 1.0, 1e-9);
    // Vertical drainage, first term: c = pi^2 cv / (4 H^2).
    const double H = 4.0, cv = 4.0 * H * H * k.c / (kPi * kPi);
    EXPECT_NEAR(asaoka_cv(fit, H) / cv, 1.0, 1e-9);
  }
}

TEST(FieldForecast, AsaokaGivesNoFinalSettlementOutsideTheUnitInterval) {
  // A record that accelerates (s = t^2) has beta1 > 1: no limit to settle to.
  const Record r = daily(0, 100, [](double t) { return 1e-4 * t * t; });
  const AsaokaFit fit = asaoka_fit(r.day, r.s, 10, 100, 10);
  EXPECT_GT(fit.Beta1, 1.0);
  EXPECT_FALSE(fit.FinalSettlement);
  EXPECT_THROW(asaoka_fit(r.day, r.s, 10, 25, 10), std::invalid_argument);  // 2 resampled points
}

TEST(FieldForecast, AsaokaOnTerzaghiOneWayDrainageFromHalfConsolidated) {
  // One-way drainage over H = 5 m, cv = 0.05 m2/day, sf = 0.6 m, read daily. From U = 50 % on the higher
  // terms of the series are below 0.2 % of the first term's remainder, so the first-term construction errs
  // by little; the bounds are those an engineer may expect of the method.
  const double H = 5.0, cv = 0.05, sf = 0.6;
  const Record r = daily(0, 900, [&](double t) { return sf * terzaghi(cv * t / (H * H)); });
  const double t50 = terzaghi_time(0.5) * H * H / cv;
  for (const double dt : {10.0, 20.0, 40.0}) {
    const AsaokaFit fit = asaoka_fit(r.day, r.s, std::ceil(t50), 900, dt);
    ASSERT_TRUE(fit.FinalSettlement);
    EXPECT_NEAR(*fit.FinalSettlement / sf, 1.0, 0.015) << "dt " << dt;
    EXPECT_NEAR(asaoka_cv(fit, H) / cv, 1.0, 0.04) << "dt " << dt;
  }
}

TEST(FieldForecast, HyperbolicOnReadingsFromSixtyToNinetyPercent) {
  const double sf = 0.6;
  {  // Vertical: H = 5 m, cv = 0.05 m2/day, T = cv t / H^2.
    const double H = 5.0, cv = 0.05;
    const double t60 = terzaghi_time(0.6) * H * H / cv, t90 = terzaghi_time(0.9) * H * H / cv;
    const Record r = daily(std::ceil(t60), std::floor(t90), [&](double t) { return sf * terzaghi(cv * t / (H * H)); });
    const HyperbolicFit fit = hyperbolic_fit(r.day, r.s, 0.0, 0.0, 0.0, 1e9, kHyperbolicVertical);
    ASSERT_TRUE(fit.CorrectedFinal);
    EXPECT_NEAR(*fit.CorrectedFinal / sf, 1.0, 0.005);
    EXPECT_NEAR(*fit.PlainFinal / sf, 1.0 / 0.8212, 0.005);  // about 22 % high
    EXPECT_NEAR(hyperbolic_cv(fit, H) / cv, 1.0, 0.02);
  }
  {  // Radial, equal strain: U = 1 - exp(-8 ch t / (De^2 F)).
    const double De = 1.3536, F = 3.1144, ch = 0.02, c = 8.0 * ch / (De * De * F);
    const double t60 = -std::log(0.4) / c, t90 = -std::log(0.1) / c;
    const Record r = daily(std::ceil(t60), std::floor(t90), [&](double t) { return sf * (1.0 - std::exp(-c * t)); });
    const HyperbolicFit fit = hyperbolic_fit(r.day, r.s, 0.0, 0.0, 0.0, 1e9, kHyperbolicRadial);
    EXPECT_NEAR(*fit.CorrectedFinal / sf, 1.0, 0.005);
    EXPECT_NEAR(*fit.PlainFinal / sf, 1.0 / 0.7451, 0.005);
    EXPECT_NEAR(hyperbolic_ch(fit, De, F) / ch, 1.0, 0.02);
  }
  {  // A second load: times and settlements count from its start.
    const double t0 = 100.0, s0 = 0.25, c = 0.02;
    const Record r = daily(t0 + 46, t0 + 115, [&](double t) { return s0 + sf * (1.0 - std::exp(-c * (t - t0))); });
    const HyperbolicFit fit = hyperbolic_fit(r.day, r.s, t0, s0, 0.0, 1e9, kHyperbolicRadial);
    EXPECT_NEAR((*fit.CorrectedFinal - s0) / sf, 1.0, 0.005);
  }
}

namespace {

std::string example_path() { return std::string(CONSOL1D_SOURCE_DIR) + "/examples/two-clay-layers.json"; }
nlohmann::ordered_json example_model() {
  std::ifstream in(example_path());
  std::stringstream text;
  text << in.rdbuf();
  return model::parse_json_text(text.str(), example_path());
}
const ResultFile& example_result() {
  static const ResultFile f = run_model(example_model(), CONSOL1D_BIN);
  return f;
}

}  // namespace

TEST(FieldForecast, DrainRecordOfTheExampleIsTheModelsTotalFactor) {
  // Hand calculation for the drained soft clay (drain method 2, smear and well resistance): De = 1.128 x 1.2 m;
  // n = De/0.05 = 27.07 >= 20, so F(n) = ln n - 0.75 = 2.5485. The soft and the stiff clay (both two-way)
  // form one drainage group of 14 m: l = 7 m, z = 3.5 m, kh = 8.64e-5 x 6/14 (improved part only).
  // Fs = (kh/ks - 1) ln(ds/dw), ks = 8.64e-5/3: 0.2857 ln 3 = 0.3139; Fr = pi z (2l - z) kh / qw with
  // qw = 8.64 pi 0.05^2 / 4: 0.2520. F = 3.1144.
  const PointDrain d = point_drain(example_result(), 1);
  ASSERT_TRUE(d.Drained);
  EXPECT_EQ(d.Sublayer, 1);
  EXPECT_NEAR(d.De, 1.3536, 1e-9);
  EXPECT_NEAR(d.Fn, 2.5485, 1e-4);
  EXPECT_NEAR(d.F, 3.1144, 1e-4);
  EXPECT_FALSE(point_drain(example_result(), 2).Drained);  // the toe lies outside the drained zone
}

namespace {

struct Forecast {
  std::string out, warn, error;
};
Forecast forecast(const MeasuredPoint& plate, ForecastRequest request) {
  Forecast f;
  std::ostringstream out, warn;
  try {
    write_forecast(out, warn, example_result(), {plate}, request);
  } catch (const WindowError& e) {
    f.error = e.what();
  }
  f.out = out.str();
  f.warn = warn.str();
  return f;
}
ForecastRequest window(std::int32_t id, double from, double to, double dt) {
  ForecastRequest r;
  r.PointId = id;
  r.From = from;
  r.To = to;
  r.Dt = dt;
  return r;
}
// The number printed after `label` (first occurrence after `after`).
double number_after(const std::string& text, const std::string& label, const std::string& after = "") {
  const std::size_t from = after.empty() ? 0 : text.find(after);
  const std::size_t at = text.find(label, from == std::string::npos ? 0 : from);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

}  // namespace

TEST(FieldForecast, WarnsOfWindowsTheMethodsDoNotSuit) {
  // Readings that follow the model exactly, daily.
  const std::vector<double> total = point_total_curve(example_result(), 1);
  std::vector<double> day, s;
  for (std::size_t d = 1; d <= 400; ++d) {
    day.push_back(static_cast<double>(d));
    s.push_back(total[d]);
  }
  const MeasuredPoint plate = plate_of(1, day, s);
  struct Case {
    double from, to, dt;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {250, 400, 15, {}},
      {250, 400, 50, {"only 4 resampled readings"}},
      {160, 300, 14, {"the window starts at"}},
      {125, 145, 4, {"the window lies in the loading period of stage 2"}},
  };
  for (const Case& c : cases) {
    ForecastRequest request = window(1, c.from, c.to, c.dt);
    request.AllowRegimes = true;  // the model's two clays under the point are two regimes early on
    const Forecast f = forecast(plate, request);
    EXPECT_EQ(f.error, "") << c.from;
    EXPECT_TRUE(contains(f.out, "F 3.11439")) << f.out;
    for (const std::string& w : c.warnings) EXPECT_TRUE(contains(f.warn, w)) << f.warn;
    if (c.warnings.empty()) {
      EXPECT_EQ(f.warn, "") << c.from;
    }
  }
  // A stage start inside the window is refused, naming the stage; allowed, it is a warning.
  ForecastRequest across = window(1, 100, 300, 20);
  const Forecast refused = forecast(plate, across);
  EXPECT_TRUE(contains(refused.error, "stage 2 (id 2) starts on day 120, inside the window (days 100 to 300)"))
      << refused.error;
  EXPECT_TRUE(contains(refused.error, "--allow-stage-in-window"));
  across.AllowStageInWindow = true;
  across.AllowRegimes = true;
  const Forecast allowed = forecast(plate, across);
  EXPECT_TRUE(contains(allowed.warn, "stage 2 (id 2) starts on day 120")) << allowed.warn;
  EXPECT_TRUE(contains(allowed.warn, "stage 2 (id 2) ends on day 150")) << allowed.warn;
}

TEST(FieldForecast, WarnsWhenNoiseMakesTheIntervalTooShort) {
  // An exponential record read daily with up to 5 mm of irregular noise: at dt = 1 day the line through
  // successive readings is mostly noise, and the final settlements for dt and 2 dt part.
  std::vector<double> day, s;
  for (int d = 250; d <= 400; ++d) {
    day.push_back(d);
    s.push_back(0.8 * (1.0 - std::exp(-0.01 * (d - 150))) + 0.005 * std::sin(2.3 * d * d));
  }
  ForecastRequest request = window(1, 250, 400, 1);
  request.LoadStart = 150.0;
  request.Drainage = "vertical";
  request.AllowRegimes = true;
  const Forecast f = forecast(plate_of(1, day, s), request);
  EXPECT_TRUE(contains(f.warn, "the interval is too short for the noise")) << f.out << f.warn;
}

TEST(FieldForecast, HyperbolicOriginUnderARampIsMidConstruction) {
  // Stage 2 of the example places its lift over days 120-150 (tc = 30). Equal-strain radial consolidation under
  // a load growing at a constant rate, from superposing steps: for t >= tc (t from day 120)
  //   U(t) = 1 - (e^(c tc) - 1)/(c tc) e^(-c t),
  // which late on is the step response to the whole load placed at tc/2. Settled 0.3 m before, 0.6 m to come.
  const double c = 0.012, tc = 30.0, before = 0.3, sf = 0.6;
  auto s = [&](double d) {
    const double t = d - 120.0;
    if (t <= 0) return before;
    const double u =
        t <= tc ? (t - (1 - std::exp(-c * t)) / c) / tc : 1 - (std::exp(c * tc) - 1) / (c * tc) * std::exp(-c * t);
    return before + sf * u;
  };
  // Readings daily; the window spans 60 % to 90 % of the settlement since the load (days 216 to 330).
  const Record r = daily(100, 330, s);
  ForecastRequest request = window(1, 216, 330, 12);
  request.AllowRegimes = true;  // the first-term tail of a ramp is not exactly one exponential
  const Forecast f = forecast(plate_of(1, r.day, r.s), request);
  EXPECT_TRUE(contains(f.out,
                       "load start: day 135 (middle of the construction period of stage 2, id 2), settlement "
                       "at the stage's start (day 120) 0.3 m"))
      << f.out;
  const double corrected = number_after(f.out, "lambda/b with lambda 0.7451 (radial drainage): ");
  EXPECT_NEAR(corrected / (before + sf), 1.0, 0.01) << f.out;
  // Timed from the stage's start the same readings forecast several per cent high.
  request.LoadStart = 120.0;
  const Forecast from_start = forecast(plate_of(1, r.day, r.s), request);
  EXPECT_GT(number_after(from_start.out, "lambda/b with lambda 0.7451 (radial drainage): ") / (before + sf), 1.04)
      << from_start.out;
}

TEST(FieldForecast, WindowsWithMoreThanOneRegimeAreRefused) {
  // Closed-form records over days 200-420 at dt 20 (12 resampled readings, halves of 6 each).
  const double H = 5.0, cv = 0.05;
  struct Case {
    std::string name;
    std::function<double(double)> s;
    bool refused;
  };
  const Case cases[] = {
      {"exponential", [](double d) { return 0.9 - 0.5 * std::exp(-0.01 * (d - 135)); }, false},
      {"Terzaghi series past 50 %", [&](double d) { return 0.2 + 0.6 * terzaghi(cv * (d - 100) / (H * H)); }, false},
      // A load step the model does not know on day 300: a second, faster process of 0.5 m starts. The first
      // half's beta1 is exp(-0.01 x 20) = 0.819 with an error at the reading floor; the second half's mixes both.
      {"step",
       [](double d) {
         return 0.9 - 0.5 * std::exp(-0.01 * (d - 135)) + (d > 300 ? 0.5 * (1 - std::exp(-0.02 * (d - 300))) : 0.0);
       },
       true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Record r = daily(160, 420, k.s);
    ForecastRequest request = window(2, 200, 420, 20);
    request.Drainage = "vertical";
    const Forecast f = forecast(plate_of(2, r.day, r.s), request);
    EXPECT_TRUE(contains(f.out, "first half, days 200 to 300")) << f.out;
    EXPECT_TRUE(contains(f.out, "second half, days 300 to 420")) << f.out;
    if (k.name != "Terzaghi series past 50 %") {  // the first half is one exponential: beta1 = exp(-0.01 dt)
      EXPECT_NEAR(number_after(f.out, "beta1 ", "first half"), std::exp(-0.2), 1e-5) << f.out;
    }
    if (!k.refused) {
      EXPECT_EQ(f.error, "") << f.out;
      continue;
    }
    EXPECT_TRUE(contains(f.error, "more than one consolidation regime in the window (days 200 to 420)")) << f.error;
    EXPECT_TRUE(contains(f.error, "--allow-regimes"));
    // The first half holds the first process alone: its forecast is that process's 0.9 m.
    EXPECT_NEAR(number_after(f.out, "final settlement ", "first half"), 0.9, 0.005) << f.out;
    request.AllowRegimes = true;
    const Forecast allowed = forecast(plate_of(2, r.day, r.s), request);
    EXPECT_EQ(allowed.error, "");
    EXPECT_TRUE(contains(allowed.warn, "more than one consolidation regime")) << allowed.warn;
  }
}

TEST(FieldReport, PlateBlockForecastsOnlyWithFourReadingsAfterTheLastLift) {
  // The example's last lift ends on day 150. Readings of the model's own curve: with 3 of them from day 150 on
  // the block has no forecast; a fourth gives the Asaoka and hyperbolic fits over days 150 to the last reading.
  const std::vector<double> total = point_total_curve(example_result(), 1);
  struct Case {
    std::vector<double> days;
    bool forecast;
  };
  const Case cases[] = {{{10, 40, 70, 100, 130, 160, 200, 300}, false},
                        {{10, 40, 70, 100, 130, 160, 200, 300, 400}, true}};
  for (const Case& c : cases) {
    std::vector<double> s;
    for (double d : c.days) s.push_back(total[static_cast<std::size_t>(d)]);
    const auto block =
        plates_page_data(example_result(), compare_measurements(example_result(), {plate_of(1, c.days, s)}));
    ASSERT_EQ(block.size(), 1u);
    EXPECT_EQ(block[0].contains("asaoka"), c.forecast) << block[0].dump();
    EXPECT_EQ(block[0].contains("hyperbolic"), c.forecast) << block[0].dump();
    if (c.forecast) {
      EXPECT_EQ(block[0]["window"]["from"].get<double>(), 150.0);
      EXPECT_EQ(block[0]["window"]["to"].get<double>(), 400.0);
    } else {
      EXPECT_EQ(block[0]["note"].get<std::string>(),
                "no forecast: fewer than 4 readings after the last construction period");
    }
  }
}

TEST(FieldForecast, StudentTCriticalValuesAreTheTabulatedOnes) {
  // Two-sided 5 % points of Student's t from the printed tables (to 3 decimals).
  const std::pair<int, double> table[] = {{1, 12.706}, {2, 4.303},  {5, 2.571},  {10, 2.228}, {11, 2.201},
                                          {12, 2.179}, {15, 2.131}, {20, 2.086}, {30, 2.042}, {60, 2.000}};
  for (const auto& [dof, t] : table) EXPECT_NEAR(student_t_critical(dof), t, 0.0006) << dof;
  EXPECT_TRUE(std::isinf(student_t_critical(0)));
}

namespace {

struct ToolRun {
  int status = 0;
  std::string out, err;
};
ToolRun tool(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"consol1d-result"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  ToolRun r;
  r.status = run_result_tool(static_cast<int>(argv.size()), argv.data(), out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

// "day,settlement" lines of point p of the example at the days, each settlement through `reading`.
std::string model_rows(std::int32_t p, const std::vector<int>& days,
                       const std::function<std::string(int, double)>& row) {
  const std::vector<double> total = point_total_curve(example_result(), p);
  std::ostringstream text;
  text << std::setprecision(17);
  for (int d : days) text << row(d, total[static_cast<std::size_t>(d)]);
  return text.str();
}
std::string num17(double v) {
  std::ostringstream text;
  text << std::setprecision(17) << v;
  return text.str();
}

}  // namespace

TEST(FieldCommands, MessyFilesGiveTheDocumentedResultMessageAndStatus) {
  // The example's result file on disk; plate files made from its own total settlement curves (so a reading
  // read right has residual 0) or from closed-form records.
  const std::filesystem::path dir = consol1d::testing::fresh_test_dir("field");
  consol1d::testing::build_and_solve(nlohmann::json::parse(example_model().dump()), dir);
  const std::string G = (dir / "two-clay-layers_example.GNP").string();
  const std::vector<int> days{10, 20, 30, 40, 50, 60, 70, 80, 90, 100};
  auto point1 = [&](const std::function<std::string(int, double)>& row) { return model_rows(1, days, row); };
  const std::string metres = point1([](int d, double s) { return "1," + std::to_string(d) + "," + num17(s) + "\n"; });
  std::string exponential = "point_id,day,settlement_m\n", step = exponential;
  for (int d = 160; d <= 420; d += 5) {
    const double s = 0.9 - 0.5 * std::exp(-0.01 * (d - 135));
    exponential += "1," + std::to_string(d) + "," + num17(s) + "\n";
    step += "1," + std::to_string(d) + "," + num17(s + (d > 300 ? 0.5 * (1 - std::exp(-0.02 * (d - 300))) : 0)) + "\n";
  }
  struct Case {
    std::string name, csv;
    std::vector<std::string> args;  // after the command's file arguments
    int status;
    std::vector<std::string> out, err;
  };
  const Case cases[] = {
      {"no header: metres, down positive", metres, {}, 0, {"# point 1 (id 1): 10 readings, rmse_m 0, bias_m 0\n"}, {}},
      {"a units mix-up",
       "point_id,day,settlement_m\n" +
           point1([](int d, double s) { return "1," + std::to_string(d) + "," + num17(1000 * s) + "\n"; }),
       {},
       0,
       {},
       {"the readings look like millimetres (or centimetres); give the unit with --units mm|cm"}},
      {"the units given",
       "point_id,day,settlement_m\n" +
           point1([](int d, double s) { return "1," + std::to_string(d) + "," + num17(1000 * s) + "\n"; }),
       {"--units", "mm"},
       0,
       {"# point 1 (id 1): 10 readings, rmse_m "},
       {}},
      {"an outlier",
       point1([](int d, double s) { return "1," + std::to_string(d) + "," + num17(s + (d == 50 ? 0.25 : 0)) + "\n"; }),
       {},
       0,
       {"# point 1 (id 1): 9 readings, rmse_m 0, bias_m 0, 1 outlier(s) left out\n", ",5,outlier\n"},
       {"flagged: " + (dir / "plates.csv").string() + " line 5 (plate 1, day 50, ", "): outlier: "}},
      {"a heave sign",
       point1([](int d, double s) { return "1," + std::to_string(d) + "," + num17(-s) + "\n"; }),
       {},
       0,
       {},
       {"does the file count heave positive? --sign up reads it so", "flagged: "}},
      {"the sign given",
       point1([](int d, double s) { return "1," + std::to_string(d) + "," + num17(-s) + "\n"; }),
       {"--sign", "up"},
       0,
       {"rmse_m 0, bias_m 0\n"},
       {}},
      {"named plates",
       "plate,day,settlement_m\n" + point1([](int d, double s) {
         return "SP1," + std::to_string(d) + "," + num17(s) + "\n";
       }) + model_rows(2, days, [](int d, double s) { return "SP2," + std::to_string(d) + "," + num17(s) + "\n"; }),
       {"--map", "SP1=1,SP2=2"},
       0,
       {"# point 1 (id 1), plate SP1: 10 readings, rmse_m 0", "# point 2 (id 2), plate SP2: 10 readings, rmse_m 0"},
       {}},
      {"named plates without a map",
       "plate,day,settlement_m\nSP1,10,0.1\n",
       {},
       4,
       {},
       {"line 2: plate SP1 names no calculation point: map it with --map SP1=ID (the point ids: 1, 2)"}},
      {"a map to no point",
       metres,
       {"--map", "SP1=9"},
       2,
       {},
       {"--map SP1=9: no calculation point has id 9 (the point ids: 1, 2)"}},
      {"a remarks column",
       "point_id,day,settlement_m,remarks\n" + point1([](int d, double s) {
         return "1," + std::to_string(d) + "," + num17(s) + (d == 30 ? ",\"new peg, re-levelled\"" : ",") + "\n";
       }),
       {},
       0,
       {"residual_m,plate,line,flag,remarks\n", ",1,4,,\"new peg, re-levelled\"\n", "rmse_m 0, bias_m 0"},
       {}},
  };
  const std::vector<double> total = point_total_curve(example_result(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / "plates.csv") << c.csv;
    std::vector<std::string> args{"compare", G, "--measured", (dir / "plates.csv").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun r = tool(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& o : c.out) EXPECT_TRUE(contains(r.out, o)) << o << "\n" << r.out;
    for (const std::string& e : c.err) EXPECT_TRUE(contains(r.err, e)) << e << "\n" << r.err;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    }
  }
  {  // A plate read from day 60 on, zeroed then: relative to its first reading it meets the model exactly.
    std::ofstream(dir / "plates.csv") << point1(
        [&](int d, double s) { return d < 60 ? "" : "1," + std::to_string(d) + "," + num17(s - total[60]) + "\n"; });
    const ToolRun plain = tool({"compare", G, "--measured", (dir / "plates.csv").string()});
    EXPECT_NEAR(number_after(plain.out, "bias_m "), -total[60], 1e-12) << plain.out;
    const ToolRun zeroed = tool({"compare", G, "--measured", (dir / "plates.csv").string(), "--baseline", "first"});
    EXPECT_NEAR(number_after(zeroed.out, "rmse_m "), 0.0, 1e-12) << zeroed.out;
  }
  {  // Kept, the outlier counts: rmse 0.25/sqrt(10).
    std::ofstream(dir / "plates.csv") << cases[3].csv;
    const ToolRun kept = tool({"compare", G, "--measured", (dir / "plates.csv").string(), "--keep-outliers"});
    EXPECT_NEAR(number_after(kept.out, "rmse_m "), 0.25 / std::sqrt(10.0), 1e-9) << kept.out;
  }
  // Forecasts: the point by id or position, the window checks.
  struct ForecastCase {
    std::string name, csv;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out, err;
  };
  const ForecastCase forecasts[] = {
      {"exponential",
       exponential,
       {"--point", "1", "--from", "200", "--dt", "20"},
       0,
       {"final settlement 0.9 m\n", "one-regime check:"},
       {}},
      {"by position", exponential, {"--point-index", "1", "--from", "200", "--dt", "20"}, 0, {"point 1 (id 1)"}, {}},
      {"no such id",
       exponential,
       {"--point", "9", "--from", "200"},
       2,
       {},
       {"--point 9: no calculation point has this id (the point ids: 1, 2)"}},
      {"no such position",
       exponential,
       {"--point-index", "3", "--from", "200"},
       2,
       {},
       {"--point-index 3: the file has calculation points 1 to 2"}},
      {"a window before the readings",
       exponential,
       {"--point", "1", "--from", "100", "--to", "300"},
       2,
       {},
       {"must lie within the readings"}},
      {"a step the model does not know",
       step,
       {"--point", "1", "--from", "200", "--dt", "20"},
       4,
       {"first half, days 200 to 300", "second half, days 300 to 420"},
       {"error: more than one consolidation regime in the window (days 200 to 420)"}},
  };
  for (const ForecastCase& c : forecasts) {
    SCOPED_TRACE(c.name);
    std::ofstream(dir / "plates.csv") << c.csv;
    std::vector<std::string> args{"forecast", G, (dir / "plates.csv").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun r = tool(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& o : c.out) EXPECT_TRUE(contains(r.out, o)) << o << "\n" << r.out;
    for (const std::string& e : c.err) EXPECT_TRUE(contains(r.err, e)) << e << "\n" << r.err;
  }
  {  // A window across the start of stage 2 (readings of the model itself from day 10).
    std::ofstream(dir / "plates.csv") << model_rows(
        1, {10, 40, 70, 100, 130, 160, 190, 220, 250, 280, 310},
        [](int d, double s) { return "1," + std::to_string(d) + "," + num17(s) + "\n"; });
    const std::vector<std::string> args{"forecast", G, (dir / "plates.csv").string(), "--point", "1", "--from", "100"};
    const ToolRun refused = tool(args);
    EXPECT_EQ(refused.status, 4);
    EXPECT_TRUE(contains(refused.err, "error: stage 2 (id 2) starts on day 120, inside the window")) << refused.err;
    std::vector<std::string> allowed_args = args;
    allowed_args.insert(allowed_args.end(), {"--allow-stage-in-window", "--allow-regimes"});
    const ToolRun allowed = tool(allowed_args);
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_TRUE(contains(allowed.err, "warning: stage 2 (id 2) starts on day 120")) << allowed.err;
  }
  std::filesystem::remove_all(dir);
}

TEST(FieldCalibration, RecoversTheCvFactorThatMadeThePlates) {
  // Plates made from the example with the soft clay's cv curve (curve 1 of set C) times 1.3, read every 10 days.
  constexpr double kFactor = 1.3;
  nlohmann::ordered_json truth = example_model();
  for (auto& point : truth["curves"]["c"][0]["points"]) point[1] = point[1].get<double>() * kFactor;
  const ResultFile made = run_model(truth, CONSOL1D_BIN);
  const std::filesystem::path plates = std::filesystem::temp_directory_path() / "consol1d-field-test-plates.csv";
  {
    std::ofstream out(plates);
    out << std::setprecision(17) << "point_id,day,settlement_m\n";
    for (std::int32_t p = 1; p <= 2; ++p) {
      const std::vector<double> total = point_total_curve(made, p);
      for (std::size_t d = 10; d <= 400; d += 10) out << p << ',' << d << ',' << total[d] << '\n';
    }
  }
  CalibrationRequest request;
  request.ModelPath = example_path();
  request.PlatesPath = plates.string();
  request.Vary = {"cv:1"};
  request.Solver = CONSOL1D_BIN;
  const CalibrationResult r = calibrate(request);
  ASSERT_EQ(r.Factors.size(), 1u);
  EXPECT_NEAR(r.Factors[0] / kFactor, 1.0, 0.01);
  EXPECT_LT(r.Rmse, 0.1 * r.InitialRmse);
  std::ostringstream out;
  write_calibration(out, request, r);
  EXPECT_NE(out.str().find("cv:1: factor 1.29"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("90 % of the final settlement"), std::string::npos) << out.str();

  // Plates set up on day 200 and zeroed then (--baseline first): the factor comes back, and what is still to
  // come after the last reading is the made model's final settlement less its settlement on day 400, not less
  // the reading since day 200.
  {
    std::ofstream zeroed(plates);
    zeroed << std::setprecision(17) << "point_id,day,settlement_m\n";
    for (std::int32_t p = 1; p <= 2; ++p) {
      const std::vector<double> total = point_total_curve(made, p);
      for (std::size_t d = 200; d <= 400; d += 10) zeroed << p << ',' << d << ',' << total[d] - total[200] << '\n';
    }
  }
  request.Reading.Baseline = "first";
  const CalibrationResult zeroed = calibrate(request);
  std::filesystem::remove(plates);
  EXPECT_NEAR(zeroed.Factors[0] / kFactor, 1.0, 0.01);
  std::ostringstream zeroed_out;
  write_calibration(zeroed_out, request, zeroed);
  const double to_come = point_final_settlement(made, 1) - point_total_curve(made, 1)[400];
  EXPECT_NEAR(number_after(zeroed_out.str(), "(last reading) ", "point 1"), point_total_curve(made, 1)[400], 2e-3)
      << zeroed_out.str();
  EXPECT_NEAR(number_after(zeroed_out.str(), " m: ", "point 1"), to_come, 2e-3) << zeroed_out.str();
}

TEST(FieldCalibration, RecoversCompressibilityAndRateTogether) {
  // Plates made by the solver from the example (no soil elements, 400 days) with the soft clay's Cc (and Cr)
  // raised by 15 % and its cv curve lowered by 20 %, read every 10 days at both points to the millimetre (a
  // rounding scatter of 1 mm/sqrt(12)); calibrated from the unmodified model, both factors come back within 2 %
  // and within 3 of their standard errors, which are those of that scatter: neither zero nor large.
  nlohmann::ordered_json model = example_model();
  model["options"]["element_analysis_on"] = 0;
  model["options"]["analysis_duration"] = 400.0;
  nlohmann::ordered_json truth = model;
  truth["materials"][0]["cc"] = truth["materials"][0]["cc"].get<double>() * 1.15;
  truth["materials"][0]["cr"] = truth["materials"][0]["cr"].get<double>() * 1.15;
  for (auto& point : truth["curves"]["c"][0]["points"]) point[1] = point[1].get<double>() * 0.8;
  const ResultFile made = run_model(truth, CONSOL1D_BIN);
  const std::filesystem::path dir = consol1d::testing::fresh_test_dir("field");
  std::ofstream(dir / "small.json") << model.dump(1);
  {
    std::ofstream out(dir / "plates.csv");
    out << "point_id,day,settlement_mm\n";
    for (std::int32_t p = 1; p <= 2; ++p) {
      const std::vector<double> total = point_total_curve(made, p);
      for (std::size_t d = 10; d <= 400; d += 10) out << p << ',' << d << ',' << std::round(total[d] * 1000) << '\n';
    }
  }
  CalibrationRequest request;
  request.Reading.Units = "mm";
  request.ModelPath = (dir / "small.json").string();
  request.PlatesPath = (dir / "plates.csv").string();
  request.Vary = {"cc:1", "cv:1"};
  request.Solver = CONSOL1D_BIN;
  const CalibrationResult r = calibrate(request);
  ASSERT_EQ(r.Factors.size(), 2u);
  EXPECT_NEAR(r.Factors[0] / 1.15, 1.0, 0.02);
  EXPECT_NEAR(r.Factors[1] / 0.8, 1.0, 0.02);
  ASSERT_EQ(r.FactorErrors.size(), 2u);
  const double made_factor[] = {1.15, 0.8};
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_GT(r.FactorErrors[k], 1e-5 * made_factor[k]) << k;
    EXPECT_LT(r.FactorErrors[k], 0.01 * made_factor[k]) << k;
    EXPECT_LT(std::abs(r.Factors[k] - made_factor[k]), 3.0 * r.FactorErrors[k] + 1e-4 * made_factor[k]) << k;
  }
  // The weighted rmse at the optimum is the rounding scatter.
  EXPECT_NEAR(r.Rmse / (0.001 / std::sqrt(12.0)), 1.0, 0.3) << r.Rmse;
  EXPECT_DOUBLE_EQ(r.Correlation[0][1], r.Correlation[1][0]);
  EXPECT_LE(std::abs(r.Correlation[0][1]), 1.0);
  std::ostringstream out;
  write_calibration(out, request, r);
  EXPECT_TRUE(contains(out.str(), "cc:1: factor 1.1")) << out.str();
  EXPECT_TRUE(contains(out.str(), "(standard error ")) << out.str();
  EXPECT_TRUE(contains(out.str(), "correlation of the factors: cc:1/cv:1 ")) << out.str();
  EXPECT_TRUE(contains(out.str(), "weights per plate")) << out.str();
  std::filesystem::remove_all(dir);
}

TEST(FieldCalibration, ParametersTheReadingsCannotTellApartAreWarnedOf) {
  // The soft clay of the example drains radially to its drains: a factor on its cv curve also scales ch, and
  // the vertical flow adds little, so cv:1 and ch:1 both set one time scale. Faster in one is slower in the
  // other at the optimum: the correlation is close to -1 and the readings fix only their product.
  CalibrationRequest request;
  request.ModelPath = example_path();
  request.PlatesPath = std::string(CONSOL1D_SOURCE_DIR) + "/examples/two-clay-layers-plates.csv";
  request.Vary = {"cv:1", "ch:1"};
  request.Solver = CONSOL1D_BIN;
  const CalibrationResult r = calibrate(request);
  ASSERT_EQ(r.Correlation.size(), 2u);
  EXPECT_LT(r.Correlation[0][1], -kInterchangeable);
  ASSERT_FALSE(r.Warnings.empty());
  EXPECT_TRUE(contains(r.Warnings.back(), "cv:1 and ch:1 are nearly interchangeable (correlation -0.9"))
      << r.Warnings.back();
  // The plates were made with the soft clay's cv times 1.25: the combined rate comes back however it is split.
  EXPECT_NEAR(r.Factors[0] * r.Factors[1] / 1.25, 1.0, 0.03);
}

TEST(FieldCalibration, StandardErrorsOfAStraightLineAreTheTextbookOnes) {
  // y = a + b x fitted at x = 0..4 with residuals r: J = [1, x], s^2 = sum r^2 / (n - 2),
  // se(b) = s / sqrt(Sxx) = s / sqrt(10), se(a) = s sqrt(1/n + mean^2/Sxx) = s sqrt(0.2 + 0.4),
  // corr(a, b) = -mean / sqrt(Sxx/n + mean^2) = -2 / sqrt(6).
  const std::vector<std::vector<double>> J = {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}};
  const std::vector<double> r = {0.1, -0.2, 0.1, 0.05, -0.05};
  const double s = std::sqrt((0.01 + 0.04 + 0.01 + 0.0025 + 0.0025) / 3.0);
  const ParameterStatistics st = parameter_statistics(J, r);
  EXPECT_NEAR(st.Error[1], s / std::sqrt(10.0), 1e-12);
  EXPECT_NEAR(st.Error[0], s * std::sqrt(0.6), 1e-12);
  EXPECT_NEAR(st.Correlation[0][1], -2.0 / std::sqrt(6.0), 1e-12);
  EXPECT_DOUBLE_EQ(st.Correlation[0][0], 1.0);
  // Two parameters the residuals cannot tell apart (identical columns): no error is given.
  const ParameterStatistics singular = parameter_statistics({{1, 1}, {2, 2}, {3, 3}}, {0.1, 0.1, 0.1});
  EXPECT_TRUE(std::isinf(singular.Error[0]));
}

TEST(FieldCalibration, EveryPlateCountsTheSameUnlessWeighted) {
  // Plate A with 2 readings, plate B with 8 (one of them an excluded outlier, so 7 count): 9 readings.
  MeasuredPoint a = plate_of(1, {1, 2}, {0, 0}), b = plate_of(2, {1, 2, 3, 4, 5, 6, 7, 8}, std::vector<double>(8, 0));
  a.Plate = "A";
  b.Plate = "B";
  b.Excluded[3] = 1;
  // Per plate: A's readings 1/2, B's 1/7 each, scaled by 9/2 so the weights sum to 9.
  const std::vector<double> w = reading_weights({a, b}, "");
  ASSERT_EQ(w.size(), 9u);
  EXPECT_DOUBLE_EQ(w[0], 4.5 / 2.0);
  EXPECT_DOUBLE_EQ(w[2], 4.5 / 7.0);
  for (double v : reading_weights({a, b}, "reading")) EXPECT_DOUBLE_EQ(v, 1.0);
  // Given weights: B three times A; A's readings 1/2, B's 3/7, scaled by 9/4.
  const std::vector<double> given = reading_weights({a, b}, "B=3");
  EXPECT_DOUBLE_EQ(given[0], 9.0 / 8.0);
  EXPECT_DOUBLE_EQ(given[2], 27.0 / 28.0);
  EXPECT_THROW(reading_weights({a, b}, "C=1"), UsageError);
  EXPECT_THROW(reading_weights({a, b}, "A=x"), UsageError);
}

TEST(FieldCalibration, CompressibilityFactorsScaleWhatTheSettlementMethodUses) {
  nlohmann::ordered_json model = example_model();
  // Cc and Cr together (material 1 uses compression indices).
  const auto cc = scaled_model(model, {parse_calibration_parameter("cc:1")}, {2.0});
  EXPECT_DOUBLE_EQ(cc["materials"][0]["cc"].get<double>(), 1.6);
  EXPECT_DOUBLE_EQ(cc["materials"][0]["cr"].get<double>(), 0.16);
  // The e-log p curve keeps its first void ratio and doubles every drop below it: 2.55 - 2 (2.55 - e).
  model["materials"][0]["settlement_method"] = 2;
  const auto e = scaled_model(model, {parse_calibration_parameter("elogp:1")}, {2.0});
  EXPECT_DOUBLE_EQ(e["curves"]["a"][0]["points"][0][1].get<double>(), 2.55);
  EXPECT_NEAR(e["curves"]["a"][0]["points"][1][1].get<double>(), 2.25, 1e-12);
  EXPECT_NEAR(e["curves"]["a"][0]["points"][6][1].get<double>(), 2.55 - 2 * 1.35, 1e-12);
  // mv: every value of the material's mv curve.
  model["materials"][0]["settlement_method"] = 3;
  model["materials"][0]["curve_b"] = 1;
  model["curves"]["b"] = nlohmann::ordered_json::parse(R"([{"points": [[10.0, 0.002], [100.0, 0.001]]}])");
  const auto mv = scaled_model(model, {parse_calibration_parameter("mv:1")}, {1.5});
  EXPECT_DOUBLE_EQ(mv["curves"]["b"][0]["points"][1][1].get<double>(), 0.0015);
  // A parameter the material's settlement method does not read would fit nothing.
  try {
    scaled_model(model, {parse_calibration_parameter("cc:1")}, {2.0});
    ADD_FAILURE();
  } catch (const UsageError& err) {
    EXPECT_TRUE(contains(err.what(), "--vary cc:1: material 1 uses settlement method 3 (volume compressibility (mv:))"))
        << err.what();
  }
}

TEST(FieldCalibration, ParametersThatNameNothingAreRefused) {
  const nlohmann::ordered_json model = example_model();
  struct Case {
    std::string param, message;
  };
  const Case cases[] = {{"cv:9", "--vary cv:9: no material 9 (the model has 4)"},
                        {"cv:3", "--vary cv:3: material 3 has no cv curve"},
                        {"spacing:2", "--vary spacing:2: no improvement set 2 (the model has 1)"},
                        {"kh:1", "expected cc:MATERIAL, mv:MATERIAL, elogp:MATERIAL, cv:MATERIAL, ch:IMPROVEMENT"},
                        {"elogp:1", "--vary elogp:1: material 1 uses settlement method 1"},
                        {"cv:x", "'x' is not an entity number"}};
  for (const Case& c : cases) {
    try {
      scaled_model(model, {parse_calibration_parameter(c.param)}, {2.0});
      ADD_FAILURE() << c.param;
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // A factor on ch divides the cv/ch ratio; one on the spacing multiplies it.
  const auto scaled =
      scaled_model(model, {parse_calibration_parameter("ch:1"), parse_calibration_parameter("spacing:1")}, {2.0, 1.5});
  EXPECT_DOUBLE_EQ(scaled["improvements"][0]["cv_ch_ratio"].get<double>(), 0.25);
  EXPECT_DOUBLE_EQ(scaled["improvements"][0]["spacing"].get<double>(), 1.8);
}

TEST(FieldCalibration, BrentFindsTheMinimumOfAParabolaAndOfAKink) {
  EXPECT_NEAR(brent_minimise([](double x) { return (x - 0.7) * (x - 0.7); }, -2, 3, 1e-8), 0.7, 1e-6);
  EXPECT_NEAR(brent_minimise([](double x) { return std::abs(x + 1.25); }, -2, 3, 1e-8), -1.25, 1e-6);
}

}  // namespace consol1d::result_tool
