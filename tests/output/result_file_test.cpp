#include "output/result_file.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "output/file_api.hpp"
#include "output/temp_dir.hpp"

namespace consol1d {
namespace {

using testing::file_bytes;

// Copies with memcpy because an offset need not be a multiple of the value's size: the material
// reals start at 556, which 8 does not divide. The range is not checked, so off + 4 must not pass
// the end of b. The 64-bit helpers below work the same way with 8 bytes.
std::int32_t int32_at(const std::vector<unsigned char>& b, std::size_t off) {
  std::int32_t v = 0;
  std::memcpy(&v, b.data() + off, 4);
  return v;
}
std::int64_t int64_at(const std::vector<unsigned char>& b, std::size_t off) {
  std::int64_t v = 0;
  std::memcpy(&v, b.data() + off, 8);
  return v;
}
double real64_at(const std::vector<unsigned char>& b, std::size_t off) {
  double v = 0;
  std::memcpy(&v, b.data() + off, 8);
  return v;
}
std::string tag_at(const std::vector<unsigned char>& b, std::size_t off) {
  return {reinterpret_cast<const char*>(b.data() + off), 4};
}

// A model of 2 stages, 2 points with 2 and 3 sublayers, 3 layers whose elements have 1, 2 and 3
// sublayers, 2 embankments, 2 materials and 1 improvement set. Every value is distinct and encodes
// its indices, so a value found at an offset shows which loop order wrote it.
ModelStore small_model(const std::string& base_name, std::int32_t time_points) {
  ModelStore s;
  s.ResultBaseName.assign(base_name);
  s.ModelTitle.assign("Trial bank");
  s.UnitCodeA = 3;
  s.UnitCodeB = 7;
  s.TimeUnitCode = 4;
  s.TimePointCount = time_points;
  s.StageCount = 2;
  s.CalcPointCount = 2;
  s.LayerCount = 3;
  s.EmbankmentCount = 2;
  s.MaterialCount = 2;
  s.ImprovementCount = 1;

  s.StageId.allocate(2);
  s.StageId(1) = 201;
  s.StageId(2) = 202;
  s.StageTable.allocate(StageRow::Count, 3);
  for (int st = 1; st <= 2; ++st) {
    for (int k = 1; k <= StageRow::Count; ++k) s.StageTable(k, st) = 10 * st + k;
  }
  s.CalcPointId.allocate(2);
  s.LayerId.allocate(3);
  s.EmbankmentId.allocate(2);
  s.MaterialId.allocate(2);
  s.ImprovementId.allocate(1);
  for (int i = 1; i <= 2; ++i) s.CalcPointId(i) = 10 + i;
  for (int i = 1; i <= 3; ++i) s.LayerId(i) = 30 + i;
  for (int i = 1; i <= 2; ++i) s.EmbankmentId(i) = 40 + i;
  for (int i = 1; i <= 2; ++i) s.MaterialId(i) = 50 + i;
  s.ImprovementId(1) = 61;
  s.LayerImprovement.allocate(3);
  s.LayerImprovement(2) = 1;
  s.MaterialTable.allocate(MaterialRow::Count, 2);
  for (int m = 1; m <= 2; ++m) {
    s.MaterialTable(MaterialRow::Cu0, m) = 100.5 + m;
    s.MaterialTable(MaterialRow::Phi0, m) = 0.25 * m;
  }

  const int n[] = {2, 3};
  s.SublayerCount.allocate(2);
  s.SublayerElevation.allocate(2, 3, 2);
  s.SublayerLayer.allocate(3, 2);
  for (int p = 1; p <= 2; ++p) {
    s.SublayerCount(p) = n[p - 1];
    for (int j = 1; j <= n[p - 1]; ++j) {
      s.SublayerElevation(1, j, p) = 1000.0 * p + 10 * j + 0.5;
      s.SublayerElevation(2, j, p) = 1000.0 * p + 10 * j + 0.25;
      s.SublayerLayer(j, p) = 100 * p + j;
    }
  }
  s.ElementSublayerCount.allocate(3);
  s.ElementSublayerElevation.allocate(2, 3, 3);
  s.ElementSublayerLayer.allocate(3, 3);
  for (int l = 1; l <= 3; ++l) {
    s.ElementSublayerCount(l) = l;
    for (int i = 1; i <= l; ++i) {
      s.ElementSublayerElevation(1, i, l) = 5000.0 * l + 10 * i + 0.5;
      s.ElementSublayerElevation(2, i, l) = 5000.0 * l + 10 * i + 0.25;
      s.ElementSublayerLayer(i, l) = 500 * l + i;
    }
  }

  // Point results: (s, j, p) -> p j s and a tag digit for the array.
  s.InitialStress.allocate(3, 2);
  s.StressTotal.allocate(2, 3, 2);
  s.CumStress.allocate(2, 3, 2);
  s.CumFinalSettlementByStage.allocate(2, 3, 2);
  for (int p = 1; p <= 2; ++p) {
    for (int j = 1; j <= 3; ++j) {
      s.InitialStress(j, p) = 10 * p + j;
      for (int st = 1; st <= 2; ++st) {
        s.StressTotal(st, j, p) = 1000 + 100 * p + 10 * j + st;
        s.CumStress(st, j, p) = 2000 + 100 * p + 10 * j + st;
        s.CumFinalSettlementByStage(st, j, p) = 3000 + 100 * p + 10 * j + st;
      }
    }
  }
  // Element results; ElementPhiByStage and DrainFactorStore stay unallocated (read as zeros).
  s.ElementCuBase.allocate(3);
  s.ElementPhiFirst.allocate(3);
  s.ElementCuByStage.allocate(2, 3);
  s.ElementStageDegree.allocate(2, 3);
  s.ElementInitialStress.allocate(3, 3);
  s.ElementCumFinalSettlementByStage.allocate(2, 3, 3);
  for (int l = 1; l <= 3; ++l) {
    s.ElementCuBase(l) = 0.5 + l;
    s.ElementPhiFirst(l) = 30.0 + l;
    for (int st = 1; st <= 2; ++st) {
      s.ElementCuByStage(st, l) = 100 + 10 * l + st;
      s.ElementStageDegree(st, l) = 900 + 10 * l + st;
    }
    for (int i = 1; i <= l; ++i) {
      s.ElementInitialStress(i, l) = 7000 + 10 * l + i;
      for (int st = 1; st <= 2; ++st) s.ElementCumFinalSettlementByStage(st, i, l) = 8000 + 100 * l + 10 * i + st;
    }
  }
  s.ElementDrainFactorStore.allocate(15, 3, 3);
  for (int l = 1; l <= 3; ++l) {
    for (int i = 1; i <= 3; ++i) {
      for (int k = 1; k <= 15; ++k) s.ElementDrainFactorStore(k, i, l) = 100 * l + 10 * i + 0.01 * k;
    }
  }
  s.PileSummary.allocate(5, 1);
  for (int k = 1; k <= 5; ++k) s.PileSummary(k, 1) = 0.5 + k;
  s.SecondarySettlement.allocate(3, 2);
  for (int p = 1; p <= 2; ++p) {
    for (int j = 1; j <= 3; ++j) s.SecondarySettlement(j, p) = -(10.0 * p + j);
  }

  // Embankments acting on each point by stage: 2 then 0 at point 1, 1 and 1 at point 2. The other
  // load families are left unallocated: zero counts.
  s.StageEmbAtPointCount.allocate(2, 2);
  s.StageEmbAtPointId.allocate(2, 2, 2);
  s.StageEmbAtPointThickness.allocate(2, 2, 2);
  s.StageEmbAtPointCount(1, 1) = 2;
  s.StageEmbAtPointCount(1, 2) = 1;
  s.StageEmbAtPointCount(2, 2) = 1;
  s.StageEmbAtPointId(1, 1, 1) = 2;
  s.StageEmbAtPointId(2, 1, 1) = 1;
  s.StageEmbAtPointId(1, 1, 2) = 1;
  s.StageEmbAtPointId(1, 2, 2) = 2;
  for (int p = 1; p <= 2; ++p) {
    for (int st = 1; st <= 2; ++st) {
      for (int i = 1; i <= 2; ++i) s.StageEmbAtPointThickness(i, st, p) = 10.0 * p + st + 0.5 * i;
    }
  }
  return s;
}

// First value of curve c of (point p, sublayer j, stage K); `pass` marks values of earlier passes.
double point_curve_value(int p, int j, int K, int c, int i, int pass) {
  // Gives each index its own decimal digit, which stays unambiguous while the indices are at most
  // 9. Point 2, sublayer 3, stage 1, curve 2, time point 4 in pass 0 is 23124; pass 1 adds a
  // million.
  return 1e6 * pass + 10000.0 * p + 1000.0 * j + 100.0 * K + 10.0 * c + i;
}

void write_point_curves(ModelStore& s, int pass) {
  std::vector<double> curve(static_cast<std::size_t>(s.TimePointCount));
  // append_curve places each curve right after the previous one, so the nesting of these loops is
  // the layout: point, sublayer, stage, curve, then time. Swapping two loops would move the curves
  // without changing the file size.
  for (int p = 1; p <= s.CalcPointCount; ++p) {
    for (int j = 1; j <= s.SublayerCount(p); ++j) {
      for (int K = 1; K <= s.StageCount; ++K) {
        for (int c = 1; c <= 3; ++c) {
          for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = point_curve_value(p, j, K, c, int(i) + 1, pass);
          append_curve(s, curve.data(), s.TimePointCount);
        }
      }
    }
  }
}

// Header and geometry, `passes` passes of point curves (each rewinding to the end of the geometry),
// the point block, element curves and block, stage block.
void write_whole_file(ModelStore& s, int passes) {
  write_model_header(s);
  write_element_geometry(s);
  // Counts down so that the last pass is always pass 0. The finished file then holds the plain
  // values whatever the number of passes, and anything left from an earlier pass stands out by its
  // added millions.
  for (int pass = passes - 1; pass >= 0; --pass) {
    // Without this reset a second pass would land behind the first and shift all later blocks, by
    // 30 curves of 40 bytes = 1200 bytes with 5 time points.
    s.ResultFilePos = s.ResultFilePosAfterHeader;
    write_point_curves(s, pass);
  }
  write_point_results(s);
  std::vector<double> curve(static_cast<std::size_t>(s.TimePointCount), -1.0);
  for (int l = 1; l <= s.LayerCount; ++l) {
    for (int i = 1; i <= s.ElementSublayerCount(l); ++i) {
      for (int c = 1; c <= 2; ++c) {
        // Only the first time point identifies the curve; the others stay at -1. This needs at
        // least one time point.
        curve[0] = 100.0 * l + 10 * i + c;
        append_curve(s, curve.data(), s.TimePointCount);
      }
    }
  }
  write_element_results(s);
  // Comes last because it writes the closing tag and closes the file, after which the bytes can be
  // read back.
  write_stage_results(s);
}

class ResultFileTest : public testing::TempDirTest {};

// Trailing blanks are dropped from both parts while blanks inside the title stay. The underscore
// and the extension remain even when the title is empty.
TEST(ResultFileName, TrimsBaseNameAndTitle) {
  ModelStore s;
  s.ResultBaseName.assign("runs/embankment   ");
  s.ModelTitle.assign("Stage plan B  ");
  EXPECT_EQ(result_file_name(s), "runs/embankment_Stage plan B.GNP");
  s.ModelTitle.assign("");
  EXPECT_EQ(result_file_name(s), "runs/embankment_.GNP");
}

TEST_F(ResultFileTest, HeaderBytesAreFixed) {
  ModelStore s = small_model(path("r"), 5);
  write_whole_file(s, 1);
  const auto b = file_bytes(path("r_Trial bank.GNP"));
  // Stops the test on a shorter file, since the slice of 444 bytes compared below would otherwise
  // run past its end.
  ASSERT_GE(b.size(), 444u);
  // Starting from zeros also checks the bytes that are not set below, such as 28 to 427, which
  // must be zero in the file.
  std::vector<unsigned char> expected(444, 0);
  const auto put32 = [&](std::size_t off, std::int32_t v) { std::memcpy(expected.data() + off, &v, 4); };
  put32(0, 115);
  std::memcpy(expected.data() + 4, "DPBM", 4);
  put32(12, 7);  // UnitCodeB before UnitCodeA
  put32(16, 3);
  put32(24, 4);
  put32(428, 8);
  std::memcpy(expected.data() + 432, "RCHD", 4);
  const std::int64_t v107 = 107;
  std::memcpy(expected.data() + 436, &v107, 8);
  EXPECT_EQ(std::vector<unsigned char>(b.begin(), b.begin() + 444), expected);
  EXPECT_EQ(s.ResultFileHandle, 0);  // closed
}

// Offsets below come from the layout tables with S = 2, T = 5, P = 2, L = 3, E = 2, M = 2, I = 1,
// n = (2, 3), m = (1, 2, 3).
TEST_F(ResultFileTest, BlocksLieWhereTheLayoutPutsThem) {
  ModelStore s = small_model(path("r"), 5);
  write_whole_file(s, 1);
  const auto b = file_bytes(path("r_Trial bank.GNP"));
  const std::int64_t S = 2, T = 5, P = 2, L = 3, E = 2, M = 2, I = 1, sum_n = 5, sum_m = 6;

  const std::int64_t H = 472 + 16 * S + 8 * P + 12 * L + 4 * E + 20 * M + 4 * I + 20 * sum_n + 20 * sum_m;
  EXPECT_EQ(H, 828);
  EXPECT_EQ(s.ResultFilePosAfterHeader, H);

  // Model block.
  const std::int32_t counts[] = {2, 5, 2, 3, 2, 2, 1};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(int32_at(b, 444 + 4 * k), counts[k]);
  for (int st = 1; st <= 2; ++st) {
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(int32_at(b, 472 + 4 * (3 * (st - 1) + k - 1)), 10 * st + k);
  }
  EXPECT_EQ(int32_at(b, 496), 201);  // stage ids after 6 stage-table values
  EXPECT_EQ(int32_at(b, 504), 11);   // point ids
  EXPECT_EQ(int32_at(b, 512), 31);   // layer ids
  EXPECT_EQ(int32_at(b, 524), 41);   // embankment ids
  EXPECT_EQ(int32_at(b, 532), 51);   // material ids
  EXPECT_EQ(int32_at(b, 540), 61);   // improvement ids
  EXPECT_EQ(int32_at(b, 544), 0);    // improvement id of each layer: none, set 1, none
  EXPECT_EQ(int32_at(b, 548), 61);
  EXPECT_EQ(int32_at(b, 552), 0);
  EXPECT_EQ(real64_at(b, 556), 101.5);  // material row 20
  EXPECT_EQ(real64_at(b, 572), 0.25);   // material row 21
  EXPECT_EQ(int32_at(b, 588), 2);       // sublayer counts
  EXPECT_EQ(int32_at(b, 592), 3);
  // Point 2, sublayer 3 is the fifth sublayer: top and bottom at 596 + 16 * 4, layer at 676 + 4 * 4.
  EXPECT_EQ(real64_at(b, 660), 2030.5);
  EXPECT_EQ(real64_at(b, 668), 2030.25);
  EXPECT_EQ(int32_at(b, 692), 203);
  // Element geometry: counts at 696, element 3 sublayer 2 is the fifth (708 + 16 * 4, 804 + 4 * 4).
  EXPECT_EQ(int32_at(b, 704), 3);
  EXPECT_EQ(real64_at(b, 772), 15020.5);
  EXPECT_EQ(real64_at(b, 780), 15020.25);
  EXPECT_EQ(int32_at(b, 820), 1502);

  // Point curves: first value of curve c of (p, j, K).
  const int n[] = {2, 3};
  int before = 0;
  for (int p = 1; p <= 2; ++p) {
    for (int j = 1; j <= n[p - 1]; ++j) {
      for (int K = 1; K <= 2; ++K) {
        for (int c = 1; c <= 3; ++c) {
          const std::int64_t at = H + 8 * T * (3 * (S * (before + j - 1) + K - 1) + c - 1);
          EXPECT_EQ(real64_at(b, static_cast<std::size_t>(at)), point_curve_value(p, j, K, c, 1, 0));
          // The position the schedule step reads a value back from: the first and the last of the curve.
          const auto curve = static_cast<PointCurve>(c);
          EXPECT_EQ(H + 8 * point_curve_value_index(s, p, j, K, curve, 1), at);
          EXPECT_EQ(H + 8 * point_curve_value_index(s, p, j, K, curve, T), at + 8 * (T - 1));
        }
      }
    }
    before += n[p - 1];
  }

  // Point result block after 3 curves per (sublayer, stage).
  const std::int64_t point_block = H + 8 * T * 3 * S * sum_n;
  EXPECT_EQ(real64_at(b, point_block), 11.0);                       // InitialStress(1, 1)
  EXPECT_EQ(real64_at(b, point_block + 8 * 4), 23.0);               // InitialStress(3, 2)
  EXPECT_EQ(real64_at(b, point_block + 8 * (5 + 3)), 1122.0);       // StressTotal(2, 2, 1)
  EXPECT_EQ(real64_at(b, point_block + 8 * (5 + 10 + 9)), 2232.0);  // CumStress(2, 3, 2)
  EXPECT_EQ(real64_at(b, point_block + 8 * (5 + 20)), 3111.0);      // CumFinalSettlementByStage(1, 1, 1)

  // Element curves (2 per element sublayer), then the element result block.
  const std::int64_t element_curves = point_block + 8 * (sum_n + 3 * S * sum_n);
  EXPECT_EQ(real64_at(b, element_curves + 8 * T * 3), 212.0);  // element 2, sublayer 1, curve 2
  const std::int64_t element_block = element_curves + 8 * 2 * T * sum_m;
  EXPECT_EQ(real64_at(b, element_block), 1.5);                                  // ElementCuBase(1)
  EXPECT_EQ(real64_at(b, element_block + 8 * 5), 33.0);                         // ElementPhiFirst(3)
  EXPECT_EQ(real64_at(b, element_block + 8 * (6 + 3)), 122.0);                  // ElementCuByStage(2, 2)
  EXPECT_EQ(real64_at(b, element_block + 8 * (6 + 6 + 3)), 0.0);                // ElementPhiByStage: not computed
  EXPECT_EQ(real64_at(b, element_block + 8 * (6 + 12 + 4)), 931.0);             // ElementStageDegree(1, 3)
  EXPECT_EQ(real64_at(b, element_block + 8 * (6 + 18 + 5)), 7033.0);            // ElementInitialStress(3, 3)
  EXPECT_EQ(real64_at(b, element_block + 8 * (6 + 18 + 6 + 24 + 11)), 8332.0);  // final settlement (2, 3, 3)

  // Stage block.
  const std::int64_t stage_block = element_block + 8 * (2 * L + 3 * S * L + sum_m + 3 * S * sum_m);
  EXPECT_EQ(int32_at(b, stage_block), 11);  // start day of stage 1
  EXPECT_EQ(int32_at(b, stage_block + 4), 21);
  const std::int64_t drains = stage_block + 4 * S;
  for (std::int64_t k = 0; k < 7 * sum_n; ++k) EXPECT_EQ(real64_at(b, drains + 8 * k), 0.0);  // not computed
  const std::int64_t element_drains = drains + 8 * 7 * sum_n;
  EXPECT_DOUBLE_EQ(real64_at(b, element_drains + 8 * (7 * 4 + 6)), 320.07);  // element 3, sublayer 2, factor 7
  const std::int64_t piles = element_drains + 8 * 7 * sum_m;
  EXPECT_EQ(real64_at(b, piles + 16), 3.5);  // PileSummary(PileSummaryRow::PileFactor, 1); rows 4 and 5 are not written
  EXPECT_EQ(real64_at(b, piles + 24), -11.0);  // SecondarySettlement(1, 1)
  const std::int64_t lists = piles + 24 * I + 8 * sum_n;
  const std::int32_t emb_counts[] = {2, 0, 1, 1};  // (s, p) for p, for s
  for (int k = 0; k < 4; ++k) EXPECT_EQ(int32_at(b, lists + 4 * k), emb_counts[k]);
  const std::int32_t emb_ids[] = {2, 1, 1, 2};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(int32_at(b, lists + 16 + 4 * k), emb_ids[k]);
  const double thickness[] = {11.5, 12.0, 21.5, 22.5};  // (1,1,1), (2,1,1), (1,1,2), (1,2,2)
  for (int k = 0; k < 4; ++k) EXPECT_EQ(real64_at(b, lists + 32 + 8 * k), thickness[k]);
  // Four more families with zero counts: 4 * S * P bytes of counts each.
  const std::int64_t closing = lists + 64 + 4 * (4 * S * P);
  EXPECT_EQ(tag_at(b, closing), "RCHD");
  EXPECT_EQ(int32_at(b, closing + 4), -1);
  EXPECT_EQ(int32_at(b, closing + 8), 0);
  EXPECT_EQ(static_cast<std::int64_t>(b.size()), closing + 12);
  EXPECT_EQ(s.ResultFilePos, closing + 12);
  EXPECT_EQ(closing + 12, 4144);
}

TEST_F(ResultFileTest, OneStageOnePointTwoSublayersElevenTimePoints) {
  ModelStore s;
  s.ResultBaseName.assign(path("one"));
  s.ModelTitle.assign("t");
  s.StageCount = 1;
  s.TimePointCount = 11;
  s.CalcPointCount = 1;
  s.LayerCount = 2;
  s.MaterialCount = 1;
  s.StageId.allocate(1);
  s.StageTable.allocate(StageRow::Count, 2);
  s.CalcPointId.allocate(1);
  s.LayerId.allocate(2);
  s.LayerImprovement.allocate(2);
  s.MaterialId.allocate(1);
  s.MaterialTable.allocate(MaterialRow::Count, 1);
  s.SublayerCount.allocate(1);
  s.SublayerCount(1) = 2;
  s.SublayerElevation.allocate(2, 2, 1);
  s.SublayerLayer.allocate(2, 1);
  s.InitialStress.allocate(2, 1);
  s.InitialStress(1, 1) = 42.0;

  write_model_header(s);
  write_element_geometry(s);
  const std::int64_t H = 472 + 16 + 8 + 12 * 2 + 20 + 20 * 2;
  EXPECT_EQ(s.ResultFilePosAfterHeader, H);
  const std::vector<double> curve(11, 1.0);
  for (int k = 0; k < 6; ++k) append_curve(s, curve.data(), 11);
  EXPECT_EQ(s.ResultFilePos, H + 8 * 11 * 3 * 2);
  write_point_results(s);
  write_stage_results(s);
  const auto b = file_bytes(path("one_t.GNP"));
  EXPECT_EQ(real64_at(b, static_cast<std::size_t>(H + 8 * 11 * 3 * 2)), 42.0);
}

// Compares whole files, so a curve left from the first pass or a block moved by it would show. The
// base names differ, which means the name must not influence the contents.
TEST_F(ResultFileTest, ARepeatPassRewritesTheCurvesInPlace) {
  ModelStore once = small_model(path("once"), 5);
  write_whole_file(once, 1);
  ModelStore twice = small_model(path("twice"), 5);
  write_whole_file(twice, 2);  // the first pass writes different values
  EXPECT_EQ(file_bytes(path("twice_Trial bank.GNP")), file_bytes(path("once_Trial bank.GNP")));
}

TEST_F(ResultFileTest, BufferedAndUnbufferedFilesAreIdentical) {
  ModelStore direct = small_model(path("direct"), 7);
  set_result_buffering(false);
  write_whole_file(direct, 2);
  const auto expected = file_bytes(path("direct_Trial bank.GNP"));
  // A capacity of 3 is smaller than any single number in the file, and 64 is slightly more than
  // one curve of 7 * 8 = 56 bytes, so values meet the buffer's end in different places. Two passes
  // bring the rewind into the comparison too.
  for (const std::size_t capacity : {std::size_t{3}, std::size_t{64}, CFileMgr::kDefaultBufferCapacity}) {
    set_result_buffering(true, capacity);
    const std::string base = "buffered" + std::to_string(capacity);
    ModelStore s = small_model(path(base), 7);
    write_whole_file(s, 2);
    EXPECT_EQ(file_bytes(path(base + "_Trial bank.GNP")), expected) << "capacity " << capacity;
  }
  // The setting is not part of a ModelStore and outlasts this test, so buffering is switched on
  // again for the tests that follow.
  set_result_buffering(true);
}

// Opening an existing file does not shorten it. The run with 9 time points leaves 5488 bytes and
// the one with 5 ends at 4144, so 1344 old bytes remain behind the new closing tag.
TEST_F(ResultFileTest, AShorterRunOverAnOlderFileKeepsItsTail) {
  ModelStore old_run = small_model(path("r"), 9);
  write_whole_file(old_run, 1);
  ModelStore s = small_model(path("r"), 5);
  write_whole_file(s, 1);
  const auto b = file_bytes(path("r_Trial bank.GNP"));
  EXPECT_EQ(static_cast<std::int64_t>(b.size()), old_run.ResultFilePos);
  EXPECT_EQ(tag_at(b, static_cast<std::size_t>(s.ResultFilePos - 12)), "RCHD");
  // The closing pair of int32 values, -1 and 0, read as one little-endian 64-bit number.
  EXPECT_EQ(int64_at(b, static_cast<std::size_t>(s.ResultFilePos - 8)), 0x00000000FFFFFFFF);
}

// Stops after one curve, at 828 + 40 = 868 bytes. Without the cut, the older run's closing tag
// would still stand at the end of the file.
TEST_F(ResultFileTest, AFailedRunCutsTheOlderTailAway) {
  ModelStore old_run = small_model(path("r"), 9);
  write_whole_file(old_run, 1);
  ModelStore s = small_model(path("r"), 5);
  write_model_header(s);
  write_element_geometry(s);
  const std::vector<double> curve(5, 2.5);
  append_curve(s, curve.data(), 5);
  abandon_result_file(s);  // what the run does after a failure
  EXPECT_EQ(s.ResultFileHandle, 0);
  const auto b = file_bytes(path("r_Trial bank.GNP"));
  EXPECT_EQ(static_cast<std::int64_t>(b.size()), s.ResultFilePos);
  // The last value appended must be the last one in the file, so data still waiting in a buffer
  // has to be written out before the cut.
  EXPECT_EQ(real64_at(b, b.size() - 8), 2.5);
  abandon_result_file(s);  // nothing open any more: no effect
}

}  // namespace
}  // namespace consol1d
