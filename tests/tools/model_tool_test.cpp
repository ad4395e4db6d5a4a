// The model tool: JSON model <-> input file, item for item, and its error messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "binary_codec.hpp"
#include "input/record_reader.hpp"
#include "json_codec.hpp"
#include "model_checks.hpp"

namespace consol1d::model {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

ojson fixture(const std::string& name) {
  const fs::path p = fs::path(CONSOL1D_FIXTURES_DIR) / name;
  return parse_json_text(read_text(p), p.string());
}

std::vector<std::string> all_models() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(CONSOL1D_FIXTURES_DIR)) {
    if (e.path().extension() == ".json") names.push_back(e.path().filename().string());
  }
  return names;
}

// ---- round trips over every shipped model ----

TEST(ModelRoundTrip, EveryFixtureAndExampleSurvivesBuildShowBuild) {
  const auto names = all_models();
  ASSERT_GE(names.size(), 4u);  // minimal, all-loads, no-points, the example
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const ojson doc = fixture(name);
    const Model m = model_from_json(doc);
    EXPECT_TRUE(reference_problems(m).empty());
    const auto bytes = encode_input(m);
    const Model shown = decode_input(bytes, name);
    EXPECT_EQ(model_to_json(shown), normalised(doc));
    EXPECT_EQ(encode_input(shown), bytes);
    // The brief form leaves out defaults only: it reads back to the same model.
    EXPECT_EQ(encode_input(model_from_json(model_to_json(shown, JsonDetail::Brief))), bytes);
    // And the printed text reads back to the same JSON.
    EXPECT_EQ(parse_json_text(pretty_json(model_to_json(shown)), name), model_to_json(shown));
  }
}

// ---- one file assembled record by record from the format tables ----

constexpr std::uint64_t kOddNan = 0x7ff4000000000001ULL;

