// The tables and the page derived from a result file: every value of the derived CSV tables against the
// formulas that generated the synthetic file, the stage periods, the average degree, and the report's data
// with and without decimation.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "result_report_assets.hpp"
#include "result_tool.hpp"
#include "support/result_file_bytes.hpp"

namespace consol1d::result_tool {
namespace {

using namespace consol1d::testing;

using Row = std::map<std::string, std::string>;

// Writes one table with an empty filter and reads the text back, so the tests look values up by
// column name. The first line supplies the names and each later line becomes one Row. Cells are
// split at plain commas, with no handling of quotes.
std::vector<Row> table(const ResultFile& f, CsvTable t) {
  std::ostringstream out;
  write_csv(out, f, t, {});
  std::istringstream in(out.str());
  std::vector<std::string> names;
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::istringstream cs(line);
    for (std::string c; std::getline(cs, c, ',');) cells.push_back(c);
    // getline yields no cell after a final comma: "1,2," splits into two cells although it has
    // three columns. The added empty cell stands for the last one.
    if (line.back() == ',') cells.emplace_back();
    if (names.empty()) {
      names = cells;
      continue;
    }
    Row r;
    // A column the line does not reach is stored as "", so Row::at throws only for a name the
    // header lacks.
    for (std::size_t i = 0; i < names.size(); ++i) r[names[i]] = i < cells.size() ? cells[i] : "";
    rows.push_back(r);
  }
  return rows;
}
// An empty cell makes stod throw, so a missing value fails the test instead of passing as 0.
double num(const Row& r, const std::string& name) { return std::stod(r.at(name)); }
int integer(const Row& r, const std::string& name) { return std::stoi(r.at(name)); }

// The fixture's model: S = 2 stages, T = 5 time points, n = {1, 2} sublayers, m = {2, 1}, one pile set.
const TestResultModel kModel{};
// Decoded on first use and then shared by the tests as const; a test that changes a value works on
// a copy.
const ResultFile& file() {
  static const ResultFile f = decode_result_file(build_result_file(kModel));
  return f;
}

}  // namespace

// Recomputes each total from the fixture's formulas. The curve values are whole numbers and the
// final settlements are multiples of 0.125, so the sums are exact and can be compared without a
// tolerance.
TEST(ResultToolDerived, PointTotalsAreSublayerSumsOfTheLastStageCurveAndTheirDegree) {
  const auto rows = table(file(), CsvTable::PointTotals);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kModel.P() * kModel.T));
  for (const Row& r : rows) {
    const int p = integer(r, "point_index"), i = integer(r, "time_point");
    double total = 0, fin = 0;
    for (int j = 1; j <= kModel.n[p - 1]; ++j) {
      total += point_curve_value(p, j, kModel.S, 1, i);
      fin += cum_final_settlement(kModel.S, j, p);
    }
    EXPECT_EQ(integer(r, "day"), i - 1);
    EXPECT_EQ(num(r, "total_settlement_m"), total);
    EXPECT_EQ(num(r, "final_settlement_m"), fin);
    // The synthetic values are not physical: point 2 on the last day gives 43430 / 3.25, a degree
    // of about 13363. Only the quotient is tested, not a range of 0 to 1.
    EXPECT_EQ(num(r, "average_degree"), total / fin);
  }
}

TEST(ResultToolDerived, AverageDegreeIsUndefinedWhereNothingIsToSettle) {
  ResultFile f = file();
  // Point 1 has a single sublayer, so clearing its entry for both stages makes its whole final
  // settlement 0 and the quotient undefined on all five days.
  for (std::int32_t s = 1; s <= kModel.S; ++s) f.PointResults.CumFinalSettlementByStage(s, 1) = 0.0;
  const auto degree = point_average_degree(f, 1);
  ASSERT_EQ(degree.size(), 5u);
  for (const auto& u : degree) EXPECT_FALSE(u.has_value());
  // The first row belongs to point 1. The CSV shows an undefined degree as an empty cell, not as 0
  // or nan.
  EXPECT_EQ(table(f, CsvTable::PointTotals).front().at("average_degree"), "");
}

