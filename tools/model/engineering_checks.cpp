/*
 * Runs a fixed sequence of checks over one model and gathers what they find as severity and text.
 * The outline checks stand alone; section_range then sets the x range that points_and_elements and
 * water_table read, so it has to run before them. Geometry is looked up in steps: outline_ok vets
 * the edge and node numbers, ends orients an edge from left to right, column cuts one body at an
 * x, and soil_at sorts the cuts of all layers. Entity numbers in the model count from 1, while the
 * vectors and the JSON Pointers count from 0.
 */
#include "engineering_checks.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "code_names.hpp"

namespace consol1d::model {

namespace {

// Elevation differences below the solver's thinness limit (the single-precision 1e-6) are no layer, gap
// or overlap; coordinates within 1e-9 m are the same place.
constexpr double kThin = 9.999999974752427e-7;
constexpr double kSamePlace = 1e-9;

// The stream's default format keeps six significant digits, so 1234567 appears as 1.23457e+06.
// That is enough for a message, but two values that differ further down look the same.
std::string num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// A code as its number and, where it has one, its name: "2 (sand)".
std::string coded(const char* pattern, i32 number) {
  const std::string name = code_name(pattern, number);
  return std::to_string(number) + (name.empty() ? "" : " (" + name + ")");
}

// Made for a single run: the findings and the section range build up in the members, and run()
// hands the findings away at its end.
class Checker {
 public:
  explicit Checker(const Model& m) : m_(m) {}

  std::vector<Finding> run() {
    stage_times();
    for (std::size_t i = 0; i < m_.layers.size(); ++i)
      outline("layers", "layer", i, m_.layers[i].id, m_.layers[i].edges);
    for (std::size_t i = 0; i < m_.embankments.size(); ++i) {
      outline("embankments", "embankment", i, m_.embankments[i].id, m_.embankments[i].edges);
    }
    section_range();
    points_and_elements();
    title();
    control_point();
    embankment_order();
    water_table();
    unused();
    drains_and_limits();
    last_stage_target();
    // A stable partition keeps the order of the calls above within the errors and within the
    // warnings, so moving a call changes the order of the report.
    std::stable_partition(found_.begin(), found_.end(), [](const Finding& f) { return f.severity == Finding::Error; });
    // A member is not moved by a plain return; without std::move the whole list would be copied.
    return std::move(found_);
  }

 private:
  // The two ends of an edge with xl <= xr. On a vertical edge xl equals xr, and the ends stay in
  // their stored order, so yl may be above or below yr.
  struct Ends {
    double xl, yl, xr, yr;
  };
  // A body's extent on one vertical line; column() returns one only when top exceeds bottom by
  // more than kThin.
  struct Span {
    double top, bottom;
  };

  void error(const std::string& text) { found_.push_back({Finding::Error, text}); }
  void warning(const std::string& text) { found_.push_back({Finding::Warning, text}); }

  // Counts from 0, as a JSON Pointer does, while named() counts from 1 as the model's references
  // do: index 0 gives "/layers/0" here and "layer 1 (id 7)" there.
  static std::string at(const char* list, std::size_t i) { return std::string("/") + list + "/" + std::to_string(i); }
  static std::string named(const char* what, std::size_t i, i32 id) {
    return std::string(what) + " " + std::to_string(i + 1) + " (id " + std::to_string(id) + ")";
  }

  // Guards the unchecked lookups in edge() and node(). The test for numbers below 1 comes before
  // the cast, because a negative number would turn into a huge unsigned one.
  bool edge_ok(i32 e) const {
    if (e < 1 || static_cast<std::size_t>(e) > m_.edges.size()) return false;
    for (const i32 n : m_.edges[static_cast<std::size_t>(e - 1)].nodes) {
      if (n < 1 || static_cast<std::size_t>(n) > m_.nodes.size()) return false;
    }
    return true;
  }
  // An empty list passes, since it holds no bad edge. Callers that need an outline test for
  // emptiness themselves or, like column(), find nothing to cut.
  bool outline_ok(const std::vector<i32>& edges) const {
    return std::all_of(edges.begin(), edges.end(), [&](i32 e) { return edge_ok(e); });
  }
  // Neither this nor edge() tests the range: call them only for edges that edge_ok or outline_ok
  // has accepted.
  const Node& node(i32 n) const { return m_.nodes[static_cast<std::size_t>(n - 1)]; }
  const Edge& edge(i32 e) const { return m_.edges[static_cast<std::size_t>(e - 1)]; }
  // Swaps the nodes only when the second lies strictly further left, so slopes computed from the
  // result always run towards larger x.
  Ends ends(i32 e) const {
    const Node &a = node(edge(e).nodes[0]), &b = node(edge(e).nodes[1]);
    return b.x < a.x ? Ends{b.x, b.y, a.x, a.y} : Ends{a.x, a.y, b.x, b.y};
  }

