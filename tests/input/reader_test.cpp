// The input reader on well-formed files: every section lands in the right names, and the reading
// rules that shape the data (sign reversal, truncations, curve filtering, traffic records by kind,
// time-unit conversion, the input check) hold. Expected values are the fixture's own numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "input_fixture.hpp"

namespace consol1d {
namespace {

using fixture::read_bytes;
using fixture::small_model;
using fixture::write_input;

// Test names of a case table.
template <typename Case>
std::string case_name(const ::testing::TestParamInfo<Case>& p) {
  // GoogleTest builds the test's name from this string, so a case name must be unique in its table
  // and hold just letters, digits and underscores. The unit cases carry no name and keep the
  // default numbering.
  return p.param.name;
}

// Checks the encoder against bytes written out by hand, without the reader. The other tests feed
// the reader from this encoder, so a mistake shared by both would otherwise go unnoticed.
TEST(InputFixture, EncodesRecordsAsTheFormatDefines) {
  // H2 holds HeaderNumber 42 and HeaderCode "V1.0" in 5 blank-padded characters: 9 data bytes.
  const std::vector<unsigned char> expected = {9, 0, 0, 0, 42, 0, 0, 0, 'V', '1', '.', '0', ' ', 9, 0, 0, 0};
  const auto b = write_input(small_model());
  const auto bytes = b.bytes();
  const auto at = static_cast<std::ptrdiff_t>(b.byte_offset("H2"));
  // The 17 bytes are the whole framed record: a 4-byte leading length, 9 data bytes and a 4-byte
  // trailing length. byte_offset gives the position of the leading length, so both length fields
  // are compared too.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + at, bytes.begin() + at + 17), expected);
  // AnalysisDuration 365.7 after MethodSwitch: IEEE-754 binary64 0x4076DB3333333333, little-endian.
  auto copy = b;
  // The lookup by label is a non-const member, hence the copy of the const input. The payload is
  // the bare record data, without the framing lengths.
  const auto& r86 = copy.at("8.6").payload;
  const std::vector<unsigned char> duration = {0x33, 0x33, 0x33, 0x33, 0x33, 0xDB, 0x76, 0x40};
  // MethodSwitch is an int32 in bytes 0 to 3, so the 8-byte real occupies bytes 4 to 11.
  EXPECT_EQ(std::vector<unsigned char>(r86.begin() + 4, r86.begin() + 12), duration);
}

// Encodes and reads the small model afresh before each test, so a test that moves the record
// reader forward cannot disturb another.
class SmallModel : public ::testing::Test {
 protected:
  void SetUp() override {
    r = read_bytes(write_input(small_model()).bytes());
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests below look at a
    // store only after a completed read.
    ASSERT_EQ(r.outcome, ReadOutcome::Completed);
  }
  const ModelStore& s() const { return *r.store; }
  fixture::ReadResult r;
};

TEST_F(SmallModel, HeadAndSectionFramingAreKept) {
  EXPECT_EQ(s().HeaderNumber, 42);
  EXPECT_EQ(s().HeaderCode.view(), "V1.0 ");
  EXPECT_EQ(s().ResultBaseName.trimmed(), "C:\\results\\base");
  EXPECT_EQ(s().HeaderInts(3), 9);
  // The view keeps the full field width: "END" and six blanks make the 9 characters. Use trimmed()
  // where the padding does not matter.
  EXPECT_EQ(s().SectionName.view(), "END      ");  // the last section name read
  const std::vector<std::int32_t> tags = {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011};
  EXPECT_EQ(s().Extras.SectionTags, tags);
  // These are in the order read, which is not ascending: 2210 comes before 2004, and 2046 before
  // 2005. Sorting the list would lose the check of the block order.
  const std::vector<std::int32_t> blocks = {2001, 2002, 2026, 2028, 2210, 2004, 2046, 2005,
                                            2006, 2066, 2007, 2008, 2009, 2010, 2106, 2108};
  EXPECT_EQ(s().Extras.BlockTags, blocks);
  ASSERT_EQ(s().Extras.SectionNames.size(), 12u);  // head, sections 1 to 11 (section 11 last)
  EXPECT_EQ(s().Extras.SectionNames[0].trimmed(), "HEAD");
  // The head takes index 0, so a section's number is also its index in this vector, unlike the
  // store's arrays, which are indexed from 1 here.
  EXPECT_EQ(s().Extras.SectionNames[10].trimmed(), "SECTION10");
}

TEST_F(SmallModel, TheEndOfRunMarkerIsLeftForTheDriver) {
  // The reader is positioned after the last record taken by read_bytes. Finding the marker in the
  // very next record shows that the read consumed neither a record too many nor one too few.
  r.in->begin("marker");
  EXPECT_EQ(r.in->text<9>("marker").view(), "STOP_PROG");
}

TEST_F(SmallModel, NodesEdgesEmbankmentsPointsLayers) {
  EXPECT_EQ(s().NodeCount, 10);
  EXPECT_EQ(s().NodeX(9), 8.0);
  EXPECT_EQ(s().NodeY(9), 2.0);
  EXPECT_EQ(s().EdgeCount, 12);
  // The first index picks the end of the edge and the second the edge itself, so edge 12 runs from
  // node 10 to node 8. Checking the last edge also shows that the earlier records were not
  // shifted.
  EXPECT_EQ(s().EdgeNodes(1, 12), 10);
  EXPECT_EQ(s().EdgeNodes(2, 12), 8);

  EXPECT_EQ(s().EmbankmentCount, 1);
  EXPECT_EQ(s().EmbankmentId(1), 101);
  EXPECT_EQ(s().EmbankmentEdgeCount(1), 4);
  // The extent is a capacity and not a count: 4 of the 100 places are used here. Code that walks
  // the list must stop at EmbankmentEdgeCount or at the first zero.
  EXPECT_EQ(s().EmbankmentEdges.extent(1), 100);
  EXPECT_EQ(s().EmbankmentEdges(2, 1), 10);
  EXPECT_EQ(s().EmbankmentEdges(4, 1), 12);
  EXPECT_EQ(s().EmbankmentEdges(5, 1), 0);  // the tail ends the list
  EXPECT_EQ(s().EmbankmentMaterial(1), 3);

  EXPECT_EQ(s().CalcPointCount, 2);
  EXPECT_EQ(s().CalcPointId(2), 202);
  EXPECT_EQ(s().CalcPointX(2), 3.0);

  EXPECT_EQ(s().LayerCount, 2);
  EXPECT_EQ(s().LayerId(2), 302);
  // As with the embankments, this is room for edges rather than their number; layer 1 uses 6 of
  // the 1000 places.
  EXPECT_EQ(s().LayerEdges.extent(1), 1000);
  EXPECT_EQ(s().LayerEdgeCount(1), 6);
  EXPECT_EQ(s().LayerEdges(6, 1), 6);
  EXPECT_EQ(s().LayerEdges(7, 1), 0);
  EXPECT_EQ(s().LayerEdges(4, 2), 9);
  EXPECT_EQ(s().LayerMaterial(2), 2);
  EXPECT_EQ(s().LayerImprovement(1), 1);
  EXPECT_EQ(s().LayerImprovement(2), 0);
  EXPECT_EQ(s().LayerKind(1), 1);
}

TEST_F(SmallModel, SurfaceLoadMagnitudesAreStoredWithReversedSign) {
  EXPECT_EQ(s().PointLoadGeom(3, 1), 1.5);
  EXPECT_EQ(s().PointLoadValue(1), -50.0);
  EXPECT_EQ(s().LineLoadGeom(1, 1), 4.0);
  EXPECT_EQ(s().LineLoadValue(1), -12.5);
  // Strip record: x1, z1, qa, x2, z2, qb.
  EXPECT_EQ(s().StripLoadGeom(1, 1), 1.0);
  // The record's values are split over two arrays, so positions change: x2 is the fourth value of
  // the record but the third geometry row, because qa goes to StripLoadValue.
  EXPECT_EQ(s().StripLoadGeom(3, 1), 3.0);
  EXPECT_EQ(s().StripLoadValue(1, 1), -10.0);
  EXPECT_EQ(s().StripLoadValue(2, 1), -20.0);
  // Coordinates keep their sign, and a negative y0 shows it. The reversal applies to the load
  // magnitude, so 7.5 in the file becomes -7.5 below.
  EXPECT_EQ(s().RectLoadGeom(3, 1), -1.0);
  EXPECT_EQ(s().RectLoadGeom(5, 1), 3.0);
  EXPECT_EQ(s().RectLoadValue(1), -7.5);
}

TEST_F(SmallModel, StageTimesTruncateTowardZeroAndTheExtraColumnIsZero) {
  EXPECT_EQ(s().StageCount, 3);
  // Three stages give four columns; the last one belongs to no stage and must read as zero in
  // every row.
  EXPECT_EQ(s().StageTable.extent(2), 4);
  EXPECT_EQ(s().StageTable(StageRow::Start, 1), 0);  // -0.7 toward zero, not down to -1
  EXPECT_EQ(s().StageTable(StageRow::End, 1), 30);
  EXPECT_EQ(s().StageTable(StageRow::Start, 2), 60);
  EXPECT_EQ(s().StageTable(StageRow::End, 2), 90);
  EXPECT_EQ(s().StageTable(StageRow::Code, 2), -1);
  EXPECT_EQ(s().StageTable(StageRow::End, 3), 150);
  for (int row = 1; row <= StageRow::Count; ++row) EXPECT_EQ(s().StageTable(row, 4), 0);
  EXPECT_EQ(s().StageId(3), 403);
  EXPECT_EQ(s().StageTargetDegree(2), 90.0);
}

TEST_F(SmallModel, StageListsFollowTheirCountsOnlyWhenNotZero) {
  EXPECT_EQ(s().StageEmbCount(1), 1);
  EXPECT_EQ(s().StageEmbList(1, 1), 1);
  EXPECT_EQ(s().StagePointLoadList(1, 1), 1);
  EXPECT_EQ(s().StageStripLoadList(1, 1), 1);
  // Stage 2 has no embankments: no list record follows, and its next counts still line up.
  EXPECT_EQ(s().StageEmbCount(2), 0);
  EXPECT_EQ(s().StagePointLoadCount(2), 0);
  EXPECT_EQ(s().StageLineLoadCount(2), 1);
  EXPECT_EQ(s().StageRectLoadList(1, 2), 1);
  EXPECT_EQ(s().StageLayerCount(2), 1);
  EXPECT_EQ(s().StageLayerList(1, 2), 2);
  EXPECT_EQ(s().StageLayerList.extent(1), 2);
  EXPECT_EQ(s().StageEmbList.extent(1), 1);
}

TEST_F(SmallModel, ReplacementsAndStageWorkStore) {
  EXPECT_EQ(s().StageReplaceCount(1), 0);
  EXPECT_EQ(s().StageReplaceCount(3), 2);
  // Stage 2 empties layer 1 (new material 0).
  EXPECT_EQ(s().StageReplaceLayer(1, 2), 1);
  // The indices are item, entry and stage. Item 2 of StageReplaceA is the new material, so the
  // next line's 0 is what empties the layer.
  EXPECT_EQ(s().StageReplaceA(1, 1, 2), 5);
  EXPECT_EQ(s().StageReplaceA(2, 1, 2), 0);
  EXPECT_EQ(s().StageReplaceB(2, 1, 2), 2);
  // Stage 3, entry 1 fills the outline of embankment 1 (flag 0) with material 3.
  EXPECT_EQ(s().StageReplaceB(1, 1, 3), 0);
  EXPECT_EQ(s().StageReplaceA(2, 1, 3), 3);
  EXPECT_EQ(s().StageReplaceLayer(2, 3), 2);
  EXPECT_EQ(s().StageReplaceA(1, 2, 3), 7);
  // Each stage record carries one such value, and they are kept in stage order even though the
  // stage arrays do not hold them.
  EXPECT_EQ(s().ReplaceDiscarded, (std::vector<std::int32_t>{77, 78, 79}));
  // This array is sized by layers and stages, 2 by 3 here, and starts at zero.
  EXPECT_EQ(s().StageLayerValue.extent(1), 2);
  EXPECT_EQ(s().StageLayerValue.extent(2), 3);
  EXPECT_EQ(s().StageLayerValue(2, 3), 0.0);
}

TEST_F(SmallModel, MaterialsAndImprovementSets) {
  // Fixture rows: reals k*100 + row + 0.5 (rows 3-7) or + 0.25 (rows 12-21), ints in 8-11.
  EXPECT_EQ(s().MaterialCount, 3);
  EXPECT_EQ(s().MaterialId(3), 503);
  // The table holds reals, so the integer items of a material record are compared as 2.0 and the
  // like.
  EXPECT_EQ(s().MaterialTable(MaterialRow::SoilType, 3), 2.0);
  EXPECT_EQ(s().MaterialTable(MaterialRow::SettlementMethod, 2), 2.0);
  // The row number can be read off the value: 103.5 is material 1, row 3, and 312.25 further down
  // is material 3, row 12. A value that landed in the wrong row or column would show at once.
  EXPECT_EQ(s().MaterialTable(MaterialRow::Cc, 1), 103.5);
  EXPECT_EQ(s().MaterialTable(MaterialRow::Ocr, 1), 107.5);
  EXPECT_EQ(s().MaterialTable(MaterialRow::Drainage, 1), 108.0);
  // These rows number the curves of sets A, B and C that the material uses; 0 means that it uses
  // none of that set. Material 2 uses curve 2 of set A and curve 1 of set C.
  EXPECT_EQ(s().MaterialTable(MaterialRow::CurveA, 2), 2.0);
  EXPECT_EQ(s().MaterialTable(MaterialRow::CurveB, 2), 0.0);
  EXPECT_EQ(s().MaterialTable(MaterialRow::CurveC, 2), 1.0);
  EXPECT_EQ(s().MaterialTable(MaterialRow::Cs, 3), 312.25);
  EXPECT_EQ(s().MaterialTable(MaterialRow::Phi0, 2), 221.25);
  // Time unit 4 (day): rates per day become rates per second.
  EXPECT_DOUBLE_EQ(s().MaterialTable(MaterialRow::Rate, 1), 116.25 / 86400.0);
  EXPECT_DOUBLE_EQ(s().MaterialTable(MaterialRow::Kh, 2), 217.25 / 86400.0);

  EXPECT_EQ(s().ImprovementCount, 1);
  EXPECT_EQ(s().ImprovementId(1), 601);
  EXPECT_EQ(s().ImprovementTable(ImprovementRow::Pattern, 1), 4.0);
  EXPECT_EQ(s().ImprovementTable(ImprovementRow::Spacing, 1), 5.5);
  // Row 7 of the set is a rate and is converted like the material rates; the rows checked before
  // and after it keep the file's numbers.
  EXPECT_DOUBLE_EQ(s().ImprovementTable(ImprovementRow::Kw, 1), 7.5 / 86400.0);
  EXPECT_EQ(s().ImprovementTable(ImprovementRow::KhKsRatio, 1), 10.5);
  EXPECT_EQ(s().ImprovementExtraA(PileRow::CompositeStrength, 1), 1.5);
  EXPECT_EQ(s().ImprovementExtraB(PileRow::Extra4, 1), 2.4);
  EXPECT_EQ(s().ImprovementExtraC(1), 3.1);
  EXPECT_EQ(s().ImprovementStageWork.extent(1), 3);
  EXPECT_EQ(s().ImprovementStageWork.extent(2), 1);
}

TEST_F(SmallModel, CurvesKeepTheirFilteredPointsInALongestAfterDroppingArray) {
  ASSERT_EQ(s().CurveCountA, 2);
  EXPECT_EQ(s().CurveLenA(1), 2);  // (0, 1.2) dropped
  EXPECT_EQ(s().CurveLenA(2), 2);
  EXPECT_EQ(s().CurveA.extent(2), 2);
  // The indices are coordinate, point and curve. The points that remain close up, so after (0,
  // 1.2) is dropped the point at 10 becomes point 1.
  EXPECT_EQ(s().CurveA(1, 1, 1), 10.0);
  EXPECT_EQ(s().CurveA(2, 2, 1), 1.0);
  EXPECT_EQ(s().CurveA(1, 2, 2), 50.0);
  ASSERT_EQ(s().CurveCountC, 1);
  EXPECT_EQ(s().CurveLenC(1), 2);
  EXPECT_EQ(s().CurveC(1, 2, 1), 40.0);
  EXPECT_EQ(s().CurveC(2, 2, 1), 1.5);  // per day already
}

TEST_F(SmallModel, OptionsWaterTableConstantsAndTraffic) {
  EXPECT_EQ(s().ModelTitle.trimmed(), "Test embankment on soft clay");
  EXPECT_EQ(s().ElementAnalysisOn, 1);
  EXPECT_EQ(s().TrafficOn, 1);
  EXPECT_EQ(s().MethodSwitch, 2);
  EXPECT_EQ(s().AnalysisDuration, 365.7);
  // The duration itself stays 365.7, while the grid counts whole days: 365 plus day zero gives 366
  // points.
  EXPECT_EQ(s().TimePointCount, 366);
  EXPECT_EQ(s().TimeStep, 1.0);
  EXPECT_EQ(s().ControlPoint, 1);
  EXPECT_EQ(s().OptionRealB, 0.75);
  EXPECT_EQ(s().DepthReference, 1);
  EXPECT_EQ(s().IntegrationRule, 2);

  EXPECT_EQ(s().WaterTablePointCount, 2);
  EXPECT_EQ(s().WaterTable(1, 2), 20.0);
  EXPECT_EQ(s().WaterTable(2, 2), -2.0);

  EXPECT_EQ(s().MiscRealA, 9.5);
  EXPECT_EQ(s().MiscIntA, 3);
  EXPECT_EQ(s().WaterUnitWeight, 9.81);
  EXPECT_EQ(s().UnitCodeA, 2);
  EXPECT_EQ(s().UnitCodeB, 3);
  EXPECT_EQ(s().TimeUnitCode, 4);
  // This array starts at 0, unlike the others here, so its nine options have the indices 0 to 8.
  EXPECT_EQ(s().CalcOption.lower(1), 0);
  EXPECT_EQ(s().CalcOption.extent(1), 9);
  EXPECT_EQ(s().CalcOption(CalcOpt::CombineDegrees), 10);
  EXPECT_EQ(s().CalcOption(CalcOpt::NLimitSand), 18);

  EXPECT_EQ(s().TrafficKind, 1);
  EXPECT_EQ(s().TrafficK1A(4), 4.0);
  // Traffic kind 1 fills 10 of the 15 places and the rest stay zero. The matching array of kind 2
  // has the same length but takes 11 values.
  EXPECT_EQ(s().TrafficK1B.extent(1), 15);
  EXPECT_EQ(s().TrafficK1B(10), 20.0);
  EXPECT_EQ(s().TrafficK1B(11), 0.0);  // not in the file
  EXPECT_EQ(s().TrafficK1C(5), 25.0);
}

// The curve test models reference no curves, so that the set under test can be replaced freely.
fixture::Model model_without_curve_references() {
  auto m = small_model();
  // Row 8 is kept because it is the drainage item, not a curve number. Rows 9 to 11 are cleared;
  // otherwise material 2 would still name curve 2 of set A after that set is cut down to one
  // curve.
  for (auto& t : m.materials) t.rows8to11 = {t.rows8to11[0], 0, 0, 0};
  return m;
}

struct CurveCase {
  const char* name;
  char set;
  fixture::Curve points;
  fixture::Curve kept;
};

class CurveFiltering : public ::testing::TestWithParam<CurveCase> {};

// Writes a single curve into the chosen set, reads the file back and compares length, array extent
// and points with what the set's rule should leave.
TEST_P(CurveFiltering, DropsPointsByTheSetsRule) {
  const CurveCase& c = GetParam();
  auto m = model_without_curve_references();
  m.timeUnit = 4;  // set C ordinates stay as written
  // The three members have the same type, so the conditional yields a reference to the member
  // itself and the assignment below changes the model. A letter other than A or B selects set C.
  auto& set = c.set == 'A' ? m.curvesA : c.set == 'B' ? m.curvesB : m.curvesC;
  set = {c.points};
  const auto r = read_bytes(write_input(m).bytes());
  ASSERT_EQ(r.outcome, ReadOutcome::Completed);
  const ModelStore& s = *r.store;
  const I1& len = c.set == 'A' ? s.CurveLenA : c.set == 'B' ? s.CurveLenB : s.CurveLenC;
  const R3& curve = c.set == 'A' ? s.CurveA : c.set == 'B' ? s.CurveB : s.CurveC;
  // Fatal on purpose, since the loop below indexes the curve up to this length.
  ASSERT_EQ(len(1), static_cast<std::int32_t>(c.kept.size()));
  // With one curve in the set, its kept length is also the longest. When every point is dropped,
  // both length and extent are 0 and the loop does not run.
  EXPECT_EQ(curve.extent(2), static_cast<std::int64_t>(c.kept.size()));
  for (std::size_t j = 1; j <= c.kept.size(); ++j) {
    EXPECT_EQ(curve(1, j, 1), c.kept[j - 1].first) << "point " << j;
    EXPECT_EQ(curve(2, j, 1), c.kept[j - 1].second) << "point " << j;
  }
}

// Set A judges x alone, so (10, -0.5) stays; set B drops a point with y at zero; set C needs both
// coordinates positive, so (20, -1) and (0, 5) go. A curve written with one point is exempt in
// sets A and B: (0, 1.2) stays when alone but is dropped as the first of three.
INSTANTIATE_TEST_SUITE_P(
    Reader, CurveFiltering,
    ::testing::Values(CurveCase{"A_drops_x_at_zero", 'A', {{0, 1.2}, {10, 1.1}, {100, 1.0}}, {{10, 1.1}, {100, 1.0}}},
                      CurveCase{"A_keeps_a_negative_y", 'A', {{-5, 1.0}, {10, -0.5}}, {{10, -0.5}}},
                      CurveCase{"A_single_point_kept", 'A', {{0, 1.2}}, {{0, 1.2}}},
                      CurveCase{"A_every_point_dropped", 'A', {{0, 1.0}, {-1, 2.0}}, {}},
                      CurveCase{"B_single_point_at_origin_kept", 'B', {{0, 0}}, {{0, 0}}},
                      CurveCase{"B_drops_y_at_zero", 'B', {{10, 0.0}, {20, 0.001}}, {{20, 0.001}}},
                      CurveCase{"C_drops_x_or_y_not_positive",
                                'C',
                                {{10, 2.0}, {20, -1.0}, {0, 5.0}, {40, 1.5}},
                                {{10, 2.0}, {40, 1.5}}}),
    case_name<CurveCase>);

TEST(CurveSets, AnEmptySetIsLeftUnallocated) {
  auto m = model_without_curve_references();
  m.curvesB.clear();
  const auto r = read_bytes(write_input(m).bytes());
  ASSERT_EQ(r.outcome, ReadOutcome::Completed);
  EXPECT_EQ(r.store->CurveCountB, 0);
  // This differs from a curve whose points were all dropped, which still has its entry in the
  // length array. Code must look at the curve count before it touches either array.
  EXPECT_FALSE(r.store->CurveB.allocated());
  EXPECT_FALSE(r.store->CurveLenB.allocated());
  EXPECT_EQ(r.store->CurveLenC(1), 2);  // set C still read in its place
}

struct TrafficCase {
  const char* name;
  std::int32_t on, kind;
  std::vector<std::vector<double>> records;
};

class TrafficRecords : public ::testing::TestWithParam<TrafficCase> {};

// Replaces the traffic part of the small model and checks which arrays the reader allocates. Kind
// 1 with the switch on is covered by the small model's own test, so the kind 1 arrays must stay
// unallocated in all cases here.
TEST_P(TrafficRecords, AreReadByKind) {
  const TrafficCase& c = GetParam();
  auto m = small_model();
  m.trafficOn = c.on;
  m.trafficKind = c.kind;
  m.trafficRecords = c.records;
  const auto r = read_bytes(write_input(m).bytes());
  ASSERT_EQ(r.outcome, ReadOutcome::Completed);
  const ModelStore& s = *r.store;
  // Reading too many or too few traffic records would shift the end section.
  EXPECT_EQ(s.SectionName.trimmed(), "END");
  r.in->begin("marker");
  EXPECT_EQ(r.in->text<9>("marker").view(), "STOP_PROG");

  // The kind is stored only when the switch is exactly 1. With switch 2 or 0 it stays 0, although
  // the model asks for kind 1.
  EXPECT_EQ(s.TrafficKind, c.on == 1 ? c.kind : 0);
  EXPECT_EQ(s.TrafficK2A.allocated(), c.on == 1 && c.kind == 2);
  EXPECT_EQ(s.TrafficK3.allocated(), c.on == 1 && c.kind == 3);
  EXPECT_EQ(s.TrafficK1A.allocated(), false);
  if (c.on == 1 && c.kind == 2) {
    EXPECT_EQ(s.TrafficK2A(1), 1.0);
    EXPECT_EQ(s.TrafficK2B.extent(1), 15);
    EXPECT_EQ(s.TrafficK2B(11), 21.0);
    EXPECT_EQ(s.TrafficK2B(12), 0.0);
    EXPECT_EQ(s.TrafficK2C(5), 35.0);
  }
  if (c.on == 1 && c.kind == 3) {
    EXPECT_EQ(s.TrafficK3(6), 6.5);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reader, TrafficRecords,
    ::testing::Values(
        TrafficCase{"kind2", 1, 2, {{1, 2, 3, 4}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}, {31, 32, 33, 34, 35}}},
        TrafficCase{"kind3", 1, 3, {{1.5, 2.5, 3.5, 4.5, 5.5, 6.5}}},
        TrafficCase{"kind4_reads_only_the_kind", 1, 4, {}}, TrafficCase{"switch2_reads_nothing", 2, 1, {}},
        TrafficCase{"switch0_reads_nothing", 0, 1, {}}),
    case_name<TrafficCase>);

// The two factors describe the same unit, so their product is always one day in seconds: for
// hours, 24 times 3600 is 86400. Keep this true when adding a case.
struct UnitCase {
  std::int32_t code;
  double perDay;       // input time units in a day
  double secondsEach;  // seconds in one input time unit
};

class TimeUnits : public ::testing::TestWithParam<UnitCase> {};

// Two targets are in use: curve set C is stored per day, the material and improvement rates per
// second. For hours, an ordinate of 2.0 becomes 48 per day, and a Kh of 117.25 is divided by 3600.
TEST_P(TimeUnits, RatesBecomePerDayAndPerSecond) {
  const UnitCase& c = GetParam();
  auto m = small_model();
  m.timeUnit = c.code;
  const auto r = read_bytes(write_input(m).bytes());
  ASSERT_EQ(r.outcome, ReadOutcome::Completed);
  const ModelStore& s = *r.store;
  EXPECT_DOUBLE_EQ(s.CurveC(2, 1, 1), 2.0 * c.perDay);
  EXPECT_DOUBLE_EQ(s.CurveC(2, 2, 1), 1.5 * c.perDay);
  EXPECT_EQ(s.CurveC(1, 2, 1), 40.0);  // stresses are not rates
  EXPECT_DOUBLE_EQ(s.MaterialTable(MaterialRow::Rate, 3), 316.25 / c.secondsEach);
  EXPECT_DOUBLE_EQ(s.MaterialTable(MaterialRow::Kh, 1), 117.25 / c.secondsEach);
  EXPECT_EQ(s.MaterialTable(MaterialRow::SecondaryTimeRatio, 1), 115.25);  // neighbouring rows untouched
  EXPECT_DOUBLE_EQ(s.ImprovementTable(ImprovementRow::Kw, 1), 7.5 / c.secondsEach);
  EXPECT_EQ(s.ImprovementTable(ImprovementRow::Diameter, 1), 6.5);
  // The last argument is the target unit, 4 for days and 1 for seconds. The factor converts a time
  // and not a rate: from hours it is 1/24 to days and 3600 to seconds, so a rate has to be divided
  // by it.
  EXPECT_DOUBLE_EQ(time_unit_factor(3, c.code, 4), 1.0 / c.perDay);
  EXPECT_DOUBLE_EQ(time_unit_factor(3, c.code, 1), c.secondsEach);
}

// Seconds: minute 60, hour 3600, day 86400, year of 365 days 31536000.
INSTANTIATE_TEST_SUITE_P(Reader, TimeUnits,
                         ::testing::Values(UnitCase{1, 86400.0, 1.0}, UnitCase{2, 1440.0, 60.0},
                                           UnitCase{3, 24.0, 3600.0}, UnitCase{4, 1.0, 86400.0},
                                           UnitCase{5, 1.0 / 365.0, 31536000.0}));

// The duration is truncated and one is added: 0.99 still gives the single point of day zero, and
// 10.0 gives 11. The last case takes the largest allowed duration, which gives 100001 points.
TEST(TimeGrid, HasOnePointPerWholeDayPlusDayZero) {
  const std::vector<std::pair<double, std::int32_t>> cases = {
      {365.7, 366}, {0.0, 1}, {0.99, 1}, {10.0, 11}, {kMaxAnalysisDuration, 100001}};
  for (const auto& [duration, points] : cases) {
    auto m = small_model();
    m.duration = duration;
    const auto r = read_bytes(write_input(m).bytes());
    EXPECT_EQ(r.store->TimePointCount, points) << "duration " << duration;
    EXPECT_EQ(r.store->TimeStep, 1.0);
  }
}

struct CheckCase {
  const char* name;
  std::int32_t embankments, points, layers;
  const char* console;  // empty: no check, the model is read to the end
};

class InputCheck : public ::testing::TestWithParam<CheckCase> {};

// A model resized to the case's counts; stage lists and replacements that would name missing
// embankments or layers are removed.
fixture::Model resized_model(const CheckCase& c) {
  auto m = small_model();
  m.embankments.assign(static_cast<std::size_t>(c.embankments), m.embankments[0]);
  m.calcPoints.assign(static_cast<std::size_t>(c.points), m.calcPoints[0]);
  m.layers.assign(static_cast<std::size_t>(c.layers), m.layers[1]);
  for (auto& st : m.stages) {
    st.emb.clear();
    st.layers.clear();
    st.replacements.clear();
  }
  return m;
}

// Missing calculation points trigger the check; a missing embankment or layer adds its line only
// then. On its own, either is read to the end with nothing on the console.
TEST_P(InputCheck, PrintsItsLinesOnlyWithoutCalculationPoints) {
  const CheckCase& c = GetParam();
  const auto r = read_bytes(write_input(resized_model(c)).bytes());
  // Compared before the branch, so a completed read must also have printed nothing.
  EXPECT_EQ(r.console, c.console);
  if (c.points > 0) {
    EXPECT_EQ(r.outcome, ReadOutcome::Completed);
    return;
  }
  EXPECT_EQ(r.outcome, ReadOutcome::InputCheckFailed);
  // The reader stopped right after the block tag that follows the embankments.
  r.in->begin("next");
  // 2028 is the fourth block tag of a full file, after 2001, 2002 and 2026. Finding it unread
  // shows that the reader stopped there instead of reading on after the error.
  EXPECT_EQ(r.in->i32("block tag 2.8"), 2028);
}

INSTANTIATE_TEST_SUITE_P(Reader, InputCheck,
                         ::testing::Values(CheckCase{"no_embankment_no_point", 0, 0, 3,
                                                     " ????????????????? INPUT ERROR\n"
                                                     " There Should Be More Than One Embankment\n"
                                                     " There Should Be More Than One Calculation Point\n"},
                                           CheckCase{"no_point_no_layer", 1, 0, 0,
                                                     " ????????????????? INPUT ERROR\n"
                                                     " There Should Be More Than One Calculation Point\n"
                                                     " There Should Be More Than One Soil Layer\n"},
                                           CheckCase{"nothing", 0, 0, 0,
                                                     " ????????????????? INPUT ERROR\n"
                                                     " There Should Be More Than One Embankment\n"
                                                     " There Should Be More Than One Calculation Point\n"
                                                     " There Should Be More Than One Soil Layer\n"},
                                           CheckCase{"no_point_only", 1, 0, 2,
                                                     " ????????????????? INPUT ERROR\n"
                                                     " There Should Be More Than One Calculation Point\n"},
                                           CheckCase{"no_embankment_alone_is_no_error", 0, 2, 2, ""},
                                           CheckCase{"no_layer_alone_is_no_error", 1, 2, 0, ""}),
                         case_name<CheckCase>);

}  // namespace
}  // namespace consol1d
