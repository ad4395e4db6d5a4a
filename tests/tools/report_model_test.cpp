// The report with the model beside the result: a model is accepted only when it describes the run that wrote the
// result (the first difference is named), the command line refuses what it cannot use before writing anything,
// and the page's stage-end settlements, handover residual and schedule degrees are the curves' own values.
#include "report_model.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "json_codec.hpp"
#include "result_tool.hpp"
#include "support/model_run.hpp"
#include "support/process.hpp"
#include "support/result_file_bytes.hpp"

namespace consol1d::result_tool {
namespace {

using namespace consol1d::testing;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

Json example_model() {
  std::ifstream in(std::string(CONSOL1D_SOURCE_DIR) + "/examples/two-clay-layers.json");
  std::stringstream text;
  text << in.rdbuf();
  return model::parse_json_text(text.str(), "two-clay-layers.json");
}

// The example solved once in a folder of this test; returns the result file's path.
fs::path solved_example(const fs::path& d) {
  const ProcessResult run = build_and_solve(example_model(), d);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  return d / "two-clay-layers_example.GNP";
}

ReportModel from_json(const Json& doc, const fs::path& d) {
  std::ofstream(d / "candidate.json") << doc.dump(1);
  return read_report_model((d / "candidate.json").string());
}

nlohmann::json page_data(const std::string& page) {
  const std::string open = "<script id=\"report-data\" type=\"application/json\">";
  const std::size_t at = page.find(open) + open.size();
  return nlohmann::json::parse(page.substr(at, page.find("</script>", at) - at));
}

}  // namespace

TEST(ReportModel, TheModelOfTheRunMatchesAndEveryOtherIsRefusedNamingTheFirstDifference) {
  const fs::path d = fresh_test_dir("report-model");
  const ResultFile result = decode_result_file(read_file_bytes(solved_example(d).string()));
  ASSERT_TRUE(result.Complete);
  EXPECT_EQ(model_mismatch(from_json(example_model(), d), result), std::nullopt);
  // The input file the solver read matches as well.
  EXPECT_EQ(model_mismatch(read_report_model((d / "m.in").string()), result), std::nullopt);

  // Each change of the example and the difference the page must name (values read off the example's JSON).
  struct Case {
    const char* what;
    void (*edit)(Json&);
    const char* message;
  };
  const Case cases[] = {
      {"a stage fewer", [](Json& m) { m["stages"].erase(1); }, "stages: the model has 1, the result 2"},
      {"a shorter analysis", [](Json& m) { m["options"]["analysis_duration"] = 700.0; },
       "time points (analysis duration + 1): the model has 701, the result 731"},
      {"another point id", [](Json& m) { m["calc_points"][1]["id"] = 7; },
       "calculation point 2 id: the model has 7, the result 2"},
      {"a later second lift", [](Json& m) { m["stages"][1]["start"] = 121.0; },
       "stage id 2 input start day: the model has 121, the result 120"},
      {"no drains", [](Json& m) { m["layers"][1].erase("improvement"); },
       "layer id 2 improvement set id: the model has 0, the result 1"},
      {"another cu0", [](Json& m) { m["materials"][0]["cu0"] = 12.5; },
       "material id 1 cu0: the model has 12.5, the result 10"},
      // The soft clay 1 m thicker under the whole section (nodes 11 to 14 at y = -6): the sublayers move.
      {"thicker soft clay",
       [](Json& m) {
         for (int n = 10; n <= 13; ++n) m["nodes"][n]["y"] = -7.0;
       },
       "calculation point id 1 sublayer 1 bottom elevation: the model has -7, the result -6"},
  };
  for (const Case& c : cases) {
    Json changed = example_model();
    c.edit(changed);
    const std::optional<std::string> problem = model_mismatch(from_json(changed, d), result);
    EXPECT_EQ(problem.value_or("no difference found"), c.message) << c.what;
  }
}

TEST(ReportModel, TheCommandLineRefusesWhatItCannotUseBeforeWritingThePage) {
  const fs::path d = fresh_test_dir("report-cli");
  const std::string gnp = solved_example(d).string(), page = (d / "page.html").string();
  Json other = example_model();
  other["stages"].erase(1);
  std::ofstream(d / "other.json") << other.dump();
  std::ofstream(d / "broken.json") << "{\"title\": ";
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {{"--model", (d / "other.json").string()}, {}, 4, "does not match"},
      {{"--model", (d / "broken.json").string()}, {}, 4, "broken.json"},
      {{"--model", (d / "missing.json").string()}, {}, 4, "cannot be read"},
      {{"--handover", "731"}, {}, 2, "--handover 731: not a day of the analysis (0 to 730)"},
      {{"--pdf", (d / "r.pdf").string()},
       {{"CONSOL1D_CHROMIUM", (d / "no-chromium").string()}},
       3,
       "the Debian package chromium"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{CONSOL1D_RESULT_BIN, "report", gnp, "-o", page};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    for (const auto& [k, v] : c.env) setenv(k.c_str(), v.c_str(), 1);
    const ProcessResult run = run_process(argv);
    for (const auto& [k, v] : c.env) unsetenv(k.c_str());
    EXPECT_EQ(run.status, c.status) << c.args[0] << ": " << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(c.status == 3, fs::exists(page)) << c.args[0] << ": only a failed print leaves the page";
    fs::remove(page);
  }
  const ProcessResult neither = run_process({CONSOL1D_RESULT_BIN, "report", gnp});
  EXPECT_EQ(neither.status, 2);
  EXPECT_NE(neither.err.find("-o PAGE.html, --pdf REPORT.pdf"), std::string::npos) << neither.err;
}

TEST(ReportModel, StageEndSettlementsAndTheHandoverResidualAreTheTotalCurveOnThoseDays) {
  // The synthetic file: T = 5 (days 0..4), two stages whose re-timed ends are both cut to day 4; the total of
  // point 2 (two sublayers) on time point i is the sum of the generator's last-stage curve values.
  const TestResultModel t{};
  const ResultFile f = decode_result_file(build_result_file(t));
  auto total = [&](int p, int i) {
    double sum = 0;
    for (int j = 1; j <= t.n[p - 1]; ++j) sum += point_curve_value(p, j, t.S, 1, i);
    return sum;
  };
  const double final2 = cum_final_settlement(t.S, 1, 2) + cum_final_settlement(t.S, 2, 2);
  ReportRequest request;
  request.Path = "R.GNP";
  request.HandoverDay = 1;
  std::ostringstream out;
  write_report(out, f, request);
  const auto data = page_data(out.str());
  const auto& rows = data["points"][1]["stage_end"];
  ASSERT_EQ(rows.size(), 3u);  // two stage ends and the end of the analysis
  for (const auto& r : rows) {
    EXPECT_EQ(r["day"], 4);
    EXPECT_EQ(r["settlement"], total(2, 5));
    EXPECT_EQ(r["U"], total(2, 5) / final2);
  }
  EXPECT_EQ(rows[0]["stage"], f.Model.StageId(1));  // rows name the stage by id
  EXPECT_TRUE(rows[2]["stage"].is_null());
  // Residual from day 1 (time point 2) to day 4 (time point 5).
  EXPECT_EQ(data["points"][1]["residual_after_handover"], total(2, 5) - total(2, 2));
  EXPECT_FALSE(data.contains("model"));
}

TEST(ReportModel, TheDegreeReachedIsTheControlPointsOnTheDayTheNextStageStarted) {
  // The report fixture gives stage 1 a target of 60 % at the control point (position 4, x = 0): the schedule
  // starts stage 2 on the first day at or after stage 1's end on which that point's stage-1 curve reaches 60 %
  // of its final settlement, so the page's degree is at least 0.6 there and below 0.6 the day before.
  const fs::path d = fresh_test_dir("report-degree");
  std::ifstream in(std::string(CONSOL1D_FIXTURES_DIR) + "/report-section.json");
  std::stringstream text;
  text << in.rdbuf();
  const Json doc = model::parse_json_text(text.str(), "report-section.json");
  ASSERT_EQ(build_and_solve(doc, d).status, 0);
  const std::string gnp = (d / "report-section_section.GNP").string();
  const ResultFile f = decode_result_file(read_file_bytes(gnp));
  const ReportModel rm = read_report_model(std::string(CONSOL1D_FIXTURES_DIR) + "/report-section.json");
  ASSERT_EQ(model_mismatch(rm, f), std::nullopt);
  ReportRequest request;
  request.Path = gnp;
  request.Model = &rm;
  std::ostringstream out;
  write_report(out, f, request);
  const auto data = page_data(out.str());
  const auto& stage = data["model"]["stages"][0];
  EXPECT_EQ(stage["target_degree"], 60.0);
  const int start = f.Stages.StageStartDay(2);
  ASSERT_GT(start, 30) << "stage 2 starts after stage 1 ends";
  auto degree_on = [&](int day) {
    double s = 0, fin = 0;
    for (int j = 1; j <= f.Model.SublayerCount(4); ++j) {
      s += f.PointCurves(day + 1, 1, 1, f.Model.point_row(4, j));
      fin += f.PointResults.CumFinalSettlementByStage(1, f.Model.point_row(4, j));
    }
    return s / fin;
  };
  EXPECT_GE(stage["degree_reached"].get<double>(), 0.6);
  EXPECT_EQ(stage["degree_reached"].get<double>(), degree_on(start));
  EXPECT_LT(degree_on(start - 1), 0.6);
  EXPECT_TRUE(data["model"]["stages"][1]["degree_reached"].is_null());  // the last stage starts no other
  EXPECT_EQ(data["model"]["points"][3]["x"], 0.0);
}

}  // namespace consol1d::result_tool
