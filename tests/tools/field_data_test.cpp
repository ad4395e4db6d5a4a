// Settlement-plate readings: the measurement file, the comparison with the model, the Asaoka and hyperbolic
// forecasts against closed-form consolidation records, and the calibration by re-running the solver.
#include "field_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <numbers>
#include <sstream>

#include "field_calibrate.hpp"
#include "json_codec.hpp"
#include "result_tool.hpp"
#include "support/result_file_bytes.hpp"

namespace consol1d::result_tool {
namespace {

constexpr double kPi = std::numbers::pi;

std::vector<MeasuredPoint> read(const std::string& text, const std::optional<std::string>& start = std::nullopt) {
  std::istringstream in(text);
  return read_measurements(in, "plates.csv", start, {201, 202});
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
      {"201, 1, 0.1\n201, 3, 0.2\n201, 2, 0.3\n", "plates.csv line 3: day 2 of point 201 does not come after"},
      {"201, 1, 0.1\n201, 3, 0.2\n201, 3, 0.3\n", "plates.csv line 3: day 3 of point 201"},
      {ok + "201, 4, 0,4\n", "plates.csv line 4: expected 3 fields"},
      {"# a comment\n201, 1, 0.1\n201, 2, 0.2x\n", "plates.csv line 3: settlement '0.2x' is not a number"},
      {ok + "201, four, 0.4\n", "plates.csv line 4: day 'four' is neither a number nor a date"},
      {ok + "1o1, 4, 0.4\n", "plates.csv line 4: point id '1o1' is not a whole number"},
      {ok + "202, 5, 0.1\n202, 6, 0.1\n", "plates.csv line 5: point 202 has 2 reading(s) (line 4, 5): at least 3"},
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

TEST(FieldMeasurements, ComparisonInterpolatesTheTotalCurveBetweenDays) {
  // Synthetic file: point 1 (id 201) has one sublayer whose last-stage curve is 11210 + i at time point i (day
  // i - 1), so the total settlement at day d is 11211 + d on days 0..4 and 11215 after.
  const ResultFile f = decode_result_file(consol1d::testing::build_result_file(consol1d::testing::TestResultModel{}));
  const auto plates = read("201, 0.5, 11211.0\n201, 2.25, 11214.25\n201, 6, 11215.5\n");
  const auto c = compare_measurements(f, plates);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].Point, 1);
  EXPECT_EQ(c[0].Predicted, (std::vector<double>{11211.5, 11213.25, 11215.0}));
  EXPECT_EQ(c[0].Residual, (std::vector<double>{-0.5, 1.0, 0.5}));
  EXPECT_DOUBLE_EQ(c[0].Bias, 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(c[0].Rmse, std::sqrt((0.25 + 1.0 + 0.25) / 3.0));
  EXPECT_EQ(c[0].Outside, 1);  // day 6 lies after the curves' last day 4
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

TEST(FieldForecast, WarnsOfWindowsTheMethodsDoNotSuit) {
  // Readings that follow the model exactly, daily.
  const std::vector<double> total = point_total_curve(example_result(), 1);
  MeasuredPoint plate{1, {}, {}, {}};
  for (std::size_t d = 1; d <= 400; ++d) {
    plate.Day.push_back(static_cast<double>(d));
    plate.Settlement.push_back(total[d]);
  }
  struct Case {
    double from, to, dt;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {250, 400, 15, {}},
      {100, 300, 20, {"stage 2 (id 2) starts on day 120", "stage 2 (id 2) ends on day 150"}},
      {250, 400, 50, {"only 4 resampled readings"}},
      {160, 300, 14, {"the window starts at"}},
      {125, 145, 4, {"the window lies in the loading period of stage 2"}},
  };
  for (const Case& c : cases) {
    std::ostringstream out, warn;
    ForecastRequest request;
    request.PointId = 1;
    request.From = c.from;
    request.To = c.to;
    request.Dt = c.dt;
    write_forecast(out, warn, example_result(), {plate}, request);
    EXPECT_NE(out.str().find("F 3.11439"), std::string::npos) << out.str();
    for (const std::string& w : c.warnings) EXPECT_NE(warn.str().find(w), std::string::npos) << warn.str();
    if (c.warnings.empty()) {
      EXPECT_EQ(warn.str(), "") << c.from;
    }
  }
}

TEST(FieldForecast, WarnsWhenNoiseMakesTheIntervalTooShort) {
  // An exponential record read daily with up to 5 mm of irregular noise: at dt = 1 day the line through
  // successive readings is mostly noise, and the final settlements for dt and 2 dt part.
  MeasuredPoint plate{1, {}, {}, {}};
  for (int d = 250; d <= 400; ++d) {
    plate.Day.push_back(d);
    plate.Settlement.push_back(0.8 * (1.0 - std::exp(-0.01 * (d - 150))) + 0.005 * std::sin(2.3 * d * d));
  }
  std::ostringstream out, warn;
  ForecastRequest request{1, 250, 400, 1, std::nullopt, 150.0, std::string("vertical")};
  write_forecast(out, warn, example_result(), {plate}, request);
  EXPECT_NE(warn.str().find("the interval is too short for the noise"), std::string::npos) << out.str() << warn.str();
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
  std::filesystem::remove(plates);
  ASSERT_EQ(r.Factors.size(), 1u);
  EXPECT_NEAR(r.Factors[0] / kFactor, 1.0, 0.01);
  EXPECT_LT(r.Rmse, 0.1 * r.InitialRmse);
  std::ostringstream out;
  write_calibration(out, request, r);
  EXPECT_NE(out.str().find("cv:1: factor 1.29"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("90 % of the final settlement"), std::string::npos) << out.str();
}

TEST(FieldCalibration, ParametersThatNameNothingAreRefused) {
  const nlohmann::ordered_json model = example_model();
  struct Case {
    std::string param, message;
  };
  const Case cases[] = {{"cv:9", "--vary cv:9: no material 9 (the model has 4)"},
                        {"cv:3", "--vary cv:3: material 3 has no cv curve"},
                        {"spacing:2", "--vary spacing:2: no improvement set 2 (the model has 1)"},
                        {"kh:1", "expected cv:MATERIAL, ch:IMPROVEMENT or spacing:IMPROVEMENT"},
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
