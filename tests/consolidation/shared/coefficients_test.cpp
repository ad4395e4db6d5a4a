// Consolidating groups, their coefficients and drainage paths, and the carried cv, ch.
#include <gtest/gtest.h>

#include <cmath>

#include "column_fixture.hpp"

namespace consol1d::testing {
namespace {

// Materials: 1 clay code 1, 2 clay code 2, 3 clay without a consolidation method (code 1), 4 sand,
// 5 clay code 2 with kh 3e-8, 6 soil type 3, 7 clay code 0; kh of 1 and 2 is 1e-8.
// Improvement 1: cv/ch ratio 2; improvement 2: ratio 4.
struct Model {
  explicit Model(int stages = 1, int sublayers = 5) : f(stages, sublayers) {
    f.material(1, 1, 1, 1, 1e-8);
    f.material(2, 1, 1, 2, 1e-8);
    f.material(3, 1, 0, 1);
    f.material(4, 2, 1, 0);
    f.material(5, 1, 1, 2, 3e-8);
    f.material(6, 3, 1, 1);
    f.material(7, 1, 1, 0, 1e-8);
    f.store.ImprovementTable(ImprovementRow::CvChRatio, 1) = 2.0;
    f.store.ImprovementTable(ImprovementRow::CvChRatio, 2) = 4.0;
  }
  const CoefficientSet& run() {
    f.finish();
    compute_coefficients(f.store, f.point());
    return f.coef();
  }
  ColumnFixture f;
};

TEST(Coefficients, OneFaceDrainedGroupTakesTheMeanCvAndHalfTheTransformedThickness) {
  Model t;
  ColumnFixture& f = t.f;
  // Three code-2 clay sublayers, H = 2, 3, 5, cv = 0.01, 0.04, 0.025; the first two improved (ratio 2).
  f.sublayer(2.0, 2, 1);
  f.sublayer(3.0, 5, 1);
  f.sublayer(5.0, 2);
  f.curve_coef(1, 1, 0.01);
  f.curve_coef(2, 1, 0.04);
  f.curve_coef(3, 1, 0.025);
  const CoefficientSet& c = t.run();
  // cv = (0.01 + 0.04 + 0.025) / 3 = 0.025; ch = (0.01/2 + 0.04/2) / 3 = 0.025/3.
  // Heq = sqrt(2.5) 2 + sqrt(0.625) 3 + 1 * 5 = 3.16227766 + 2.37170825 + 5 = 10.53398591, path Heq/2.
  for (int k = 1; k <= 3; ++k) {
    EXPECT_NEAR(c.CoefVertical(k, 1), 0.025, 1e-16);
    EXPECT_NEAR(c.CoefRadial(k, 1), 0.025 / 3.0, 1e-16);
    EXPECT_NEAR(c.DrainageLength(k, 1), 5.266992952647332, 1e-13);
    EXPECT_DOUBLE_EQ(c.GroupDrainThickness(k), 5.0);  // Hsum 10, halved for code 2
  }
  EXPECT_DOUBLE_EQ(c.SublayerThickness(2), 3.0);
  // kh of the improved members weighted by thickness over the whole group: (1e-8 * 2 + 3e-8 * 3) / 10.
  EXPECT_NEAR(c.GroupKh(1), 1.1e-8, 1e-22);
  EXPECT_NEAR(c.GroupKh(2), 1.1e-8, 1e-22);
  EXPECT_EQ(c.GroupKh(3), 0.0);
}

TEST(Coefficients, ADifferentCodeOrAnotherSoilStartsANewGroup) {
  // Code 1 (H 2) above code 2 (H 3); then code-1 clays (H 4, H 6) on either side of soil type 3 (H 1).
  Model t;
  t.f.sublayer(2.0, 1);
  t.f.sublayer(3.0, 2);
  t.f.sublayer(4.0, 1);
  t.f.sublayer(1.0, 6);
  t.f.sublayer(6.0, 1);
  const double cv[] = {0.01, 0.04, 0.02, 0.5, 0.02};
  for (int k = 1; k <= 5; ++k) t.f.curve_coef(k, 1, cv[k - 1]);
  const CoefficientSet& c = t.run();
  // Every sublayer is a group of its own: a single clay drains over its own thickness (Heq = H), code 2
  // over H/2; soil type 3 ends the group above it instead of letting sublayer 5 join sublayer 3.
  EXPECT_DOUBLE_EQ(c.CoefVertical(1, 1), 0.01);
  EXPECT_DOUBLE_EQ(c.DrainageLength(1, 1), 2.0);
  EXPECT_DOUBLE_EQ(c.GroupDrainThickness(1), 2.0);
  EXPECT_DOUBLE_EQ(c.CoefVertical(2, 1), 0.04);
  EXPECT_DOUBLE_EQ(c.DrainageLength(2, 1), 1.5);
  EXPECT_DOUBLE_EQ(c.GroupDrainThickness(2), 1.5);
  EXPECT_DOUBLE_EQ(c.DrainageLength(3, 1), 4.0);
  EXPECT_EQ(c.CoefVertical(4, 1), 0.0);  // no clay in the group: the mean over nothing
  EXPECT_EQ(c.DrainageLength(4, 1), 0.0);
  EXPECT_DOUBLE_EQ(c.DrainageLength(5, 1), 6.0);
  EXPECT_DOUBLE_EQ(c.GroupDrainThickness(5), 6.0);
}

struct JoinCase {
  int calc_option2;
  double cv[3];
  double path[3];
  double drain_thickness[3];
};

TEST(Coefficients, NonConsolidatingClayJoinsOnlyWhenAsked) {
  // Clay code 1 (H 2, cv 0.01), clay without a method (H 1, no cv), clay code 1 (H 3, cv 0.04).
  const double cv = 0.05 / 3.0;
  const JoinCase cases[] = {
      // Ends the group: three groups; the middle one is a group of one with code 0, so no drainage path.
      {0, {0.01, 0.0, 0.04}, {2.0, 0.0, 3.0}, {2.0, 1.0, 3.0}},
      // Joins: cv = 0.05/3, Heq = sqrt(cv/0.01) 2 + 1 + sqrt(cv/0.04) 3 = 2.58198890 + 1 + 1.93649167.
      // The middle member has no cv: it counts with its own thickness (sqrt(cv/0) would make Heq infinite).
      {1, {cv, cv, cv}, {5.51848057057532, 5.51848057057532, 5.51848057057532}, {6.0, 6.0, 6.0}},
  };
  for (const JoinCase& jc : cases) {
    Model t;
    t.f.store.CalcOption(CalcOpt::JoinNonConsolidating) = jc.calc_option2;
    t.f.sublayer(2.0, 1);
    t.f.sublayer(1.0, 3);
    t.f.sublayer(3.0, 1);
    t.f.curve_coef(1, 1, 0.01);
    t.f.curve_coef(3, 1, 0.04);
    ASSERT_EQ(t.f.store.StageCurveCoef(1, 2, 1), 0.0);
    const CoefficientSet& c = t.run();
    for (int k = 1; k <= 3; ++k) {
      SCOPED_TRACE(::testing::Message() << "CalcOption(CalcOpt::JoinNonConsolidating) " << jc.calc_option2
                                        << " sublayer " << k);
      EXPECT_NEAR(c.CoefVertical(k, 1), jc.cv[k - 1], 1e-16);
      EXPECT_TRUE(std::isfinite(c.DrainageLength(k, 1)));
      EXPECT_NEAR(c.DrainageLength(k, 1), jc.path[k - 1], 1e-13);
      EXPECT_DOUBLE_EQ(c.GroupDrainThickness(k), jc.drain_thickness[k - 1]);
    }
  }
}

TEST(Coefficients, FirstOrLastMemberModesCarryValuesPastMembersWithoutCv) {
  // 1: clay code 1, H 2, cv 0.02, improved (ratio 2); 2: sand; 3: clay without a method (no cv); 4: clay
  // code 1, H 4, cv 0.08. Non-consolidating clay joins, so the groups are [1], [2], [3, 4].
  struct ModeCase {
    int mode;
    double cv4, ch4, path4;
  };
  const ModeCase cases[] = {
      // First member: group [3, 4] starts with a member without cv, so cv 0.02 and ch 0.01 of group [1] carry
      // on (through the sand too); Heq = 1 * 1 + sqrt(0.02/0.08) 4 = 3. Taking that member's cv of 0 would
      // give Heq = sqrt(0/0) * 1 + 0, NaN.
      {2, 0.02, 0.01, 3.0},
      // Last member: cv 0.08 of sublayer 4 (not improved: ch 0.01 carries on); Heq = 1 + 1 * 4 = 5.
      {3, 0.08, 0.01, 5.0},
  };
  for (const ModeCase& mc : cases) {
    SCOPED_TRACE(::testing::Message() << "CalcOption(CalcOpt::CoefficientMode) " << mc.mode);
    Model t;
    t.f.store.CalcOption(CalcOpt::CoefficientMode) = mc.mode;
    t.f.store.CalcOption(CalcOpt::JoinNonConsolidating) = 1;
    t.f.sublayer(2.0, 1, 1);
    t.f.sublayer(1.0, 4);
    t.f.sublayer(1.0, 3);
    t.f.sublayer(4.0, 1);
    t.f.curve_coef(1, 1, 0.02);
    t.f.curve_coef(4, 1, 0.08);
    const CoefficientSet& c = t.run();
    EXPECT_DOUBLE_EQ(c.CoefVertical(1, 1), 0.02);
    EXPECT_DOUBLE_EQ(c.CoefRadial(1, 1), 0.01);
    EXPECT_DOUBLE_EQ(c.DrainageLength(1, 1), 2.0);
    EXPECT_DOUBLE_EQ(c.CoefVertical(2, 1), 0.02);  // the sand group keeps the carried values
    EXPECT_DOUBLE_EQ(c.CoefRadial(2, 1), 0.01);
    EXPECT_EQ(c.DrainageLength(2, 1), 0.0);
    for (int k = 3; k <= 4; ++k) {
      EXPECT_DOUBLE_EQ(c.CoefVertical(k, 1), mc.cv4);
      EXPECT_DOUBLE_EQ(c.CoefRadial(k, 1), mc.ch4);
      EXPECT_DOUBLE_EQ(c.DrainageLength(k, 1), mc.path4);  // the code of the first consolidating clay: 1
    }
    EXPECT_DOUBLE_EQ(c.CarriedCv, mc.cv4);
    EXPECT_DOUBLE_EQ(c.CarriedCh, mc.ch4);
  }
}

TEST(Coefficients, ImprovedClayOfAGroupWithoutChTakesItsOwn) {
  // First-member mode, group [1, 2] of code-1 clay: the unimproved first member (cv 0.02) sets cv only.
  // Before any group has set ch it is 0, and method 1's equivalent time De^2 ... / (4 ch) would be
  // infinite: the improved member takes its own 0.06 / 4 = 0.015. A ch carried in from earlier is kept.
  struct CarryCase {
    double carried_ch;
    double ch2;
  };
  for (const CarryCase cc : {CarryCase{0.0, 0.015}, CarryCase{0.5, 0.5}}) {
    Model t;
    t.f.store.CalcOption(CalcOpt::CoefficientMode) = 2;
    t.f.sublayer(2.0, 1);
    t.f.sublayer(3.0, 1, 2);
    t.f.curve_coef(1, 1, 0.02);
    t.f.curve_coef(2, 1, 0.06);
    t.f.coef().CarriedCh = cc.carried_ch;
    const CoefficientSet& c = t.run();
    EXPECT_DOUBLE_EQ(c.CoefRadial(1, 1), cc.carried_ch);
    EXPECT_DOUBLE_EQ(c.CoefRadial(2, 1), cc.ch2);
    EXPECT_DOUBLE_EQ(c.CarriedCh, cc.carried_ch);  // the group's own value carries on
    EXPECT_DOUBLE_EQ(c.CoefVertical(2, 1), 0.02);
  }
}

TEST(Coefficients, RemovedSublayerKeepsTheDrainOfItsLastStageWithSoil) {
  // Two stages; code-1 clay H 4 (improved, kh 3e-7) above code-1 clay H 2; the upper one is removed in
  // stage 2. Stage 1: Hsum = 6, GroupKh = 3e-7 * 4 / 6 = 2e-7.
  Model t(2, 2);
  t.f.material(8, 1, 1, 1, 3e-7);
  t.f.sublayer(4.0, 8, 1);
  t.f.sublayer(2.0, 1);
  t.f.finish();
  t.f.stage_material(1, 2, 0);
  compute_coefficients(t.f.store, t.f.point());
  const CoefficientSet& c = t.f.coef();
  EXPECT_DOUBLE_EQ(c.GroupDrainThickness(1), 6.0);  // was 0 after the last stage
  EXPECT_NEAR(c.GroupKh(1), 2e-7, 1e-21);
  EXPECT_DOUBLE_EQ(c.GroupDrainThickness(2), 2.0);  // stage 2: a group of its own

  // Drain method 4 with well resistance only: F = 0.8 L, L = (32/pi^2)(kh/kw)(l/dw)^2 with kw 2e-4,
  // dw 0.05, l 6: 3.24227788 * 1e-3 * 14400 = 46.6888014, F = 37.3510411. With l = 0, F = 0 and
  // 1 - exp(-8 Th / F) at Th = 0 is NaN.
  t.f.drain(1, 4, 1, 1.0, 1.5, 0.05, 2e-4);
  DrainRecords r;
  allocate_drain_records(r);
  compute_drain_factors(t.f.store, t.f.point(), 1, 8, 1, r);
  EXPECT_NEAR(r.DrainParams(DrainSlot::M4F), 37.351041137911395, 1e-11);
  EXPECT_TRUE(std::isnan(radial_degree(0.0, 0.0)));
  EXPECT_EQ(radial_degree(0.0, r.DrainParams(DrainSlot::M4F)), 0.0);
}

TEST(Coefficients, CodeZeroClayDrainsOverItsWholeGroup) {
  Model t;
  ColumnFixture& f = t.f;
  // Code 0 does not join: [1] improved code 0, H 5; [2] unimproved code 0, H 3. Both drain over Hsum, the
  // improved one through its drains (before, it got no drain length and the well resistance was lost).
  f.sublayer(5.0, 7, 1);
  f.sublayer(3.0, 7);
  const CoefficientSet& c = t.run();
  EXPECT_DOUBLE_EQ(c.GroupDrainThickness(1), 5.0);
  EXPECT_DOUBLE_EQ(c.GroupDrainThickness(2), 3.0);
  EXPECT_EQ(c.DrainageLength(1, 1), 0.0);  // no vertical drainage for code 0
  // Method 2 with well resistance: Fr = pi z (2l - z) kh / qw, z = 2.5, l = 5, kh = 1e-8,
  // qw = 1e-4 pi 0.05^2 / 4: Fr = 4 * 2.5 * 7.5 * 1e-8 / (1e-4 * 0.0025) = 3.
  f.drain(1, 2, 1, 1.0, 1.5, 0.05, 1e-4);
  DrainRecords r;
  allocate_drain_records(r);
  compute_drain_factors(f.store, f.point(), 1, 7, 1, r);
  EXPECT_NEAR(r.DrainParams(DrainSlot::M2Well), 3.0, 1e-12);
}

TEST(Coefficients, CarriedValuesBelongToTheStoreAndToEachVariant) {
  Model t;
  ColumnFixture& f = t.f;
  // First-member mode: a clay column sets cv 0.03, ch 0.015 (improved, ratio 2).
  f.store.CalcOption(CalcOpt::CoefficientMode) = 2;
  f.sublayer(2.0, 1, 1);
  f.curve_coef(1, 1, 0.03);
  t.run();
  release_coefficients(f.coef());
  EXPECT_FALSE(f.coef().CoefVertical.allocated());
  EXPECT_DOUBLE_EQ(f.coef().CarriedCv, 0.03);
  EXPECT_DOUBLE_EQ(f.coef().CarriedCh, 0.015);
  // The element variant keeps its own pair, still at 0; it reads the element tables.
  f.store.ElementStageCurveCoef(1, 1, 1) = 0.05;
  compute_coefficients(f.store, f.element());
  EXPECT_DOUBLE_EQ(f.store.ElementCoefficients.CoefVertical(1, 1), 0.05);
  EXPECT_DOUBLE_EQ(f.store.ElementCoefficients.CoefRadial(1, 1), 0.025);
  EXPECT_DOUBLE_EQ(f.coef().CarriedCv, 0.03);
  // A later call whose only group is sand gets the carried values; a fresh store starts from 0.
  Model sand;
  sand.f.store.CalcOption(CalcOpt::CoefficientMode) = 2;
  sand.f.sublayer(1.0, 4);
  sand.f.finish();
  sand.f.coef().CarriedCv = f.coef().CarriedCv;
  compute_coefficients(sand.f.store, sand.f.point());
  EXPECT_DOUBLE_EQ(sand.f.coef().CoefVertical(1, 1), 0.03);
  Model fresh;
  fresh.f.store.CalcOption(CalcOpt::CoefficientMode) = 2;
  fresh.f.sublayer(1.0, 4);
  EXPECT_EQ(fresh.run().CoefVertical(1, 1), 0.0);
}

}  // namespace
}  // namespace consol1d::testing
