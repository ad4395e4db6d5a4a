#include "output/result_reader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>

#include "store/table_rows.hpp"
#include "support/result_file_bytes.hpp"

namespace consol1d {
namespace {

using testing::build_result_file;
using testing::overwrite;
using testing::TestResultModel;

// The small model of the byte builder: S = 2, T = 5, P = 2 (n = 1, 2), L = 2 (m = 2, 1), E = 1, M = 2, I = 1.
// Hand-computed from the layout:
//   H = 472 + 16*2 + 8*2 + 12*2 + 4*1 + 20*2 + 4*1 + 20*3 + 20*3 = 712
//   point curves 8*T*3*S*(n1+n2) = 720, point results 8*3 + 24*2*3 = 168,
//   element curves 8*T*2*(m1+m2) = 240, element results 16*2 + 24*2*2 + 8*3 + 24*2*3 = 296,
//   stage block 4*2 + 56*3 + 56*3 + 24*1 + 8*3 + 5*(4*2*2) + 12*6 entries = 544, closing 12.
constexpr std::int64_t kH = 712;
constexpr std::int64_t kStageBlockSize = 544;
constexpr std::int64_t kClosingSize = 12;

ResultFile decode(const std::vector<std::uint8_t>& bytes, const ResultReadOptions& options = {}) {
  return decode_result_file(bytes, options);
}

void put_i32(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t v) {
  for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * k));
}
void put_r64(std::vector<std::uint8_t>& bytes, std::size_t at, double v) {
  const auto raw = std::bit_cast<std::uint64_t>(v);
  for (int k = 0; k < 8; ++k) bytes[at + k] = static_cast<std::uint8_t>(raw >> (8 * k));
}

TEST(ResultReader, DecodesHeaderModelAndGeometry) {
  const ResultFile f = decode(build_result_file(TestResultModel{}));
  EXPECT_EQ(f.Header.UnitCodeB, 2);
  EXPECT_EQ(f.Header.UnitCodeA, 1);
  EXPECT_EQ(f.Header.TimeUnitCode, 4);
  EXPECT_TRUE(f.Header.ReservedAreaZero);

  const ResultModel& m = f.Model;
  EXPECT_EQ(m.StageCount, 2);
  EXPECT_EQ(m.TimePointCount, 5);
  EXPECT_EQ(m.CalcPointCount, 2);
  EXPECT_EQ(m.LayerCount, 2);
  EXPECT_EQ(m.EmbankmentCount, 1);
  EXPECT_EQ(m.MaterialCount, 2);
  EXPECT_EQ(m.ImprovementCount, 1);
  // Stage 2 as written by the builder: start 20, end 25, code -1.
  EXPECT_EQ(m.StageTable(StageRow::Start, 2), 20);
  EXPECT_EQ(m.StageTable(StageRow::End, 2), 25);
  EXPECT_EQ(m.StageTable(StageRow::Code, 2), -1);
  EXPECT_EQ(m.StageId(2), 102);
  EXPECT_EQ(m.CalcPointId(2), 202);
  EXPECT_EQ(m.LayerId(1), 301);
  EXPECT_EQ(m.EmbankmentId(1), 401);
  EXPECT_EQ(m.MaterialId(2), 502);
  EXPECT_EQ(m.ImprovementId(1), 601);
  EXPECT_EQ(m.LayerImprovementId(1), 601);
  EXPECT_EQ(m.LayerImprovementId(2), 0);
  EXPECT_EQ(m.MaterialCuInitial(2), 20.5);
  EXPECT_EQ(m.MaterialPhiInitial(1), 31.0);
  EXPECT_EQ(m.SublayerCount(2), 2);
  // Point 2, sublayer 2: top -2 - 0.2, bottom -4 - 0.2.
  EXPECT_DOUBLE_EQ(m.SublayerElevation(1, m.point_row(2, 2)), -2.2);
  EXPECT_DOUBLE_EQ(m.SublayerElevation(2, m.point_row(2, 2)), -4.2);
  EXPECT_EQ(m.SublayerLayer(m.point_row(2, 2)), 2);
  EXPECT_EQ(m.SublayerRows, 3);
  EXPECT_EQ(m.ElementSublayerCount(1), 2);
  EXPECT_DOUBLE_EQ(m.ElementSublayerElevation(2, m.element_row(1, 2)), -6.2);
  EXPECT_EQ(m.ElementSublayerLayer(m.element_row(2, 1)), 2);
  EXPECT_EQ(f.ResultFilePosAfterHeader, kH);
}