// Every record of a small input file, with non-default tags and names, an entity number out of place,
// bytes after the items of one record, values the reader would transform (a zero-stress curve point,
// a load magnitude), non-finite reals, a non-ASCII title byte and bytes after the end-of-run marker.
std::vector<unsigned char> hand_assembled_file() {
  RecordWriter w;
  auto tag = [&](std::int32_t v) { w.i32(v).end_record(); };
  auto name = [&](const char* s) { w.text(s, 9).end_record(); };
  name("HEADNAME");
  w.i32(7).text("AB", 5).end_record();
  w.text("base", 256).i32(1).i32(2).i32(3).end_record();
  // nodes
  tag(101), name("NODES"), tag(11), tag(2);
  w.i32(1).r64(0.0).r64(-0.0).end_record();
  w.i32(2).r64(1.5).r64(2.5).end_record();
  // embankments, points, layers, edges
  tag(102), name("SEC2"), tag(21);
  w.i32(1).i32(1).i32(1).end_record();
  w.i32(1).i32(10).i32(2).i32(1).i32(2).i32(1).end_record();
  tag(22);
  w.i32(1).i32(20).r64(0.25).raw("\xaa\xbb", 2).end_record();
  tag(23);
  w.i32(1).i32(30).i32(1).i32(2).i32(1).i32(1).i32(1).end_record();
  tag(24), tag(2);
  w.i32(1).i32(1).i32(2).end_record();
  w.i32(5).i32(2).i32(1).end_record();
  // loads
  tag(103), name("LOADS"), tag(1);
  w.i32(1).r64(1.0).r64(2.0).r64(3.0).r64(50.0).end_record();
  tag(0), tag(1);
  w.i32(1).r64(-1.0).r64(0.0).r64(5.0).r64(1.0).r64(0.0).r64(6.0).end_record();
  tag(0);
  // stages: stage 1 has an embankment and a strip load, stage 2 removes with a layer list
  tag(104), name("ST"), tag(41), tag(2);
  w.i32(1).i32(5).r64(0.0).r64(10.7).i32(1).end_record();
  w.r64(0.0).end_record();
  tag(1), tag(1), tag(0), tag(0), tag(1), tag(1), tag(0), tag(0);
  w.i32(2).i32(6).r64(20.0).r64(30.0).i32(-1).end_record();
  w.r64(90.0).end_record();
  tag(1), tag(1), tag(1), tag(1), tag(0), tag(0), tag(0), tag(1), tag(1);
  tag(42);
  w.i32(99).i32(0).end_record();
  w.i32(98).i32(1).end_record();
  w.i32(1).i32(0).i32(1).i32(1).i32(2).end_record();
  // materials: row r of the table holds r + 0.5, the integer rows hold r
  tag(105), name("MAT"), tag(51), tag(1);
  w.i32(1).i32(40).i32(1).i32(2);
  for (int r = 3; r <= 7; ++r) w.r64(r + 0.5);
  for (int r = 8; r <= 11; ++r) w.i32(r);
  for (int r = 12; r <= 21; ++r) w.r64(r + 0.5);
  w.end_record();
  // improvement set: rows r hold r (integers) or r + 0.5, further properties 1.25, 2.25, ...
  tag(106), name("IMP"), tag(61), tag(1);
  w.i32(1).i32(50).i32(1).i32(2).i32(3).i32(4);
  for (int r = 5; r <= 10; ++r) w.r64(r + 0.5);
  w.end_record();
  tag(62);
  w.i32(1);
  for (int r = 1; r <= 10; ++r) w.r64(r + 0.25);
  w.end_record();
  // curves: set A one curve of two points with tags 7, 8; set B none; set C one point (0, 0)
  tag(107), name("CRV"), tag(71), tag(1), tag(2);
  w.i32(7).r64(0.0).r64(1.2).end_record();
  w.i32(8).r64(10.0).r64(1.1).end_record();
  tag(0), tag(1), tag(1);
  w.i32(1).r64(0.0).r64(0.0).end_record();
  // options
  tag(108), name("OPT"), tag(81);
  w.text("Title \xe9", 100).end_record();
  w.i32(1).i32(0).i32(1).end_record();
  w.i32(2).r64(365.7).i32(1).r64(INFINITY).r64(std::bit_cast<double>(kOddNan)).i32(1).i32(2).end_record();
  // water table
  tag(109), name("WT"), tag(91), tag(1);
  w.r64(-5.0).r64(-1.0).end_record();
  // constants, calculation options, traffic kind 1
  tag(110), name("CONST"), tag(101);
  w.r64(0.5).i32(3).r64(9.81).end_record();
  w.i32(1).i32(2).i32(4).end_record();
  tag(102);
  for (int i = 0; i < 9; ++i) w.i32(i);
  w.end_record();
  tag(103), tag(1);
  for (int i = 1; i <= 4; ++i) w.r64(i);
  w.end_record();
  for (int i = 1; i <= 10; ++i) w.r64(10 + i);
  w.end_record();
  for (int i = 1; i <= 5; ++i) w.r64(20 + i);
  w.end_record();
  // end
  tag(111), name("END");
  name("STOP_PROG");
  std::vector<unsigned char> bytes = w.take();
  bytes.push_back(0x01);
  bytes.push_back(0x02);
  return bytes;
}

