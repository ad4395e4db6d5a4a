// Terzaghi's vertical and Barron's radial degree of consolidation, and the drain-record slots.
#include "consolidation/shared/degree_blocks.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "consolidation/shared/ratio.hpp"

namespace consol1d {
namespace {

TEST(DegreeBlocks, VerticalDegreeAgainstTheTextbookTable) {
  // Terzaghi's average degree: U = 50 % at Tv = 0.197, 90 % at Tv = 0.848 (textbook values).
  EXPECT_NEAR(vertical_degree(0.197), 0.50, 1e-3);
  EXPECT_NEAR(vertical_degree(0.848), 0.90, 1e-3);
  EXPECT_EQ(vertical_degree(0.0), 0.0);
  // The first form sqrt(4T/pi) reaches 0.53 at T = 0.53^2 pi / 4 = 0.22061834; beyond it the logarithmic
  // form 1 - 10^((1.781 - T)/0.933)/100 takes over (0.5273 there, a small step down).
  const double ts = 0.53 * 0.53 * 3.141592653589793 / 4.0;
  EXPECT_NEAR(vertical_degree(ts - 1e-9), 0.53, 1e-8);
  EXPECT_NEAR(vertical_degree(ts + 1e-9), 1.0 - std::pow(10.0, (1.781 - ts) / 0.933) / 100.0, 1e-8);
  EXPECT_LT(vertical_degree(ts + 1e-9), 0.53);
  // Before the reference time (T < 0) and for 0/0 (drainage length 0 at time 0) nothing has consolidated;
  // an infinite T (drainage length 0 later on) is fully consolidated.
  EXPECT_EQ(vertical_degree(-0.3), 0.0);
  EXPECT_EQ(vertical_degree(std::nan("")), 0.0);
  EXPECT_EQ(vertical_degree(HUGE_VAL), 1.0);
}

TEST(DegreeBlocks, RadialDegreeAndRecordSlots) {
  // 1 - exp(-8 Th / F): Th = F/8 gives 1 - 1/e = 0.63212056.
  EXPECT_NEAR(radial_degree(0.25, 2.0), 1.0 - std::exp(-1.0), 1e-15);
  Array<double, 1> rec;
  rec.allocate(15);
  for (int i = 1; i <= 15; ++i) rec(i) = i;
  struct Slots {
    int d, de, f;
  };
  for (const Slots s : {Slots{1, 2, 3}, Slots{2, 5, 9}, Slots{3, 3, 7}, Slots{4, 3, 7}}) {
    double De = 0, F = 0;
    ASSERT_TRUE(drain_diameter_and_factor(rec, s.d, De, F));
    EXPECT_EQ(De, s.de);
    EXPECT_EQ(F, s.f);
  }
  double De = -1, F = -1;
  EXPECT_FALSE(drain_diameter_and_factor(rec, 0, De, F));
  EXPECT_EQ(De, -1.0);
}

// log10 of a ratio of two effective stresses; a stress that is not positive has no logarithm and counts 0.
TEST(StressRatio, LogarithmOfPositiveStressesOnly) {
  EXPECT_DOUBLE_EQ(log10_stress_ratio(100.0, 10.0), 1.0);
  EXPECT_DOUBLE_EQ(log10_stress_ratio(50.0, 100.0), -0.3010299956639812);
  const struct {
    double num, den;
  } undefined[] = {{10.0, 0.0}, {0.0, 10.0}, {-5.0, 10.0}, {10.0, -5.0}, {-5.0, -10.0}, {0.0, 0.0}};
  for (const auto& c : undefined) EXPECT_EQ(log10_stress_ratio(c.num, c.den), 0.0) << c.num << " / " << c.den;
}

}  // namespace
}  // namespace consol1d
