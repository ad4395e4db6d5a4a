// Upper and lower boundary of every embankment and soil layer outline, as node chains from the
// leftmost to the rightmost node; the load distribution integrates between them.
#include <vector>

#include "geometry/geometry.hpp"

namespace consol1d {

namespace {

// One outline and the arrays its chains go to.
struct ChainTables {
  const I2& edges;  // (capacity, entities) edge numbers of each outline
  const I1& edgeCount;
  I1& upperCount;
  I2& upperNodes;  // (EdgeCount, entities)
  I1& lowerCount;
  I2& lowerNodes;
};

struct Extremes {
  std::int32_t left = 0, right = 0;
};

// Leftmost and rightmost node of the outline; on a vertical extreme side the lowest node is taken.
Extremes find_extremes(const ModelStore& s, const I2& edges, std::int32_t i, std::int32_t m) {
  const auto x = [&](std::int32_t n) { return s.NodeX(n); };
  const auto y = [&](std::int32_t n) { return s.NodeY(n); };
  Extremes ex{s.EdgeNodes(1, edges(1, i)), s.EdgeNodes(2, edges(1, i))};
  if (x(ex.right) < x(ex.left) || (x(ex.right) == x(ex.left) && y(ex.right) < y(ex.left))) {
    std::swap(ex.left, ex.right);
  }
  for (std::int32_t k = 2; k <= m; ++k) {
    for (std::int32_t end = 1; end <= 2; ++end) {
      const std::int32_t n = s.EdgeNodes(end, edges(k, i));
      if (x(n) < x(ex.left) || (x(n) == x(ex.left) && y(n) < y(ex.left))) ex.left = n;
      if (x(n) > x(ex.right) || (x(n) == x(ex.right) && y(n) < y(ex.right))) ex.right = n;
    }
  }
  return ex;
}

// Walks from the leftmost node along the outline, always taking the first listed edge that leaves
// the current node other than back to the previous node and other than the excluded edge, until the
// rightmost node is reached. An outline that does not close ends the chain where the walk stops; the
// walk also stops when the chain fills its array (EdgeCount nodes), so a malformed outline cannot
// loop. The excluded edge becomes this chain's first edge once it is taken.
void walk_chain(const ModelStore& s, const I2& edges, std::int32_t i, std::int32_t m, const Extremes& ex,
                std::int32_t& excluded, std::vector<std::int32_t>& chain) {
  const auto capacity = static_cast<std::size_t>(s.EdgeCount);
  chain.assign(1, ex.left);
  std::int32_t previous = 0;
  while (chain.size() < capacity) {
    const std::int32_t current = chain.back();
    std::int32_t next = 0, via = 0;
    for (std::int32_t k = 1; k <= m && next == 0; ++k) {
      const std::int32_t E = edges(k, i);
      if (E == excluded) continue;
      const std::int32_t a = s.EdgeNodes(1, E), b = s.EdgeNodes(2, E);
      const std::int32_t other = a == current ? b : (b == current ? a : 0);
      if (other != 0 && other != previous) {
        next = other;
        via = E;
      }
    }
    if (next == 0) break;
    if (chain.size() == 1) excluded = via;
    previous = current;
    chain.push_back(next);
    if (next == ex.right) break;
  }
}

// Decides from the first step of each chain whether chain 1 runs above chain 2: the steeper rise
// from the leftmost node is the upper side; a vertical first step is upper when it goes up. A chain
// that never left the leftmost node counts as a step of (0, 0).
bool first_chain_is_upper(const ModelStore& s, std::int32_t left, const std::vector<std::int32_t>& c1,
                          const std::vector<std::int32_t>& c2) {
  const auto offset = [&](const std::vector<std::int32_t>& c, double& dx, double& dy) {
    const std::int32_t second = c.size() > 1 ? c[1] : left;
    dx = s.NodeX(second) - s.NodeX(left);
    dy = s.NodeY(second) - s.NodeY(left);
  };
  double dx1, dy1, dx2, dy2;
  offset(c1, dx1, dy1);
  offset(c2, dx2, dy2);
  if (dx1 != 0.0 && dx2 != 0.0) return dy1 / dx1 > dy2 / dx2;
  if (dx1 != 0.0) return !(dy2 > 0.0);
  if (dx2 != 0.0) return dy1 > 0.0;
  // Both first steps vertical: the chain whose second node is higher is the upper one.
  return dy1 > dy2;
}

void store_chain(const std::vector<std::int32_t>& chain, std::int32_t i, I1& count, I2& nodes) {
  count(i) = static_cast<std::int32_t>(chain.size());
  std::int32_t j = 0;
  for (const std::int32_t n : chain) nodes(++j, i) = n;
}

void build_chains(const ModelStore& s, ChainTables t, std::int32_t entities) {
  t.upperCount.allocate(entities);
  t.lowerCount.allocate(entities);
  t.upperNodes.allocate(s.EdgeCount, entities);
  t.lowerNodes.allocate(s.EdgeCount, entities);
  std::vector<std::int32_t> chain1, chain2;
  chain1.reserve(static_cast<std::size_t>(s.EdgeCount));
  chain2.reserve(static_cast<std::size_t>(s.EdgeCount));
  for (std::int32_t i = 1; i <= entities; ++i) {
    const std::int32_t m = t.edgeCount(i);
    if (m < 1) continue;  // no outline: both chains stay empty
    const Extremes ex = find_extremes(s, t.edges, i, m);
    std::int32_t excluded = 0;
    walk_chain(s, t.edges, i, m, ex, excluded, chain1);
    walk_chain(s, t.edges, i, m, ex, excluded, chain2);
    const bool firstUpper = first_chain_is_upper(s, ex.left, chain1, chain2);
    store_chain(firstUpper ? chain1 : chain2, i, t.upperCount, t.upperNodes);
    store_chain(firstUpper ? chain2 : chain1, i, t.lowerCount, t.lowerNodes);
  }
}

}  // namespace

void build_embankment_chains(ModelStore& store) {
  build_chains(store,
               {store.EmbankmentEdges, store.EmbankmentEdgeCount, store.EmbankmentUpperCount,
                store.EmbankmentUpperNodes, store.EmbankmentLowerCount, store.EmbankmentLowerNodes},
               store.EmbankmentCount);
}

void build_layer_chains(ModelStore& store) {
  build_chains(store,
               {store.LayerEdges, store.LayerEdgeCount, store.LayerUpperCount, store.LayerUpperNodes,
                store.LayerLowerCount, store.LayerLowerNodes},
               store.LayerCount);
}

}  // namespace consol1d
