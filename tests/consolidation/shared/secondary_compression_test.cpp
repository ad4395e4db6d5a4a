// Secondary settlement of a sublayer after primary consolidation.
#include <gtest/gtest.h>

#include "column_fixture.hpp"

namespace consol1d::testing {
namespace {

TEST(SecondaryCompression, CoefficientThicknessAndTimeRatio) {
  // C = 0.01, H' = 4.5, t2/t1 = 100: 0.01 * 4.5 * 2 = 0.09.
  ColumnFixture f(1, 2);
  f.store.MaterialTable(MaterialRow::SecondaryCoefficient, 1) = 0.01;
  f.store.MaterialTable(MaterialRow::SecondaryTimeRatio, 1) = 100.0;
  f.store.MaterialTable(MaterialRow::SecondaryCoefficient, 2) = 0.01;
  f.store.MaterialTable(MaterialRow::SecondaryTimeRatio, 2) = 1e-16;  // no time ratio: no secondary settlement
  f.store.SecondarySettlement(2, 1) = 5.0;
  secondary_compression(f.store, f.point(), 1, 1, 4.5);
  secondary_compression(f.store, f.point(), 2, 2, 4.5);
  EXPECT_NEAR(f.store.SecondarySettlement(1, 1), 0.09, 1e-16);
  EXPECT_EQ(f.store.SecondarySettlement(2, 1), 0.0);
  // The element variant writes the element array.
  secondary_compression(f.store, f.element(), 1, 2, 4.5);
  EXPECT_NEAR(f.store.ElementSecondarySettlement(2, 1), 0.09, 1e-16);
  EXPECT_EQ(f.store.SecondarySettlement(2, 1), 0.0);
}

}  // namespace
}  // namespace consol1d::testing