TEST(ResultReader, DecodesEveryOptionalBlockAndTheStageBlock) {
  const ResultFile f = decode(build_result_file(TestResultModel{}));
  ASSERT_TRUE(f.Complete) << f.Problem;
  const ResultModel& m = f.Model;
  // Point 2, sublayer 2, stage 1, ratio curve to the last stage (c = 3), time point 4.
  EXPECT_EQ(f.PointCurves(4, 3, 1, m.point_row(2, 2)), testing::point_curve_value(2, 2, 1, 3, 4));
  EXPECT_EQ(f.PointCurves(5, 1, 2, m.point_row(1, 1)), testing::point_curve_value(1, 1, 2, 1, 5));
  EXPECT_EQ(f.PointResults.InitialStress(m.point_row(2, 1)), testing::initial_stress(2, 1));
  EXPECT_EQ(f.PointResults.StressTotal(2, m.point_row(2, 1)), testing::stress_total(2, 1, 2));
  EXPECT_EQ(f.PointResults.CumStress(1, m.point_row(2, 2)), testing::cum_stress(1, 2, 2));
  EXPECT_EQ(f.PointResults.CumFinalSettlementByStage(2, m.point_row(1, 1)), testing::cum_final_settlement(2, 1, 1));
  EXPECT_EQ(f.ElementCurves(3, 2, m.element_row(1, 2)), testing::element_curve_value(1, 2, 2, 3));
  const ResultElementResults& e = f.ElementResults;
  EXPECT_EQ(e.ElementCuBase(2), 7.0);
  EXPECT_EQ(e.ElementPhiFirst(1), 26.0);
  EXPECT_EQ(e.ElementCuByStage(2, 1), 52.0);
  EXPECT_EQ(e.ElementPhiByStage(1, 2), 81.0);
  EXPECT_EQ(e.ElementStageDegree(2, 2), 102.0);
  EXPECT_EQ(e.ElementInitialStress(m.element_row(1, 2)), -12.0);
  EXPECT_EQ(e.ElementStressTotal(1, m.element_row(2, 1)), 3211.0);
  EXPECT_EQ(e.ElementCumStress(2, m.element_row(1, 1)), 4112.0);
  EXPECT_EQ(e.ElementCumFinalSettlementByStage(2, m.element_row(1, 2)), 5122.0);

  const ResultStageBlock& st = f.Stages;
  EXPECT_EQ(st.StageStartDay(2), 25);
  EXPECT_EQ(st.DrainFactorStore(DrainReportSlot::Total, m.point_row(2, 2)),
            testing::drain_factor(DrainReportSlot::Total, 2, 2));
  EXPECT_EQ(st.ElementDrainFactorStore(DrainReportSlot::De, m.element_row(2, 1)),
            testing::element_drain_factor(DrainReportSlot::De, 1, 2));
  EXPECT_DOUBLE_EQ(st.PileSummary(PileSummaryRow::PileFactor, 1), 1.3);
  EXPECT_EQ(st.SecondarySettlement(m.point_row(2, 1)), testing::secondary_settlement(1, 2));
  // Lists of the builder: embankment 1 on point 1 in stage 1 only, on point 2 in both stages; point loads
  // 1 and 2 on point 2 in stage 2; strip load 3 on point 1 in stage 2.
  EXPECT_EQ(st.Embankments.Count(1, 1), 1);
  EXPECT_EQ(st.Embankments.Count(2, 1), 0);
  EXPECT_EQ(st.Embankments.Value(1, 1), std::vector<double>{2.5});
  EXPECT_EQ(st.Embankments.Id(2, 2), std::vector<std::int32_t>{1});
  EXPECT_EQ(st.PointLoads.Id(2, 2), (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(st.PointLoads.Value(2, 2), (std::vector<double>{-10.0, -20.0}));
  EXPECT_EQ(st.StripLoads.Id(2, 1), std::vector<std::int32_t>{3});
  EXPECT_EQ(st.StripLoads.Value(2, 1), std::vector<double>{-7.5});
  EXPECT_TRUE(st.LineLoads.Id(1, 1).empty());
  EXPECT_TRUE(st.RectLoads.Id(2, 2).empty());
  EXPECT_EQ(f.TrailingBytes, 0);
}

TEST(ResultReader, CurveValuesSitAtTheDocumentedOffset) {
  // First value of curve c of (p, j, K) at H + 8*T*(3*(S*(n(1)+..+n(p-1) + j-1) + K-1) + c-1).
  // (p, j, K, c) = (2, 2, 1, 3): 712 + 40*(3*(2*(1 + 1)) + 2) = 1272; time point 2 is 8 bytes further.
  std::vector<std::uint8_t> bytes = build_result_file(TestResultModel{});
  put_r64(bytes, 1272 + 8, 123.5);
  const ResultFile f = decode(bytes);
  EXPECT_EQ(f.PointCurves(2, 3, 1, f.Model.point_row(2, 2)), 123.5);
  // The element curves follow the point results: 712 + 720 + 168 = 1600; (l, i, c) = (2, 1, 1) starts
  // 8*T*2*(m(1)) = 160 bytes into them.
  put_r64(bytes, 1600 + 160, -4.25);
  EXPECT_EQ(decode(bytes).ElementCurves(1, 1, f.Model.element_row(2, 1)), -4.25);
}

struct BlockCase {
  const char* name;
  ResultBlockSet blocks;
  std::int64_t stage_block_at;  // hand-computed from the sizes above
  ResultReadOptions options;
};

class ResultReaderBlocks : public ::testing::TestWithParam<BlockCase> {};

TEST_P(ResultReaderBlocks, InfersWhichOptionalBlocksWereWritten) {
  const BlockCase& c = GetParam();
  TestResultModel model;
  model.point_curves = c.blocks.PointCurves;
  model.point_results = c.blocks.PointResults;
  model.element_curves = c.blocks.ElementCurves;
  model.element_results = c.blocks.ElementResults;
  const std::vector<std::uint8_t> bytes = build_result_file(model);
  ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), c.stage_block_at + kStageBlockSize + kClosingSize);

  const ResultFile f = decode(bytes, c.options);
  ASSERT_TRUE(f.Complete) << f.Problem;
  EXPECT_FALSE(f.ambiguous());
  EXPECT_EQ(f.Layout.Blocks, c.blocks);
  EXPECT_EQ(f.Layout.StageBlockAt, c.stage_block_at);
  EXPECT_EQ(f.Layout.ClosingTagAt, c.stage_block_at + kStageBlockSize);
  EXPECT_EQ(f.TrailingBytes, 0);
  EXPECT_EQ(f.Stages.PointLoads.Value(2, 2), (std::vector<double>{-10.0, -20.0}));
  if (c.blocks.PointResults) {
    EXPECT_EQ(f.PointResults.StressTotal(2, 3), testing::stress_total(2, 2, 2));
  }
  if (c.blocks.ElementResults) {
    EXPECT_EQ(f.ElementResults.ElementCuBase(2), 7.0);
  }
}