TEST(ResultToolDerived, StagePeriodsEndAtTheInputDurationCutToTheLastDay) {
  // Stage 1 as read 0..5, start 0: ends at day min(5, T - 1 = 4). Stage 2 as read 20..25, re-timed start 25:
  // min(25 + 5, 4) = 4.
  const auto rows = table(file(), CsvTable::Stages);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].at("input_duration_days"), "5");
  EXPECT_EQ(rows[0].at("end_day_after_retiming"), "4");
  // Stage 2 starts after the last day of the file, so its end (4) lies before its start (25). The
  // cut applies to the end alone; the start is printed uncut.
  EXPECT_EQ(rows[1].at("start_day_after_retiming"), "25");
  EXPECT_EQ(rows[1].at("end_day_after_retiming"), "4");
}

// The expected formulas give element, sublayer and stage different weights, so a table that
// swapped two indices would show other numbers. For element 2 at stage 1, cu is 40 + 20 + 1 = 61.
TEST(ResultToolDerived, ElementAndStageBlockTablesHoldTheFileValues) {
  for (const Row& r : table(file(), CsvTable::ElementResults)) {
    const int l = integer(r, "element_index"), s = integer(r, "stage_index");
    EXPECT_EQ(num(r, "cu_base_kN_m2"), 5.0 + l);
    EXPECT_EQ(num(r, "phi_after_stage_1_deg"), 25.0 + l);
    EXPECT_EQ(num(r, "cu_kN_m2"), 40.0 + 10.0 * l + s);
    EXPECT_EQ(num(r, "phi_deg"), 60.0 + 10.0 * l + s);
    EXPECT_EQ(num(r, "degree_at_stage_end"), 80.0 + 10.0 * l + s);
  }
  const auto stresses = table(file(), CsvTable::ElementStresses);
  EXPECT_EQ(stresses.size(), 3u * 2u);  // (2 + 1) element sublayers, 2 stages
  for (const Row& r : stresses) {
    const int l = integer(r, "element_index"), i = integer(r, "sublayer"), s = integer(r, "stage_index");
    EXPECT_EQ(num(r, "initial_effective_stress_kN_m2"), -(10.0 * l + i));
    EXPECT_EQ(num(r, "cum_load_increment_kN_m2"), 3000.0 + 100.0 * l + 10.0 * i + s);
    EXPECT_EQ(num(r, "cum_increment_after_pile_reduction_kN_m2"), 4000.0 + 100.0 * l + 10.0 * i + s);
    // The weights 100, 10 and 1 keep the indices apart: element 1, sublayer 2, stage 1 gives 5000
    // + 100 + 20 + 1 = 5121.
    EXPECT_EQ(num(r, "final_settlement_after_stage_m"), 5000.0 + 100.0 * l + 10.0 * i + s);
  }
  for (const Row& r : table(file(), CsvTable::DrainFactors)) {
    // Column names in the order of the factor slots. Slots count from 1 and the array from 0,
    // hence slots[k - 1].
    const char* slots[] = {"equivalent_diameter_m", "drain_diameter_m", "diameter_ratio_n", "F_n",
                           "F_s_or_F_ne",           "F_r_or_L",         "F_total"};
    for (int k = 1; k <= 7; ++k) {
      EXPECT_EQ(num(r, slots[k - 1]), drain_factor(k, integer(r, "sublayer"), integer(r, "point_index")));
    }
  }
  for (const Row& r : table(file(), CsvTable::ElementDrainFactors)) {
    EXPECT_EQ(num(r, "F_total"), element_drain_factor(7, integer(r, "sublayer"), integer(r, "element_index")));
  }
  for (const Row& r : table(file(), CsvTable::Sublayers)) {
    const int p = integer(r, "point_index"), j = integer(r, "sublayer");
    // The comparison is exact, so this expression has to round to the same double as the fixture's
    // value. Sublayer 2 of point 1 gives -2.0 - 0.1 = -2.1.
    EXPECT_EQ(num(r, "top_elevation_m"), -2.0 * (j - 1) - 0.1 * p);
    EXPECT_EQ(num(r, "secondary_settlement_m"), secondary_settlement(j, p));
  }
  const auto piles = table(file(), CsvTable::Piles);
  ASSERT_EQ(piles.size(), 1u);
  EXPECT_EQ(num(piles[0], "area_ratio"), 1.1);
  EXPECT_EQ(num(piles[0], "stress_reduction_factor_sand"), 1.3);
}

