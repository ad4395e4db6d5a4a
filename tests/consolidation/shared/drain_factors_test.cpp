// Drain records of the four drain-factor methods, the report record and the composite-ground zones.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "column_fixture.hpp"

namespace consol1d::testing {
namespace {

// Hand values used below (F(n) = n^2/(n^2 - 1) ln n - (3n^2 - 1)/(4n^2)):
//   F(10)  = 100/99 ln 10 - 299/400           = 2.32584353 - 0.7475     = 1.57834353
//   F(20)  = 400/399 ln 20 - 1199/1600        = 3.00324037 - 0.749375   = 2.25386537
//   F(40)  = 1600/1599 ln 40 - 4799/6400      = 3.69118645 - 0.74984375 = 2.94134270
//   F(270) = 72900/72899 ln 270 - 218699/291600 = 5.59849884 - 0.74999657 = 4.84850219
constexpr double kF10 = 1.5783435282768141;
constexpr double kF20 = 2.253865374490216;
constexpr double kF40 = 2.9413426956424624;
constexpr double kF270 = 4.848502185318759;

// One improved clay sublayer, H = 8, drain length l = 10, group kh = 2e-8, material kh 2e-8; improvement 1
// spaced 1.0 in a triangular pattern (De = 1.05), dw = 0.105 (n = 10), kw = 1e-4, ds = 3 dw, kh/ks = 4
// (so ks = 5e-9 and kh/ks of the group is 4 as well).
struct Drain {
  Drain() : f(1, 1) {
    f.material(1, 1, 1, 1, 2e-8);
    f.sublayer(8.0, 1, 1);
    f.drain(1, 1, 0, 2.0, 1.0, 0.105, 1e-4, 1.0, 0.315, 4.0);
    CoefficientSet& c = f.coef();
    c.SublayerThickness.allocate(1);
    c.GroupDrainThickness.allocate(1);
    c.GroupKh.allocate(1);
    c.SublayerThickness(1) = 8.0;
    c.GroupDrainThickness(1) = 10.0;
    c.GroupKh(1) = 2e-8;
    allocate_drain_records(r);
  }
  void run(int d, int flag) {
    f.store.ImprovementTable(ImprovementRow::DrainMethod, 1) = d;
    f.store.ImprovementTable(ImprovementRow::SmearWell, 1) = flag;
    r.DrainReport.fill(0.0);
    compute_drain_factors(f.store, f.point(), 1, 1, 1, r);
  }
  void expect_params(const std::vector<double>& want) const {
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_NEAR(r.DrainParams(static_cast<int>(i) + 1), want[i], 1e-12 * std::fabs(want[i]) + 1e-20)
          << "DrainParams(" << i + 1 << ")";
    }
  }
  void expect_report(const std::vector<double>& want) const {
    for (std::size_t i = 0; i < 15; ++i) {
      const double w = i < want.size() ? want[i] : 0.0;
      EXPECT_NEAR(r.DrainReport(static_cast<int>(i) + 1), w, 1e-12 * std::fabs(w) + 1e-20)
          << "DrainReport(" << i + 1 << ")";
    }
  }
  ColumnFixture f;
  DrainRecords r;
};

TEST(DrainFactors, IdealDrainAndPatternFactors) {
  Drain t;
  t.run(1, 3);  // method 1 ignores smear and well resistance
  t.expect_params({8.0, 1.05, kF10});
  t.expect_report({1.05, 0.105, 10.0, kF10});
  t.f.store.ImprovementTable(ImprovementRow::Pattern, 1) = 1.0;  // square pattern: De = 1.128 s
  t.run(1, 0);
  EXPECT_DOUBLE_EQ(t.r.DrainParams(DrainSlot::M1De), 1.128);
  t.f.store.ImprovementTable(ImprovementRow::Pattern, 1) = 7.0;  // any other pattern: 1.05 s
  t.run(1, 0);
  EXPECT_DOUBLE_EQ(t.r.DrainParams(DrainSlot::M1De), 1.05);
}

TEST(DrainFactors, MethodTwoAddsSmearAndWellResistance) {
  // Fs = (kh/ks - 1) ln(ds/dw) = 3 ln 3 = 3.29583687. Fr = pi z (2l - z) kh / (kw pi dw^2 / 4) with z = 5:
  // 4 * 5 * 15 * 2e-8 / (1e-4 * 0.011025) = 6e-6 / 1.1025e-6 = 5.44217687.
  const double fs = 3.0 * std::log(3.0);
  const double fr = 6e-6 / 1.1025e-6;
  struct Case {
    int flag;
    double fs, fr, total;
  };
  const Case cases[] = {{0, 0, 0, kF10}, {1, 0, fr, kF10 + fr}, {2, fs, 0, kF10 + fs}, {3, fs, fr, kF10 + fs + fr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flag " << c.flag);
    Drain t;
    t.run(2, c.flag);
    t.expect_params({8.0, 5.0, 10.0, 2e-8, 1.05, kF10, c.fs, c.fr, c.total});
    t.expect_report({1.05, 0.105, 10.0, kF10, c.fs, c.fr, c.total});
  }
  // From n = 20 the ideal-drain term is ln n - 0.75: dw = 0.042, n = 25: 3.21887582 - 0.75 = 2.46887582.
  Drain t;
  t.f.store.ImprovementTable(ImprovementRow::Diameter, 1) = 0.042;
  t.run(2, 0);
  EXPECT_NEAR(t.r.DrainParams(DrainSlot::M2Fn), std::log(25.0) - 0.75, 1e-12);
  EXPECT_NEAR(t.r.DrainParams(DrainSlot::M2F), 2.4688758248682006, 1e-12);
  t.f.store.ImprovementTable(ImprovementRow::Diameter, 1) = 0.0525;  // n = 20 exactly: the large-n form already
  t.run(2, 0);
  EXPECT_NEAR(t.r.DrainParams(DrainSlot::M2Fn), std::log(20.0) - 0.75, 1e-12);
}

// L = (32/pi^2)(kh/kw)(l/dw)^2 = 3.24227788 * 2e-4 * 9070.29478 = 5.88168322.
constexpr double kL = 5.8816832227751625;

TEST(DrainFactors, MethodThreeAlwaysCountsWellResistance) {
  Drain t;
  t.run(3, 0);
  t.expect_params({8.0, 10.0, 1.05, kF10, 2e-8, 0.0, kF10 + 0.8 * kL});
  t.expect_report({1.05, 0.105, 10.0, kF10, 0.0, 0.0, kF10 + 0.8 * kL});
  t.run(3, 1);
  t.expect_params({8.0, 10.0, 1.05, kF10, 2e-8, kL, kF10 + 0.8 * kL});
  t.expect_report({1.05, 0.105, 10.0, kF10, 0.0, kL, kF10 + 0.8 * kL});
}

TEST(DrainFactors, MethodFourFoldsSmearIntoTheSpacingRatio) {
  // With smear ne = n (ds/dw)^(kh/ks - 1) = 10 * 3^3 = 270.
  struct Case {
    int flag;
    double ne, fne, L, total, report4;
  };
  const Case cases[] = {
      {0, 10.0, 0.0, 0.0, kF10, kF10},
      {1, 10.0, 0.0, kL, 0.8 * kL, 0.0},  // well resistance only: 0.8 L, no F(n) term
      {2, 270.0, kF270, 0.0, kF270, 0.0},
      {3, 270.0, kF270, kL, 0.8 * kL + kF270, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "flag " << c.flag);
    Drain t;
    t.run(4, c.flag);
    t.expect_params({8.0, 10.0, 1.05, 2e-8, c.fne, c.L, c.total});
    t.expect_report({1.05, 0.105, c.ne, c.report4, c.fne, c.L, c.total});
  }
}

TEST(DrainFactors, CompositeGroundZones) {
  // Square pattern, s = 1, s2 = 4, dw = 0.1128: De = 1.128, 4.512 and 1.128 * sqrt(4) = 2.256, so
  // n = 10, 40, 20; weights (s/2)^2 = 0.25, (s2/2)^2 = 4, (sqrt(s s2)/2)^2 = 1.
  Drain t;
  t.f.store.CalcOption(CalcOpt::CompositeGround) = 1;
  t.f.store.ImprovementTable(ImprovementRow::Pattern, 1) = 1.0;
  t.f.store.ImprovementTable(ImprovementRow::Diameter, 1) = 0.1128;
  t.f.store.ImprovementExtraC(1) = 4.0;
  t.run(1, 0);
  const double de[] = {1.128, 4.512, 2.256};
  const double F[] = {kF10, kF40, kF20};
  const double w[] = {0.25, 4.0, 1.0};
  for (int z = 1; z <= 3; ++z) {
    EXPECT_DOUBLE_EQ(t.r.DrainParamsZoned(DrainSlot::Thickness, z), 8.0);
    EXPECT_NEAR(t.r.DrainParamsZoned(DrainSlot::M1De, z), de[z - 1], 1e-15);
    EXPECT_NEAR(t.r.DrainParamsZoned(DrainSlot::M1F, z), F[z - 1], 1e-12);
    EXPECT_DOUBLE_EQ(t.r.DrainParamsZoned(DrainSlot::ZoneWeight, z), w[z - 1]);
  }
  for (int i = 1; i < DrainSlot::ZoneWeight; ++i) EXPECT_EQ(t.r.DrainParamsZoned(i, 1), t.r.DrainParams(i));
  double De = 0.0, Fz = 0.0;  // the degree functions read each zone by the method's slots
  ASSERT_TRUE(drain_diameter_and_factor(t.r.DrainParamsZoned, 2, 1, De, Fz));
  EXPECT_NEAR(Fz, kF40, 1e-12);
  // A pattern other than 1 and 2 keeps the plain De = 1.05 s in every zone.
  t.f.store.ImprovementTable(ImprovementRow::Pattern, 1) = 3.0;
  t.run(1, 0);
  for (int z = 1; z <= 3; ++z) EXPECT_DOUBLE_EQ(t.r.DrainParamsZoned(DrainSlot::M1De, z), 1.05);
  EXPECT_DOUBLE_EQ(t.r.DrainParamsZoned(DrainSlot::ZoneWeight, 2), 4.0);
}

TEST(DrainFactors, MethodOutsideOneToFourWritesNoRecordButZoneWeights) {
  for (int d : {0, 5}) {
    Drain t;
    t.r.DrainParams.fill(7.0);
    t.run(d, 0);
    for (int i = 1; i <= 15; ++i) EXPECT_EQ(t.r.DrainParams(i), 7.0);
    t.expect_report({});
    // In composite ground the zones still get their weights (s = 1, s2 = 4: 0.25, 4, 1), so a zoned mean
    // over them is defined.
    t.f.store.CalcOption(CalcOpt::CompositeGround) = 1;
    t.f.store.ImprovementExtraC(1) = 4.0;
    t.run(d, 0);
    EXPECT_DOUBLE_EQ(t.r.DrainParamsZoned(DrainSlot::ZoneWeight, 1), 0.25);
    EXPECT_DOUBLE_EQ(t.r.DrainParamsZoned(DrainSlot::ZoneWeight, 2), 4.0);
    EXPECT_DOUBLE_EQ(t.r.DrainParamsZoned(DrainSlot::ZoneWeight, 3), 1.0);
    t.expect_report({});
  }
}

}  // namespace
}  // namespace consol1d::testing
