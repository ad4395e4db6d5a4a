// Share of the stress increment that the soil between compaction piles carries.
#include <gtest/gtest.h>

#include "column_fixture.hpp"

namespace consol1d::testing {
namespace {

TEST(StressReduction, CompactionPilesAgainstTheReplacementAreaRatio) {
  // Piles of diameter 0.7 at spacing 2.0: as = (pi/4)(0.7/2.0)^2 = 0.78539816 * 0.1225 = 0.09621128.
  // Sand piles (kind 3) with n = 3: mu = 1/(2 as + 1) = 1/1.19242255 = 0.83862889;
  // gravel piles (kind 6) with n = 4: mu = 1/(3 as + 1) = 1/1.28863383 = 0.77601564.
  ColumnFixture f(1, 1);
  f.material(1, 1, 1);  // clay
  f.material(2, 2, 1);  // sand
  ModelStore& s = f.store;
  for (int imp : {1, 2, 3}) f.improvement_rows(imp, {{5, 2.0}, {6, 0.7}});
  s.ImprovementTable(ImprovementRow::Kind, 1) = 3;
  s.ImprovementExtraA(PileRow::ConcentrationRatio, 1) = 3.0;
  s.ImprovementTable(ImprovementRow::Kind, 2) = 6;
  s.ImprovementExtraB(PileRow::ConcentrationRatio, 2) = 4.0;
  s.ImprovementExtraA(PileRow::ConcentrationRatio, 2) = 9.0;  // not the gravel piles' ratio
  s.ImprovementTable(ImprovementRow::Kind, 3) = 4;            // zoned drains
  s.ImprovementExtraA(PileRow::ConcentrationRatio, 3) = 3.0;
  const double as = kPi / 4.0 * 0.1225;
  EXPECT_NEAR(as, 0.09621127501618741, 1e-16);
  EXPECT_NEAR(stress_reduction_factor(s, 1, 1), 0.8386288903818948, 1e-15);
  EXPECT_NEAR(stress_reduction_factor(s, 1, 2), 0.7760156380826919, 1e-15);
  EXPECT_EQ(stress_reduction_factor(s, 1, 3), 1.0);  // drains do not share the load
  EXPECT_EQ(stress_reduction_factor(s, 2, 1), 1.0);  // sand is not reduced
  EXPECT_EQ(stress_reduction_factor(s, 1, 0), 1.0);
  EXPECT_EQ(stress_reduction_factor(s, 0, 1), 1.0);
}

}  // namespace
}  // namespace consol1d::testing