// The JSON embedded in the page.
nlohmann::json report_data(const ResultFile& f, std::int64_t limit) {
  std::ostringstream out;
  write_report(out, f, "R.GNP", {}, limit);
  const std::string page = out.str();
  const std::string open = "<script id=\"report-data\" type=\"application/json\">";
  const std::size_t at = page.find(open) + open.size();
  return nlohmann::json::parse(page.substr(at, page.find("</script>", at) - at));
}

TEST(ResultToolReport, EmbedsTheLibraryAndTheFullCurvesBelowTheLimit) {
  ASSERT_TRUE(kHaveChartLibrary) << "run scripts/setup: the charting library was not embedded";
  std::ostringstream out;
  write_report(out, file(), "R.GNP");
  EXPECT_NE(out.str().find("uPlot"), std::string::npos);
  // No script or image may be fetched over http, so the page has to work without a network.
  EXPECT_EQ(out.str().find("src=\"http"), std::string::npos);
  const auto data = report_data(file(), kReportFullValues);
  EXPECT_FALSE(data["decimated"]);
  // JSON arrays count from 0: points[1] is point 2 and y[2] is time point 3. The total checked
  // below is 21213 + 22213 = 43426.
  const auto& settlement = data["points"][1]["settlement"];
  ASSERT_EQ(settlement["series"].size(), 3u);  // total + 2 sublayers
  ASSERT_EQ(settlement["x"].size(), 5u);
  // Point 2, time point 3: sum over j = 1, 2 of the last stage's curve.
  EXPECT_EQ(settlement["series"][0]["y"][2], point_curve_value(2, 1, 2, 1, 3) + point_curve_value(2, 2, 2, 1, 3));
}

TEST(ResultToolReport, DecimatesEveryCurveToItsExtremesPerColumnAboveTheLimit) {
  TestResultModel big;
  big.T = 3000;  // 5 columns of days per chart column at 600 columns
  const ResultFile f = decode_result_file(build_result_file(big));
  const auto data = report_data(f, 0);
  EXPECT_TRUE(data["decimated"]);
  const auto& chart = data["points"][0]["settlement"];
  // Each chart column contributes two values, its lowest and its highest, hence twice the number
  // of columns.
  ASSERT_EQ(chart["x"].size(), 2u * kReportColumns);
  // Series 0 is the total over the sublayers, so the first sublayer is series 1.
  const auto& y = chart["series"][1]["y"];  // point 1, sublayer 1: rises by 1 a day
  // Column 0 holds days 0..4: lowest on day 0 (time point 1), highest on day 4 (time point 5).
  EXPECT_EQ(chart["x"][0], 0);
  EXPECT_EQ(chart["x"][1], 4);
  EXPECT_EQ(y[0], point_curve_value(1, 1, 2, 1, 1));
  EXPECT_EQ(y[1], point_curve_value(1, 1, 2, 1, 5));
  // The peak at the last day survives.
  EXPECT_EQ(y.back(), point_curve_value(1, 1, 2, 1, 3000));
  EXPECT_EQ(data["elements"][0]["settlement"]["x"].size(), 2u * kReportColumns);
  // Decimated values keep 7 significant digits: day 0 of point 1, sublayer 1 set to 0.123456789.
  ResultFile fine = f;
  // The other values of column 0 are above 11000, so this one is its minimum and must come out as
  // y[0]. The digits after the seventh are 89, which rounds 0.1234567 up to 0.1234568.
  fine.PointCurves(1, 1, 2, 1) = 0.123456789;
  EXPECT_EQ(report_data(fine, 0)["points"][0]["settlement"]["series"][1]["y"][0], 0.1234568);
}

}  // namespace consol1d::result_tool
