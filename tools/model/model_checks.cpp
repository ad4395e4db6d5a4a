/*
 * Gathers faults in a model and reports how the solver sees it. reference_problems hands one
 * Problems collector to four check functions in turn; each only appends to it, so a single pass
 * returns the faults of all four instead of stopping at the first. read_with_solver works on the
 * encoded bytes, not on a Model, and turns a rejection by the reader into a verdict that carries
 * the message and the store. write_summary prints from such a ModelStore, so its numbers are those
 * the reader left there and not those of the Model.
 */
#include "model_checks.hpp"

#include <cmath>
#include <sstream>

#include "input/input_reader.hpp"
#include "store/errors.hpp"
#include "store/table_rows.hpp"

namespace consol1d::model {

namespace {

// Largest outlines the solver's edge tables hold.
constexpr std::size_t kEmbankmentEdgeCapacity = 100;
// Both limits are also written as plain text in the messages of check_geometry, so a change here
// needs the same change there. An outline of exactly the limit passes.
constexpr std::size_t kLayerEdgeCapacity = 1000;

// Collects messages in the order the checks find them. Entity numbers count from 1 while the list
// positions in the paths count from 0, so entity 3 of a list stands at path index 2.
class Problems {
 public:
  void add(const std::string& path, const std::string& what) { list_.push_back(path + ": " + what); }

  // A reference to entity n of a list of count entities; zero_allowed for "none".
  void reference(const std::string& path, i32 n, std::size_t count, const char* entity, const char* plural,
                 bool zero_allowed = false, const char* note = "") {
    // Zero passes here only where the caller allows it; otherwise it falls through and is reported
    // like any other number below 1.
    if (zero_allowed && n == 0) return;
    // The test for n >= 1 must come before the cast, since a negative number turned into size_t
    // would become huge. With an empty list every number is out of range: node 1 with count 0
    // gives "node 1 does not exist (the model has 0 nodes)".
    if (n >= 1 && static_cast<std::size_t>(n) <= count) return;
    add(path, std::string(entity) + " " + std::to_string(n) + " does not exist (the model has " +
                  std::to_string(count) + " " + plural + (zero_allowed ? "; 0 = none" : "") + ")" + note);
  }
  // Zero is never allowed inside a list, because reference is called with its default. A bad third
  // entry of /layers/0/edges is reported at /layers/0/edges/2.
  void references(const std::string& path, const std::vector<i32>& list, std::size_t count, const char* entity,
                  const char* plural) {
    for (std::size_t i = 0; i < list.size(); ++i)
      reference(path + "/" + std::to_string(i), list[i], count, entity, plural);
  }
  // Entity numbers carried by the records run 1, 2, ... in file order.
  template <typename T>
  void positions(const std::string& path, const std::vector<T>& list) {
    // Compares the record's own number k, not the user's id. References are checked against the
    // list size alone, so they mean the right entity only while k equals position + 1; two swapped
    // records give two messages.
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].k != static_cast<i32>(i + 1)) {
        add(path + "/" + std::to_string(i) + "/k",
            "entity number " + std::to_string(list[i].k) + ", its position makes it " + std::to_string(i + 1));
      }
    }
  }
  // Moves the list out, so the collector is empty afterwards; call it last.
  std::vector<std::string> take() { return std::move(list_); }

 private:
  std::vector<std::string> list_;
};

// Builds the JSON Pointer of a list entry, or of one of its members: at("layers", 2, "edges")
// gives /layers/2/edges.
std::string at(const char* list, std::size_t i, const char* member = nullptr) {
  std::string p = std::string("/") + list + "/" + std::to_string(i);
  if (member) p += std::string("/") + member;
  return p;
}

