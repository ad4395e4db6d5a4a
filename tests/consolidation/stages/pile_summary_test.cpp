// Compaction-pile summary: as = pi d^2/4 / A with A = s^2 (square) or s^2 sqrt(3)/2 (triangular),
// mu_c = 1/((n - 1) as + 1), mu_s = n mu_c; values worked out by hand.
#include "consolidation/stages/pile_summary.hpp"

#include <gtest/gtest.h>

namespace consol1d {
namespace {

struct PileSet {
  double kind, pattern, spacing, diameter, n_sand, n_gravel, flag;
};

TEST(PileSummary, AreaRatioAndStressSharing) {
  const PileSet sets[] = {
      {3, 1, 2.0, 0.8, 3.0, 9.0, 1.0},  // sand piles, square: A = 4, as = 0.1256637
      {6, 2, 2.0, 0.7, 9.0, 4.0, 1.0},  // gravel piles, triangular: A = 3.4641016, as = 0.1110952
      {3, 1, 2.0, 0.8, 3.0, 9.0, 0.0},  // no composite-strength flag
      {6, 3, 2.0, 0.7, 9.0, 4.0, 1.0},  // no known pattern
      {1, 1, 2.0, 0.8, 3.0, 9.0, 1.0},  // drains
  };
  ModelStore store;
  store.ImprovementCount = 5;
  store.ImprovementTable.allocate(ImprovementRow::Count, 5);
  store.ImprovementExtraA.allocate(5, 5);
  store.ImprovementExtraB.allocate(4, 5);
  for (std::int32_t i = 1; i <= 5; ++i) {
    const PileSet& p = sets[i - 1];
    store.ImprovementTable(ImprovementRow::Kind, i) = p.kind;
    store.ImprovementTable(ImprovementRow::Pattern, i) = p.pattern;
    store.ImprovementTable(ImprovementRow::Spacing, i) = p.spacing;
    store.ImprovementTable(ImprovementRow::Diameter, i) = p.diameter;
    store.ImprovementExtraA(PileRow::ConcentrationRatio, i) = p.n_sand;
    store.ImprovementExtraB(PileRow::ConcentrationRatio, i) = p.n_gravel;
    store.ImprovementExtraA(PileRow::CompositeStrength, i) = p.flag;
  }
  store.PileSummary.allocate(5, 5);
  store.PileSummary.fill(7.0);  // the summary starts from zeros
  summarize_compaction_piles(store);

  const double expected[5][3] = {
      {0.1256637, 0.7991514, 2.3974541},  // n = 3: 1/(2 as + 1), 3/(2 as + 1)
      {0.1110952, 0.7500268, 3.0001073},  // n = 4: 1/(3 as + 1), 4/(3 as + 1)
      {0, 0, 0},
      {0, 0, 0},
      {0, 0, 0},
  };
  for (std::int32_t i = 1; i <= 5; ++i) {
    for (std::int32_t k = 1; k <= 3; ++k) EXPECT_NEAR(store.PileSummary(k, i), expected[i - 1][k - 1], 1e-7);
    EXPECT_EQ(store.PileSummary(PileSummaryRow::Spare4, i), 0.0);
    EXPECT_EQ(store.PileSummary(PileSummaryRow::Spare5, i), 0.0);
  }
}

}  // namespace
}  // namespace consol1d
