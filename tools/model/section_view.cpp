/*
 * Turns a model into the JSON object that the page renderer draws, and wraps that object in an
 * HTML page. section_view_data stops on any reported reference problem, then has the solver's
 * reader cut the soil columns, so outlines come from the model's own nodes and edges while
 * sublayers and water levels come from the solver's store. Loads are flattened into one list that
 * stages refer to by position, so loads_json must run before stages_json, which in turn must run
 * before the embankments are written because it records the stage that places each. A Box collects
 * the extent along the way and is written after the last addition.
 */
#include "section_view.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "binary_codec.hpp"
#include "json_codec.hpp"
#include "model_checks.hpp"
#include "page.hpp"

namespace consol1d::model {

namespace {

using Json = nlohmann::ordered_json;

// Non-finite numbers have no JSON form; the page shows them as missing.
Json num(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// ---- outlines ----

// Joins an outline's edges into rings. Each ring starts at an unused edge and walks on through unused edges
// that share its current end node, preferring the edge that comes next in the list; it is closed when it comes
// back to its first node. Edges naming nodes that do not exist are skipped.
Json outline_rings(const Model& m, const std::vector<i32>& edge_list, bool& closed) {
  // Filtering comes first so that the walk below can look up nodes without further range checks.
  // Edge and node numbers count from 1, hence the subtraction before each vector access.
  std::vector<std::array<i32, 2>> edges;
  for (i32 e : edge_list) {
    if (e < 1 || e > static_cast<i32>(m.edges.size())) continue;
    const auto& nodes = m.edges[static_cast<std::size_t>(e - 1)].nodes;
    const auto valid = [&](i32 n) { return n >= 1 && n <= static_cast<i32>(m.nodes.size()); };
    if (valid(nodes[0]) && valid(nodes[1])) edges.push_back(nodes);
  }
  const auto point = [&](i32 n) {
    const Node& node = m.nodes[static_cast<std::size_t>(n - 1)];
    return Json::array({num(node.x), num(node.y)});
  };
  std::vector<bool> used(edges.size(), false);
  Json rings = Json::array();
  // An outline without a usable edge yields no rings and counts as not closed; otherwise one open
  // ring is enough to clear the flag for the whole outline.
  closed = !edges.empty();
  for (std::size_t first = 0; first < edges.size(); ++first) {
    if (used[first]) continue;
    used[first] = true;
    // With edges (1,2), (2,3), (3,1) the walk starts at node 1, appends 2 and 3, and stops when
    // the third edge leads back to 1, so the ring holds three points and the first is not
    // repeated. An edge whose two ends are the same node never enters the loop and leaves a closed
    // ring of one point.
    const i32 start = edges[first][0];
    i32 at = edges[first][1];
    Json ring = Json::array({point(start)});
    std::size_t last = first;
    while (at != start) {
      ring.push_back(point(at));
      std::size_t next = edges.size();
      for (std::size_t k = 0; k < edges.size(); ++k) {
        // The search begins just after the edge walked last and wraps round the list. With 4 edges
        // and last = 2 it tries 3, 0, 1 and finally 2, which is already used. Where several unused
        // edges meet at a node, this order decides which one continues the ring.
        const std::size_t e = (last + 1 + k) % edges.size();
        if (!used[e] && (edges[e][0] == at || edges[e][1] == at)) {
          next = e;
          break;
        }
      }
      // Nothing continues from this node. Its point is already in the ring, so the open chain
      // keeps its end point, and the test after the loop marks the outline as open.
      if (next == edges.size()) break;
      used[next] = true;
      // Leave by the end opposite to the one that matched, so an edge may be stored in either
      // direction.
      at = edges[next][0] == at ? edges[next][1] : edges[next][0];
      last = next;
    }
    if (at != start) closed = false;
    rings.push_back(std::move(ring));
  }
  return rings;
}

// ---- materials and improvement sets ----

const char* soil_name(i32 t) { return t == 1 ? "clay" : t == 2 ? "sand" : nullptr; }

// Unlike soil_name, this returns a label for unknown codes too, so material_json can store the
// result without testing for null.
const char* method_name(i32 m) {
  switch (m) {
    case 0:
      return "no settlement";
    case 1:
      return "compression indices";
    case 2:
      return "e–log p curve";
    case 3:
      return "volume compressibility";
    default:
      return "method ?";
  }
}

// Rates (permeabilities) are per the model's time unit.
const char* rate_unit(i32 time_unit_code) {
  // Codes 1 to 5 select entries 0 to 4, so code 4 gives "m/day"; other codes get the neutral text
  // instead of reading outside the table. The table is static and its strings are literals, so
  // callers may keep the returned pointer.
  static const char* const units[] = {"m/s", "m/min", "m/h", "m/day", "m/year"};
  return time_unit_code >= 1 && time_unit_code <= 5 ? units[time_unit_code - 1] : "m/time unit";
}

// Holds bare pointers and owns nothing. That works because the texts are literals or come from
// rate_unit, and add_number copies them into the JSON.
struct Number {
  const char* key;
  const char* label;
  const char* unit;
};

// Zero is taken as "not given" and leaves the entry out unless always is set. A NaN or infinite
// value is not equal to zero, so it stays in the list with a null value.
void add_number(Json& list, const Number& n, double value, bool always = false) {
  if (value == 0.0 && !always) return;
  list.push_back(Json{{"key", n.key}, {"label", n.label}, {"value", num(value)}, {"unit", n.unit}});
}

// n is the material's position counted from 1, and rate is the permeability unit chosen from the
// model's time unit. The two unit weights are listed even when zero; codes and curve numbers pass
// through the same zero test as the measured values, so a 0 there drops the row.
Json material_json(const Material& mt, i32 n, const char* rate) {
  Json numbers = Json::array();
  add_number(numbers, {"unit_weight_moist", "γt", "kN/m³"}, mt.unit_weight_moist, true);
  add_number(numbers, {"unit_weight_saturated", "γsat", "kN/m³"}, mt.unit_weight_saturated, true);
  add_number(numbers, {"cc", "Cc", ""}, mt.cc);
  add_number(numbers, {"cr", "Cr", ""}, mt.cr);
  add_number(numbers, {"cs", "Cs", ""}, mt.cs);
  add_number(numbers, {"pc", "pc", "kN/m²"}, mt.pc);
  add_number(numbers, {"ocr", "OCR", ""}, mt.ocr);
  add_number(numbers, {"n_value", "N", ""}, mt.n_value);
  add_number(numbers, {"drainage", "drainage code", ""}, mt.drainage);
  add_number(numbers, {"curve_a", "e–log p curve", ""}, mt.curve_a);
  add_number(numbers, {"curve_b", "mv curve", ""}, mt.curve_b);
  add_number(numbers, {"curve_c", "cv curve", ""}, mt.curve_c);
  add_number(numbers, {"kh", "kh", rate}, mt.kh);
  add_number(numbers, {"cu0", "cu0", "kN/m²"}, mt.cu0);
  add_number(numbers, {"strength_ratio", "m = Δcu/Δp", ""}, mt.strength_ratio);
  add_number(numbers, {"phi0", "φ", "°"}, mt.phi0);
  add_number(numbers, {"secondary_coefficient", "Cα", ""}, mt.secondary_coefficient);
  const char* soil = soil_name(mt.soil_type);
  return Json{{"n", n},
              {"id", mt.id},
              {"name", mt.name},
              {"soil_type", mt.soil_type},
              {"soil", soil ? std::string(soil) : "soil type " + std::to_string(mt.soil_type)},
              {"settlement_method", mt.settlement_method},
              {"method", method_name(mt.settlement_method)},
              {"numbers", std::move(numbers)}};
}

// Kinds other than 3, 4 and 6 all count as vertical drains. improvement_json makes the same split,
// so a new pile kind has to be added in both places.
const char* improvement_type(i32 kind) {
  switch (kind) {
    case 3:
      return "sand compaction piles";
    case 6:
      return "gravel compaction piles";
    case 4:
      return "zoned drains";
    default:
      return "vertical drains";
  }
}

// Piles (kinds 3 and 6) and drains (the rest) list different numbers, and each pile kind reads its
// own pair of members for concentration ratio and friction angle. The second spacing is listed for
// kind 4 alone.
Json improvement_json(const Improvement& s, i32 n, const char* rate) {
  const bool piles = s.kind == 3 || s.kind == 6;
  Json numbers = Json::array();
  add_number(numbers, {"spacing", "spacing s", "m"}, s.spacing, true);
  if (s.kind == 4) add_number(numbers, {"spacing2", "spacing s2", "m"}, s.spacing2, true);
  add_number(numbers, {"diameter", piles ? "pile diameter" : "drain diameter", "m"}, s.diameter, true);
  if (!piles) {
    add_number(numbers, {"smear_diameter", "smear diameter ds", "m"}, s.smear_diameter);
    add_number(numbers, {"kh_ks_ratio", "kh/ks", ""}, s.kh_ks_ratio);
    add_number(numbers, {"kw", "kw", rate}, s.kw);
    add_number(numbers, {"cv_ch_ratio", "cv/ch", ""}, s.cv_ch_ratio);
  } else if (s.kind == 3) {
    add_number(numbers, {"pile3_concentration_ratio", "stress concentration ratio", ""}, s.pile3_concentration_ratio);
    add_number(numbers, {"pile3_friction_angle", "pile friction angle", "°"}, s.pile3_friction_angle);
  } else {
    add_number(numbers, {"pile6_concentration_ratio", "stress concentration ratio", ""}, s.pile6_concentration_ratio);
    add_number(numbers, {"pile6_friction_angle", "pile friction angle", "°"}, s.pile6_friction_angle);
  }
  const std::string pattern = s.pattern == 1   ? "square"
                              : s.pattern == 2 ? "triangular"
                                               : "pattern " + std::to_string(s.pattern);
  // Spacing, spacing2 and diameter are also written as plain members whatever the kind or value,
  // so a reader can take them from there without searching the numbers list, where spacing2 may be
  // absent.
  return Json{{"n", n},
              {"id", s.id},
              {"name", s.name},
              {"kind", s.kind},
              {"type", improvement_type(s.kind)},
              {"piles", piles},
              {"pattern", s.pattern},
              {"pattern_name", pattern},
              {"spacing", num(s.spacing)},
              {"spacing2", num(s.spacing2)},
              {"diameter", num(s.diameter)},
              {"numbers", std::move(numbers)}};
}

// ---- columns of the solver's geometry ----

Json point_column(const ModelStore& s, std::int32_t p) {
  // Points and sublayers are numbered from 1 in the solver's store. The first argument of
  // SublayerElevation picks the face: 1 is the top, 2 the bottom.
  Json list = Json::array();
  for (std::int32_t j = 1; j <= s.SublayerCount(p); ++j) {
    list.push_back(Json{{"layer", s.SublayerLayer(j, p)},
                        {"material", s.SublayerMaterial(j, p)},
                        {"improvement", s.SublayerImprovement(j, p)},
                        {"top", num(s.SublayerElevation(1, j, p))},
                        {"bottom", num(s.SublayerElevation(2, j, p))}});
  }
  return list;
}

// Besides returning the column on the vertical line of element l, this fills top and bottom from
// the first sublayer that belongs to layer l itself. Both must be null on entry, since null is
// what marks them as not yet found; they stay null when the line does not meet the layer.
Json element_column(const ModelStore& s, std::int32_t l, Json& top, Json& bottom) {
  Json list = Json::array();
  for (std::int32_t j = 1; j <= s.ElementSublayerCount(l); ++j) {
    const double t = s.ElementSublayerElevation(1, j, l), b = s.ElementSublayerElevation(2, j, l);
    if (s.ElementSublayerLayer(j, l) == l && top.is_null()) {
      top = num(t);
      bottom = num(b);
    }
    list.push_back(Json{{"layer", s.ElementSublayerLayer(j, l)},
                        {"material", s.ElementSublayerMaterial(j, l)},
                        {"improvement", s.ElementSublayerImprovement(j, l)},
                        {"top", num(t)},
                        {"bottom", num(b)}});
  }
  return list;
}

// ---- loads and stages ----

struct LoadRef {
  const char* kind;
  i32 n;
};

// Collects the real members of a load's field list (the same list the codecs walk).
struct LoadMembers {
  Json& out;
  void r64(const char* key, const double& v, Def<double>) { out[key] = num(v); }
};

// Fills refs in step with the returned array: entry i of refs names the kind and number of load i.
// Numbers restart at 1 for each kind, while positions run on through point, line, strip and rect.
// With two point loads and one line load, strip load 1 is at position 3. Changing the order of the
// add_all calls changes the positions but keeps both lists in agreement.
Json loads_json(const Model& m, std::vector<LoadRef>& refs) {
  Json loads = Json::array();
  const auto add_all = [&](const char* kind, const auto& list) {
    i32 n = 0;
    // Each load is taken by value, so fields works on a local copy and the model itself is left
    // alone.
    for (auto load : list) {
      Json j{{"kind", kind}, {"n", ++n}, {"name", load.name}};
      LoadMembers members{j};
      fields(members, load, n);
      loads.push_back(std::move(j));
      refs.push_back({kind, n});
    }
  };
  add_all("point", m.point_loads);
  add_all("line", m.line_loads);
  add_all("strip", m.strip_loads);
  add_all("rect", m.rect_loads);
  return loads;
}

// Position in the flat load list of load n of a kind, or -1.
int load_position(const std::vector<LoadRef>& refs, const std::string& kind, i32 n) {
  // A kind and number that match no load give -1, which stages_json uses to skip references to
  // loads that do not exist.
  for (std::size_t i = 0; i < refs.size(); ++i)
    if (kind == refs[i].kind && refs[i].n == n) return static_cast<int>(i);
  return -1;
}

// Plays the stages in order. The two sets and the material list live outside the loop and carry
// the state from one stage to the next, while the placed, removed and replaced lists are made anew
// and hold just this stage's changes. refs must already be filled by loads_json; placed_in is
// reset here and gets one entry per embankment.
Json stages_json(const Model& m, const std::vector<LoadRef>& refs, std::vector<i32>& placed_in) {
  std::set<i32> embankments;
  std::set<int> loads;
  std::vector<i32> materials;
  for (const Layer& l : m.layers) materials.push_back(l.material);
  placed_in.assign(m.embankments.size(), 0);
  Json stages = Json::array();
  i32 n = 0;
  for (const Stage& st : m.stages) {
    ++n;
    const bool removing = removes_load(st.code);
    Json placed_e = Json::array(), removed_e = Json::array(), placed_l = Json::array(), removed_l = Json::array();
    for (i32 e : st.embankments) {
      if (e < 1 || e > static_cast<i32>(m.embankments.size())) continue;
      // Erasing an embankment that is not standing changes nothing in the set, but it is still
      // reported as removed, because that list follows what the stage names.
      if (removing) {
        embankments.erase(e);
        removed_e.push_back(e);
      } else {
        embankments.insert(e);
        placed_e.push_back(e);
        // Zero means not placed so far, so the first placing stage is kept. An embankment placed
        // in stage 1, removed in stage 3 and placed again in stage 4 keeps 1.
        if (placed_in[static_cast<std::size_t>(e - 1)] == 0) placed_in[static_cast<std::size_t>(e - 1)] = n;
      }
    }
    const std::pair<const char*, const std::vector<i32>*> kinds[] = {
        {"point", &st.point_loads}, {"line", &st.line_loads}, {"strip", &st.strip_loads}, {"rect", &st.rect_loads}};
    for (const auto& [kind, list] : kinds) {
      for (i32 k : *list) {
        const int at = load_position(refs, kind, k);
        if (at < 0) continue;
        if (removing) {
          loads.erase(at);
          removed_l.push_back(at);
        } else {
          loads.insert(at);
          placed_l.push_back(at);
        }
      }
    }
    // The first replacement entry for a layer applies; removal by code -1 wins over it.
    Json replaced = Json::array(), removed_layers = Json::array();
    // Layers already replaced in this stage. The range test stands before the insert in the
    // condition below, so entries naming unknown layers never get into the set, and a second entry
    // for the same layer is passed over.
    std::set<i32> replaced_now;
    for (const Replacement& r : st.replacements) {
      if (r.layer < 1 || r.layer > static_cast<i32>(m.layers.size()) || !replaced_now.insert(r.layer).second) continue;
      materials[static_cast<std::size_t>(r.layer - 1)] = r.new_material;
      replaced.push_back(Json{{"layer", r.layer}, {"material", r.new_material}});
    }
    // This has to run after the replacements: a layer named in both ends up with material 0,
    // though it is reported in both lists. Other negative codes take away embankments or loads at
    // most and leave the layers as they are.
    if (st.code == -1) {
      for (i32 l : st.layers) {
        if (l < 1 || l > static_cast<i32>(m.layers.size())) continue;
        materials[static_cast<std::size_t>(l - 1)] = 0;
        removed_layers.push_back(l);
      }
    }
    // The state is copied at the end of the stage, so later stages do not alter what is stored
    // here. The sets give embankment numbers and load positions in ascending order without
    // duplicates, whatever the order of placing.
    stages.push_back(Json{{"n", n},
                          {"id", st.id},
                          {"name", st.name},
                          {"start", num(st.start)},
                          {"end", num(st.end)},
                          {"code", st.code},
                          {"target_degree", num(st.target_degree)},
                          {"embankments", Json(std::vector<i32>(embankments.begin(), embankments.end()))},
                          {"loads", Json(std::vector<int>(loads.begin(), loads.end()))},
                          {"layer_materials", Json(materials)},
                          {"placed", Json{{"embankments", std::move(placed_e)}, {"loads", std::move(placed_l)}}},
                          {"removed", Json{{"embankments", std::move(removed_e)},
                                           {"loads", std::move(removed_l)},
                                           {"layers", std::move(removed_layers)}}},
                          {"replaced", std::move(replaced)}});
  }
  return stages;
}

// ---- extent ----

struct Box {
  // Starts inside out, with minimum at plus infinity and maximum at minus infinity, so the first
  // point added sets all four sides. The initialisers refer to x_min, which must therefore stay
  // the first member declared.
  double x_min = std::numeric_limits<double>::infinity(), x_max = -x_min, y_min = x_min, y_max = -x_min;
  void add(double x, double y) {
    // A point with one unusable coordinate is dropped as a whole, so the sides stay either all
    // infinite or all finite.
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    x_min = std::min(x_min, x);
    x_max = std::max(x_max, x);
    y_min = std::min(y_min, y);
    y_max = std::max(y_max, y);
  }
  // The rings have already been through num, so a non-finite coordinate arrives here as null and
  // is skipped.
  void add_rings(const Json& rings) {
    for (const auto& ring : rings)
      for (const auto& p : ring)
        if (p[0].is_number() && p[1].is_number()) add(p[0].get<double>(), p[1].get<double>());
  }
  Json json() const {
    // True while nothing has been added, since plus infinity is not below minus infinity. The
    // substitute box from -1 to 1 keeps infinities, which JSON cannot hold, out of the extent.
    if (!(x_min <= x_max)) return Json{{"x_min", -1.0}, {"x_max", 1.0}, {"y_min", -1.0}, {"y_max", 1.0}};
    return Json{{"x_min", x_min}, {"x_max", x_max}, {"y_min", y_min}, {"y_max", y_max}};
  }
};

// The title is bytes (each the character of that code, as in the JSON model); the page needs UTF-8.
std::string title_text(const Model& m) { return model_to_json(m)["title"].get<std::string>(); }

// The solver's reader stops before the layers of a model without calculation points; a copy with one point
// still gives the soil elements' columns as the solver cuts them.
SolverVerdict read_for_view(const Model& model) {
  // The extra point goes into the copy alone. section_view_data lists the calculation points of
  // the original model, so the added one does not show up on the page.
  Model copy = model;
  if (copy.calc_points.empty()) {
    CalcPoint p;
    p.k = 1;
    p.id = 1;
    if (!copy.nodes.empty()) p.x = copy.nodes.front().x;
    copy.calc_points.push_back(p);
  }
  // The model is encoded as solver input and read back, so the view shows the geometry as the
  // solver cuts it. Only an Invalid verdict stops the view.
  auto verdict = read_with_solver(encode_input(copy), "model");
  if (verdict.kind == SolverVerdict::Invalid) {
    throw ModelError("the solver's reader rejects the model, so there is nothing to draw: " + verdict.message);
  }
  return verdict;
}

}  // namespace

nlohmann::ordered_json section_view_data(const Model& model) {
  // Checked before the model is encoded for the solver. The message carries the first problem and
  // the number of the others: three problems give the first one followed by "and 2 more".
  if (const auto problems = reference_problems(model); !problems.empty()) {
    throw ModelError(problems.front() + (problems.size() > 1 ? " (and " + std::to_string(problems.size() - 1) +
                                                                   " more: run consol1d-model check)"
                                                             : ""));
  }
  // s is reached through verdict, so verdict has to stay in scope for as long as columns and water
  // levels are read.
  const SolverVerdict verdict = read_for_view(model);
  const ModelStore& s = *verdict.store;
  // Without a water table the levels are written as null and the solver's own value is not
  // consulted.
  const bool has_water = !model.water_table.empty();
  Box box;
  Json data;
  data["title"] = title_text(model);

  const char* rate = rate_unit(model.constants.time_unit_code);
  Json materials = Json::array();
  for (std::size_t i = 0; i < model.materials.size(); ++i)
    materials.push_back(material_json(model.materials[i], static_cast<i32>(i + 1), rate));
  Json improvements = Json::array();
  for (std::size_t i = 0; i < model.improvements.size(); ++i)
    improvements.push_back(improvement_json(model.improvements[i], static_cast<i32>(i + 1), rate));

  std::vector<LoadRef> refs;
  Json loads = loads_json(model, refs);
  std::vector<i32> placed_in;
  Json stages = stages_json(model, refs, placed_in);

  Json layers = Json::array();
  for (std::size_t i = 0; i < model.layers.size(); ++i) {
    const Layer& l = model.layers[i];
    const auto e = static_cast<std::int32_t>(i + 1);
    bool closed = false;
    Json outline = outline_rings(model, l.edges, closed);
    box.add_rings(outline);
    // These must be fresh nulls for every layer, and element_column has to finish in its own
    // statement, because the object built below reads top and bottom after it has set them.
    Json top = nullptr, bottom = nullptr;
    Json column = element_column(s, e, top, bottom);
    layers.push_back(Json{{"n", e},
                          {"id", l.id},
                          {"name", l.name},
                          {"material", l.material},
                          {"improvement", l.improvement},
                          {"kind", l.kind},
                          {"outline", std::move(outline)},
                          {"closed", closed},
                          {"element", Json{{"x", num(s.LayerX(e))},
                                           {"water_level", has_water ? num(s.WaterLevelAtLayer(e)) : Json(nullptr)},
                                           {"top", top},
                                           {"bottom", bottom},
                                           {"sublayers", std::move(column)}}}});
  }
  Json embankments = Json::array();
  for (std::size_t i = 0; i < model.embankments.size(); ++i) {
    const Embankment& b = model.embankments[i];
    bool closed = false;
    Json outline = outline_rings(model, b.edges, closed);
    box.add_rings(outline);
    embankments.push_back(Json{{"n", static_cast<i32>(i + 1)},
                               {"id", b.id},
                               {"name", b.name},
                               {"material", b.material},
                               {"outline", std::move(outline)},
                               {"closed", closed},
                               {"placed_in", placed_in[i]}});
  }
  Json water = Json::array();
  for (const auto& w : model.water_table) {
    water.push_back(Json::array({num(w.x), num(w.y)}));
    box.add(w.x, w.y);
  }
  Json points = Json::array();
  for (std::size_t i = 0; i < model.calc_points.size(); ++i) {
    const CalcPoint& p = model.calc_points[i];
    const auto n = static_cast<std::int32_t>(i + 1);
    points.push_back(Json{{"n", n},
                          {"id", p.id},
                          {"name", p.name},
                          {"x", num(p.x)},
                          {"water_level", has_water ? num(s.WaterLevelAtPoint(n)) : Json(nullptr)},
                          {"sublayers", point_column(s, n)}});
    // A calculation point has no elevation of its own, so passing the current y_max widens the box
    // sideways without raising it. If the box is still empty, y_max is minus infinity and add
    // ignores the point.
    box.add(p.x, box.y_max);
  }
  for (const auto& l : loads) {
    // The kinds name their coordinates differently, so each possible x key is tried and paired
    // with its z: x1 with z1, x2 with z2, and x or x0 with z. The contains test comes first
    // because indexing a constant JSON object with a missing key is undefined.
    for (const char* x : {"x", "x1", "x2", "x0"}) {
      if (!l.contains(x) || !l[x].is_number()) continue;
      const char* z = std::string(x) == "x1" ? "z1" : std::string(x) == "x2" ? "z2" : "z";
      if (l[z].is_number()) box.add(l[x].get<double>(), l[z].get<double>());
    }
    // The loop above added the near edge x0 of a rectangular load; this adds the far edge. With x0
    // = 5 and bx = 10 the box reaches to x = 15.
    if (l["kind"] == "rect" && l["x0"].is_number() && l["bx"].is_number() && l["z"].is_number())
      box.add(l["x0"].get<double>() + l["bx"].get<double>(), l["z"].get<double>());
  }

  data["extent"] = box.json();
  data["materials"] = std::move(materials);
  data["improvements"] = std::move(improvements);
  data["layers"] = std::move(layers);
  data["embankments"] = std::move(embankments);
  data["water_table"] = std::move(water);
  data["calc_points"] = std::move(points);
  data["loads"] = std::move(loads);
  data["stages"] = std::move(stages);
  return data;
}

namespace {

// Starts the drawing and the tables from the page's data (the renderer and the helpers are embedded before).
constexpr const char* kViewScript = R"js((function () {
  'use strict';
  const view = JSON.parse(document.getElementById('view-options').textContent);
  const data = JSON.parse(document.getElementById('section-data').textContent);
  const handle = Consol1dSection.draw(document.getElementById('section'), data, view);
  Consol1dSection.tables(document.getElementById('tables'), data);
  window.consol1dView = { data: data, section: handle };
})();)js";

}  // namespace

