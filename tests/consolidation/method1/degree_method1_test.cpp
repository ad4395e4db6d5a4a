// Method-1 degree functions, equivalent time, rebound and drain time-shift search against hand calculations
// and published Terzaghi values.
#include "consolidation/method1/degree_method1.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "consolidation/shared/degree_blocks.hpp"
#include "consolidation/shared/drain_factors.hpp"

namespace consol1d {
namespace {

constexpr double kPi = 3.141592653589793;

class Method1Degree : public ::testing::Test {
 protected:
  void SetUp() override {
    store.CalcOption.allocate_bounds({0}, {CalcOpt::Last + 1});
    store.ImprovementTable.allocate(ImprovementRow::Count, 1);
    store.ImprovementExtraC.allocate(1);
    store.MaterialTable.allocate(MaterialRow::Count, 1);
    store.AnalysisDuration = 1000.0;
    allocate_drain_records(work.Drain);
    work.EquivTimeZoned.allocate(3);
    work.ReboundShiftZoned.allocate(3);
  }
  // Improvement set 1 with drain-factor method d and kind `kind`; the sublayer uses it.
  void drains(int d, int kind = 1) {
    store.ImprovementTable(ImprovementRow::Kind, 1) = kind;
    store.ImprovementTable(ImprovementRow::DrainMethod, 1) = d;
    in.improvement = 1;
  }
  ModelStore store;
  Method1Arrays work;
  Method1DegreeInputs in;
};

// Published values of Terzaghi's average degree (U, Tv) and the two-branch approximation: the table values
// are given to three figures and the approximation stays within 0.1 % of U everywhere.
TEST_F(Method1Degree, VerticalDegreeFollowsTerzaghi) {
  in.cv = 0.001;
  in.Hdr = 1.0;  // T = days / 1000
  const struct {
    double Tv, U;
  } published[] = {{0.0077, 0.1}, {0.0314, 0.2}, {0.0707, 0.3}, {0.126, 0.4}, {0.197, 0.5},
                   {0.287, 0.6},  {0.403, 0.7},  {0.567, 0.8},  {0.848, 0.9}, {1.129, 0.95}};
  for (const auto& row : published) {
    EXPECT_NEAR(degree_after_loading(store, work, in, row.Tv * 1000.0), row.U, 1.5e-3) << "Tv " << row.Tv;
  }
  // Tv = 0.848 is exactly the point of the logarithmic branch: 1 - 10^((1.781 - 0.848)/0.933)/100 = 0.9.
  EXPECT_NEAR(degree_after_loading(store, work, in, 848.0), 0.9, 1e-12);
}

// The branch switches where sqrt(4T/pi) passes 0.53, at T = pi 0.53^2 / 4 = 0.220618..., not at a value of
// T; the two forms nearly coincide there.
TEST_F(Method1Degree, VerticalDegreeSwitchesOnTheFirstApproximation) {
  in.cv = 1.0;
  in.Hdr = 1.0;
  const double Tswitch = kPi * 0.53 * 0.53 / 4.0;
  const double below = Tswitch - 1e-4, above = Tswitch + 1e-4;
  EXPECT_NEAR(degree_after_loading(store, work, in, below), 0.5298798694473367, 1e-13);  // sqrt(4T/pi)
  EXPECT_NEAR(degree_after_loading(store, work, in, above), 0.5297512979982557, 1e-13);  // logarithmic form
  EXPECT_NEAR(vertical_degree(above), 1.0 - std::pow(10.0, (1.781 - above) / 0.933) / 100.0, 1e-15);
}

// During construction half the elapsed construction time counts, after it the time from the middle of the
// period; the equivalent time adds to both; drains add their shift, removal stages their rebound shift.
TEST_F(Method1Degree, TimeArgumentsOfTheLoadingAndRemovalFamilies) {
  in.cv = 0.001;
  in.Hdr = 1.0;
  in.ts = 10.0;
  in.te = 110.0;
  const auto uv = [](double T) { return std::sqrt(4.0 * T / kPi); };            // every T below stays under 0.22
  EXPECT_NEAR(degree_during_loading(store, work, in, 60.0), uv(0.025), 1e-15);  // (60 - 10)/2 = 25 days
  EXPECT_NEAR(degree_after_loading(store, work, in, 160.0), uv(0.1), 1e-15);    // 160 - 60 = 100 days
  in.teq = 40.0;
  in.tshift = 1000.0;  // no drains: the drain shift does not count
  EXPECT_NEAR(degree_during_loading(store, work, in, 60.0), uv(0.065), 1e-15);
  EXPECT_NEAR(degree_after_loading(store, work, in, 160.0), uv(0.14), 1e-15);
  in.trb = 20.0;  // the rebound shift counts without drains as well
  EXPECT_NEAR(degree_during_removal(store, work, in, 60.0), uv(0.085), 1e-15);
  EXPECT_NEAR(degree_after_removal(store, work, in, 160.0), uv(0.16), 1e-15);
}

// Drain method 2 under a 1.2 m square grid (De = 1.128 x 1.2 = 1.3536 m) of 50 mm drains, drain length
// l = 3 m, kh/kw = 1e-5, smear zone ds = 0.15 m with kh/ks = 3. By hand: n = 27.072 >= 20, so
// Fn = ln n - 0.75 = 2.548500; Fs = 2 ln 3 = 2.197225; Fr = pi z (2l - z) kh / (kw pi dw^2/4) with z = 1.5:
// 0.108000; F = Fn = 2.548500 without smear and well resistance, Fn + Fs + Fr = 4.853725 with both. With
// ch = 0.02 m2/day, 50 days after an instantaneous load: Th = 50 x 0.02 / 1.3536^2 = 0.545780 and
// Uh = 1 - exp(-8 Th / F) = 0.819724 and 0.593255.
TEST_F(Method1Degree, RadialDegreeOfADrainWithAndWithoutSmearAndWellResistance) {
  store.MaterialTable(MaterialRow::Kh, 1) = 1e-9;  // kh
  store.ImprovementTable(ImprovementRow::Pattern, 1) = 1.0;
  store.ImprovementTable(ImprovementRow::Spacing, 1) = 1.2;
  store.ImprovementTable(ImprovementRow::Diameter, 1) = 0.05;
  store.ImprovementTable(ImprovementRow::Kw, 1) = 1e-4;  // kw
  store.ImprovementTable(ImprovementRow::SmearDiameter, 1) = 0.15;
  store.ImprovementTable(ImprovementRow::KhKsRatio, 1) = 3.0;
  store.SublayerCount.allocate(1);
  const Column column = point_column(store, 1);
  column.Coef.SublayerThickness.allocate(1);
  column.Coef.GroupDrainThickness.allocate(1);
  column.Coef.GroupKh.allocate(1);
  column.Coef.SublayerThickness(1) = 6.0;
  column.Coef.GroupDrainThickness(1) = 3.0;
  column.Coef.GroupKh(1) = 1e-9;
  drains(2);
  in.ch = 0.02;
  in.cv = 0.01;
  in.Hdr = 3.0;
  const struct {
    int flag;
    double Uh;
  } cases[] = {{0, 0.8197238548830321}, {3, 0.5932548076307704}};
  for (const auto& c : cases) {
    store.ImprovementTable(ImprovementRow::SmearWell, 1) = c.flag;
    compute_drain_factors(store, column, 1, 1, 1, work.Drain);
    store.CalcOption(CalcOpt::CombineDegrees) = 0;
    EXPECT_NEAR(degree_after_loading(store, work, in, 50.0), c.Uh, 1e-6) << "flag " << c.flag;
    // Radial and vertical flow combined: Uv = sqrt(4 x 50 x 0.01 / 9 / pi) = 0.265962.
    store.CalcOption(CalcOpt::CombineDegrees) = 2;
    const double Uv = 0.2659615202676218;
    EXPECT_NEAR(degree_after_loading(store, work, in, 50.0), 1.0 - (1.0 - c.Uh) * (1.0 - Uv), 1e-6);
    // A removal stage uses the radial degree alone.
    EXPECT_NEAR(degree_after_removal(store, work, in, 50.0), c.Uh, 1e-6);
  }
}

// Composite ground, zoned drains (kind 4), method 1 (De in slot 2, F in slot 3): De = 1, F = 2, ch = 0.01
// and zone equivalent times 0, 50, 100 days give, 100 days after the load, Th = 1, 1.5, 2 and
// Uz = 1 - e^-4, 1 - e^-6, 1 - e^-8; with weights 1, 2, 3 the mean counting zone 3 twice is
// (U1 + 2 U2 + 6 U3) / 9 = 0.997190 (the plain mean would be 0.992957). Other kinds use zone 1.
TEST_F(Method1Degree, ZonedDrainsCountTheThirdZoneTwice) {
  store.CalcOption(CalcOpt::CompositeGround) = 1;
  drains(1, 4);
  in.ch = 0.01;
  in.teq = 500.0;  // composite ground reads the zones' equivalent times instead
  for (int z = 1; z <= 3; ++z) {
    work.Drain.DrainParamsZoned(DrainSlot::M1De, z) = 1.0;
    work.Drain.DrainParamsZoned(DrainSlot::M1F, z) = 2.0;
    work.Drain.DrainParamsZoned(DrainSlot::ZoneWeight, z) = z;
    work.EquivTimeZoned(z) = 50.0 * (z - 1);
  }
  EXPECT_NEAR(degree_after_loading(store, work, in, 100.0), 0.9971904534433909, 1e-12);
  drains(1, 1);
  work.Drain.DrainParams(DrainSlot::M1De) = 5.0;  // the plain record is not read in composite ground
  EXPECT_NEAR(degree_after_loading(store, work, in, 100.0), 1.0 - std::exp(-4.0), 1e-12);
  // Removal: each zone adds its own rebound shift.
  work.ReboundShiftZoned(1) = 50.0;
  EXPECT_NEAR(degree_after_removal(store, work, in, 100.0), 1.0 - std::exp(-6.0), 1e-12);
}

// A drain method outside 0..4, or a composite-ground switch other than 0 and 1, consolidates nothing.
TEST_F(Method1Degree, UnknownDrainMethodOrGroundModeGivesZero) {
  in.cv = in.ch = 0.01;
  in.Hdr = 1.0;
  drains(7);
  EXPECT_EQ(degree_after_loading(store, work, in, 50.0), 0.0);
  EXPECT_EQ(degree_during_removal(store, work, in, 50.0), 0.0);
  EXPECT_EQ(equivalent_time(store, work, in, 1.0, 0.5), 0.0);
  drains(0);
  store.CalcOption(CalcOpt::CompositeGround) = 2;
  EXPECT_EQ(degree_after_loading(store, work, in, 50.0), 0.0);
}

// The equivalent time is the time at which the stage's own curve reaches Sprev / S, by the inverse of the
// branch that applies: Ur <= 0.53: L^2 pi Ur^2 / (4c); above: L^2 (1.781 - 0.933 log10(100 - 100 Ur)) / c.
// With L = 5, c = 0.025: Ur = 0.3 gives 70.685835 days, Ur = 0.8 gives 567.139014, and Sprev >= S (or
// S <= 0) takes Ur = 0.9999: 25 (1.781 + 1.866) / 0.025 = 3647 days.
TEST_F(Method1Degree, EquivalentTimeReproducesTheSettlementReached) {
  in.cv = 0.025;
  in.Hdr = 5.0;
  const struct {
    double S, Sprev, teq, U;
  } cases[] = {{1.0, 0.3, 70.68583470577035, 0.3},
               {2.0, 1.6, 567.1390140455052, 0.8},
               {1.0, 1.2, 3647.0, 0.9999},
               {0.0, 0.5, 3647.0, 0.9999},
               {-1.0, 0.5, 3647.0, 0.9999}};
  for (const auto& c : cases) {
    in.teq = equivalent_time(store, work, in, c.S, c.Sprev);
    EXPECT_NEAR(in.teq, c.teq, 1e-8) << c.S << " " << c.Sprev;
    EXPECT_NEAR(degree_after_loading(store, work, in, 0.0), c.U, 1e-12);  // entered where it left off
  }
  // Drains invert with De and ch (method 1: De in slot 2): 1.2^2 pi 0.09 / (4 x 0.02) = 5.089380 days.
  drains(1);
  in.ch = 0.02;
  work.Drain.DrainParams(DrainSlot::M1De) = 1.2;
  EXPECT_NEAR(equivalent_time(store, work, in, 1.0, 0.3), 5.089380098815465, 1e-12);
  // Composite ground: zoned drains invert per zone with the zone's De; other kinds copy teq to zone 1.
  store.CalcOption(CalcOpt::CompositeGround) = 1;
  drains(1, 4);
  for (int z = 1; z <= 3; ++z) work.Drain.DrainParamsZoned(DrainSlot::M1De, z) = 1.2 * z;
  equivalent_time(store, work, in, 1.0, 0.3);
  for (int z = 1; z <= 3; ++z) EXPECT_NEAR(work.EquivTimeZoned(z), 5.089380098815465 * z * z, 1e-9) << z;
  drains(1, 1);
  work.EquivTimeZoned.fill(0.0);
  equivalent_time(store, work, in, 1.0, 0.3);
  EXPECT_NEAR(work.EquivTimeZoned(1), 5.089380098815465, 1e-12);
}

// A coefficient of consolidation of 0 consolidates nothing at any time: the curve is entered at its start
// (teq = 0) and a rebound takes no shift of its own (trb = (ts + te)/2 - teq - ts), instead of a division
// by zero. The degree stays 0 either way.
TEST_F(Method1Degree, ZeroCoefficientEntersTheCurveAtItsStart) {
  in.Hdr = 5.0;
  in.cv = 0.0;
  for (const double Sprev : {0.0, 0.3, 0.8, 1.5}) {
    in.teq = equivalent_time(store, work, in, 1.0, Sprev);
    EXPECT_EQ(in.teq, 0.0) << Sprev;
    EXPECT_EQ(degree_after_loading(store, work, in, 40.0), 0.0);
  }
  drains(1);
  in.cv = 0.01;
  in.ch = 0.0;
  work.Drain.DrainParams(DrainSlot::M1De) = 1.2;
  work.Drain.DrainParams(DrainSlot::M1F) = 2.0;
  EXPECT_EQ(equivalent_time(store, work, in, 1.0, 0.8), 0.0);
}

// A point store with one sublayer 0..-10 m of material 1 (p0 = 50) and the stress and void ratio of each
// stage, for the rebound.
class Method1Rebound : public Method1Degree {
 protected:
  void SetUp() override {
    Method1Degree::SetUp();
    store.StageCount = 2;
    store.LayerCount = 1;
    store.CalcPointCount = 1;
    store.SublayerCount.allocate(1);
    store.SublayerCount(1) = 1;
    store.SublayerElevation.allocate(2, 1, 1);
    store.SublayerElevation(2, 1, 1) = -10.0;
    store.SublayerMaterial.allocate(1, 1);
    store.SublayerMaterial(1, 1) = 1;
    store.InitialStress.allocate(1, 1);
    store.InitialStress(1, 1) = 50.0;
    store.CumStress.allocate(2, 1, 1);
    store.CumStress(1, 1, 1) = 50.0;
    store.CumStress(2, 1, 1) = 10.0;
    store.VoidRatioAtEnd.allocate(2, 1, 1);
    store.VoidRatioAtEnd(1, 1, 1) = 1.0;
    store.VoidRatioAtEnd(2, 1, 1) = 1.02;
    store.MaterialTable(MaterialRow::SettlementMethod, 1) = 1;
    store.MaterialTable(MaterialRow::Cs, 1) = 0.1;  // Cs
    in.cv = 0.025;
    in.Hdr = 5.0;
    in.ts = 100.0;
    in.te = 100.0;
  }
};

// Swelling from the end of stage 1 (p0 + 50 = 100) to stage 2 (p0 + 10 = 60) over H' = 10 - Sprev:
// R = Cs H' / (1 + e) log10(100/60) with e = 1.0; Sprev = 0.6: R = 0.1 x 9.4 / 2 x 0.2218487 = 0.1042689.
TEST_F(Method1Rebound, SwellingIndexReboundAndTheShiftThatStartsTheCurveThere) {
  const Column column = point_column(store, 1);
  const double R = 0.1 * 9.4 / 2.0 * std::log10(100.0 / 60.0);
  ASSERT_NEAR(R, 0.10426891, 1e-8);
  const Rebound r = rebound(store, column, work, 1, 2, in, 1.0, 0.6);
  EXPECT_FALSE(r.held);
  EXPECT_NEAR(r.Srb, 0.6 - R, 1e-15);
  // The removal curve of the stage starts from Srb at ts: S U(ts) = Srb.
  in.trb = r.trb;
  EXPECT_NEAR(1.0 * degree_during_removal(store, work, in, 100.0), r.Srb, 1e-12);
  // Without drains the shift inverts the small-degree branch only: for S = 0.7, U' = Srb/S = 0.708187 and
  // T = pi U'^2 / 4 = 0.393900, where the degree takes its logarithmic branch: 0.7 x 0.693303 = 0.485312.
  in.trb = rebound(store, column, work, 1, 2, in, 0.7, 0.6).trb;
  EXPECT_NEAR(0.7 * degree_during_removal(store, work, in, 100.0), 0.48531215688836277, 1e-12);
  // Drains invert the radial degree exactly (method 1: De = 1.2 in slot 2, F = 2 in slot 3).
  drains(1);
  in.ch = 0.02;
  work.Drain.DrainParams(DrainSlot::M1De) = 1.2;
  work.Drain.DrainParams(DrainSlot::M1F) = 2.0;
  in.trb = rebound(store, column, work, 1, 2, in, 0.7, 0.6).trb;
  EXPECT_NEAR(0.7 * degree_during_removal(store, work, in, 100.0), r.Srb, 1e-12);
}

TEST_F(Method1Rebound, ZeroCoefficientTakesNoShiftOfItsOwn) {
  const Column column = point_column(store, 1);
  in.cv = 0.0;
  in.ts = 100.0;
  in.te = 120.0;
  in.teq = 30.0;
  // trb = tau - ts with tau = (ts + te)/2 - teq: 110 - 30 - 100 = -20, with and without drains.
  EXPECT_EQ(rebound(store, column, work, 1, 2, in, 1.0, 0.6).trb, -20.0);
  drains(1);
  in.ch = 0.0;
  work.Drain.DrainParams(DrainSlot::M1De) = 1.2;
  work.Drain.DrainParams(DrainSlot::M1F) = 2.0;
  EXPECT_EQ(rebound(store, column, work, 1, 2, in, 1.0, 0.6).trb, -20.0);
}

TEST_F(Method1Rebound, HeldReboundVoidRatioMethodAndOtherMethods) {
  const Column column = point_column(store, 1);
  // Srb = 0.4957311 >= S = 0.4: the rebound holds the curve there.
  Rebound r = rebound(store, column, work, 1, 2, in, 0.4, 0.6);
  EXPECT_TRUE(r.held);
  EXPECT_NEAR(r.Srb, 0.6 - 0.10426891, 1e-8);
  // S = 0 with Srb > 0 holds too.
  EXPECT_TRUE(rebound(store, column, work, 1, 2, in, 0.0, 0.6).held);
  // Method 2 swells by the void ratios of the two stages: (1.02 - 1.0) / 2 x 9.4 = 0.094.
  store.MaterialTable(MaterialRow::SettlementMethod, 1) = 2;
  EXPECT_NEAR(rebound(store, column, work, 1, 2, in, 0.7, 0.6).Srb, 0.6 - 0.094, 1e-14);
  // Any other method rebounds nothing.
  store.MaterialTable(MaterialRow::SettlementMethod, 1) = 3;
  r = rebound(store, column, work, 1, 2, in, 0.7, 0.6);
  EXPECT_EQ(r.Srb, 0.6);
  EXPECT_FALSE(r.held);
  // A rebound to 0 or below starts the removal curve at the middle of the construction period less teq.
  store.MaterialTable(MaterialRow::SettlementMethod, 1) = 1;
  in.teq = 30.0;
  in.te = 140.0;
  r = rebound(store, column, work, 1, 2, in, 0.7, 0.05);
  EXPECT_LT(r.Srb, 0.0);
  EXPECT_NEAR(r.trb, (100.0 + 140.0) / 2.0 - 30.0 - 100.0, 1e-12);
}

// A removal in stage 1 swells from the stage-0 state, which reads as no stress and a void ratio of 0:
// R = 0.1 x 10 / 1 x log10(50 / 100) = -0.301030 (the first stage here adds stress).
TEST_F(Method1Rebound, RemovalInTheFirstStageReadsStageZeroAsZero) {
  const Column column = point_column(store, 1);
  const Rebound r = rebound(store, column, work, 1, 1, in, 1.0, 0.0);
  EXPECT_NEAR(r.Srb, 0.0 - 0.1 * 10.0 * std::log10(50.0 / 100.0), 1e-14);
}

// The search brackets 100 days back for a curve that is ahead (dS > 0), steps the bracket while the sign
// holds, then bisects; traced by hand for dS = +, +, -, +.
TEST_F(Method1Degree, TimeShiftSearchStepsThenBisects) {
  double tshift = 0.0;
  std::int32_t n = 0;
  bool done = false;
  const struct {
    double dS;
    double tshift;
  } trace[] = {{+1.0, -100.0}, {+1.0, -200.0}, {-1.0, -150.0}, {+1.0, -175.0}};
  for (const auto& step : trace) {
    drain_time_shift_search(store, store.Method1.Search, step.dS, tshift, n, done);
    EXPECT_EQ(tshift, step.tshift);
    EXPECT_FALSE(done);
  }
  EXPECT_EQ(n, 4);
  EXPECT_EQ(store.Method1.Search.Lower, -200);
  EXPECT_EQ(store.Method1.Search.Upper, -150);
}

// Against a mismatch that grows with the shift, dS = 0.01 (tshift - x), the search ends within 2 days above
// the root x with the curve not behind (dS >= 0), well before 100 iterations.
TEST_F(Method1Degree, TimeShiftSearchSettlesWithinTwoDays) {
  for (double root : {-137.3, 12.6, 260.2, -3.5}) {
    store.Method1.Search = TimeShiftSearch{};
    double tshift = 0.0;
    std::int32_t n = 0;
    bool done = false;
    while (!done) drain_time_shift_search(store, store.Method1.Search, 0.01 * (tshift - root), tshift, n, done);
    EXPECT_GE(tshift, root) << root;
    EXPECT_LE(tshift, root + 3.0) << root;
    EXPECT_LT(n, 30) << root;
  }
}

// A curve that stays behind (dS < 0) is never accepted: the 101st call stops the search at the shift tried
// before it (100 calls stepping by 100 days: 10000).
TEST_F(Method1Degree, TimeShiftSearchStopsAfterOneHundredIterations) {
  store.AnalysisDuration = 100000.0;  // the bracket may walk far
  double tshift = 0.0;
  std::int32_t n = 0;
  bool done = false;
  for (int call = 1; call <= 100; ++call) drain_time_shift_search(store, store.Method1.Search, -1.0, tshift, n, done);
  EXPECT_FALSE(done);
  EXPECT_EQ(tshift, 10000.0);
  drain_time_shift_search(store, store.Method1.Search, -1.0, tshift, n, done);
  EXPECT_TRUE(done);
  EXPECT_EQ(n, 101);
  EXPECT_EQ(tshift, 10000.0);
}

}  // namespace
}  // namespace consol1d
