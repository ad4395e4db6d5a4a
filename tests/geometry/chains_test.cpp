// Upper and lower boundary chains of embankment and soil-layer outlines.
#include <gtest/gtest.h>

#include <vector>

#include "geometry/geometry.hpp"
#include "section_fixture.hpp"

namespace consol1d {
namespace {

using testing::Section;
using Chain = std::vector<std::int32_t>;

Chain chain_of(const I1& count, const I2& nodes, std::int32_t i) {
  Chain c;
  for (std::int32_t k = 1; k <= count(i); ++k) c.push_back(nodes(k, i));
  return c;
}

// Trapezoidal embankment: base (0,0)-(20,0), crest (6,3)-(14,3); nodes 1 base left, 2 base right,
// 3 crest right, 4 crest left. Whichever way the outline is listed, the crest side rises from the left
// node (slope 3/6 against 0 along the base) and is the upper chain.
TEST(BoundaryChains, TrapezoidalEmbankmentInEitherListingOrder) {
  const std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> listings = {
      {{1, 2}, {2, 3}, {3, 4}, {4, 1}},  // base first: chain 1 runs along the base
      {{4, 1}, {3, 4}, {2, 3}, {1, 2}},  // left slope first: chain 1 runs over the crest
  };
  for (const auto& listing : listings) {
    Section sec;
    sec.node(0, 0);
    sec.node(20, 0);
    sec.node(14, 3);
    sec.node(6, 3);
    std::vector<std::int32_t> outline;
    for (const auto& [a, b] : listing) outline.push_back(sec.edge(a, b));
    sec.embankment(outline);
    ModelStore s;
    sec.build(s);
    build_embankment_chains(s);
    EXPECT_EQ(chain_of(s.EmbankmentUpperCount, s.EmbankmentUpperNodes, 1), (Chain{1, 4, 3, 2}));
    EXPECT_EQ(chain_of(s.EmbankmentLowerCount, s.EmbankmentLowerNodes, 1), (Chain{1, 2}));
  }
}

// Soil layer with vertical sides: nodes 1 (0,0), 2 (0,-4), 3 (10,-4), 4 (10,-1). The chains run from the
// lowest node on the left side (2) to the lowest on the right side (3); the one that climbs the left
// side first is upper, whether it is found first or second.
TEST(BoundaryChains, LayerWithVerticalLeftSide) {
  const std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> listings = {
      {{1, 4}, {4, 3}, {3, 2}, {2, 1}},  // chain 1 takes the bottom: (10, 0) against a vertical rise
      {{2, 1}, {1, 4}, {4, 3}, {3, 2}},  // chain 1 climbs the left side first
  };
  for (const auto& listing : listings) {
    Section sec;
    sec.node(0, 0);
    sec.node(0, -4);
    sec.node(10, -4);
    sec.node(10, -1);
    std::vector<std::int32_t> outline;
    for (const auto& [a, b] : listing) outline.push_back(sec.edge(a, b));
    sec.layer(outline);
    ModelStore s;
    sec.build(s);
    build_layer_chains(s);
    EXPECT_EQ(chain_of(s.LayerUpperCount, s.LayerUpperNodes, 1), (Chain{2, 1, 4, 3}));
    EXPECT_EQ(chain_of(s.LayerLowerCount, s.LayerLowerNodes, 1), (Chain{2, 3}));
  }
}

TEST(BoundaryChains, DegenerateOutlines) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> nodes;
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    Chain upper, lower;
    std::vector<std::pair<std::int32_t, std::int32_t>> otherEdges = {};  // in the model, not in the outline
  };
  const std::vector<Case> cases = {
      // Open crest line without a base (and a base edge left out of the outline): the second walk
      // finds no way out of the left node.
      {"open outline", {{0, 0}, {5, 2}, {10, 0}}, {{1, 2}, {2, 3}}, {1, 2, 3}, {1}, {{1, 3}}},
      // Both chains leave node 1 straight up (to 2 at height 1 and to 3 at height 2): the higher is upper.
      {"two vertical first steps",
       {{0, 0}, {0, 1}, {0, 2}, {5, 0}},
       {{1, 2}, {2, 4}, {1, 3}, {3, 4}},
       {1, 3, 4},
       {1, 2, 4}},
      // Chain 1 runs 1-2-3 and keeps its first edge 1-2 out of chain 2's first step only: chain 2
      // leaves by 1-4, reaches 2 and may then take 1-2 (listed before 2-3) back to node 1, where it stops.
      {"second chain reuses the first chain's first edge",
       {{0, 0}, {1, 1}, {5, 0}, {1, -1}},
       {{1, 2}, {1, 4}, {2, 3}, {4, 2}},
       {1, 2, 3},
       {1, 4, 2, 1}},
      // A loop 2-3-4-2 that never reaches the rightmost node 6: the walk stops when the chain holds
      // EdgeCount (5) nodes.
      {"loop off the left node",
       {{0, 0}, {1, 0}, {2, 1}, {2, -1}, {8, 0}, {9, 0}},
       {{1, 2}, {2, 3}, {3, 4}, {4, 2}, {5, 6}},
       {1, 2, 3, 4, 2},
       {1}},
  };
  for (const Case& c : cases) {
    Section sec;
    for (const auto& [x, y] : c.nodes) sec.node(x, y);
    std::vector<std::int32_t> outline;
    for (const auto& [a, b] : c.edges) outline.push_back(sec.edge(a, b));
    for (const auto& [a, b] : c.otherEdges) sec.edge(a, b);
    sec.embankment(outline);
    sec.embankment({});  // an embankment without an outline keeps empty chains
    ModelStore s;
    sec.build(s);
    build_embankment_chains(s);
    EXPECT_EQ(chain_of(s.EmbankmentUpperCount, s.EmbankmentUpperNodes, 1), c.upper) << c.what;
    EXPECT_EQ(chain_of(s.EmbankmentLowerCount, s.EmbankmentLowerNodes, 1), c.lower) << c.what;
    EXPECT_EQ(s.EmbankmentUpperCount(2), 0) << c.what;
    EXPECT_EQ(s.EmbankmentLowerCount(2), 0) << c.what;
  }
}

}  // namespace
}  // namespace consol1d
