#include "loads/body_slices.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "input/input_validation.hpp"
#include "store/errors.hpp"

namespace consol1d {

namespace {

// Single-precision 1.0E-16: the smallest segment width used for a slope.
constexpr double kMinSegmentWidth = 1.0000000168623835e-16;
constexpr double kReferenceDivisions = 44.0;

// Slices in one segment: the nearest whole number of reference widths (halves away from zero), at least 2.
// Kept as a real: a boundary that doubles back to nearly its first x has a tiny reference width, and the
// count of a wide segment then exceeds any integer.
double slices_in_segment(double width, double reference) {
  if (width < reference) return 2.0;
  const double ratio = std::fabs(width / reference);
  // A body on one vertical has no reference width: its segments get the minimum.
  if (!std::isfinite(ratio)) return 2.0;
  return std::max(2.0, std::round(ratio));
}

// First segment (x(i), x(i+1)) containing xs gives the interpolated y. A slice middle outside every
// segment keeps the value last found in the run for that quantity (0 before anything is found).
template <typename XAt, typename YAt>
double polyline_at(std::int32_t count, XAt xAt, YAt yAt, double xs, CarriedLevel& last) {
  for (std::int32_t i = 1; i < count; ++i) {
    const double xa = xAt(i);
    const double xb = xAt(i + 1);
    if (xa <= xs && xs <= xb) {
      double dx = xb - xa;
      if (std::fabs(dx) < kMinSegmentWidth) dx = kMinSegmentWidth;
      const double slope = (yAt(i + 1) - yAt(i)) / dx;
      last.value = yAt(i) + (xs - xa) * slope;
      last.set = true;
      return last.value;
    }
  }
  if (!last.set) last.read_first = true;
  return last.value;
}

}  // namespace

double section_slice_count(const ModelStore& store, std::int32_t count, const NodeList& nodes) {
  if (count < 2) return 0.0;
  const double reference = (store.NodeX(nodes(count)) - store.NodeX(nodes(1))) / kReferenceDivisions;
  double total = 0.0;
  for (std::int32_t i = 1; i < count; ++i)
    total += slices_in_segment(store.NodeX(nodes(i + 1)) - store.NodeX(nodes(i)), reference);
  return total;
}

void subdivide_section(ModelStore& store, std::int32_t count, const NodeList& nodes) {
  subdivide_section(store, store.Loads, count, nodes);
}

void subdivide_section(const ModelStore& store, LoadWork& work, std::int32_t count, const NodeList& nodes) {
  work.SliceLeft.clear();
  work.SliceRight.clear();
  work.SliceCount = 0;
  if (count < 2) return;
  const double reference = (store.NodeX(nodes(count)) - store.NodeX(nodes(1))) / kReferenceDivisions;
  const double total = section_slice_count(store, count, nodes);
  if (total > kMaxBodySlices) {
    throw InputError("the upper boundary from node " + std::to_string(nodes(1)) + " (x " +
                     format_real(store.NodeX(nodes(1))) + ") to node " + std::to_string(nodes(count)) + " (x " +
                     format_real(store.NodeX(nodes(count))) + ") would be cut into " + format_real(total) +
                     " slices (slices are 1/44 of the x-distance between its first and last node, " +
                     format_real(reference) + " m here), more than the " + std::to_string(kMaxBodySlices) +
                     " a body may have: the boundary doubles back to nearly the x it starts at");
  }
  for (std::int32_t i = 1; i < count; ++i) {
    const double xStart = store.NodeX(nodes(i));
    const double width = store.NodeX(nodes(i + 1)) - xStart;
    const auto slices = static_cast<std::int32_t>(slices_in_segment(width, reference));
    const double step = width / slices;
    double left = xStart;
    for (std::int32_t k = 1; k <= slices; ++k) {
      const double right = left + step;
      work.SliceLeft.push_back(left);
      work.SliceRight.push_back(right);
      left = right;
    }
  }
  // The table grows with the body: bodies needing more than 176 slices keep all of them.
  work.SliceCount = static_cast<std::int32_t>(work.SliceLeft.size());
}

double boundary_elevation_at(const ModelStore& store, std::int32_t count, const NodeList& nodes, double xs,
                             CarriedLevel& last) {
  return polyline_at(
      count, [&](std::int32_t i) { return store.NodeX(nodes(i)); },
      [&](std::int32_t i) { return store.NodeY(nodes(i)); }, xs, last);
}

double water_level_at(const ModelStore& store, CarriedLevel& last, double xs) {
  if (store.WaterTablePointCount == 1) return store.WaterTable(2, 1);
  // With no table points the level is the last one found in the run, as for a slice beyond the table.
  return polyline_at(
      store.WaterTablePointCount, [&](std::int32_t i) { return store.WaterTable(1, i); },
      [&](std::int32_t i) { return store.WaterTable(2, i); }, xs, last);
}

}  // namespace consol1d
