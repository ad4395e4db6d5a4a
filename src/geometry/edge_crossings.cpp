// Where each edge of the cross-section meets a vertical line.
#include <algorithm>
#include <utility>

#include "geometry/geometry.hpp"

namespace consol1d {

namespace {

void ensure_edge_work(ModelStore& s) {
  if (!s.EdgeYAtX.allocated() || s.EdgeYAtX.extent(1) != s.EdgeCount) {
    s.EdgeYAtX.allocate(s.EdgeCount);
    s.EdgeCrosses.allocate(s.EdgeCount);
  }
}

}  // namespace

void compute_edge_crossings(ModelStore& store, double x) {
  ensure_edge_work(store);
  store.EdgeYAtX.fill(0.0);
  store.EdgeCrosses.fill(0);
  for (std::int32_t e = 1; e <= store.EdgeCount; ++e) {
    // Left end: the node with the smaller x; the first node when both x are equal.
    std::int32_t left = store.EdgeNodes(1, e);
    std::int32_t right = store.EdgeNodes(2, e);
    if (store.NodeX(right) < store.NodeX(left)) std::swap(left, right);
    const double xl = store.NodeX(left), yl = store.NodeY(left);
    const double xr = store.NodeX(right), yr = store.NodeY(right);
    if (xl <= x && x <= xr) {
      store.EdgeCrosses(e) = 1;
      // A vertical edge stands for its upper end.
      store.EdgeYAtX(e) = (xr == xl) ? std::max(yl, yr) : yl + (yr - yl) / (xr - xl) * (x - xl);
    }
  }
}

void free_column_work(ModelStore& store) {
  store.EdgeYAtX.deallocate();
  store.EdgeCrosses.deallocate();
  store.ColumnEntity.deallocate();
  store.ColumnTopBottom.deallocate();
  store.ColumnCount = 0;
}

}  // namespace consol1d