ResultReadOptions named_curves(bool point, bool element) {
  ResultReadOptions o;
  o.PointCurves = point;
  o.ElementCurves = element;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    EveryCombination, ResultReaderBlocks,
    ::testing::Values(
        BlockCase{"none", {false, false, false, false}, kH, {}},
        BlockCase{"point_results", {false, true, false, false}, kH + 168, {}},
        BlockCase{"point_curves_results", {true, true, false, false}, kH + 888, {}},
        BlockCase{"element_results", {false, false, false, true}, kH + 296, {}},
        BlockCase{"element_curves_results", {false, false, true, true}, kH + 536, {}},
        BlockCase{"both_results", {false, true, false, true}, kH + 464, {}},
        BlockCase{"everything", {true, true, true, true}, kH + 1424, {}},
        // Curves of one kind only, with both result blocks: only when asked for.
        BlockCase{"point_curves_only_named", {true, true, false, true}, kH + 1184, named_curves(true, false)},
        BlockCase{"element_curves_only_named", {false, true, true, true}, kH + 704, named_curves(false, true)}),
    [](const ::testing::TestParamInfo<BlockCase>& param_info) { return std::string(param_info.param.name); });

TEST(ResultReader, OlderLongerTailIsReportedNotRejected) {
  // The older run wrote every block; the newer one only the point results (no solver, no element
  // analysis), so its file ends before the older stage block begins.
  TestResultModel old_run;
  TestResultModel new_run;
  new_run.point_curves = false;
  new_run.element_curves = false;
  new_run.element_results = false;
  const std::vector<std::uint8_t> older = build_result_file(old_run);
  const std::vector<std::uint8_t> newer = build_result_file(new_run);
  const std::vector<std::uint8_t> bytes = overwrite(older, newer);

  const ResultFile f = decode(bytes);
  ASSERT_TRUE(f.Complete) << f.Problem;
  EXPECT_EQ(f.Layout.Blocks, (ResultBlockSet{false, true, false, false}));
  EXPECT_EQ(f.TrailingBytes, static_cast<std::int64_t>(older.size() - newer.size()));
  // The old run's own stage block is intact, so the layout with every block fits too; the layout that ends
  // first is taken.
  ASSERT_TRUE(f.ambiguous());
  EXPECT_EQ(f.Candidates[1].Blocks, (ResultBlockSet{true, true, true, true}));

  ResultReadOptions no_elements;
  no_elements.ElementResults = false;
  const ResultFile settled = decode(bytes, no_elements);
  EXPECT_FALSE(settled.ambiguous());
  EXPECT_EQ(settled.Layout.Blocks, f.Layout.Blocks);

  // A tail of unrelated bytes is just trailing bytes.
  std::vector<std::uint8_t> with_junk = newer;
  with_junk.insert(with_junk.end(), 100, 0xAB);
  const ResultFile junk = decode(with_junk);
  EXPECT_FALSE(junk.ambiguous());
  EXPECT_EQ(junk.TrailingBytes, 100);
}