  // The body's top and bottom on the vertical line x, by the rule of the solver's column scan: edges
  // that cross x, except those that only start there; vertical ones count with their higher end.
  std::optional<Span> column(const std::vector<i32>& edges, double x) const {
    if (!outline_ok(edges)) return std::nullopt;
    bool any = false, sloped = false;
    // Starts inside out, so that the first height met sets both top and bottom.
    Span s{-INFINITY, INFINITY};
    for (const i32 e : edges) {
      const Ends d = ends(e);
      if (!(d.xl <= x && x <= d.xr)) continue;
      const bool vertical = d.xl == d.xr;
      // Counting an edge at its right end but not at its left means that two edges joined in a row
      // give one height at their common node, not two. For a rectangle from x 0 to 10 the top and
      // bottom edges count at x 10 but not at x 0, where only the vertical side is left and the
      // result is no span.
      if (!vertical && x == d.xl) continue;
      // Linear interpolation on a sloped edge: from (0, 2) to (10, 4), x 5 gives 2 + 2 / 10 * 5 =
      // 3. A vertical edge would divide by zero here, hence its own branch.
      const double y = vertical ? std::max(d.yl, d.yr) : d.yl + (d.yr - d.yl) / (d.xr - d.xl) * (x - d.xl);
      any = true;
      sloped = sloped || !vertical;
      s.top = std::max(s.top, y);
      s.bottom = std::min(s.bottom, y);
    }
    // Vertical edges alone make no body, and neither does a cut that is no thicker than kThin.
    if (!any || !sloped || !(s.top - s.bottom > kThin)) return std::nullopt;
    return s;
  }

  // ---- errors ----

  void stage_times() {
    for (std::size_t s = 0; s < m_.stages.size(); ++s) {
      const Stage& st = m_.stages[s];
      // A stage of zero length, with start equal to end, passes.
      if (st.end < st.start) {
        error(at("stages", s) + ": " + named("stage", s, st.id) + " ends before it starts (start " + num(st.start) +
              ", end " + num(st.end) + " days)");
      }
    }
  }