// The same file as a JSON model, written from the format tables (defaults left out).
constexpr const char* kHandAssembledJson = R"json({
  "title": "Title \u00e9", "result_base_name": "base",
  "options": {"element_analysis_on": 0, "traffic_on": 1, "method_switch": 2, "analysis_duration": 365.7,
              "control_point": 1, "option_real_a": "inf", "option_real_b": "nan:7ff4000000000001",
              "depth_reference": 1, "integration_rule": 2},
  "constants": {"misc_real_a": 0.5, "misc_int_a": 3, "water_unit_weight": 9.81, "unit_code_a": 1, "unit_code_b": 2,
                "time_unit_code": 4},
  "calc_options": [0, 1, 2, 3, 4, 5, 6, 7, 8],
  "water_table": [[-5.0, -1.0]],
  "nodes": [{"x": 0.0, "y": -0.0}, {"x": 1.5, "y": 2.5}],
  "edges": [{"nodes": [1, 2]}, {"k": 5, "nodes": [2, 1]}],
  "layers": [{"id": 30, "edges": [2], "material": 1, "improvement": 1, "kind": 1}],
  "embankments": [{"id": 10, "edges": [1, 2], "material": 1}],
  "calc_points": [{"id": 20, "x": 0.25}],
  "materials": [{"id": 40, "soil_type": 1, "settlement_method": 2, "cc": 3.5, "cr": 4.5, "n_value": 5.5, "pc": 6.5,
                 "ocr": 7.5, "drainage": 8, "curve_a": 9, "curve_b": 10, "curve_c": 11, "cs": 12.5,
                 "strength_ratio": 13.5, "secondary_coefficient": 14.5, "secondary_time_ratio": 15.5, "row16": 16.5,
                 "kh": 17.5, "unit_weight_moist": 18.5, "unit_weight_saturated": 19.5, "cu0": 20.5, "phi0": 21.5}],
  "improvements": [{"id": 50, "kind": 1, "drain_method": 2, "smear_well": 3, "pattern": 4, "spacing": 5.5,
                    "diameter": 6.5, "kw": 7.5, "cv_ch_ratio": 8.5, "smear_diameter": 9.5, "kh_ks_ratio": 10.5,
                    "pile3_concentration_ratio": 1.25, "pile3_friction_angle": 2.25, "extra_a3": 3.25,
                    "extra_a4": 4.25, "composite_strength": 5.25, "pile6_concentration_ratio": 6.25,
                    "pile6_friction_angle": 7.25, "extra_b3": 8.25, "extra_b4": 9.25, "spacing2": 10.25}],
  "curves": {"a": [{"points": [[0.0, 1.2, 7], [10.0, 1.1, 8]]}], "c": [{"points": [[0.0, 0.0]]}]},
  "loads": {"point": [{"x": 1.0, "z": 2.0, "y": 3.0, "value": 50.0}],
            "strip": [{"x1": -1.0, "z1": 0.0, "q1": 5.0, "x2": 1.0, "z2": 0.0, "q2": 6.0}]},
  "stages": [{"id": 5, "start": 0.0, "end": 10.7, "code": 1, "embankments": [1], "strip_loads": [1],
              "replacement_tag": 99},
             {"id": 6, "start": 20.0, "end": 30.0, "code": -1, "target_degree": 90.0, "embankments": [1],
              "point_loads": [1], "layers": [1], "replacement_tag": 98,
              "replacements": [{"layer": 1, "a1": 0, "new_material": 1, "geometry": 1, "soil_type": 2}]}],
  "traffic": {"block_tag": 103, "kind": 1, "a": [1, 2, 3, 4], "b": [11, 12, 13, 14, 15, 16, 17, 18, 19, 20],
              "c": [21, 22, 23, 24, 25]},
  "head": {"section_name": "HEADNAME", "number": 7, "code": "AB", "ints": [1, 2, 3]},
  "sections": {"nodes": {"tag": 101, "name": "NODES", "block_tags": [11]},
               "elements": {"tag": 102, "name": "SEC2", "block_tags": [21, 22, 23, 24]},
               "loads": {"tag": 103, "name": "LOADS"},
               "stages": {"tag": 104, "name": "ST", "block_tags": [41, 42]},
               "materials": {"tag": 105, "name": "MAT", "block_tags": [51]},
               "improvements": {"tag": 106, "name": "IMP", "block_tags": [61, 62]},
               "curves": {"tag": 107, "name": "CRV", "block_tags": [71]},
               "options": {"tag": 108, "name": "OPT", "block_tags": [81]},
               "water_table": {"tag": 109, "name": "WT", "block_tags": [91]},
               "constants": {"tag": 110, "name": "CONST", "block_tags": [101, 102]},
               "end": {"tag": 111, "name": "END"}},
  "end_marker": "STOP_PROG",
  "record_tails": {"2.7 point 1": "aabb"},
  "after_end": "0102"
})json";