TEST(ResultReader, FileWithoutClosingTagIsIncompleteButKeepsTheModel) {
  const ResultFile f = decode(build_result_file(TestResultModel{}, /*complete=*/false));
  EXPECT_FALSE(f.Complete);
  EXPECT_NE(f.Problem.find("incomplete"), std::string::npos);
  EXPECT_EQ(f.Model.CalcPointId(2), 202);
  EXPECT_EQ(f.ResultFilePosAfterHeader, kH);
  EXPECT_TRUE(f.Candidates.empty());

  // Options that contradict the file leave no layout either.
  ResultReadOptions wrong;
  wrong.PointCurves = false;
  wrong.PointResults = false;
  EXPECT_FALSE(decode(build_result_file(TestResultModel{}), wrong).Complete);
}

TEST(ResultReader, EveryCutOfTheFileIsAnErrorOrIncomplete) {
  const std::vector<std::uint8_t> full = build_result_file(TestResultModel{});
  for (std::size_t size = 0; size < full.size(); ++size) {
    const std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
    if (static_cast<std::int64_t>(size) < kH) {
      EXPECT_THROW(decode(cut), ResultFormatError) << "cut at " << size;
    } else {
      EXPECT_FALSE(decode(cut).Complete) << "cut at " << size;
    }
  }
}

TEST(ResultReader, CorruptCountsAreErrorsNotCrashes) {
  struct Corruption {
    std::size_t at;
    std::int32_t value;
  };
  // 444.. the seven counts; 576 is SublayerCount(1) (472 + 16*2 + 4*2 + 4*2 + 4 + 4*2 + 4 + 4*2 + 16*2).
  const Corruption cases[] = {{444, -1},         {444, 0x7FFFFFFF}, {452, 0x7FFFFFFF}, {456, -5},
                              {468, 0x40000000}, {576, 0x7FFFFFFF}, {576, -1},         {0, 114}};
  for (const Corruption& c : cases) {
    std::vector<std::uint8_t> bytes = build_result_file(TestResultModel{});
    put_i32(bytes, c.at, c.value);
    EXPECT_THROW(decode(bytes), ResultFormatError) << "int32 " << c.value << " at " << c.at;
  }
  // TimePointCount only sizes the curves: a huge one leaves no layout with curves, so nothing fits.
  std::vector<std::uint8_t> bytes = build_result_file(TestResultModel{});
  put_i32(bytes, 448, 0x7FFFFFFF);
  const ResultFile f = decode(bytes);
  EXPECT_FALSE(f.Complete);
}

TEST(ResultReader, AnyDamagedByteGivesAResultOrAFormatError) {
  const std::vector<std::uint8_t> full = build_result_file(TestResultModel{});
  for (std::uint8_t fill : {std::uint8_t{0xFF}, std::uint8_t{0x7F}, std::uint8_t{0x00}}) {
    for (std::size_t at = 0; at < full.size(); ++at) {
      std::vector<std::uint8_t> bytes = full;
      bytes[at] = fill;
      // A damaged file decodes completely, or the decode stops and says why: in Problem or in the error.
      try {
        const ResultFile f = decode(bytes);
        EXPECT_TRUE(f.Complete || !f.Problem.empty()) << "byte " << at << " set to " << int{fill};
      } catch (const ResultFormatError& e) {
        EXPECT_STRNE(e.what(), "") << "byte " << at << " set to " << int{fill};
      }
    }
  }
}

TEST(ResultReader, ContradictoryOptionsAreRejected) {
  ResultReadOptions o;
  o.ElementCurves = true;
  o.ElementResults = false;
  EXPECT_THROW(decode(build_result_file(TestResultModel{}), o), std::invalid_argument);
}

TEST(ResultReader, EmptyBlocksAreReportedAbsent) {
  // Without soil layers the element blocks have no bytes, so they cannot be told from absent ones.
  TestResultModel model;
  model.m.clear();
  model.I = 0;
  const ResultFile f = decode(build_result_file(model));
  ASSERT_TRUE(f.Complete) << f.Problem;
  EXPECT_FALSE(f.ambiguous());
  EXPECT_EQ(f.Layout.Blocks, (ResultBlockSet{true, true, false, false}));
}

}  // namespace
}  // namespace consol1d