  // An outline must be one closed loop that does not cross or touch itself.
  void outline(const char* list, const char* what, std::size_t i, i32 id, const std::vector<i32>& edges) {
    // Reports at most one problem per outline, because each test relies on those before it: the
    // degree count needs distinct edges with two different nodes, the loop walk needs two edges at
    // each node, and the crossing test comes last.
    const std::string where = at(list, i) + "/edges: " + named(what, i, id);
    if (edges.empty()) return error(where + " has no outline");
    if (!outline_ok(edges)) return;  // a reference problem, reported before
    std::set<i32> seen;
    // The number of the outline's edges that meet at each node. In a closed loop it is 2
    // everywhere.
    std::map<i32, int> degree;
    for (const i32 e : edges) {
      if (!seen.insert(e).second) return error(where + " lists edge " + std::to_string(e) + " twice");
      const auto& nodes = edge(e).nodes;
      if (nodes[0] == nodes[1])
        return error(where + ": edge " + std::to_string(e) + " joins node " + std::to_string(nodes[0]) + " to itself");
      ++degree[nodes[0]];
      ++degree[nodes[1]];
    }
    // The map is sorted, so the lowest node number at fault is the one named. Edges 1-2, 2-3 and
    // 3-4 leave nodes 1 and 4 with one edge each, and the message names node 1.
    for (const auto& [n, d] : degree) {
      if (d == 1) {
        return error(where + " is not closed: node " + std::to_string(n) + " (x " + num(node(n).x) + ", y " +
                     num(node(n).y) + ") ends an open chain of its edges");
      }
      if (d > 2) {
        return error(where + " crosses itself: " + std::to_string(d) + " of its edges meet at node " +
                     std::to_string(n) + " (x " + num(node(n).x) + ", y " + num(node(n).y) + ")");
      }
    }
    // Every node joins two edges: the edges form loops; one outline is one loop.
    std::set<i32> reached{edge(edges[0]).nodes[0]};
    // Spreads from the first edge's node: an edge with exactly one end reached adds its other end.
    // The edges may be listed in any order, so passes repeat until one adds nothing.
    for (bool grew = true; grew;) {
      grew = false;
      for (const i32 e : edges) {
        const auto& nodes = edge(e).nodes;
        if (reached.contains(nodes[0]) != reached.contains(nodes[1])) {
          reached.insert(nodes[0]);
          reached.insert(nodes[1]);
          grew = true;
        }
      }
    }
    // Two separate triangles on nodes 1 to 3 and 4 to 6 pass the degree test, but only 3 of the 6
    // nodes are reached.
    if (reached.size() != degree.size()) {
      return error(where + " is not closed: its edges form separate loops (" + std::to_string(reached.size()) +
                   " of its " + std::to_string(degree.size()) + " nodes are on the loop through node " +
                   std::to_string(edge(edges[0]).nodes[0]) + ")");
    }
    // Compares each pair once, so the work grows with the square of the edge count: 100 edges make
    // 4950 pairs.
    for (std::size_t a = 0; a < edges.size(); ++a) {
      for (std::size_t b = a + 1; b < edges.size(); ++b) {
        if (const auto why = crossing(edges[a], edges[b])) {
          return error(where + " crosses itself: edges " + std::to_string(edges[a]) + " and " +
                       std::to_string(edges[b]) + " " + *why);
        }
      }
    }
  }

