/*
 * Builds stage codes and checks the list of source stages that build_removal_list derives from
 * them: one entry for each negative stage, holding the last earlier stage with a positive code, or
 * 0.
 */
#include <gtest/gtest.h>

#include <vector>

#include "load_fixture.hpp"
#include "loads/load_distribution.hpp"

namespace consol1d::testing {
namespace {

TEST(RemovalStages, EachRemovalTakesTheLatestLoadingStageBeforeIt) {
  struct Case {
    std::vector<int> codes;
    std::vector<int> sources;
  };
  // In the first case stages 3 and 5 remove; stage 4 has code 0 and does not load, so both point
  // back to stage 2.
  const Case cases[] = {
      {{1, 1, -1, 0, -1}, {2, 2}},
      {{-1, 1}, {0}},  // nothing loaded before the first stage
      {{1, -1, -2, 0, 2, -1}, {1, 1, 5}},
  };
  for (const Case& c : cases) {
    LoadFixture f(static_cast<int>(c.codes.size()));
    for (std::size_t s = 0; s < c.codes.size(); ++s) f.store.StageTable(StageRow::Code, s + 1) = c.codes[s];
    build_removal_list(f.store);
    ASSERT_EQ(f.store.RemovalStageCount, static_cast<int>(c.sources.size()));
    for (std::size_t k = 0; k < c.sources.size(); ++k) EXPECT_EQ(f.store.RemovalSourceStage(k + 1), c.sources[k]);
  }
}

TEST(RemovalStages, WithoutRemovalStagesTheListIsNotAllocated) {
  LoadFixture f(3);
  f.store.StageTable(StageRow::Code, 2) = 0;
  build_removal_list(f.store);
  EXPECT_EQ(f.store.RemovalStageCount, 0);
  EXPECT_FALSE(f.store.RemovalSourceStage.allocated());
}

}  // namespace
}  // namespace consol1d::testing