TEST(ModelRecords, HandAssembledFileAndItsJsonMatchBothWays) {
  const auto bytes = hand_assembled_file();
  const ojson doc = parse_json_text(kHandAssembledJson, "hand-written model");
  EXPECT_EQ(encode_input(model_from_json(doc)), bytes);
  const Model shown = decode_input(bytes, "hand-assembled file");
  EXPECT_EQ(model_to_json(shown), normalised(doc));
  EXPECT_EQ(encode_input(shown), bytes);
}

// The material record of the file holds the solver's material table rows in row order: the field list
// must visit the members in that order, so each row's item is read into the member of the row's name.
struct MemberOrder {
  std::vector<std::string> names;
  template <class T, class D>
  void i32(const char* name, T&, D) {
    names.emplace_back(name);
  }
  template <class T, class D>
  void r64(const char* name, T&, D) {
    names.emplace_back(name);
  }
};

TEST(ModelRecords, MaterialMembersFollowTheMaterialTableRows) {
  MemberOrder order;
  Material m;
  fields(order, m, 1);
  std::vector<std::string> rows{"id"};
  for (std::int32_t r = 1; r <= MaterialRow::Count; ++r) rows.emplace_back(material_member(r));
  EXPECT_EQ(order.names, rows);
  EXPECT_EQ(material_member(0), nullptr);
  EXPECT_EQ(material_member(MaterialRow::Count + 1), nullptr);
}

TEST(ModelRecords, ValuesKeepTheFileBitsWithoutTheReadersTransformations) {
  const Model m = decode_input(hand_assembled_file(), "hand-assembled file");
  EXPECT_TRUE(std::signbit(m.nodes[0].y));      // -0.0 stays negative zero
  EXPECT_EQ(m.point_loads[0].value, 50.0);      // no sign reversal
  ASSERT_EQ(m.curves[0][0].points.size(), 2u);  // the zero-stress point is not dropped
  EXPECT_EQ(m.stages[0].end, 10.7);             // no truncation to whole days
  EXPECT_EQ(m.improvements[0].kw, 7.5);         // no time-unit conversion
  EXPECT_EQ(std::bit_cast<std::uint64_t>(m.options.option_real_b), kOddNan);
  EXPECT_EQ(m.title, "Title \xe9");
  const ojson j = model_to_json(m);
  EXPECT_EQ(j["nodes"][0]["y"].dump(), "-0.0");
  EXPECT_EQ(j["title"], "Title \u00e9");
}

TEST(ModelRecords, FileWithoutEndMarkerRecordRoundTrips) {
  auto bytes = hand_assembled_file();
  bytes.resize(bytes.size() - 2 - (4 + 9 + 4));  // drop the bytes after the marker and the marker record
  const Model m = decode_input(bytes, "no marker");
  EXPECT_FALSE(m.end_marker.has_value());
  EXPECT_TRUE(model_to_json(m)["end_marker"].is_null());
  EXPECT_EQ(encode_input(model_from_json(model_to_json(m))), bytes);
}

// ---- broken input files ----

