// The column of soil layers or embankments met by a vertical line, from the top down.
#include <algorithm>
#include <utility>

#include "geometry/geometry.hpp"

namespace consol1d {

namespace {

// Thinner pieces are treated as touching outlines, not as material on the line. The value is the
// single-precision rounding of 1.0e-6, kept so that columns agree to the last digit.
constexpr double kMinThickness = 9.999999974752427e-7;

void ensure_column_work(ModelStore& s) {
  const std::int64_t capacity = std::max(s.LayerCount, s.EmbankmentCount);
  if (!s.ColumnEntity.allocated() || s.ColumnEntity.extent(1) < capacity) {
    s.ColumnEntity.allocate(capacity);
    s.ColumnTopBottom.allocate(2, capacity);
  }
}

// Top and bottom of one outline on the line x. An edge that only touches x with its left end is
// skipped, so a vertex on the line is counted once (by the edge arriving from the left). The piece
// counts only when it is thick enough and at least one sloping or level edge bounds it.
bool outline_on_line(const ModelStore& s, const I2& edges, std::int32_t e, double x, double& top, double& bottom) {
  bool taken = false, sloping = false;
  for (std::int64_t k = 1; k <= edges.extent(1); ++k) {
    const std::int32_t E = edges(k, e);
    if (E == 0) break;
    if (s.EdgeCrosses(E) != 1) continue;
    const double xa = s.NodeX(s.EdgeNodes(1, E)), xb = s.NodeX(s.EdgeNodes(2, E));
    const bool vertical = xa == xb;
    if (!vertical && x == std::min(xa, xb)) continue;
    const double y = s.EdgeYAtX(E);
    if (!taken) {
      top = bottom = y;
      taken = true;
    } else {
      top = std::max(top, y);
      bottom = std::min(bottom, y);
    }
    sloping = sloping || !vertical;
  }
  return taken && sloping && top - bottom > kMinThickness;
}

// Highest top first by pairwise exchange; equal tops are never exchanged, which fixes the order of
// layers that share a top (this is not a stable sort).
void order_column(ModelStore& s) {
  for (std::int32_t i = 1; i < s.ColumnCount; ++i) {
    for (std::int32_t k = i + 1; k <= s.ColumnCount; ++k) {
      if (s.ColumnTopBottom(1, k) > s.ColumnTopBottom(1, i)) {
        std::swap(s.ColumnEntity(i), s.ColumnEntity(k));
        std::swap(s.ColumnTopBottom(1, i), s.ColumnTopBottom(1, k));
        std::swap(s.ColumnTopBottom(2, i), s.ColumnTopBottom(2, k));
      }
    }
  }
}

}  // namespace

void column_scan(ModelStore& store, std::int32_t mode, std::int32_t n, double x) {
  ensure_column_work(store);
  const I2& edges = mode == kScanLayers ? store.LayerEdges : store.EmbankmentEdges;
  store.ColumnCount = 0;
  for (std::int32_t e = 1; e <= n; ++e) {
    double top = 0.0, bottom = 0.0;
    if (!outline_on_line(store, edges, e, x, top, bottom)) continue;
    ++store.ColumnCount;
    store.ColumnEntity(store.ColumnCount) = e;
    store.ColumnTopBottom(1, store.ColumnCount) = top;
    store.ColumnTopBottom(2, store.ColumnCount) = bottom;
  }
  order_column(store);
}

}  // namespace consol1d