void check_geometry(const Model& m, Problems& p) {
  p.positions("/nodes", m.nodes);
  p.positions("/edges", m.edges);
  for (std::size_t i = 0; i < m.edges.size(); ++i) {
    for (std::size_t e = 0; e < 2; ++e) {
      p.reference(at("edges", i, "nodes") + "/" + std::to_string(e), m.edges[i].nodes[e], m.nodes.size(), "node",
                  "nodes");
    }
  }
  p.positions("/embankments", m.embankments);
  for (std::size_t i = 0; i < m.embankments.size(); ++i) {
    const auto& b = m.embankments[i];
    // An oversized outline is reported, yet its references are still checked below, so both kinds
    // of fault appear together.
    if (b.edges.size() > kEmbankmentEdgeCapacity) {
      p.add(at("embankments", i, "edges"),
            std::to_string(b.edges.size()) + " edges, an embankment outline holds at most 100");
    }
    p.references(at("embankments", i, "edges"), b.edges, m.edges.size(), "edge", "edges");
    p.reference(at("embankments", i, "material"), b.material, m.materials.size(), "material", "materials");
  }
  p.positions("/calc_points", m.calc_points);
  p.positions("/layers", m.layers);
  for (std::size_t i = 0; i < m.layers.size(); ++i) {
    const auto& l = m.layers[i];
    if (l.edges.size() > kLayerEdgeCapacity) {
      p.add(at("layers", i, "edges"), std::to_string(l.edges.size()) + " edges, a layer outline holds at most 1000");
    }
    p.references(at("layers", i, "edges"), l.edges, m.edges.size(), "edge", "edges");
    p.reference(at("layers", i, "material"), l.material, m.materials.size(), "material", "materials");
    // An improvement of 0 means the layer has none, whereas material 0 above is an error.
    p.reference(at("layers", i, "improvement"), l.improvement, m.improvements.size(), "improvement set",
                "improvement sets", true);
  }
}

void check_stages(const Model& m, Problems& p) {
  p.positions("/loads/point", m.point_loads);
  p.positions("/loads/line", m.line_loads);
  p.positions("/loads/strip", m.strip_loads);
  p.positions("/loads/rect", m.rect_loads);
  p.positions("/stages", m.stages);
  for (std::size_t s = 0; s < m.stages.size(); ++s) {
    const auto& st = m.stages[s];
    p.references(at("stages", s, "embankments"), st.embankments, m.embankments.size(), "embankment", "embankments");
    p.references(at("stages", s, "point_loads"), st.point_loads, m.point_loads.size(), "point load", "point loads");
    p.references(at("stages", s, "line_loads"), st.line_loads, m.line_loads.size(), "line load", "line loads");
    p.references(at("stages", s, "strip_loads"), st.strip_loads, m.strip_loads.size(), "strip load", "strip loads");
    p.references(at("stages", s, "rect_loads"), st.rect_loads, m.rect_loads.size(), "rectangular load",
                 "rectangular loads");
    p.references(at("stages", s, "layers"), st.layers, m.layers.size(), "soil layer", "soil layers");
    // Counts every entry, including those with geometry 0 that name an embankment. With 3 layers,
    // 3 entries pass and a fourth is reported.
    if (st.replacements.size() > m.layers.size()) {
      p.add(at("stages", s, "replacements"), std::to_string(st.replacements.size()) +
                                                 " entries, a stage holds at most one per soil layer (" +
                                                 std::to_string(m.layers.size()) + ")");
    }
    for (std::size_t i = 0; i < st.replacements.size(); ++i) {
      const auto& r = st.replacements[i];
      const std::string path = at("stages", s, "replacements") + "/" + std::to_string(i);
      // The geometry value decides which list the member "layer" points into, so the same number
      // can be valid for one and out of range for the other. The note in the embankment message
      // tells the user why an embankment was looked up.
      if (r.geometry == 0) {
        p.reference(path + "/layer", r.layer, m.embankments.size(), "embankment", "embankments", false,
                    "; geometry 0 takes the outline of an embankment");
      } else {
        p.reference(path + "/layer", r.layer, m.layers.size(), "soil layer", "soil layers");
      }
      // Unlike the material of a layer or an embankment, the new material may be 0.
      p.reference(path + "/new_material", r.new_material, m.materials.size(), "material", "materials", true);
    }
  }
}