TEST(ModelRecords, BrokenFilesNameTheRecord) {
  const auto good = hand_assembled_file();
  struct Case {
    const char* what;
    std::function<std::vector<unsigned char>()> make;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"cut inside the node records", [&] { return std::vector<unsigned char>(good.begin(), good.begin() + 400); },
       "1.5 node"},
      {"node count negative",
       [&] {
         RecordWriter w;
         w.text("H", 9).end_record().i32(0).text("", 5).end_record();
         w.text("", 256).i32(0).i32(0).i32(0).end_record();
         w.i32(1).end_record().text("N", 9).end_record().i32(0).end_record().i32(-1).end_record();
         return w.take();
       },
       "1.4: the node count is negative (-1)"},
      {"node count beyond the file",
       [&] {
         RecordWriter w;
         w.text("H", 9).end_record().i32(0).text("", 5).end_record();
         w.text("", 256).i32(0).i32(0).i32(0).end_record();
         w.i32(1).end_record().text("N", 9).end_record().i32(0).end_record().i32(1000000).end_record();
         return w.take();
       },
       "1.4: the node count is 1000000, more than the rest of the file can hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      decode_input(c.make(), "broken.in");
      ADD_FAILURE() << "no error";
    } catch (const ModelError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST(ModelRecords, EveryTruncationIsAnErrorOrAFileWithoutTheMarker) {
  const auto whole = encode_input(model_from_json(fixture("all-loads.json")));
  const std::size_t marker_record = 4 + 9 + 4;
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    if (n == whole.size() - marker_record) {
      EXPECT_FALSE(decode_input(cut, "cut").end_marker.has_value());
      continue;
    }
    EXPECT_THROW(decode_input(cut, "cut"), ModelError) << "cut at byte " << n;
  }
}

// ---- malformed JSON models ----

std::string first_problem(const ojson& doc) {
  try {
    const Model m = model_from_json(doc);
    const auto problems = reference_problems(m);
    if (!problems.empty()) return problems.front();
    encode_input(m);
  } catch (const ModelError& e) {
    return e.what();
  }
  return "";
}

TEST(ModelJsonErrors, MessagesStartWithTheJsonPointer) {
  struct Case {
    const char* what;
    std::function<void(ojson&)> change;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"missing required member", [](ojson& j) { j["materials"][0].erase("soil_type"); },
       "/materials/0/soil_type: required member missing"},
      {"missing options", [](ojson& j) { j.erase("options"); }, "/options: required member missing"},
      {"string for a number", [](ojson& j) { j["nodes"][3]["x"] = "abc"; },
       "/nodes/3/x: expected a number (or \"inf\", \"-inf\", \"nan\"), found the string \"abc\""},
      {"fraction for an integer", [](ojson& j) { j["layers"][0]["material"] = 1.5; },
       "/layers/0/material: expected an integer, found the number 1.5"},
      {"integer beyond 32 bits", [](ojson& j) { j["edges"][0]["nodes"][0] = 3000000000LL; },
       "/edges/0/nodes/0: the integer 3000000000 does not fit in 32 bits"},
      {"misspelt member", [](ojson& j) { j["materials"][0]["unit_weigth_moist"] = 16.0; },
       "/materials/0/unit_weigth_moist: unknown member"},
      {"object for a list", [](ojson& j) { j["nodes"] = ojson::object(); },
       "/nodes: expected an array of objects, found an object"},
      {"wrong length of a fixed array", [](ojson& j) { j["calc_options"].erase(0); },
       "/calc_options: expected 9 integers, found 8"},
      {"edge to a missing node", [](ojson& j) { j["edges"][4]["nodes"][1] = 9; },
       "/edges/4/nodes/1: node 9 does not exist (the model has 8 nodes)"},
      {"stage naming a missing embankment", [](ojson& j) { j["stages"][0]["embankments"][0] = 7; },
       "/stages/0/embankments/0: embankment 7 does not exist (the model has 1 embankments)"},
      {"layer naming a missing improvement set", [](ojson& j) { j["layers"][0]["improvement"] = 2; },
       "/layers/0/improvement: improvement set 2 does not exist (the model has 0 improvement sets; 0 = none)"},
      {"material naming a missing curve", [](ojson& j) { j["materials"][0]["curve_b"] = 1; },
       "/materials/0/curve_b: curve 1 does not exist (the model has 0 curves in set b; 0 = none)"},
      {"embankment-outline replacement naming no embankment",
       [](ojson& j) {
         j["stages"][0]["replacements"] = ojson::parse(R"([{"layer": 2, "new_material": 1, "geometry": 0}])");
       },
       "/stages/0/replacements/0/layer: embankment 2 does not exist (the model has 1 embankments); geometry 0 takes"},
      {"more replacements than layers",
       [](ojson& j) {
         j["stages"][0]["replacements"] = ojson::parse(
             R"([{"layer": 1, "new_material": 1, "geometry": 1}, {"layer": 1, "new_material": 2, "geometry": 1}])");
       },
       "/stages/0/replacements: 2 entries, a stage holds at most one per soil layer (1)"},
      {"101 embankment edges", [](ojson& j) { j["embankments"][0]["edges"] = std::vector<int>(101, 2); },
       "/embankments/0/edges: 101 edges, an embankment outline holds at most 100"},
      {"entity number out of place", [](ojson& j) { j["nodes"][1]["k"] = 5; },
       "/nodes/1/k: entity number 5, its position makes it 2"},
      {"time unit code 6", [](ojson& j) { j["constants"]["time_unit_code"] = 6; },
       "/constants/time_unit_code: 6 is no time unit"},
      {"NaN duration", [](ojson& j) { j["options"]["analysis_duration"] = "nan"; },
       "/options/analysis_duration: nan days"},
      {"title too long", [](ojson& j) { j["title"] = std::string(101, 't'); },
       "/title: 101 characters, the item holds 100"},
      {"title beyond one byte a character", [](ojson& j) { j["title"] = "\u03b1"; },
       "/title: only characters U+0000 to U+00FF can be written"},
      {"traffic without its switch", [](ojson& j) { j["traffic"] = ojson::parse(R"({"kind": 3})"); },
       "/traffic: traffic records are written only when options/traffic_on is 1"},
      {"traffic run of the wrong length",
       [](ojson& j) {
         j["options"]["traffic_on"] = 1;
         j["traffic"] = ojson::parse(R"({"kind": 3, "a": [1, 2]})");
       },
       "/traffic/a: expected 6 numbers, found 2"},
      {"record tail for no record", [](ojson& j) { j["record_tails"] = ojson::parse(R"({"2.7 point 9": "00"})"); },
       "/record_tails/2.7 point 9: the model has no record with this label"},
      {"odd hex digits", [](ojson& j) { j["after_end"] = "abc"; }, "/after_end: expected an even number of hex digits"},
  };
  const ojson base = fixture("minimal.json");
  ASSERT_EQ(first_problem(base), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ojson doc = base;
    c.change(doc);
    const std::string message = first_problem(doc);
    EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
  }
}

