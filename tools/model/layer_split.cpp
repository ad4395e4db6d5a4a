/*
 * Cuts chosen layers of a model into stacked sublayers in two steps. First the split requests are
 * taken out of the JSON text's layer objects, each holding a layer's position in the array. Then
 * they are applied to the decoded Model, so its layers must still be in the order the JSON gave
 * them. For each request the layer's outline is reduced to a top and a bottom at every node x, the
 * number of parts is settled, and new nodes, edges and layers are built between the two. Layer
 * numbers in the stages are rewritten last, once the new numbering is known. Input that cannot be
 * split ends in a ModelError.
 */
#include "layer_split.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace consol1d::model {

using ojson = nlohmann::ordered_json;

namespace {

std::string layer_path(std::size_t i) { return "/layers/" + std::to_string(i); }

// Default stream precision gives six significant digits, so 0.123456789 reads 0.123457. Use it for
// messages only.
std::string number_text(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// The layer's outline as the split sees it: its node x positions left to right, and for every interval
// between two of them the edge above and the edge below.
struct Outline {
  // Strictly ascending with no repeats; n positions give n - 1 intervals.
  std::vector<double> xs;
  // One long edge repeats in consecutive intervals when the opposite side has nodes along its
  // length.
  std::vector<i32> top_edges, bottom_edges;  // per interval, edge numbers
  std::vector<double> top, bottom;           // per x: elevation of the top and bottom edges
  std::vector<i32> top_node, bottom_node;    // per x: the outline node at the top or bottom, 0 = none
};

struct Ends {
  double xl, yl, xr, yr;
};

// Edge and node numbers start at 1 and must already be known to exist, since nothing is checked
// here. The result has xl <= xr whichever way the edge was drawn.
Ends ends_of(const Model& m, i32 edge) {
  const auto& e = m.edges[static_cast<std::size_t>(edge - 1)];
  const Node& a = m.nodes[static_cast<std::size_t>(e.nodes[0] - 1)];
  const Node& b = m.nodes[static_cast<std::size_t>(e.nodes[1] - 1)];
  return b.x < a.x ? Ends{b.x, b.y, a.x, a.y} : Ends{a.x, a.y, b.x, b.y};
}

// Exact at the edge's ends, so that nodes met again keep their coordinates.
double y_at(const Ends& e, double x) {
  if (x == e.xl) return e.yl;
  if (x == e.xr) return e.yr;
  return e.yl + (e.yr - e.yl) / (e.xr - e.xl) * (x - e.xl);
}

[[noreturn]] void cannot(std::size_t layer, const std::string& why) {
  throw ModelError(layer_path(layer) + ": the layer cannot be split into sublayers: " + why);
}

// Collects the outline's nodes, sorts their distinct x positions, then finds the top and bottom
// edge of each interval by testing a vertical line at its middle. Shapes where that line does not
// meet exactly two edges are refused.
Outline outline_of(const Model& m, std::size_t li) {
  const Layer& layer = m.layers[li];
  if (layer.edges.empty()) cannot(li, "it has no outline");
  std::set<i32> nodes;
  for (const i32 e : layer.edges) {
    // Must come before ends_of and the node loop, which index with the number minus 1.
    if (e < 1 || static_cast<std::size_t>(e) > m.edges.size())
      cannot(li, "edge " + std::to_string(e) + " does not exist");
    for (const i32 n : m.edges[static_cast<std::size_t>(e - 1)].nodes) {
      if (n < 1 || static_cast<std::size_t>(n) > m.nodes.size())
        cannot(li, "node " + std::to_string(n) + " does not exist");
      nodes.insert(n);
    }
  }
  Outline o;
  for (const i32 n : nodes) {
    const double x = m.nodes[static_cast<std::size_t>(n - 1)].x;
    // A NaN would break the ordering that the sort below relies on.
    if (!std::isfinite(x) || !std::isfinite(m.nodes[static_cast<std::size_t>(n - 1)].y)) {
      cannot(li, "node " + std::to_string(n) + " has a coordinate that is not a finite number");
    }
    o.xs.push_back(x);
  }
  std::sort(o.xs.begin(), o.xs.end());
  o.xs.erase(std::unique(o.xs.begin(), o.xs.end()), o.xs.end());
  if (o.xs.size() < 2) cannot(li, "its outline has no width");
  const double xl = o.xs.front(), xr = o.xs.back();
  for (const i32 e : layer.edges) {
    const Ends s = ends_of(m, e);
    // Vertical edges are accepted only as the two sides. The midpoint test below cannot see them,
    // because it needs xl < xm < xr.
    if (s.xl == s.xr && s.xl != xl && s.xl != xr) {
      cannot(li, "edge " + std::to_string(e) + " is vertical inside the layer's width (x = " + number_text(s.xl) + ")");
    }
  }
  for (std::size_t k = 0; k + 1 < o.xs.size(); ++k) {
    // No node lies strictly inside an interval, so an edge either spans it or misses it and one
    // sample is enough. With xs 0, 4, 10 the samples are at 2 and 7.
    const double xm = 0.5 * (o.xs[k] + o.xs[k + 1]);
    std::vector<std::pair<double, i32>> met;
    for (const i32 e : layer.edges) {
      const Ends s = ends_of(m, e);
      if (s.xl < xm && xm < s.xr) met.push_back({y_at(s, xm), e});
    }
    if (met.size() != 2 || met[0].first == met[1].first) {
      cannot(li, "the vertical line at x = " + number_text(xm) + " meets its outline " + std::to_string(met.size()) +
                     " times (a layer is split only where every vertical line meets its top and its bottom once)");
    }
    // The higher crossing is the top.
    if (met[0].first < met[1].first) std::swap(met[0], met[1]);
    o.top_edges.push_back(met[0].second);
    o.bottom_edges.push_back(met[1].second);
  }
  // Elevations at every x from the intervals beside it (the left one, the right one at the left end).
  for (std::size_t k = 0; k < o.xs.size(); ++k) {
    const std::size_t interval = k == 0 ? 0 : k - 1;
    o.top.push_back(y_at(ends_of(m, o.top_edges[interval]), o.xs[k]));
    o.bottom.push_back(y_at(ends_of(m, o.bottom_edges[interval]), o.xs[k]));
    i32 top_node = 0, bottom_node = 0;
    for (const i32 n : nodes) {
      const Node& p = m.nodes[static_cast<std::size_t>(n - 1)];
      if (p.x != o.xs[k]) continue;
      // Exact comparison works because y_at returns the stored y at an edge's ends. Where an edge
      // passes this x without a node, the number stays 0.
      if (p.y == o.top.back()) top_node = n;
      if (p.y == o.bottom.back()) bottom_node = n;
    }
    o.top_node.push_back(top_node);
    o.bottom_node.push_back(bottom_node);
  }
  return o;
}

// Top and bottom are straight between neighbouring xs, so the greatest thickness occurs at one of
// them.
double greatest_thickness(const Outline& o) {
  double t = 0.0;
  for (std::size_t k = 0; k < o.xs.size(); ++k) t = std::max(t, o.top[k] - o.bottom[k]);
  return t;
}

i32 parts_for(const Outline& o, const LayerSplitRequest& r) {
  if (r.parts > 0) return r.parts;
  // The smallest N with every part at most h thick; a ratio within 1e-9 of a whole number counts as it.
  const double ratio = greatest_thickness(o) / r.max_thickness;
  // The small reduction absorbs rounding: a ratio of 3.0000000000000004 gives 3 parts instead of
  // 4, while 2.5 still gives 3. A layer without thickness gets 1.
  const double n = std::max(1.0, std::ceil(ratio * (1.0 - 1e-9)));
  // Tested as a double, because converting a value too large for i32 is undefined. An infinite
  // ratio is caught here too.
  if (!(n <= kMaxSublayers)) {
    cannot(r.layer, "max_sublayer_thickness " + number_text(r.max_thickness) + " needs " +
                        (std::isfinite(n) ? number_text(n) : std::string("too many")) + " parts where the layer is " +
                        number_text(greatest_thickness(o)) + " thick, at most " + std::to_string(kMaxSublayers) +
                        " are allowed");
  }
  return static_cast<i32>(n);
}

}  // namespace

// Changes doc: the split members are erased as they are read. A document without a layers array
// gives no requests, and entries that are not objects are skipped but still count in the
// positions.
std::vector<LayerSplitRequest> take_split_requests(ojson& doc) {
  std::vector<LayerSplitRequest> requests;
  if (!doc.is_object() || !doc.contains("layers") || !doc["layers"].is_array()) return requests;
  ojson& layers = doc["layers"];
  for (std::size_t i = 0; i < layers.size(); ++i) {
    ojson& l = layers[i];
    if (!l.is_object()) continue;
    const bool by_count = l.contains("sublayers"), by_thickness = l.contains("max_sublayer_thickness");
    if (!by_count && !by_thickness) continue;
    if (by_count && by_thickness) {
      throw ModelError(layer_path(i) + ": give either sublayers or max_sublayer_thickness, not both");
    }
    LayerSplitRequest r;
    r.layer = i;
    if (by_count) {
      const ojson& v = l["sublayers"];
      // The type is tested before the value is read. 0, 51 and 2.0 are all refused, the last
      // because it is stored as a floating-point number.
      if (!v.is_number_integer() || v.get<std::int64_t>() < 1 || v.get<std::int64_t>() > kMaxSublayers) {
        throw ModelError(layer_path(i) + "/sublayers: expected an integer from 1 to 50, found " + v.dump());
      }
      r.parts = static_cast<i32>(v.get<std::int64_t>());
      // v refers into l, so its value has to be read before this erase.
      l.erase("sublayers");
    } else {
      const ojson& v = l["max_sublayer_thickness"];
      if (!v.is_number() || !(v.get<double>() > 0.0) || !std::isfinite(v.get<double>())) {
        throw ModelError(layer_path(i) + "/max_sublayer_thickness: expected a thickness greater than 0, found " +
                         v.dump());
      }
      r.max_thickness = v.get<double>();
      l.erase("max_sublayer_thickness");
    }
    requests.push_back(r);
  }
  return requests;
}

// request.layer must be a valid position in m.layers. The outline is examined even when the count
// is given, so a shape that cannot be split throws here for any count.
i32 split_parts(const Model& m, const LayerSplitRequest& request) {
  return parts_for(outline_of(m, request.layer), request);
}

// Leaves m untouched and returns a changed copy, or a plain copy when no layer gets more than one
// part. New nodes and edges are only appended, so existing numbers stay valid; the layer list is
// rebuilt.
Model split_layers(const Model& m, const std::vector<LayerSplitRequest>& requests) {
  std::map<std::size_t, i32> parts;  // layer position -> number of parts (> 1)
  std::map<std::size_t, Outline> outlines;
  for (const auto& r : requests) {
    // A count of 1 skips the outline check, so such a layer may have any shape.
    if (r.layer >= m.layers.size() || r.parts == 1) continue;
    Outline o = outline_of(m, r.layer);
    const i32 n = parts_for(o, r);
    if (n > 1) {
      parts[r.layer] = n;
      outlines[r.layer] = std::move(o);
    }
  }
  if (parts.empty()) return m;

  Model out = m;
  out.layers.clear();
  // If the second of three layers is cut into 3 parts, this becomes (1,1), (2,3), (5,1).
  std::vector<std::pair<i32, i32>> renumbered(m.layers.size());  // old number -> (first new number, count)
  auto add_node = [&](double x, double y) {
    out.nodes.push_back(Node{static_cast<i32>(out.nodes.size() + 1), x, y});
    return static_cast<i32>(out.nodes.size());
  };
  auto add_edge = [&](i32 a, i32 b) {
    out.edges.push_back(Edge{static_cast<i32>(out.edges.size() + 1), {a, b}});
    return static_cast<i32>(out.edges.size());
  };
  for (std::size_t li = 0; li < m.layers.size(); ++li) {
    const Layer& layer = m.layers[li];
    const auto it = parts.find(li);
    // Recorded before the layer or its parts are pushed, while the size still gives the first new
    // number.
    renumbered[li] = {static_cast<i32>(out.layers.size() + 1), it == parts.end() ? 1 : it->second};
    if (it == parts.end()) {
      out.layers.push_back(layer);
      continue;
    }
    const i32 n = it->second;
    const Outline& o = outlines[li];
    const std::size_t nx = o.xs.size();
    // level[i][k]: the node of boundary i (0 = top, n = bottom) at x k; a point where the layer has no
    // thickness keeps its one node on every boundary.
    std::vector<std::vector<i32>> level(static_cast<std::size_t>(n) + 1, std::vector<i32>(nx, 0));
    for (std::size_t k = 0; k < nx; ++k) {
      const double t = o.top[k], b = o.bottom[k];
      // The top and bottom nodes are needed only for the side edges and where the layer pinches out.
      const bool needed = k == 0 || k + 1 == nx || !(t > b);
      // Existing nodes are reused. A 0 may remain at an inner x, where it is never read: the outer
      // boundaries keep their original edges, and the side edges use only the first and last x.
      level[0][k] = o.top_node[k] != 0 || !needed ? o.top_node[k] : add_node(o.xs[k], t);
      level[static_cast<std::size_t>(n)][k] =
          o.bottom_node[k] != 0 || !needed ? o.bottom_node[k] : add_node(o.xs[k], b);
      // Equal steps downwards: a top at 10, a bottom at 4 and n = 3 put the nodes at 8 and 6.
      for (i32 i = 1; i < n; ++i) {
        level[static_cast<std::size_t>(i)][k] = t > b ? add_node(o.xs[k], t + (b - t) * i / n) : level[0][k];
      }
    }
    // Edges of the interior boundaries, left to right.
    std::vector<std::vector<i32>> boundary(static_cast<std::size_t>(n) + 1);
    for (i32 i = 1; i < n; ++i) {
      for (std::size_t k = 0; k + 1 < nx; ++k) {
        const i32 a = level[static_cast<std::size_t>(i)][k], b = level[static_cast<std::size_t>(i)][k + 1];
        if (a != b) boundary[static_cast<std::size_t>(i)].push_back(add_edge(a, b));
      }
    }
    // Drops the repeats of a long edge and keeps the order: 5, 5, 7 becomes 5, 7.
    auto unique_edges = [](const std::vector<i32>& edges) {
      std::vector<i32> u;
      for (const i32 e : edges) {
        if (std::find(u.begin(), u.end(), e) == u.end()) u.push_back(e);
      }
      return u;
    };
    boundary[0] = unique_edges(o.top_edges);
    boundary[static_cast<std::size_t>(n)] = unique_edges(o.bottom_edges);
    // Each part lists its edges around the outline: top left to right, right side, bottom right to
    // left, left side. A side where the layer pinches out has the same node above and below and
    // gets no edge. Neighbouring parts share the boundary edges between them.
    for (i32 p = 1; p <= n; ++p) {
      Layer part = layer;
      // Computed in 64 bits so that the range test sees the true value. Id 7 gives 701, 702 and so
      // on; id 21474836 fits up to part 47.
      const std::int64_t id = std::int64_t{layer.id} * 100 + p;
      if (id > std::numeric_limits<i32>::max() || id < std::numeric_limits<i32>::min()) {
        cannot(li, "the id of part " + std::to_string(p) + " (100 × " + std::to_string(layer.id) + " + " +
                       std::to_string(p) + ") does not fit in 32 bits");
      }
      part.id = static_cast<i32>(id);
      part.edges = boundary[static_cast<std::size_t>(p - 1)];
      const std::size_t up = static_cast<std::size_t>(p - 1), down = static_cast<std::size_t>(p);
      if (level[up][nx - 1] != level[down][nx - 1])
        part.edges.push_back(add_edge(level[up][nx - 1], level[down][nx - 1]));
      const auto& bottom = boundary[down];
      part.edges.insert(part.edges.end(), bottom.rbegin(), bottom.rend());
      if (level[up][0] != level[down][0]) part.edges.push_back(add_edge(level[down][0], level[up][0]));
      out.layers.push_back(std::move(part));
    }
  }
  // Renumbers every layer by its new position, those that were not split included.
  for (std::size_t i = 0; i < out.layers.size(); ++i) out.layers[i].k = static_cast<i32>(i + 1);
  // A derived id must not be taken by another layer.
  std::set<std::size_t> derived;
  for (std::size_t li = 0; li < m.layers.size(); ++li) {
    for (i32 q = 0; q < renumbered[li].second && parts.contains(li); ++q) {
      derived.insert(static_cast<std::size_t>(renumbered[li].first + q - 1));
    }
  }
  // Only clashes that involve a part are reported; two unsplit layers sharing an id pass.
  // Splitting id 1 into 3 parts takes 101 to 103, which collides with an existing layer 102.
  std::map<i32, std::size_t> ids;
  for (std::size_t i = 0; i < out.layers.size(); ++i) {
    const auto [at, fresh] = ids.insert({out.layers[i].id, i});
    if (!fresh && (derived.contains(i) || derived.contains(at->second))) {
      throw ModelError("/layers: after the split into sublayers layers " + std::to_string(at->second + 1) + " and " +
                       std::to_string(i + 1) + " have the same id " + std::to_string(out.layers[i].id) +
                       " (part p of a layer with id I takes the id 100 × I + p)");
    }
  }

  // Stages name the parts wherever they named the layer.
  auto expand = [&](i32 number, auto emit) {
    // Numbers that match no old layer are passed on unchanged.
    if (number < 1 || static_cast<std::size_t>(number) > renumbered.size()) return emit(number);
    const auto [first, count] = renumbered[static_cast<std::size_t>(number - 1)];
    for (i32 q = 0; q < count; ++q) emit(first + q);
  };
  for (auto& stage : out.stages) {
    std::vector<i32> layers;
    for (const i32 l : stage.layers) expand(l, [&](i32 x) { layers.push_back(x); });
    stage.layers = std::move(layers);
    std::vector<Replacement> entries;
    for (const auto& r : stage.replacements) {
      // Entries with geometry 0 are copied as they are, layer number included. Others are repeated
      // for each part, differing only in the layer.
      if (r.geometry == 0) {
        entries.push_back(r);
        continue;
      }
      expand(r.layer, [&](i32 x) {
        Replacement e = r;
        e.layer = x;
        entries.push_back(e);
      });
    }
    // Assigned after the loop, which still reads the old list.
    stage.replacements = std::move(entries);
  }
  return out;
}

}  // namespace consol1d::model