void check_materials(const Model& m, Problems& p) {
  p.positions("/materials", m.materials);
  for (std::size_t i = 0; i < m.materials.size(); ++i) {
    const auto& mat = m.materials[i];
    const i32 refs[3] = {mat.curve_a, mat.curve_b, mat.curve_c};
    const char* names[3] = {"curve_a", "curve_b", "curve_c"};
    // Each curve member counts within its own set: curve_b = 2 needs two curves in set B, however
    // many A or C hold. Zero means no curve.
    for (std::size_t set = 0; set < 3; ++set) {
      p.reference(at("materials", i, names[set]), refs[set], m.curves[set].size(), "curve",
                  (std::string("curves in set ") + kCurveSetNames[set]).c_str(), true);
    }
  }
  p.positions("/improvements", m.improvements);
  for (std::size_t i = 0; i < m.improvements.size(); ++i) {
    // The further properties of an improvement set carry a second entity number, which positions
    // does not look at, so it is compared here by the same rule.
    if (m.improvements[i].extra_k != static_cast<i32>(i + 1)) {
      p.add(at("improvements", i, "extra_k"), "entity number " + std::to_string(m.improvements[i].extra_k) +
                                                  ", its position makes it " + std::to_string(i + 1));
    }
  }
}

void check_options(const Model& m, Problems& p) {
  const double d = m.options.analysis_duration;
  // The isfinite test is needed for NaN, which would pass both comparisons. Zero and the maximum
  // itself are accepted.
  if (!std::isfinite(d) || d < 0.0 || d > kMaxAnalysisDuration) {
    std::ostringstream v;
    v << d;
    p.add("/options/analysis_duration",
          v.str() + " days, the duration must be a finite number from 0 to " + std::to_string(kMaxAnalysisDuration));
  }
  const i32 u = m.constants.time_unit_code;
  // Constants starts with time unit code 0, so a model that never sets it is reported here.
  if (u < 1 || u > 5) {
    p.add("/constants/time_unit_code", std::to_string(u) + " is no time unit (1 s, 2 min, 3 h, 4 day, 5 year)");
  }
}

}  // namespace

// Messages come out in the order of these calls; an empty result means no check found a fault.
std::vector<std::string> reference_problems(const Model& m) {
  Problems p;
  check_geometry(m, p);
  check_stages(m, p);
  check_materials(m, p);
  check_options(m, p);
  return p.take();
}

// Exceptions thrown while reading end up as an Invalid verdict. Creating the store and the
// RecordReader lies outside the try block, so a failure there reaches the caller.
SolverVerdict read_with_solver(const std::vector<unsigned char>& bytes, const std::string& name) {
  SolverVerdict v;
  // Created before reading, so the store is non-null for each kind of verdict; after an exception
  // it may be only partly filled.
  v.store = std::make_unique<ModelStore>();
  RecordReader in(bytes, name);
  // Catches what the reader prints. The text becomes the message when the input check fails and is
  // dropped otherwise.
  std::ostringstream console;
  try {
    if (read_input(*v.store, in, console) == ReadOutcome::InputCheckFailed) {
      v.kind = SolverVerdict::InputCheckFailed;
      v.message = console.str();
    }
  } catch (const InputError& e) {
    v.kind = SolverVerdict::Invalid;
    v.message = e.what();
  } catch (const InputReadError& e) {
    v.kind = SolverVerdict::Invalid;
    v.message = e.what();
  } catch (const std::exception& e) {
    // The general handler stays last so that the two reader errors keep their own text; the prefix
    // marks any other exception.
    v.kind = SolverVerdict::Invalid;
    v.message = std::string("the reader failed: ") + e.what();
  }
  return v;
}