// ---- the command line ----

#ifdef CONSOL1D_MODEL_BIN

struct RunResult {
  int status;
  std::string out, err;
};

RunResult run_tool(const std::string& args) {
  const fs::path dir = fs::temp_directory_path();
  const fs::path out = dir / "consol1d_model_test.out", err = dir / "consol1d_model_test.err";
  const std::string command = std::string(CONSOL1D_MODEL_BIN) + " " + args + " >" + out.string() + " 2>" + err.string();
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(err)};
}

TEST(ModelTool, BuildShowCheckAndExitStatuses) {
  const fs::path dir = fs::temp_directory_path() / "consol1d_model_cli";
  fs::create_directories(dir);
  const std::string model = (fs::path(CONSOL1D_FIXTURES_DIR) / "all-loads.json").string();
  const std::string input = (dir / "all-loads.in").string();

  const auto built = run_tool("build " + model + " -o " + input);
  ASSERT_EQ(built.status, 0) << built.err;
  const auto shown = run_tool("show " + input);
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(parse_json_text(shown.out, "show output"), normalised(fixture("all-loads.json")));
  EXPECT_EQ(run_tool("check " + input).status, 0);

  const auto usage = run_tool("");
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(run_tool("build " + model).status, 2);  // no -o
  EXPECT_EQ(run_tool("frobnicate").status, 2);
  const auto help = run_tool("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);

  std::ofstream(dir / "bad.json") << R"({"options": {"method_switch": 1}})";
  const auto bad = run_tool("build " + (dir / "bad.json").string() + " -o " + (dir / "bad.in").string());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("/options/analysis_duration: required member missing"), std::string::npos) << bad.err;
  EXPECT_FALSE(fs::exists(dir / "bad.in"));
  EXPECT_EQ(run_tool("show " + (dir / "missing.in").string()).status, 1);
  fs::remove_all(dir);
}

#endif

}  // namespace
}  // namespace consol1d::model
