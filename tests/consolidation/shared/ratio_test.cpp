// The ratio helper of the consolidation-ratio curves.
#include "consolidation/shared/ratio.hpp"

#include <gtest/gtest.h>

namespace consol1d {
namespace {

TEST(ConsolidationRatio, ZeroesTinyNumeratorsAndClamps) {
  double x = 5e-5;
  EXPECT_EQ(consolidation_ratio(0.2, x), 0.0);
  EXPECT_EQ(x, 0.0);  // cleared in the caller's storage
  x = -5e-5;
  consolidation_ratio(0.2, x);
  EXPECT_EQ(x, 0.0);
  x = 0.0001;  // not below the limit: kept
  EXPECT_DOUBLE_EQ(consolidation_ratio(0.2, x), 0.0005);
  EXPECT_EQ(x, 0.0001);
  x = 0.15;
  EXPECT_DOUBLE_EQ(consolidation_ratio(0.2, x), 0.75);
  x = 0.5;
  EXPECT_EQ(consolidation_ratio(0.002, x), 100.0);  // 250 clamped
  x = -0.5;
  EXPECT_EQ(consolidation_ratio(0.002, x), -100.0);
  x = 0.09999;  // 99.99 is within the clamp
  EXPECT_NEAR(consolidation_ratio(0.001, x), 99.99, 1e-9);
  x = 0.3;  // a zero denominator becomes 1e-20 (single precision): the ratio clamps
  EXPECT_EQ(consolidation_ratio(0.0, x), 100.0);
  x = 0.0;
  EXPECT_EQ(consolidation_ratio(0.0, x), 0.0);
}

}  // namespace
}  // namespace consol1d
