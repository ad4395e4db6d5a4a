/*
 * Checks the result tool's CSV tables, its JSON dump and the built program against synthetic
 * result files whose values encode their own indices. The bytes of a file are built in memory and
 * decoded, a table is written to a string and split into lines, and whole lines are compared, so
 * column order and number format are tested too. Most tests share one decoded file; those that
 * need a damaged or reduced one build their own. Refusals appear as exceptions in the library
 * tests and as exit statuses in the program test, which is compiled only when the path of the
 * binary is defined.
 */
#include "result_tool.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/result_file_bytes.hpp"

namespace consol1d::result_tool {
namespace {

using consol1d::testing::build_result_file;
using consol1d::testing::TestResultModel;

// getline produces no extra empty line after the final newline, so the size of a table is the
// header plus its rows.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Element 0 of the result is the header, so row k stands at index k. Exceptions from write_csv
// pass through to the caller, which the refusal tests rely on.
std::vector<std::string> csv(const ResultFile& f, CsvTable table, const CsvFilter& filter = {}) {
  std::ostringstream out;
  write_csv(out, f, table, filter);
  return lines_of(out.str());
}

const ResultFile& full_file() {
  static const ResultFile f = decode_result_file(build_result_file(TestResultModel{}));
  return f;
}

TEST(ResultToolCsv, PointCurvesFilteredToOneSublayerAndStage) {
  // These fields are positions counted from 1. With point, sublayer and stage fixed, only the five
  // time points remain open.
  CsvFilter filter;
  filter.Point = 2;
  filter.Sublayer = 2;
  filter.Stage = 1;
  const auto lines = csv(full_file(), CsvTable::PointCurves, filter);
  ASSERT_EQ(lines.size(), 1u + 5u);  // header and one row per time point
  EXPECT_EQ(lines[0],
            "point_index,point_id,sublayer,curve_stage_index,curve_stage_id,time_point,day,settlement_m,"
            "ratio_to_active_stage_final,ratio_to_last_stage_final");
  // Builder value 10000p + 1000j + 100K + 10c + i at p = 2, j = 2, K = 1, i = 4 (day 3), c = 1, 2, 3.
  EXPECT_EQ(lines[4], "2,202,2,1,101,4,3,22114,22124,22134");
}

// `by_id` switches point and stage together from positions to ids; the sublayer is a position
// either way. An empty optional leaves that dimension unfiltered. The conditional expressions in
// the body name the field itself, so the assignment writes to the chosen member.
CsvFilter filter_of(std::optional<int> point, std::optional<int> sublayer, std::optional<int> stage,
                    bool by_id = false) {
  CsvFilter f;
  f.Sublayer = sublayer;
  (by_id ? f.PointId : f.Point) = point;
  (by_id ? f.StageId : f.Stage) = stage;
  return f;
}

TEST(ResultToolCsv, FiltersSelectTheExpectedNumberOfRows) {
  struct Case {
    CsvFilter filter;
    std::size_t rows;  // sublayers x stages x time points selected, with n = (1, 2), S = 2, T = 5
  };
  // Point ids are 200 + position, stage ids 100 + position.
  const Case cases[] = {{{}, 3 * 2 * 5},
                        {filter_of(1, std::nullopt, std::nullopt), 1 * 2 * 5},
                        {filter_of(201, std::nullopt, std::nullopt, true), 1 * 2 * 5},
                        {filter_of(std::nullopt, std::nullopt, 2), 3 * 1 * 5},
                        {filter_of(std::nullopt, std::nullopt, 102, true), 3 * 1 * 5},
                        {filter_of(202, 2, 101, true), 1 * 1 * 5},
                        {filter_of(std::nullopt, 2, std::nullopt), 1 * 2 * 5}};
  // In the last case only point 2 has a sublayer 2, which leaves 1 x 2 x 5 = 10 rows. Without a
  // point filter, a point that lacks the sublayer is passed over and not refused.
  for (const Case& c : cases) EXPECT_EQ(csv(full_file(), CsvTable::PointCurves, c.filter).size(), 1 + c.rows);
}

// Compares the full message, because it has to name the option as the user typed it and list the
// choices that would work.
TEST(ResultToolCsv, AnIdNoEntityHoldsIsRefusedWithTheValidIds) {
  struct Case {
    CsvTable table;
    CsvFilter filter;
    std::string message;
  };
  CsvFilter element_id;
  element_id.ElementId = 1;  // a position where an id is expected: layer ids are 301, 302
  // Position 2 and id 202 mean the same point here. The pair is refused all the same: the two
  // options exclude each other even when they agree.
  CsvFilter both = filter_of(2, std::nullopt, std::nullopt);
  both.PointId = 202;
  const Case cases[] = {
      {CsvTable::PointCurves, filter_of(2, std::nullopt, std::nullopt, true),
       "--point 2: no calculation point has id 2; the ids are 201, 202"},
      {CsvTable::Stresses, filter_of(std::nullopt, std::nullopt, 1, true),
       "--stage 1: no stage has id 1; the ids are 101, 102"},
      {CsvTable::ElementCurves, element_id, "--element 1: no soil element has id 1; the ids are 301, 302"},
      {CsvTable::PointCurves, filter_of(3, std::nullopt, std::nullopt),
       "--point-index 3: the file has 2 calculation points (positions 1..2)"},
      {CsvTable::PointCurves, both, "--point and --point-index exclude each other"},
      {CsvTable::Stages, filter_of(201, std::nullopt, std::nullopt, true), "--point does not apply to --what stages"},
  };
  for (const Case& c : cases) {
    try {
      csv(full_file(), c.table, c.filter);
      // Reached only if csv did not throw; the expected message then tells which case failed. An
      // exception of another type is not caught here and fails the test as well.
      ADD_FAILURE() << c.message;
    } catch (const UsageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ResultToolCsv, AnIdSharedBySeveralPointsIsRefusedWithTheirPositions) {
  std::vector<std::uint8_t> bytes = build_result_file(TestResultModel{});
  // The point ids follow the header (444 bytes), the seven counts and the stage table (S = 2): set point 2's id
  // to point 1's.
  const std::size_t point_ids = 444 + 4 * 7 + 12 * 2 + 4 * 2;
  // The ids begin at byte 504 and take 4 bytes each. 201 and 202 are below 256 and differ in their
  // lowest byte alone, which is stored first, so copying one byte turns the second id into 201.
  bytes[point_ids + 4] = bytes[point_ids];
  const ResultFile f = decode_result_file(bytes);
  try {
    csv(f, CsvTable::PointCurves, filter_of(201, std::nullopt, std::nullopt, true));
    ADD_FAILURE() << "a shared id was accepted";
  } catch (const UsageError& e) {
    EXPECT_EQ(std::string(e.what()),
              "--point 201: 2 calculation points have id 201 (positions 1, 2); name one with --point-index");
  }
}

TEST(ResultToolCsv, ResultTablesHoldTheFileValues) {
  CsvFilter point2;
  point2.Point = 2;
  point2.Stage = 2;
  const auto loads = csv(full_file(), CsvTable::StageLoads, point2);
  // The header, the embankment and the two point loads of point 2 at stage 2.
  ASSERT_EQ(loads.size(), 4u);
  EXPECT_EQ(loads[1], "2,202,2,102,embankment,1,1,1.5");
  EXPECT_EQ(loads[2], "2,202,2,102,point-load,1,1,-10");
  EXPECT_EQ(loads[3], "2,202,2,102,point-load,2,2,-20");

  // The same filter now leaves one row for each of the two sublayers of point 2.
  const auto stresses = csv(full_file(), CsvTable::Stresses, point2);
  ASSERT_EQ(stresses.size(), 3u);
  // Sublayer 1 of point 2, stage 2: initial 10p + j = 21, total 1000 + 100p + 10j + s = 1212, cum 2212.
  EXPECT_EQ(stresses[1], "2,202,1,2,102,21,1212,2212");

  const auto stages = csv(full_file(), CsvTable::Stages);
  ASSERT_EQ(stages.size(), 3u);
  // Input duration 25 - 20 = 5; end after re-timing min(25 + 5, T - 1 = 4) = 4.
  EXPECT_EQ(stages[2], "2,102,20,25,-1,25,5,4");

  CsvFilter element;
  element.Element = 2;
  const auto curves = csv(full_file(), CsvTable::ElementCurves, element);
  // Element 2 has a single sublayer, so its rows are the header and the five time points.
  ASSERT_EQ(curves.size(), 1u + 5u);
  // -(1000l + 100i + 10c + t) at l = 2, i = 1, t = 1.
  EXPECT_EQ(curves[1], "2,302,1,1,0,-2111,-2121");
}

TEST(ResultToolCsv, RefusesFiltersAndTablesTheFileCannotServe) {
  CsvFilter no_point;
  no_point.Point = 3;
  EXPECT_THROW(csv(full_file(), CsvTable::PointCurves, no_point), UsageError);
  CsvFilter deep;
  // Position 2 is valid in the file but not at point 1. With the point named, the sublayer is
  // checked against that point's own count and refused, unlike a sublayer filter on its own.
  deep.Point = 1;
  deep.Sublayer = 2;  // point 1 has one sublayer
  EXPECT_THROW(csv(full_file(), CsvTable::Stresses, deep), UsageError);
  CsvFilter stage;
  stage.Stage = 1;
  // The element curves are not divided by stage, so the filter is refused instead of being
  // silently ignored.
  EXPECT_THROW(csv(full_file(), CsvTable::ElementCurves, stage), UsageError);

  TestResultModel without_curves;
  without_curves.point_curves = false;
  without_curves.element_curves = false;
  const ResultFile f = decode_result_file(build_result_file(without_curves));
  // The request itself is valid but the file holds no curves, hence an exception type other than
  // UsageError.
  EXPECT_THROW(csv(f, CsvTable::PointCurves), MissingDataError);
  // The final settlements do not depend on the curves and are still served: 3 sublayers x 2
  // stages.
  EXPECT_EQ(csv(f, CsvTable::FinalSettlements).size(), 1u + 3 * 2);
}

TEST(ResultToolJson, DumpGroupsValuesByPointAndStage) {
  const auto doc = to_json(full_file(), /*with_curves=*/true);
  EXPECT_TRUE(doc["file"]["complete"].get<bool>());
  EXPECT_EQ(doc["file"]["result_file_pos_after_header"], 712);
  EXPECT_EQ(doc["model"]["calc_points"][1]["id"], 202);
  // Both indices count from 0, so this is point 2 at stage 2, the same loads as in the CSV test.
  const auto& loads = doc["stage_block"]["points"][1]["stages"][1]["point_loads"];
  ASSERT_EQ(loads.size(), 2u);
  EXPECT_EQ(loads[1]["number"], 2);
  EXPECT_EQ(loads[1]["value"], -20.0);
  // Point 1, sublayer 1, stage 2, ratio to the last stage at time point 5: 10000 + 1000 + 200 + 30 + 5.
  EXPECT_EQ(doc["point_results"][0]["sublayers"][0]["curves"][1]["ratio_last_stage"][4], 11235.0);
  // Without curves the key is left out altogether, not written as an empty list.
  EXPECT_FALSE(to_json(full_file(), false)["point_results"][0]["sublayers"][0].contains("curves"));
}

#ifdef CONSOL1D_RESULT_BIN
// `out` holds standard output and standard error together, in the order they were written to the
// file.
struct ToolRun {
  int status;
  std::string out;
};

// Runs the tool through the shell and collects its output in a temporary file, which is removed
// after reading. The process id in the name keeps test processes running side by side apart.
// `args` reaches the shell unquoted, so a path in it must contain no spaces or special characters.
ToolRun run_tool(const std::string& args) {
  const auto out = std::filesystem::temp_directory_path() / ("consol1d_result_out_" + std::to_string(getpid()));
  const std::string command = std::string(CONSOL1D_RESULT_BIN) + " " + args + " >" + out.string() + " 2>&1";
  const int raw = std::system(command.c_str());
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(out);
  // std::system returns a wait status, and WEXITSTATUS has a meaning only after a normal exit. Any
  // other ending gives -1, which equals none of the expected statuses.
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
}

// Returns the path; the caller removes the file. Calls within one process need different names,
// since the process id alone would not separate them.
std::string write_temp(const std::vector<std::uint8_t>& bytes, const char* name) {
  const auto path = std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(getpid()) + ".GNP");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the tool opens the file by the returned path.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

// Status 2 stands for wrong usage, 1 for a file that is incomplete or cannot be read, and 0 for
// success.
TEST(ResultToolBinary, ExitStatusesOfUsageCompleteAndIncompleteFiles) {
  EXPECT_EQ(run_tool("").status, 2);
  EXPECT_EQ(run_tool("frobnicate x.GNP").status, 2);

  const std::string complete = write_temp(build_result_file(TestResultModel{}), "consol1d_complete_");
  const ToolRun summary = run_tool("summary " + complete);
  EXPECT_EQ(summary.status, 0) << summary.out;
  EXPECT_NE(summary.out.find("status: complete"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("geometry ends at byte 712"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("time unit: days (TimeUnitCode 4)"), std::string::npos) << summary.out;
  // Final settlement after stage 2 of point 2: 0.5p + 0.25j + 0.125s summed over j = 1, 2 (1.5 + 1.75); on the
  // last day (time point 5) the curves of the last stage hold 10000p + 1000j + 100K + 10 + 5: 21215 + 22215, and
  // U = 43430 / 3.25.
  EXPECT_NE(summary.out.find("point id 202: final 3.25 m; day 4: 43430 m, U 1336308 %  (2 sublayers)"),
            std::string::npos)
      << summary.out;
  // Stage 2 is read as days 20-25 and starts on day 25 after re-timing; its end is cut at the last day, 4.
  EXPECT_NE(summary.out.find("stage id 102: start 20 -> 25, end 4, duration 5 d  (re-timed by 5 d)"), std::string::npos)
      << summary.out;
  // --point takes an id, so 9 is refused as a usage error, while 202 and 102 on the next line are
  // the ids of the second point and the second stage.
  EXPECT_EQ(run_tool("csv " + complete + " --what point-curves --point 9").status, 2);
  EXPECT_EQ(run_tool("csv " + complete + " --what point-curves --point 202 --stage 102").status, 0);

  const std::string incomplete = write_temp(build_result_file(TestResultModel{}, false), "consol1d_incomplete_");
  // A cut file still gets its summary with the INCOMPLETE mark; the status of 1 lets a script
  // notice it without reading the text.
  const ToolRun cut = run_tool("summary " + incomplete);
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("INCOMPLETE"), std::string::npos) << cut.out;
  EXPECT_EQ(run_tool("summary /nonexistent/R.GNP").status, 1);
  std::filesystem::remove(complete);
  std::filesystem::remove(incomplete);
}
#endif

}  // namespace
}  // namespace consol1d::result_tool