  // Two edges of one outline meet only at a shared node; a shared node's edges may not fold back onto
  // each other. Returns how they meet otherwise.
  std::optional<std::string> crossing(i32 ea, i32 eb) const {
    const auto &na = edge(ea).nodes, &nb = edge(eb).nodes;
    const Node &p1 = node(na[0]), &p2 = node(na[1]), &q1 = node(nb[0]), &q2 = node(nb[1]);
    // Twice the signed area of the triangle o, a, b: positive when b lies to the left of the line
    // from o through a, negative to the right, and zero on it.
    auto cross = [](const Node& o, const Node& a, const Node& b) {
      return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    auto length = [](const Node& a, const Node& b) { return std::hypot(b.x - a.x, b.y - a.y); };
    // Distance of point c from segment ab.
    auto distance = [&](const Node& c, const Node& a, const Node& b) {
      const double l = length(a, b);
      // Two different nodes may have the same coordinates; such an edge has no direction to
      // project on, and the division below would fail.
      if (l == 0.0) return length(a, c);
      // The foot of the perpendicular as a fraction of ab, clamped to the segment. For a (0, 0), b
      // (10, 0) and c (12, 0) the fraction 1.2 becomes 1, and the distance is 2 rather than 0.
      const double t = std::clamp(((c.x - a.x) * (b.x - a.x) + (c.y - a.y) * (b.y - a.y)) / (l * l), 0.0, 1.0);
      const Node f{0, a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
      return length(f, c);
    };
    // Sharing goes by node number. Two nodes with different numbers at the same place do not count
    // as shared, and are found by the touch tests below.
    const bool shared = na[0] == nb[0] || na[0] == nb[1] || na[1] == nb[0] || na[1] == nb[1];
    if (shared) {
      // The far ends: one lying on the other edge means the two run along each other.
      const Node& a_far = (na[0] == nb[0] || na[0] == nb[1]) ? p2 : p1;
      const Node& b_far = (nb[0] == na[0] || nb[0] == na[1]) ? q2 : q1;
      // Two edges between the same pair of nodes also end here: the far end of one is an end of
      // the other, at distance 0.
      if (distance(a_far, q1, q2) <= kSamePlace || distance(b_far, p1, p2) <= kSamePlace) {
        return "run along each other from their shared node";
      }
      return std::nullopt;
    }
    const double d1 = cross(p1, p2, q1), d2 = cross(p1, p2, q2), d3 = cross(q1, q2, p1), d4 = cross(q1, q2, p2);
    // A proper crossing needs the ends of each edge strictly on opposite sides of the other. A
    // zero, meaning an end on the other's line, is left to the touch tests.
    const bool proper = ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
    if (proper) {
      // The crossing's fraction along the first edge, from the distances of its ends to the
      // second: d3 = 2 and d4 = -6 give 2 / 8 = 0.25. The signs differ, so the divisor is not
      // zero.
      const double t = d3 / (d3 - d4);
      return "cross at x " + num(p1.x + t * (p2.x - p1.x)) + ", y " + num(p1.y + t * (p2.y - p1.y));
    }
    // An end of one edge on the inside of the other shows up only when that end is tested, so the
    // ends of both edges are tried, here and in the next loop.
    for (const Node* c : {&q1, &q2}) {
      if (distance(*c, p1, p2) <= kSamePlace) return "touch at x " + num(c->x) + ", y " + num(c->y);
    }
    for (const Node* c : {&p1, &p2}) {
      if (distance(*c, q1, q2) <= kSamePlace) return "touch at x " + num(c->x) + ", y " + num(c->y);
    }
    return std::nullopt;
  }

  // Only layers widen the range; embankments do not. Layers with references out of range are
  // passed over, and if no edge is left the range stays inverted and has_section() is false.
  void section_range() {
    for (const auto& l : m_.layers) {
      if (!outline_ok(l.edges)) continue;
      for (const i32 e : l.edges) {
        const Ends d = ends(e);
        xmin_ = std::min(xmin_, d.xl);
        xmax_ = std::max(xmax_, d.xr);
      }
    }
  }
  bool has_section() const { return xmin_ <= xmax_; }

  // The layers met on the vertical line x, highest top first.
  std::vector<std::pair<std::size_t, Span>> soil_at(double x) const {
    std::vector<std::pair<std::size_t, Span>> met;
    for (std::size_t l = 0; l < m_.layers.size(); ++l) {
      if (const auto s = column(m_.layers[l].edges, x)) met.push_back({l, *s});
    }
    // Layers with equal tops keep their order in the model, so the pairs compared by the caller do
    // not vary.
    std::stable_sort(met.begin(), met.end(), [](const auto& a, const auto& b) { return a.second.top > b.second.top; });
    return met;
  }

  // No soil under a point or element is an error; gaps and overlaps between the layers met, and a point
  // on a vertical edge of a layer (it meets the layers on one side only), are warnings.
  void points_and_elements() {
    if (!has_section()) return;
    const std::string range = "the section runs from x " + num(xmin_) + " to " + num(xmax_);
    for (std::size_t p = 0; p < m_.calc_points.size(); ++p) {
      const CalcPoint& c = m_.calc_points[p];
      const std::string who = at("calc_points", p) + ": " + named("calculation point", p, c.id) + " at x " + num(c.x);
      // Written as a negated test so that a NaN coordinate, which fails each comparison, is
      // reported here too.
      if (!(c.x >= xmin_ && c.x <= xmax_)) {
        error(who + " lies outside the section (" + range + ")");
        continue;
      }
      const auto met = soil_at(c.x);
      if (met.empty()) {
        error(who + " has no soil under it");
        continue;
      }
      for (std::size_t k = 0; k + 1 < met.size(); ++k) {
        const auto& [a, sa] = met[k];
        const auto& [b, sb] = met[k + 1];
        // Compares neighbours in order of their tops: an upper bottom of 3 over a lower top of 2.5
        // is a gap of 0.5, and an upper bottom of 2 gives -0.5, an overlap. Differences within
        // kThin are passed over.
        const double gap = sa.bottom - sb.top;
        const std::string pair = named("layers", a, m_.layers[a].id) + " and " + std::to_string(b + 1) + " (id " +
                                 std::to_string(m_.layers[b].id) + ")";
        if (gap > kThin) {
          warning(who + ": " + pair + " leave a gap of " + num(gap) + " m (from y " + num(sa.bottom) + " to " +
                  num(sb.top) + ")");
        } else if (gap < -kThin) {
          warning(who + ": " + pair + " overlap by " + num(-gap) + " m (from y " + num(sb.top) + " to " +
                  num(std::max(sa.bottom, sb.bottom)) + ")");
        }
      }
      for (std::size_t l = 0; l < m_.layers.size(); ++l) {
        if (!outline_ok(m_.layers[l].edges)) continue;
        for (const i32 e : m_.layers[l].edges) {
          const Ends d = ends(e);
          // Tolerant, unlike the exact comparison in column(), so a point a hair beside the edge
          // is warned about as well.
          if (d.xl == d.xr && std::abs(d.xl - c.x) <= kSamePlace) {
            warning(who + " lies on the vertical edge " + std::to_string(e) + " of " +
                    named("layer", l, m_.layers[l].id) + ": it meets only the layers on one side of the edge");
            // Makes the outer loop end after this layer: a point gets one such warning, even where
            // the layers on both sides share the edge.
            l = m_.layers.size() - 1;
            break;
          }
        }
      }
    }
    for (std::size_t l = 0; l < m_.layers.size(); ++l) {
      const Layer& layer = m_.layers[l];
      if (layer.edges.empty() || !outline_ok(layer.edges)) continue;
      // The solver's position of the soil element: the mean x of the ends of its first 100 edges.
      double sum = 0.0;
      // Counts ends, not nodes. A rectangle from x 0 to 10 has eight ends that sum to 40, which
      // gives x 5.
      std::size_t n = 0;
      for (std::size_t k = 0; k < layer.edges.size() && k < 100; ++k) {
        for (const i32 nd : edge(layer.edges[k]).nodes) sum += node(nd).x, ++n;
      }
      const double x = sum / static_cast<double>(n);
      const std::string who = at("layers", l) + ": soil element " + std::to_string(l + 1) + " (layer id " +
                              std::to_string(layer.id) + ") at x " + num(x);
      if (!(x >= xmin_ && x <= xmax_)) {
        error(who + " lies outside the section (" + range + ")");
      } else if (soil_at(x).empty()) {
        error(who + " has no soil under it (its vertical line misses every layer)");
      }
    }
  }

  void title() {
    const auto slash = m_.title.find_first_of("/\\");
    if (slash != std::string::npos) {
      error("/title: the title \"" + m_.title + "\" holds a '" + m_.title[slash] +
            "': it becomes part of the result file's name (<result base name>_<title>.GNP); a folder belongs in "
            "result_base_name");
    }
  }

  void control_point() {
    const i32 c = m_.options.control_point;
    // A valid number needs no further test, and an invalid one matters only if a stage sets a
    // target degree. The first such stage is reported and the rest are skipped.
    if (c >= 1 && static_cast<std::size_t>(c) <= m_.calc_points.size()) return;
    for (std::size_t s = 0; s < m_.stages.size(); ++s) {
      if (m_.stages[s].target_degree == 0.0) continue;
      error("/options/control_point: " + named("stage", s, m_.stages[s].id) + " sets a target degree of " +
            num(m_.stages[s].target_degree) + " %, but control_point " + std::to_string(c) +
            " names no calculation point (the model has " + std::to_string(m_.calc_points.size()) + ")");
      return;
    }
  }

  // ---- warnings ----

  // The first stage that places embankment b, or none.
  std::optional<std::size_t> placed_in(std::size_t b) const {
    for (std::size_t s = 0; s < m_.stages.size(); ++s) {
      const auto& list = m_.stages[s].embankments;
      // The stage lists hold numbers from 1 while b is an index, hence b + 1. A stage that lists
      // the embankment counts only if places_load accepts its code.
      if (places_load(m_.stages[s].code) && std::find(list.begin(), list.end(), static_cast<i32>(b + 1)) != list.end())
        return s;
    }
    return std::nullopt;
  }

  // Embankment b rests on embankment a when an edge of both lies along b's bottom and a's top.
  void embankment_order() {
    for (std::size_t s = 1; s < m_.stages.size(); ++s) {
      const Stage &prev = m_.stages[s - 1], &st = m_.stages[s];
      // Starting on the very day the previous stage ends is accepted. In the message s is already
      // the previous stage's number, since its index is s - 1.
      if (st.start < prev.end) {
        warning(at("stages", s) + ": " + named("stage", s, st.id) + " starts on day " + num(st.start) +
                ", before stage " + std::to_string(s) + " (id " + std::to_string(prev.id) + ") ends on day " +
                num(prev.end));
      }
    }
    for (std::size_t b = 0; b < m_.embankments.size(); ++b) {
      const auto& upper = m_.embankments[b];
      const auto when = placed_in(b);
      if (!when || !outline_ok(upper.edges)) continue;
      for (std::size_t a = 0; a < m_.embankments.size(); ++a) {
        const auto& lower = m_.embankments[a];
        if (a == b || !outline_ok(lower.edges) || !rests_on(upper.edges, lower.edges)) continue;
        const auto base = placed_in(a);
        // The base may be placed in the same stage or an earlier one. If the upper embankment
        // comes in stage 2 and its base in stage 3, the indices 2 and 1 compare the wrong way
        // round and the warning follows.
        if (base && *base <= *when) continue;
        warning(at("embankments", b) + ": " + named("embankment", b, upper.id) + " is placed in stage " +
                std::to_string(*when + 1) + " (id " + std::to_string(m_.stages[*when].id) + ") but rests on " +
                named("embankment", a, lower.id) +
                (base ? ", placed only in stage " + std::to_string(*base + 1) + " (id " +
                            std::to_string(m_.stages[*base].id) + ")"
                      : std::string(", which no stage places")));
      }
    }
  }
  // Works on shared edge numbers, so two coinciding edges with different numbers do not make one
  // embankment rest on the other.
  bool rests_on(const std::vector<i32>& upper, const std::vector<i32>& lower) const {
    for (const i32 e : upper) {
      if (std::find(lower.begin(), lower.end(), e) == lower.end()) continue;
      const Ends d = ends(e);
      if (d.xl == d.xr) continue;
      // The middle of the edge stays clear of its ends, where column() counts edges differently.
      // For a shared edge at level 5, an upper body from 5 to 8 and a lower one from 2 to 5 match.
      const double xm = 0.5 * (d.xl + d.xr), y = 0.5 * (d.yl + d.yr);
      const auto u = column(upper, xm), l = column(lower, xm);
      if (u && l && std::abs(u->bottom - y) <= kThin && std::abs(l->top - y) <= kThin) return true;
    }
    return false;
  }

  void water_table() {
    if (!has_section() || m_.water_table.size() == 1) return;  // one point: the level everywhere
    if (m_.water_table.empty()) {
      return warning("/water_table: the model has no water table (" + std::string("the solver takes level 0") + "; " +
                     "the section runs from x " + num(xmin_) + " to " + num(xmax_) + ")");
    }
    double lo = INFINITY, hi = -INFINITY;
    // Takes the extremes over all points, so the table need not be sorted by x.
    for (const auto& p : m_.water_table) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
    if (lo > xmin_ + kSamePlace || hi < xmax_ - kSamePlace) {
      warning("/water_table: the water table runs from x " + num(lo) + " to " + num(hi) + ", the section from " +
              num(xmin_) + " to " + num(xmax_) + " (beyond its ends the level of the nearer end holds)");
    }
  }

  // Collects the numbers in use and reports each entity whose position is not among them. Numbers
  // that name no entity simply match nothing.
  void unused() {
    std::set<i32> materials, improvements;
    for (const auto& l : m_.layers) materials.insert(l.material), improvements.insert(l.improvement);
    for (const auto& e : m_.embankments) materials.insert(e.material);
    for (const auto& s : m_.stages) {
      for (const auto& r : s.replacements) materials.insert(r.new_material);
    }
    for (std::size_t i = 0; i < m_.materials.size(); ++i) {
      if (!materials.contains(static_cast<i32>(i + 1))) {
        warning(at("materials", i) + ": " + named("material", i, m_.materials[i].id) + " is never used");
      }
    }
    for (std::size_t i = 0; i < m_.improvements.size(); ++i) {
      if (!improvements.contains(static_cast<i32>(i + 1))) {
        warning(at("improvements", i) + ": " + named("improvement set", i, m_.improvements[i].id) + " is never used");
      }
    }
    for (std::size_t set = 0; set < 3; ++set) {
      std::set<i32> used;
      // Each of the three curve sets is numbered on its own, so curve 1 of one set says nothing
      // about curve 1 of another. A curve counts as used even when its material is not.
      for (const auto& mat : m_.materials) used.insert(set == 0 ? mat.curve_a : set == 1 ? mat.curve_b : mat.curve_c);
      for (std::size_t c = 0; c < m_.curves[set].size(); ++c) {
        if (!used.contains(static_cast<i32>(c + 1))) {
          warning("/curves/" + std::string(kCurveSetNames[set]) + "/" + std::to_string(c) + ": curve " +
                  std::to_string(c + 1) + " of set " + kCurveSetNames[set] + " is never used");
        }
      }
    }
  }

  // Returns null for a number out of range, which the callers take as a reason to skip the entity.
  const Material* material(i32 n) const {
    return n >= 1 && static_cast<std::size_t>(n) <= m_.materials.size() ? &m_.materials[static_cast<std::size_t>(n - 1)]
                                                                        : nullptr;
  }

  void drains_and_limits() {
    for (std::size_t l = 0; l < m_.layers.size(); ++l) {
      const Layer& layer = m_.layers[l];
      const Material* mat = material(layer.material);
      if (!mat || layer.improvement < 1 || static_cast<std::size_t>(layer.improvement) > m_.improvements.size())
        continue;
      const i32 kind = m_.improvements[static_cast<std::size_t>(layer.improvement - 1)].kind;
      // Sets of kind 3 or 6 are exempt from this check whatever the soil type.
      if (kind != 3 && kind != 6 && mat->soil_type != 1) {
        warning(at("layers", l) + ": " + named("layer", l, layer.id) + " has drains (improvement set " +
                std::to_string(layer.improvement) + ", kind " + coded("/improvements/*/kind", kind) +
                ") but its material " + std::to_string(layer.material) + " (id " + std::to_string(mat->id) +
                ") is not clay (soil type " + coded("/materials/*/soil_type", mat->soil_type) + ")");
      }
    }
    // Clay materials a layer or a replacement uses whose N value is above the clay limit never consolidate.
    std::set<i32> used;
    for (const auto& l : m_.layers) used.insert(l.material);
    for (const auto& s : m_.stages) {
      for (const auto& r : s.replacements) used.insert(r.new_material);
    }
    const double limit = m_.calc_options[7];
    for (const i32 n : used) {
      const Material* mat = material(n);
      // An N value equal to the limit is accepted, and materials with settlement method 0 are
      // exempt.
      if (mat && mat->soil_type == 1 && mat->settlement_method != 0 && mat->n_value > limit) {
        warning(at("materials", static_cast<std::size_t>(n - 1)) + ": clay " +
                named("material", static_cast<std::size_t>(n - 1), mat->id) + " has the N value " + num(mat->n_value) +
                ", above the clay limit " + num(limit) + " of calc_options/7: it never consolidates");
      }
    }
  }

  void last_stage_target() {
    if (m_.stages.empty() || m_.stages.back().target_degree == 0.0) return;
    const std::size_t s = m_.stages.size() - 1;
    warning(at("stages", s) + "/target_degree: the last stage, " + named("stage", s, m_.stages[s].id) +
            ", sets a target degree of " + num(m_.stages[s].target_degree) + " %: no later stage can be re-timed");
  }

  // Held by reference, so the model has to outlive the checker.
  const Model& m_;
  std::vector<Finding> found_;
  double xmin_ = INFINITY, xmax_ = -INFINITY;
};

}  // namespace

// The temporary checker lives until the end of this statement, and the findings are moved out of
// it before it goes.
std::vector<Finding> engineering_checks(const Model& m) { return Checker(m).run(); }

}  // namespace consol1d::model
