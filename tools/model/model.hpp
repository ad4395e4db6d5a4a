// The input file as the model tool sees it: every item of every record, exactly as the file holds it
// (no point dropping, no unit conversion, no sign reversal), grouped into engineering entities.
//
// Each entity type has one field list, fields(visitor, entity, position), written in file order. The
// binary codec walks it to read or write record items, the JSON codec to read or write named members,
// so a field cannot be added to one side and forgotten on the other.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/table_rows.hpp"

namespace consol1d::model {

using i32 = std::int32_t;

// A model that cannot be encoded or decoded: what() names the place (JSON path or record) and the fault.
class ModelError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Widths of the fixed text items.
inline constexpr std::size_t kNameWidth = 9;
inline constexpr std::size_t kCodeWidth = 5;
inline constexpr std::size_t kPathWidth = 256;
inline constexpr std::size_t kTitleWidth = 100;

// Section tag, section name and the block tags of one section.
struct SectionFraming {
  i32 tag = 0;
  std::string name;  // raw bytes without trailing blanks
  std::vector<i32> block_tags;
};

// The eleven sections in file order, with their JSON keys, default names and block-tag counts.
struct SectionInfo {
  const char* key;
  const char* default_name;
  std::size_t block_count;
};
inline constexpr std::array<SectionInfo, 11> kSections{{
    {"nodes", "NODE", 1},
    {"elements", "ELEMENT", 4},
    {"loads", "LOAD", 0},
    {"stages", "STAGE", 2},
    {"materials", "MATERIAL", 1},
    {"improvements", "IMPROVE", 2},
    {"curves", "CURVE", 1},
    {"options", "OPTION", 1},
    {"water_table", "WATER", 1},
    {"constants", "CONSTANT", 2},
    {"end", "END", 0},
}};
enum Section : std::size_t {
  kNodesSection,
  kElementsSection,
  kLoadsSection,
  kStagesSection,
  kMaterialsSection,
  kImprovementsSection,
  kCurvesSection,
  kOptionsSection,
  kWaterSection,
  kConstantsSection,
  kEndSection
};

// Default value of a field; no value means the field is required in JSON.
template <typename T>
using Def = std::optional<T>;
inline constexpr std::nullopt_t kRequired = std::nullopt;

struct Head {
  std::string section_name = "HEAD";
  i32 number = 0;
  std::string code;
  std::array<i32, 3> ints{};
};

struct Node {
  i32 k = 0;
  double x = 0, y = 0;
};
template <class V>
void fields(V& v, Node& n, i32) {
  v.r64("x", n.x, kRequired);
  v.r64("y", n.y, kRequired);
}

struct Edge {
  i32 k = 0;
  std::array<i32, 2> nodes{};
};
template <class V>
void fields(V& v, Edge& e, i32) {
  v.i32s("nodes", std::span<i32>(e.nodes), kRequired);
}

struct Embankment {
  std::string name;  // JSON only: the input file has no place for it
  i32 k = 0, id = 0;
  std::vector<i32> edges;
  i32 material = 0;
};
template <class V>
void fields(V& v, Embankment& e, i32 position) {
  v.i32("id", e.id, position);
  v.i32_list("edges", e.edges, false);
  v.i32("material", e.material, kRequired);
}

struct CalcPoint {
  std::string name;  // JSON only: the input file has no place for it
  i32 k = 0, id = 0;
  double x = 0;
};
template <class V>
void fields(V& v, CalcPoint& p, i32 position) {
  v.i32("id", p.id, position);
  v.r64("x", p.x, kRequired);
}

struct Layer {
  std::string name;  // JSON only: the input file has no place for it
  i32 k = 0, id = 0;
  std::vector<i32> edges;
  i32 material = 0, improvement = 0, kind = 0;
};
template <class V>
void fields(V& v, Layer& l, i32 position) {
  v.i32("id", l.id, position);
  v.i32_list("edges", l.edges, false);
  v.i32("material", l.material, kRequired);
  v.i32("improvement", l.improvement, 0);
  v.i32("kind", l.kind, 0);
}

// Load magnitudes are the file's values: a load pressing down on the ground is negative.
struct PointLoad {
  std::string name;  // JSON only: the input file has no place for it
  i32 k = 0;
  double x = 0, z = 0, y = 0, value = 0;
};
template <class V>
void fields(V& v, PointLoad& l, i32) {
  v.r64("x", l.x, kRequired);
  v.r64("z", l.z, kRequired);
  v.r64("y", l.y, 0.0);
  v.r64("value", l.value, kRequired);
}

struct LineLoad {
  std::string name;  // JSON only: the input file has no place for it
  i32 k = 0;
  double x = 0, z = 0, value = 0;
};
template <class V>
void fields(V& v, LineLoad& l, i32) {
  v.r64("x", l.x, kRequired);
  v.r64("z", l.z, kRequired);
  v.r64("value", l.value, kRequired);
}

struct StripLoad {
  std::string name;  // JSON only: the input file has no place for it
  i32 k = 0;
  double x1 = 0, z1 = 0, q1 = 0, x2 = 0, z2 = 0, q2 = 0;
};
template <class V>
void fields(V& v, StripLoad& l, i32) {
  v.r64("x1", l.x1, kRequired);
  v.r64("z1", l.z1, kRequired);
  v.r64("q1", l.q1, kRequired);
  v.r64("x2", l.x2, kRequired);
  v.r64("z2", l.z2, kRequired);
  v.r64("q2", l.q2, kRequired);
}

struct RectLoad {
  std::string name;  // JSON only: the input file has no place for it
  i32 k = 0;
  double x0 = 0, z = 0, y0 = 0, bx = 0, ly = 0, value = 0;
};
template <class V>
void fields(V& v, RectLoad& l, i32) {
  v.r64("x0", l.x0, kRequired);
  v.r64("z", l.z, kRequired);
  v.r64("y0", l.y0, kRequired);
  v.r64("bx", l.bx, kRequired);
  v.r64("ly", l.ly, kRequired);
  v.r64("value", l.value, kRequired);
}

struct Replacement {
  i32 layer = 0;  // layer number, or embankment number when geometry is 0
  i32 a1 = 0;     // first item of pair A, read by no computation
  i32 new_material = 0;
  i32 geometry = 0;  // 0 = embankment outline, otherwise layer outline
  i32 soil_type = 0;
};
template <class V>
void fields(V& v, Replacement& r, i32) {
  v.i32("layer", r.layer, kRequired);
  v.i32("a1", r.a1, 0);
  v.i32("new_material", r.new_material, kRequired);
  v.i32("geometry", r.geometry, kRequired);
  v.i32("soil_type", r.soil_type, 0);
}

struct Stage {
  std::string name;  // JSON only: the input file has no place for it
  i32 k = 0, id = 0;
  double start = 0, end = 0;  // days; the solver truncates them to whole days
  i32 code = 0;
  double target_degree = 0;  // percent at the control point, 0 = none
  std::vector<i32> embankments, point_loads, line_loads, strip_loads, rect_loads, layers;
  i32 replacement_tag = 0;  // first item of the replacement-count record, read by no computation
  std::vector<Replacement> replacements;
};

struct Material {
  std::string name;  // JSON only: the input file has no place for it
  i32 k = 0, id = 0;
  i32 soil_type = 0, settlement_method = 0;
  double cc = 0, cr = 0, n_value = 0, pc = 0, ocr = 0;
  i32 drainage = 0, curve_a = 0, curve_b = 0, curve_c = 0;
  double cs = 0, strength_ratio = 0, secondary_coefficient = 0, secondary_time_ratio = 0, row16 = 0, kh = 0;
  double unit_weight_moist = 0, unit_weight_saturated = 0, cu0 = 0, phi0 = 0;
};
// The material record lists the rows of the solver's material table in row order, under the names the
// table gives them.
template <class V>
void fields(V& v, Material& m, i32 position) {
  using R = MaterialRow;
  v.i32("id", m.id, position);
  v.i32(material_member(R::SoilType), m.soil_type, kRequired);
  v.i32(material_member(R::SettlementMethod), m.settlement_method, kRequired);
  v.r64(material_member(R::Cc), m.cc, 0.0);
  v.r64(material_member(R::Cr), m.cr, 0.0);
  v.r64(material_member(R::NValue), m.n_value, 0.0);
  v.r64(material_member(R::Pc), m.pc, 0.0);
  v.r64(material_member(R::Ocr), m.ocr, 0.0);
  v.i32(material_member(R::Drainage), m.drainage, 0);
  v.i32(material_member(R::CurveA), m.curve_a, 0);
  v.i32(material_member(R::CurveB), m.curve_b, 0);
  v.i32(material_member(R::CurveC), m.curve_c, 0);
  v.r64(material_member(R::Cs), m.cs, 0.0);
  v.r64(material_member(R::StrengthRatio), m.strength_ratio, 0.0);
  v.r64(material_member(R::SecondaryCoefficient), m.secondary_coefficient, 0.0);
  v.r64(material_member(R::SecondaryTimeRatio), m.secondary_time_ratio, 0.0);
  v.r64(material_member(R::Rate), m.row16, 0.0);
  v.r64(material_member(R::Kh), m.kh, 0.0);
  v.r64(material_member(R::UnitWeightMoist), m.unit_weight_moist, kRequired);
  v.r64(material_member(R::UnitWeightSaturated), m.unit_weight_saturated, kRequired);
  v.r64(material_member(R::Cu0), m.cu0, 0.0);
  v.r64(material_member(R::Phi0), m.phi0, 0.0);
}

// One improvement set: record 6.5 (main properties) and record 6.7 (further properties).
struct Improvement {
  std::string name;  // JSON only: the input file has no place for it
  i32 k = 0, id = 0;
  i32 kind = 0, drain_method = 0, smear_well = 0, pattern = 0;
  double spacing = 0, diameter = 0, kw = 0, cv_ch_ratio = 0, smear_diameter = 0, kh_ks_ratio = 0;
  i32 extra_k = 0;
  double pile3_concentration_ratio = 0, pile3_friction_angle = 0, extra_a3 = 0, extra_a4 = 0, composite_strength = 0;
  double pile6_concentration_ratio = 0, pile6_friction_angle = 0, extra_b3 = 0, extra_b4 = 0;
  double spacing2 = 0;
};
template <class V>
void main_fields(V& v, Improvement& s, i32 position) {
  v.i32("id", s.id, position);
  v.i32("kind", s.kind, kRequired);
  v.i32("drain_method", s.drain_method, 0);
  v.i32("smear_well", s.smear_well, 0);
  v.i32("pattern", s.pattern, 0);
  v.r64("spacing", s.spacing, 0.0);
  v.r64("diameter", s.diameter, 0.0);
  v.r64("kw", s.kw, 0.0);
  v.r64("cv_ch_ratio", s.cv_ch_ratio, 0.0);
  v.r64("smear_diameter", s.smear_diameter, 0.0);
  v.r64("kh_ks_ratio", s.kh_ks_ratio, 0.0);
}
template <class V>
void extra_fields(V& v, Improvement& s, i32) {
  v.r64("pile3_concentration_ratio", s.pile3_concentration_ratio, 0.0);
  v.r64("pile3_friction_angle", s.pile3_friction_angle, 0.0);
  v.r64("extra_a3", s.extra_a3, 0.0);
  v.r64("extra_a4", s.extra_a4, 0.0);
  v.r64("composite_strength", s.composite_strength, 0.0);
  v.r64("pile6_concentration_ratio", s.pile6_concentration_ratio, 0.0);
  v.r64("pile6_friction_angle", s.pile6_friction_angle, 0.0);
  v.r64("extra_b3", s.extra_b3, 0.0);
  v.r64("extra_b4", s.extra_b4, 0.0);
  v.r64("spacing2", s.spacing2, 0.0);
}

struct CurvePoint {
  i32 tag = 0;  // the integer each point record starts with, read by no computation
  double x = 0, y = 0;
};
struct Curve {
  std::vector<CurvePoint> points;
};

struct WaterPoint {
  double x = 0, y = 0;
};

struct Options {
  i32 point_analysis_on = 1, element_analysis_on = 1, traffic_on = 0;
  i32 method_switch = 0;
  double analysis_duration = 0;
  i32 control_point = 0;
  double option_real_a = 0, option_real_b = 0;
  i32 depth_reference = 0, integration_rule = 1;
};
template <class V>
void fields(V& v, Options& o, i32) {
  v.i32("point_analysis_on", o.point_analysis_on, 1);
  v.i32("element_analysis_on", o.element_analysis_on, 1);
  v.i32("traffic_on", o.traffic_on, 0);
  v.i32("method_switch", o.method_switch, kRequired);
  v.r64("analysis_duration", o.analysis_duration, kRequired);
  v.i32("control_point", o.control_point, 0);
  v.r64("option_real_a", o.option_real_a, 0.0);
  v.r64("option_real_b", o.option_real_b, 0.0);
  v.i32("depth_reference", o.depth_reference, 0);
  v.i32("integration_rule", o.integration_rule, 1);
}

struct Constants {
  double misc_real_a = 0;
  i32 misc_int_a = 0;
  double water_unit_weight = 0;
  i32 unit_code_a = 0, unit_code_b = 0, time_unit_code = 0;
};
template <class V>
void fields(V& v, Constants& c, i32) {
  v.r64("misc_real_a", c.misc_real_a, 0.0);
  v.i32("misc_int_a", c.misc_int_a, 0);
  v.r64("water_unit_weight", c.water_unit_weight, kRequired);
  v.i32("unit_code_a", c.unit_code_a, 0);
  v.i32("unit_code_b", c.unit_code_b, 0);
  v.i32("time_unit_code", c.time_unit_code, kRequired);
}

// Traffic records; present only when traffic_on is 1. The value runs a, b, c have lengths by kind.
struct Traffic {
  i32 block_tag = 0;
  i32 kind = 0;
  std::vector<double> a, b, c;
};
// Lengths of the runs a, b, c for a traffic kind (0 = no record).
std::array<std::size_t, 3> traffic_run_lengths(i32 kind);

struct Model {
  Head head;
  std::string result_base_name = "result";
  std::string title = "model";
  std::array<SectionFraming, 11> sections;
  std::vector<Node> nodes;
  std::vector<Embankment> embankments;
  std::vector<CalcPoint> calc_points;
  std::vector<Layer> layers;
  std::vector<Edge> edges;
  std::vector<PointLoad> point_loads;
  std::vector<LineLoad> line_loads;
  std::vector<StripLoad> strip_loads;
  std::vector<RectLoad> rect_loads;
  std::vector<Stage> stages;
  std::vector<Material> materials;
  std::vector<Improvement> improvements;
  std::array<std::vector<Curve>, 3> curves;  // sets A, B, C
  Options options;
  std::vector<WaterPoint> water_table;
  Constants constants;
  std::array<i32, 9> calc_options{};
  std::optional<Traffic> traffic;
  std::optional<std::string> end_marker = std::string();  // no value: the file ends after the end section
  // Bytes after the last item of a record, by record label; bytes after the end-of-run marker record.
  std::map<std::string, std::vector<unsigned char>> record_tails;
  std::vector<unsigned char> after_end;

  Model();
};

// Curve set letters, for labels and messages.
inline constexpr std::array<const char*, 3> kCurveSetNames{"a", "b", "c"};

}  // namespace consol1d::model