// Builds the data before anything is written, so a ModelError leaves the stream untouched.
void write_view_page(std::ostream& out, const Model& model, const ViewOptions& options) {
  Json data = section_view_data(model);
  page::Page p;
  const std::string title = title_text(model);
  // The page title is left unescaped because write_page escapes it, whereas the body is written as
  // it stands and needs escape_html here for the title and the source name. An empty title becomes
  // "model" in the page title but leaves the heading empty.
  p.title = (title.empty() ? std::string("model") : title) + " – cross-section";
  p.styles = {page::kPageCss};
  p.body =
      "<main class=\"c1p-page\">\n<header class=\"c1p-header\"><h1>" + page::escape_html(title) +
      "</h1><p class=\"c1p-note\">cross-section of " + page::escape_html(options.source) +
      " as the solver reads it</p></header>\n<section id=\"section\"></section>\n<section id=\"tables\"></section>\n"
      "</main>";
  // The key is present only for a positive exaggeration; otherwise the object stays empty and the
  // choice is left to the renderer.
  Json view = Json::object();
  if (options.exaggeration > 0) view["exaggeration"] = options.exaggeration;
  p.data = {{"section-data", std::move(data)}, {"view-options", std::move(view)}};
  // Order matters: the section renderer needs the page helpers, and the view script calls the
  // renderer as soon as it runs. The ids given to the data above are the ones that script looks
  // up.
  p.scripts = {page::kPageJs, page::kSectionJs, kViewScript};
  page::write_page(out, p);
}

}  // namespace consol1d::model
