// Void ratios of sand by N-value class from the table, with its rules below the first pressure.
#include "consolidation/shared/sand_void_ratios.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace consol1d {
namespace {

TEST(SandVoidRatios, BranchesOfTheTable) {
  struct Case {
    double n, p, e;
  };
  const Case cases[] = {
      {5.0, 1.0, 0.769},  // 4 <= N < 10 below 2.5: constant
      {5.0, 2.4, 0.769},
      {2.0, 1.0, 0.956},   // N < 4 below 2.5: constant (not the table's 0.967 at 2)
      {20.0, 1.9, 0.586},  // 10 <= N < 30 below 2: the value at 2
      // 10 <= N < 30 at 2.5: segment [2, 3]: 0.586 - 0.008 ln 1.25 / ln 1.5 = 0.586 - 0.008 * 0.55034 = 0.58159727.
      {20.0, 2.5, 0.586 - 0.008 * std::log(1.25) / std::log(1.5)},
      // N >= 30 below 3: segment [2, 3] extended below 2; N = 40 at 1: 0.490 + 0.006 ln 2 / ln 1.5 = 0.50025707.
      {40.0, 1.0, 0.490 + 0.006 * std::log(2.0) / std::log(1.5)},
      // A table pressure belongs to the segment above it: N = 60 at 10 is the table's 0.383.
      {60.0, 10.0, 0.383},
      // N < 4 at 40 in [30, 50]: 0.836 - 0.025 ln(4/3) / ln(5/3) = 0.836 - 0.025 * 0.56317 = 0.82192070.
      {3.0, 40.0, 0.836 - 0.025 * std::log(4.0 / 3.0) / std::log(5.0 / 3.0)},
      // Beyond 500 the segment [300, 500] extends: N = 5 at 1000: 0.611 - 0.011 ln(10/3) / ln(5/3) = 0.58560127.
      {5.0, 1000.0, 0.611 - 0.011 * std::log(10.0 / 3.0) / std::log(5.0 / 3.0)},
  };
  for (const Case& c : cases) {
    double ea = 0.0, eb = 0.0;
    sand_void_ratios(c.n, c.p, 0.0, ea, eb);
    EXPECT_NEAR(ea, c.e, 1e-15) << "N " << c.n << " p " << c.p;
    EXPECT_EQ(ea, eb);
  }
  // ea at p0, eb at p0 + dp: N = 5 from 1 to 100: 0.769 and the table's 0.640.
  double ea = 0.0, eb = 0.0;
  sand_void_ratios(5.0, 1.0, 99.0, ea, eb);
  EXPECT_DOUBLE_EQ(ea, 0.769);
  EXPECT_NEAR(eb, 0.640, 1e-15);
}

}  // namespace
}  // namespace consol1d
