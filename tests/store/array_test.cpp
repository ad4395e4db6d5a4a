/*
 * Pins down the index arithmetic of Array, the fixed width of FixedText and the starting values of
 * ModelStore, each test working on objects of its own.
 */
#include <gtest/gtest.h>

#include "store/array.hpp"
#include "store/fixed_text.hpp"
#include "store/model_store.hpp"

namespace consol1d {
namespace {

TEST(Array, ColumnMajorOneBasedAndZeroed) {
  Array<int, 3> a;
  EXPECT_FALSE(a.allocated());
  a.allocate(2, 3, 4);
  ASSERT_TRUE(a.allocated());
  EXPECT_EQ(a.size(), 24u);
  EXPECT_EQ(a(2, 3, 4), 0);
  a(2, 1, 1) = 5;  // first index runs fastest
  a(1, 2, 1) = 7;
  a(1, 1, 2) = 9;
  EXPECT_EQ(a.data()[1], 5);
  EXPECT_EQ(a.data()[2], 7);
  // With extents 2, 3, 4 the offset is (i-1) + 2(j-1) + 6(k-1), so a(1, 1, 2) lands at 6.
  EXPECT_EQ(a.data()[6], 9);
  EXPECT_EQ(a.extent(1), 2);
  EXPECT_EQ(a.extent(3), 4);
}

TEST(Array, ExtentBelowOneIsEmptyAndLowerBoundsWork) {
  Array<double, 2> e;
  e.allocate(3, 0);
  // A zero extent still counts as allocated, though there is no element to index.
  EXPECT_TRUE(e.allocated());
  EXPECT_TRUE(e.empty());
  Array<int, 1> opt;
  // Valid indices run from 0 to 8, so 9 is the first one outside.
  opt.allocate_bounds({0}, {9});
  opt(0) = 1;
  opt(8) = 2;
  EXPECT_EQ(opt.data()[0], 1);
  EXPECT_EQ(opt.data()[8], 2);
#ifdef CONSOL1D_BOUNDS_CHECK
  EXPECT_THROW(opt(9), std::out_of_range);
  EXPECT_THROW(e(1, 1), std::out_of_range);
#endif
}

TEST(FixedText, PadsCutsAndTrims) {
  FixedText<5> t("ab");
  EXPECT_EQ(t.view(), "ab   ");
  EXPECT_EQ(t.trimmed(), "ab");
  t.assign("abcdefgh");
  EXPECT_EQ(t.view(), "abcde");
  EXPECT_EQ(FixedText<3>().trimmed(), "");
}

TEST(ModelStore, FreshStoreHasTheRunControlDefaults) {
  ModelStore s;
  EXPECT_EQ(s.InputUnit, 7);
  EXPECT_EQ(s.ResultFileHandle, 8);
  EXPECT_EQ(s.ScratchUnitA, 31);
  EXPECT_EQ(s.ScratchUnitB, 32);
  EXPECT_EQ(s.PathSplitPos, 0);
  EXPECT_FALSE(s.CurveB.allocated());
}

}  // namespace
}  // namespace consol1d