namespace {

// The code arrives as a double; 1 and 2 are exact in that type, so comparing with == is reliable.
// Other values print as unknown.
const char* soil_name(double t) {
  if (t == 1.0) return "clay";
  if (t == 2.0) return "sand";
  return "soil type ?";
}

// The sublayers the solver found under each calculation point: shows at a glance whether the outlines
// stack as intended.
void write_columns(const ModelStore& s, std::ostream& out) {
  // Without the sublayer table there is nothing to list, and reading its counts would touch an
  // unallocated array.
  if (!s.SublayerCount.allocated()) return;
  for (std::int32_t p = 1; p <= s.CalcPointCount; ++p) {
    out << "  point " << p << " (id " << s.CalcPointId(p) << ", x " << s.CalcPointX(p) << "): " << s.SublayerCount(p)
        << " sublayers";
    // Store tables are indexed from 1, hence j <= count. The first entry follows a colon and later
    // ones a comma; a point with 0 sublayers shows only its count.
    for (std::int32_t j = 1; j <= s.SublayerCount(p); ++j) {
      out << (j == 1 ? ": " : ", ") << "layer " << s.SublayerLayer(j, p) << " " << s.SublayerElevation(1, j, p)
          << " to " << s.SublayerElevation(2, j, p);
    }
    out << "\n";
  }
}

}  // namespace

void write_summary(const ModelStore& s, std::ostream& out) {
  out << "title: " << s.ModelTitle.trimmed() << "\n";
  out << "result file base name: " << s.ResultBaseName.trimmed() << "\n";
  out << "nodes " << s.NodeCount << ", edges " << s.EdgeCount << ", embankments " << s.EmbankmentCount
      << ", calculation points " << s.CalcPointCount << ", soil layers " << s.LayerCount << "\n";
  out << "loads: point " << s.PointLoadCount << ", line " << s.LineLoadCount << ", strip " << s.StripLoadCount
      << ", rectangular " << s.RectLoadCount << "\n";
  write_columns(s, out);
  out << "stages " << s.StageCount << ":\n";
  for (std::int32_t k = 1; k <= s.StageCount; ++k) {
    // Addition binds tighter than <<, so the four load counts are summed first and printed as one
    // number.
    out << "  stage " << k << " (id " << s.StageId(k) << "): days " << s.StageTable(StageRow::Start, k) << " to "
        << s.StageTable(StageRow::End, k) << ", code " << s.StageTable(StageRow::Code, k) << ", embankments "
        << s.StageEmbCount(k) << ", loads "
        << s.StagePointLoadCount(k) + s.StageLineLoadCount(k) + s.StageStripLoadCount(k) + s.StageRectLoadCount(k)
        << ", layers listed " << s.StageLayerCount(k) << ", replacements " << s.StageReplaceCount(k);
    // Zero stands for no target, so the item is left out.
    if (s.StageTargetDegree(k) != 0.0) out << ", target degree " << s.StageTargetDegree(k) << " %";
    out << "\n";
  }
  out << "materials " << s.MaterialCount << ":\n";
  for (std::int32_t m = 1; m <= s.MaterialCount; ++m) {
    out << "  material " << m << " (id " << s.MaterialId(m)
        << "): " << soil_name(s.MaterialTable(MaterialRow::SoilType, m)) << ", settlement method "
        << s.MaterialTable(MaterialRow::SettlementMethod, m) << ", unit weights "
        << s.MaterialTable(MaterialRow::UnitWeightMoist, m) << " / "
        << s.MaterialTable(MaterialRow::UnitWeightSaturated, m) << "\n";
  }
  out << "improvement sets " << s.ImprovementCount << ", curves A " << s.CurveCountA << ", B " << s.CurveCountB
      << ", C " << s.CurveCountC << ", water-table points " << s.WaterTablePointCount << "\n";
  out << "analysis: method " << s.MethodSwitch << ", " << s.AnalysisDuration << " days (" << s.TimePointCount
      << " time points), time unit code " << s.TimeUnitCode << ", point analysis "
      << (s.PointAnalysisOn == 1 ? "on" : "off") << ", element analysis " << (s.ElementAnalysisOn == 1 ? "on" : "off")
      << "\n";
}

}  // namespace consol1d::model
