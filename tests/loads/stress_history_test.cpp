// Initial stress and stage stress histories of calculation points and soil elements.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "load_fixture.hpp"
#include "loads/load_distribution.hpp"
#include "loads/stress_evaluators.hpp"

namespace consol1d::testing {
namespace {

TEST(InitialStress, WaterLevelSplitsWetAndBuoyantWeight) {
  // Sublayers 0..-2 (wet 18, saturated 20), -2..-6 (16, 17), -6..-8 (18, 20); water 10. Hand sums of the
  // layers above plus the upper half of each sublayer.
  struct Case {
    double water;
    std::array<double, 3> expected;
  };
  // With water at -3, the upper half of sublayer 2 reaches down to -4: 1 deep at 16 plus 1 deep at
  // 17 - 10 = 7, on top of 18 x 2 = 36, gives 59.
  const Case cases[] = {
      {-100.0, {18.0, 36.0 + 32.0, 36.0 + 64.0 + 18.0}},
      {1.0, {10.0, 20.0 + 14.0, 20.0 + 28.0 + 10.0}},
      {-3.0, {18.0, 36.0 + (16.0 + 7.0), 36.0 + (16.0 + 21.0) + 10.0}},  // above the middle of sublayer 2
      {-5.0, {18.0, 36.0 + 32.0, 36.0 + (48.0 + 7.0) + 10.0}},           // below the middle of sublayer 2
  };
  for (const Case& c : cases) {
    LoadFixture f(1, 3);
    // sublayer copies the layer's material, so this has to come first; otherwise sublayer 3 would
    // weigh 20 and 21 instead of 18 and 20.
    f.store.LayerMaterial(3) = 1;
    f.sublayer(1, 1, 0.0, -2.0, 1);
    f.sublayer(1, 2, -2.0, -6.0, 2);
    f.sublayer(1, 3, -6.0, -8.0, 3);
    f.store.WaterLevelAtPoint(1) = c.water;
    f.finish();
    distribute_point_loads(f.store);
    for (int j = 1; j <= 3; ++j)
      EXPECT_DOUBLE_EQ(f.store.InitialStress(j, 1), c.expected[j - 1]) << c.water << " " << j;
  }
}

// Point at x = 0 (and soil element 2 with the same column): sublayer 1 in layer 1 (0..-2, material 1),
// sublayer 2 in layer 2 (-2..-6, material 2). Both layers are 20 wide flat bodies; water far below.
// Line loads on the surface above the point: q = 10 pi, 40 pi and 100 pi, i.e. 2q/(pi z) = 20/z, 80/z and
// 200/z, so 5, 20 and 50 at the middle of sublayer 2 (z = 4) and 20, 80, 200 at sublayer 1 (z = 1).
LoadFixture history_fixture(int stages = 3) {
  LoadFixture f(stages);
  // The last argument gives soil element 2 the same sublayer, which lets the point and element
  // results be compared.
  f.sublayer(1, 1, 0.0, -2.0, 1, 2);
  f.sublayer(1, 2, -2.0, -6.0, 2, 2);
  f.layer_body(1, {{-10, 0}, {10, 0}}, {{-10, -2}, {10, -2}});
  f.layer_body(2, {{-10, -2}, {10, -2}}, {{-10, -6}, {10, -6}});
  f.line_load(1, 0.0, 0.0, 10.0 * kPi);
  f.line_load(2, 0.0, 0.0, 40.0 * kPi);
  f.line_load(3, 0.0, 0.0, 100.0 * kPi);
  return f;
}

void line_in(LoadFixture& f, int s, int n) {
  LoadFixture::list_in_stage(f.store.StageLineLoadCount, f.store.StageLineLoadList, s, n);
}
// Listing a layer adds stress only from stage 2 on and only while CalcOption(CalcOpt::LayerLoads)
// is set.
void layer_in(LoadFixture& f, int s, int layer) {
  LoadFixture::list_in_stage(f.store.StageLayerCount, f.store.StageLayerList, s, layer);
}

// One row of the rules table. total is the plain running sum over the stages; cumulative differs
// from it only where removed layers make the sum negative, and then leaves their part out.
struct HistoryCase {
  std::string rule;
  std::function<void(LoadFixture&)> setup;
  // Per sublayer j = 1, 2 and stage s = 1..3.
  std::array<std::array<double, 3>, 2> total, cumulative;
};

TEST(StressHistory, StageRulesTable) {
  // Layer 1 (18 x 2 = 36) as a layer load on sublayer 2: a 20 wide strip based 2 above the middle;
  // layer 1 refilled with material 3: 20 x 2 = 40; measured from the ground surface the depth is 4.
  const double layer1 = strip_centre(36.0, 10.0, 2.0);
  // About 39.87, against 35.88 for layer1, so replacing the layer changes the stress by only 3.99.
  const double refill = strip_centre(40.0, 10.0, 2.0);
  const double layer1FromSurface = strip_centre(36.0, 10.0, 4.0);
  // Simpson over 2..6 below the line (20/z) and over 0..2 (the top term is 0 at the load's own elevation).
  const double simpson2 = (10.0 + 4.0 * 5.0 + 20.0 / 6.0) / 6.0;
  const double simpson1 = (0.0 + 4.0 * 20.0 + 10.0) / 6.0;

  const std::vector<HistoryCase> cases = {
      {"stage material 0 adds nothing",
       [](LoadFixture& f) {
         for (int s = 1; s <= 3; ++s) line_in(f, s, 1);
         // Sublayer 2 lies in layer 2, so it keeps the 5 from stage 1 and gains nothing
         // afterwards, while sublayer 1 still collects 20 a stage.
         f.replacement_in_stage(2, 2, 0, 1);  // layer 2 emptied from stage 2 on
       },
       {{{20, 40, 60}, {5, 5, 5}}},
       {{{20, 40, 60}, {5, 5, 5}}}},
      {"layer loads never in stage 1, never on their own layer",
       [](LoadFixture& f) {
         f.store.CalcOption(CalcOpt::LayerLoads) = 1;
         // Stage 1 gives nothing although the layer is listed. Sublayer 1 lies in layer 1 itself,
         // so its row stays 0 in stage 2 as well.
         layer_in(f, 1, 1);
         layer_in(f, 2, 1);
       },
       {{{0, 0, 0}, {0, layer1, layer1}}},
       {{{0, 0, 0}, {0, layer1, layer1}}}},
      {"CalcOption(CalcOpt::LayerLoads) = 0: layer loads yield nothing",
       [](LoadFixture& f) { layer_in(f, 2, 1); },
       {{{0, 0, 0}, {0, 0, 0}}},
       {{{0, 0, 0}, {0, 0, 0}}}},
      {"negative stage negates loads but not replacements",
       [](LoadFixture& f) {
         // Sublayer 2 goes 5 - 5 + 39.87 = 39.87. The replacement acts although the layer load
         // option is not set here, and it gives nothing on sublayer 1, which lies in the replaced
         // layer.
         f.store.StageTable(StageRow::Code, 2) = -2;
         line_in(f, 1, 1);
         line_in(f, 2, 1);
         f.replacement_in_stage(2, 1, 3, 1);
       },
       {{{20, 0, 0}, {5, refill, refill}}},
       {{{20, 0, 0}, {5, refill, refill}}}},
      {"B < 0 and T < 0 selects A",
       [](LoadFixture& f) {
         // In the case names T is the running total; B is here its part from layer loads and A the
         // rest. On sublayer 2 T is 5 - 35.88 = -30.88 and then 25 - 35.88 = -10.88; with both B
         // and T negative the cumulative stress is A, so 5 and 25.
         f.store.CalcOption(CalcOpt::LayerLoads) = 1;
         f.store.StageTable(StageRow::Code, 2) = -1;  // removes layer 1
         line_in(f, 1, 1);
         layer_in(f, 2, 1);
         line_in(f, 3, 2);
       },
       {{{20, 20, 20}, {5, 5 - layer1, 25 - layer1}}},
       {{{20, 20, 20}, {5, 5, 25}}}},
      {"B < 0 and T >= 0 keeps T",
       [](LoadFixture& f) {
         // Line load 3 adds 50 on sublayer 2, so T climbs back to 55 - 35.88 = 19.12 in stage 3
         // and is used again; the increment there is 19.12 - 5 = 14.12.
         f.store.CalcOption(CalcOpt::LayerLoads) = 1;
         f.store.StageTable(StageRow::Code, 2) = -1;
         line_in(f, 1, 1);
         layer_in(f, 2, 1);
         line_in(f, 3, 3);
       },
       {{{20, 20, 20}, {5, 5 - layer1, 55 - layer1}}},
       {{{20, 20, 20}, {5, 5, 55 - layer1}}}},
      {"B = 0 and T < 0 keeps T",
       [](LoadFixture& f) {
         // A negated line load makes T negative but leaves B at 0, since no layer is removed, so
         // the negative total stands.
         f.store.StageTable(StageRow::Code, 1) = -2;
         line_in(f, 1, 1);
       },
       {{{-20, -20, -20}, {-5, -5, -5}}},
       {{{-20, -20, -20}, {-5, -5, -5}}}},
      {"replacement acts in stage 1 with nothing subtracted",
       [](LoadFixture& f) {
         f.store.CalcOption(CalcOpt::LayerLoads) = 1;
         // Layer loads give nothing in stage 1, so there is no paired stress to subtract and the
         // replacement counts in full.
         layer_in(f, 1, 1);
         f.replacement_in_stage(1, 1, 3, 1);
       },
       {{{0, 0, 0}, {refill, refill, refill}}},
       {{{0, 0, 0}, {refill, refill, refill}}}},
      {"replacement counts only the change from its paired layer load",
       [](LoadFixture& f) {
         // Stage 2 sums 35.88 from the layer and 39.87 - 35.88 from the replacement, which leaves
         // just the new fill.
         f.store.CalcOption(CalcOpt::LayerLoads) = 1;
         layer_in(f, 2, 1);
         f.replacement_in_stage(2, 1, 3, 1);
       },
       {{{0, 0, 0}, {0, refill, refill}}},
       {{{0, 0, 0}, {0, refill, refill}}}},
      {"replacement by nothing cancels its paired layer load",
       [](LoadFixture& f) {
         f.store.CalcOption(CalcOpt::LayerLoads) = 1;
         layer_in(f, 2, 1);
         f.replacement_in_stage(2, 1, 0, 1);
       },
       {{{0, 0, 0}, {0, 0, 0}}},
       {{{0, 0, 0}, {0, 0, 0}}}},
      {"DepthReference = 1 measures from the ground surface",
       [](LoadFixture& f) {
         f.store.CalcOption(CalcOpt::LayerLoads) = 1;
         // The depth below the surface at 0 is 4 rather than 2 from the layer's base, which lowers
         // the stress from 35.88 to 35.18.
         f.store.DepthReference = 1;
         layer_in(f, 2, 1);
       },
       {{{0, 0, 0}, {0, layer1FromSurface, layer1FromSurface}}},
       {{{0, 0, 0}, {0, layer1FromSurface, layer1FromSurface}}}},
      {"Simpson's rule",
       [](LoadFixture& f) {
         f.store.IntegrationRule = 2;
         line_in(f, 1, 1);
       },
       {{{simpson1, simpson1, simpson1}, {simpson2, simpson2, simpson2}}},
       {{{simpson1, simpson1, simpson1}, {simpson2, simpson2, simpson2}}}},
  };

  for (const HistoryCase& c : cases) {
    // Each case needs a new fixture, because the stage lists and counts only grow. finish has to
    // follow setup, as it derives stage materials from the lists setup fills.
    LoadFixture f = history_fixture();
    c.setup(f);
    f.finish();
    distribute_point_loads(f.store);
    const ModelStore& m = f.store;
    for (int j = 1; j <= 2; ++j) {
      for (int s = 1; s <= 3; ++s) {
        const double cum = c.cumulative[j - 1][s - 1];
        // Increments are differences of the cumulative stress, not of the total, so a switch
        // between A and T shows up in them.
        const double increment = s == 1 ? cum : cum - c.cumulative[j - 1][s - 2];
        EXPECT_NEAR(m.StressTotal(s, j, 1), c.total[j - 1][s - 1], 1e-9) << c.rule << ", j " << j << ", s " << s;
        EXPECT_NEAR(m.CumStress(s, j, 1), cum, 1e-9) << c.rule << ", j " << j << ", s " << s;
        EXPECT_NEAR(m.StressIncrement(s, j, 1), increment, 1e-9) << c.rule << ", j " << j << ", s " << s;
      }
    }
  }
}

TEST(StressHistory, NegativeStageNegatesEveryKindButReplacement) {
  // The same loads listed in a loading stage 1 and an unloading stage 2.
  LoadFixture f = history_fixture(2);
  ModelStore& m = f.store;
  m.StageTable(StageRow::Code, 2) = -1;
  m.CalcOption(CalcOpt::LayerLoads) = 1;
  f.embankment(1, {{-15, 0}, {-5, 2}, {5, 2}, {15, 0}}, {{-15, 0}, {15, 0}}, 3);
  m.PointLoadGeom(1, 1) = 1.0;
  m.PointLoadValue(1) = 100.0;
  m.StripLoadGeom(1, 1) = -2.0;
  m.StripLoadGeom(3, 1) = 3.0;
  m.StripLoadValue(1, 1) = m.StripLoadValue(2, 1) = 30.0;
  m.RectLoadGeom(1, 1) = -1.0;
  m.RectLoadGeom(3, 1) = -2.0;
  m.RectLoadGeom(4, 1) = m.RectLoadGeom(5, 1) = 3.0;
  m.RectLoadValue(1) = 50.0;
  for (int s = 1; s <= 2; ++s) {
    LoadFixture::list_in_stage(m.StageEmbCount, m.StageEmbList, s, 1);
    LoadFixture::list_in_stage(m.StagePointLoadCount, m.StagePointLoadList, s, 1);
    line_in(f, s, 1);
    LoadFixture::list_in_stage(m.StageStripLoadCount, m.StageStripLoadList, s, 1);
    LoadFixture::list_in_stage(m.StageRectLoadCount, m.StageRectLoadList, s, 1);
    layer_in(f, s, 1);
    f.replacement_in_stage(s, 1, 3, 1);
  }
  using Evaluator = double (*)(ModelStore&, std::int32_t, std::int32_t, double, std::int32_t, std::int32_t);
  // Layer loads and replacements are left out: the first give nothing in stage 1 to compare with,
  // and the second keep their sign.
  const std::pair<const char*, Evaluator> kinds[] = {{"embankment", embankment_load_stress},
                                                     {"point", point_load_stress},
                                                     {"line", line_load_stress},
                                                     {"strip", strip_load_stress},
                                                     {"rect", rect_load_stress}};
  for (const auto& [name, evaluate] : kinds) {
    const double loading = evaluate(m, 1, 1, 0.0, 2, 1);
    EXPECT_GT(loading, 0.0) << name;
    // Exact equality holds because both stages list the same loads and only the sign differs.
    EXPECT_EQ(evaluate(m, 1, 1, 0.0, 2, 2), -loading) << name;
  }
  // Layer loads are evaluated from stage 2 only: compare with the same stage made a loading stage.
  const double unloading = layer_load_stress(m, 1, 1, 0.0, 2, 2);
  // No pair_layer_stress call has stored a layer stress, so nothing is subtracted and the full
  // fill of 20 x 2 = 40 is expected, though stage 2 also lists layer 1.
  const double replaced = replacement_load_stress(m, 1, 1, 0.0, 2, 2);
  m.StageTable(StageRow::Code, 2) = 1;
  EXPECT_EQ(unloading, -layer_load_stress(m, 1, 1, 0.0, 2, 2));
  EXPECT_EQ(replaced, replacement_load_stress(m, 1, 1, 0.0, 2, 2));
  EXPECT_NEAR(replaced, strip_centre(40.0, 10.0, 2.0), 1e-9);
}

TEST(StressHistory, ReplacementByNothingIsMinusItsPairedLayerLoad) {
  LoadFixture f = history_fixture(2);
  f.store.CalcOption(CalcOpt::LayerLoads) = 1;
  layer_in(f, 2, 1);
  f.replacement_in_stage(2, 1, 0, 1);
  // Stores 7.5 as the layer stress of entry 1 in stage 2. With no new material the replacement is
  // 0 - 7.5; the value is arbitrary and shows that the stored one is used.
  pair_layer_stress(f.store, 1, 2, 7.5);
  EXPECT_EQ(f.store.StageLayerValue(1, 2), 7.5);
  EXPECT_EQ(replacement_load_stress(f.store, 1, 1, 0.0, 2, 2), -7.5);
}

TEST(StressHistory, StartStressForMethod2AddsThePreviousCumulativeStress) {
  // Initial stresses 18 and 36 + 32 = 68; cumulative stress as in the "B < 0 and T < 0" case.
  LoadFixture f = history_fixture();
  f.store.MethodSwitch = 2;
  f.store.CalcOption(CalcOpt::LayerLoads) = 1;
  f.store.StageTable(StageRow::Code, 2) = -1;
  line_in(f, 1, 1);
  layer_in(f, 2, 1);
  line_in(f, 3, 2);
  f.finish();
  distribute_point_loads(f.store);
  // Stage s starts from the initial stress plus the cumulative stress of stage s - 1: on sublayer
  // 2 that is 68, then 68 + 5 = 73 and again 73, because stage 2 keeps 5 instead of the negative
  // total.
  const std::array<std::array<double, 3>, 2> start = {{{18, 38, 38}, {68, 73, 73}}};
  for (int j = 1; j <= 2; ++j) {
    for (int s = 1; s <= 3; ++s) EXPECT_NEAR(f.store.StartStress(s, j, 1), start[j - 1][s - 1], 1e-9) << j << s;
  }
}

// Every kind of load over three stages, one of them unloading, under Simpson's rule.
LoadFixture all_kinds_fixture(int calcOption5) {
  LoadFixture f = history_fixture();
  ModelStore& m = f.store;
  m.IntegrationRule = 2;
  m.MethodSwitch = 2;
  m.CalcOption(CalcOpt::StressFill) = calcOption5;
  m.CalcOption(CalcOpt::LayerLoads) = 1;
  // Puts element 2 at the x of the point, which the exact comparison of the two needs.
  m.LayerX(2) = 0.0;
  m.StageTable(StageRow::Code, 3) = -1;
  f.embankment(1, {{-15, 0}, {-5, 2}, {5, 2}, {15, 0}}, {{-15, 0}, {15, 0}}, 3);
  LoadFixture::list_in_stage(m.StageEmbCount, m.StageEmbList, 1, 1);
  m.PointLoadGeom(1, 1) = 1.0;
  m.PointLoadValue(1) = 100.0;
  LoadFixture::list_in_stage(m.StagePointLoadCount, m.StagePointLoadList, 1, 1);
  line_in(f, 2, 2);
  m.StripLoadGeom(1, 1) = -2.0;
  m.StripLoadGeom(3, 1) = 3.0;
  m.StripLoadValue(1, 1) = m.StripLoadValue(2, 1) = 30.0;
  LoadFixture::list_in_stage(m.StageStripLoadCount, m.StageStripLoadList, 2, 1);
  m.RectLoadGeom(1, 1) = -1.0;
  m.RectLoadGeom(3, 1) = -2.0;
  m.RectLoadGeom(4, 1) = m.RectLoadGeom(5, 1) = 3.0;
  m.RectLoadValue(1) = 50.0;
  LoadFixture::list_in_stage(m.StageRectLoadCount, m.StageRectLoadList, 2, 1);
  layer_in(f, 2, 1);
  f.replacement_in_stage(2, 1, 3, 1);
  layer_in(f, 3, 1);
  LoadFixture::list_in_stage(m.StageEmbCount, m.StageEmbList, 3, 1);
  f.finish();
  return f;
}

TEST(StressHistory, ElementAndPointOnTheSameColumnAgreeExactly) {
  LoadFixture f = all_kinds_fixture(0);
  distribute_point_loads(f.store);
  distribute_element_loads(f.store);
  const ModelStore& m = f.store;
  for (int j = 1; j <= 2; ++j) {
    // Point 1 and element 2 share sublayers, x and loads, so the results have to be identical, not
    // just close.
    EXPECT_EQ(m.InitialStress(j, 1), m.ElementInitialStress(j, 2));
    for (int s = 1; s <= 3; ++s) {
      EXPECT_EQ(m.StressTotal(s, j, 1), m.ElementStressTotal(s, j, 2)) << j << s;
      EXPECT_EQ(m.CumStress(s, j, 1), m.ElementCumStress(s, j, 2)) << j << s;
      EXPECT_EQ(m.StressIncrement(s, j, 1), m.ElementStressIncrement(s, j, 2)) << j << s;
      EXPECT_EQ(m.StartStress(s, j, 1), m.ElementStartStress(s, j, 2)) << j << s;
    }
  }
  EXPECT_NE(m.StressTotal(2, 2, 1), m.StressTotal(1, 2, 1));  // the stages do load the column
}

TEST(StressHistory, CalcOption5LeavesPointArraysZeroButFillsElements) {
  // The reference runs only the element distribution, so a match below also shows that neither the
  // option nor running the points first changes the element results.
  const LoadFixture reference = [] {
    LoadFixture f = all_kinds_fixture(0);
    distribute_element_loads(f.store);
    return f;
  }();
  LoadFixture f = all_kinds_fixture(1);
  distribute_point_loads(f.store);
  distribute_element_loads(f.store);
  const ModelStore& m = f.store;
  for (int j = 1; j <= 2; ++j) {
    for (int s = 1; s <= 3; ++s) {
      EXPECT_EQ(m.CumStress(s, j, 1), 0.0);
      EXPECT_EQ(m.StressIncrement(s, j, 1), 0.0);
      EXPECT_EQ(m.StartStress(s, j, 1), m.InitialStress(j, 1));  // nothing cumulated
      EXPECT_EQ(m.ElementCumStress(s, j, 2), reference.store.ElementCumStress(s, j, 2));
      EXPECT_EQ(m.ElementStressIncrement(s, j, 2), reference.store.ElementStressIncrement(s, j, 2));
    }
  }
  // Guards against a pass in which both sides are zero.
  EXPECT_NE(m.ElementCumStress(1, 2, 2), 0.0);
}

}  // namespace
}  // namespace consol1d::testing
