// The model tool: JSON model <-> input file, item for item, and its error messages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "binary_codec.hpp"
#include "code_names.hpp"
#include "engineering_checks.hpp"
#include "input/record_reader.hpp"
#include "json_codec.hpp"
#include "layer_split.hpp"
#include "model_checks.hpp"

namespace consol1d::model {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so the text holds the exact bytes of the file. A file that cannot be
// opened gives an empty string rather than an error, so a wrong path shows up later, in the parser
// or in a comparison.
std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Each call parses the file again and returns a document of its own, so a test may change the
// result freely. The full path goes in as the source name for the parser's messages.
ojson fixture(const std::string& name) {
  const fs::path p = fs::path(CONSOL1D_FIXTURES_DIR) / name;
  return parse_json_text(read_text(p), p.string());
}

// Looks at one directory level and takes the names ending in exactly ".json". The order of a
// directory iterator is unspecified, so callers must treat the models as a set; a model added to
// the directory joins every test that loops over this list.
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
  // Guards the loop below: with a wrong or empty directory it would run zero times and the test
  // would pass without having compared anything.
  ASSERT_GE(names.size(), 4u);  // minimal, all-loads, no-points, the example
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const ojson doc = fixture(name);
    const Model m = model_from_json(doc);
    // An entity number that points at nothing would make the fixture itself invalid, so this is
    // settled before the bytes are compared.
    EXPECT_TRUE(reference_problems(m).empty());
    const auto bytes = encode_input(m);
    const Model shown = decode_input(bytes, name);
    // A fixture may leave out members that have defaults, while the decoded model shows them, so
    // the comparison is with the normalised document and not with the raw one.
    EXPECT_EQ(model_to_json(shown), normalised(doc));
    // Comparing bytes as well as JSON catches a value that prints the same but is stored
    // differently.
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
  // The writer collects items until end_record closes the record. Four bytes stand on each side of
  // the items, so a 9-character name record takes 4 + 9 + 4 = 17 bytes.
  RecordWriter w;
  // A record of one integer serves for section tags, block tags, counts and single entity numbers
  // alike; what a given call means follows from its place in the sequence. The comma operator runs
  // the calls from left to right, so records chained on one line keep their order.
  auto tag = [&](std::int32_t v) { w.i32(v).end_record(); };
  auto name = [&](const char* s) { w.text(s, 9).end_record(); };
  // The three head records come back in the JSON as head.section_name, then head.number and
  // head.code, then result_base_name with head.ints.
  name("HEADNAME");
  w.i32(7).text("AB", 5).end_record();
  w.text("base", 256).i32(1).i32(2).i32(3).end_record();
  // nodes
  tag(101), name("NODES"), tag(11), tag(2);
  // Node 1 has y = -0.0, which compares equal to 0.0 but differs in its sign bit, so only a
  // comparison of bits or printed text can tell whether it was kept.
  w.i32(1).r64(0.0).r64(-0.0).end_record();
  w.i32(2).r64(1.5).r64(2.5).end_record();
  // embankments, points, layers, edges
  tag(102), name("SEC2"), tag(21);
  // The three counts of this section share one record: one embankment, one calculation point and
  // one layer.
  w.i32(1).i32(1).i32(1).end_record();
  // The items are the entity number 1, id 10, an edge count of 2, the edges 1 and 2, and material
  // 1. The edge list has variable length, so its count has to stand before it.
  w.i32(1).i32(10).i32(2).i32(1).i32(2).i32(1).end_record();
  tag(22);
  // After the x of the point come two bytes that belong to no known item. The model keeps them
  // under the record's label, as "2.7 point 1": "aabb", and the encoder must put them back inside
  // this same record.
  w.i32(1).i32(20).r64(0.25).raw("\xaa\xbb", 2).end_record();
  tag(23);
  // Read in order: entity number 1, id 30, one edge, edge 2, material 1, improvement set 1, kind
  // 1.
  w.i32(1).i32(30).i32(1).i32(2).i32(1).i32(1).i32(1).end_record();
  tag(24), tag(2);
  w.i32(1).i32(1).i32(2).end_record();
  // The second edge carries the number 5 where its position would give 2. The JSON therefore needs
  // an explicit "k": 5, while the first edge can leave its number out.
  w.i32(5).i32(2).i32(1).end_record();
  // loads
  tag(103), name("LOADS"), tag(1);
  // The load's coordinates are stored in the order x, z, y and followed by its value, which is why
  // the JSON has z = 2 and y = 3.
  w.i32(1).r64(1.0).r64(2.0).r64(3.0).r64(50.0).end_record();
  // The 0 is the count of a load list that has no entries. An empty list still writes its count,
  // as the reader could not otherwise tell which list comes next; the 1 then opens the strip
  // loads.
  tag(0), tag(1);
  w.i32(1).r64(-1.0).r64(0.0).r64(5.0).r64(1.0).r64(0.0).r64(6.0).end_record();
  tag(0);
  // stages: stage 1 has an embankment and a strip load, stage 2 removes with a layer list
  tag(104), name("ST"), tag(41), tag(2);
  // Stage 1 holds its number, id 5, start 0, end 10.7 and code 1. The target degree follows in a
  // record of its own.
  w.i32(1).i32(5).r64(0.0).r64(10.7).i32(1).end_record();
  w.r64(0.0).end_record();
  // Six lists follow each other, each a count and then one record per entry: embankments, point
  // loads, an empty list, strip loads, an empty list, layers. Here that gives 1:{1}, 0, 0, 1:{1},
  // 0, 0, which makes eight records.
  tag(1), tag(1), tag(0), tag(0), tag(1), tag(1), tag(0), tag(0);
  w.i32(2).i32(6).r64(20.0).r64(30.0).i32(-1).end_record();
  w.r64(90.0).end_record();
  // The same six lists for stage 2 read 1:{1}, 1:{1}, 0, 0, 0, 1:{1}: embankment 1, point load 1
  // and layer 1, in nine records.
  tag(1), tag(1), tag(1), tag(1), tag(0), tag(0), tag(0), tag(1), tag(1);
  tag(42);
  // The replacements of all stages come after the last stage, in a block of their own. Each stage
  // has a record with its replacement tag and a count, so stage 1 appears here with tag 99 and
  // count 0 although it replaces nothing.
  w.i32(99).i32(0).end_record();
  w.i32(98).i32(1).end_record();
  // The single replacement of stage 2 holds layer 1, a1 = 0, new material 1, geometry 1 and soil
  // type 2, in that order.
  w.i32(1).i32(0).i32(1).i32(1).i32(2).end_record();
  // materials: row r of the table holds r + 0.5, the integer rows hold r
  tag(105), name("MAT"), tag(51), tag(1);
  // Entity number 1 and id 40 come before the table rows; the next two integers are row 1 (soil
  // type 1) and row 2 (settlement method 2).
  w.i32(1).i32(40).i32(1).i32(2);
  // Because each row holds a value made from its own number, two swapped members cannot cancel
  // out: cc must be 3.5 from row 3 and cs must be 12.5 from row 12.
  for (int r = 3; r <= 7; ++r) w.r64(r + 0.5);
  for (int r = 8; r <= 11; ++r) w.i32(r);
  for (int r = 12; r <= 21; ++r) w.r64(r + 0.5);
  w.end_record();
  // improvement set: rows r hold r (integers) or r + 0.5, further properties 1.25, 2.25, ...
  tag(106), name("IMP"), tag(61), tag(1);
  // As with the materials, the number and id 50 come first, then rows 1 to 4 as integers, from
  // kind 1 to pattern 4. The first real is row 5, the spacing of 5.5.
  w.i32(1).i32(50).i32(1).i32(2).i32(3).i32(4);
  for (int r = 5; r <= 10; ++r) w.r64(r + 0.5);
  w.end_record();
  tag(62);
  // The further properties sit in a second block, whose record repeats the set's entity number
  // before its ten reals. The fraction .25 keeps them apart from the .5 values of the first block.
  w.i32(1);
  for (int r = 1; r <= 10; ++r) w.r64(r + 0.25);
  w.end_record();
  // curves: set A one curve of two points with tags 7, 8; set B none; set C one point (0, 0)
  tag(107), name("CRV"), tag(71), tag(1), tag(2);
  // A curve point stores its tag before its two values, whereas the JSON puts the tag last, as
  // [0.0, 1.2, 7].
  w.i32(7).r64(0.0).r64(1.2).end_record();
  w.i32(8).r64(10.0).r64(1.1).end_record();
  tag(0), tag(1), tag(1);
  // This point has the tag 1, which is its default, so the JSON gives just [0.0, 0.0].
  w.i32(1).r64(0.0).r64(0.0).end_record();
  // options
  tag(108), name("OPT"), tag(81);
  // The title holds the single byte 0xE9, which the JSON shows as the character U+00E9. The
  // encoder has to turn it back into one byte, not into two bytes of UTF-8.
  w.text("Title \xe9", 100).end_record();
  w.i32(1).i32(0).i32(1).end_record();
  // The items are method switch 2, duration 365.7, control point 1, an infinity, the odd NaN,
  // depth reference 1 and integration rule 2. JSON has no literal for the two non-finite reals, so
  // the model writes them as the strings "inf" and "nan:7ff4000000000001".
  w.i32(2).r64(365.7).i32(1).r64(INFINITY).r64(std::bit_cast<double>(kOddNan)).i32(1).i32(2).end_record();
  // water table
  tag(109), name("WT"), tag(91), tag(1);
  w.r64(-5.0).r64(-1.0).end_record();
  // constants, calculation options, traffic kind 1
  tag(110), name("CONST"), tag(101);
  w.r64(0.5).i32(3).r64(9.81).end_record();
  w.i32(1).i32(2).i32(4).end_record();
  tag(102);
  // Nine options with the values 0 to 8, so any shift in position would show in the JSON list.
  for (int i = 0; i < 9; ++i) w.i32(i);
  w.end_record();
  tag(103), tag(1);
  // Traffic kind 1 has three records of 4, 10 and 5 reals, and they start at 1, 11 and 21 so that
  // no value occurs twice. They are present because the options record switches traffic on.
  for (int i = 1; i <= 4; ++i) w.r64(i);
  w.end_record();
  for (int i = 1; i <= 10; ++i) w.r64(10 + i);
  w.end_record();
  for (int i = 1; i <= 5; ++i) w.r64(20 + i);
  w.end_record();
  // end
  tag(111), name("END");
  // The marker's nine characters fill the text field exactly.
  name("STOP_PROG");
  std::vector<unsigned char> bytes = w.take();
  // These two bytes are appended to the finished buffer and not through the writer, so they have
  // no record framing. The model keeps them as after_end "0102".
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

// The bytes and the JSON were written down independently, which a round trip cannot replace: if
// encoder and decoder swapped the same two items, the round trips would still pass, but one of
// these comparisons would fail.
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
  // Names in the order in which the field list visited them. The values and defaults passed along
  // are ignored, so the object being visited needs no particular content.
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
  // The call hands the recorder to the same field list that handles a material's members, so what
  // is checked is the real order and not a copy of it.
  fields(order, m, 1);
  // The id stands before the table rows in the record, so it is expected first and is not itself a
  // row.
  std::vector<std::string> rows{"id"};
  for (std::int32_t r = 1; r <= MaterialRow::Count; ++r) rows.emplace_back(material_member(r));
  EXPECT_EQ(order.names, rows);
  // Rows count from 1, so 0 and Count + 1 are the nearest numbers on either side of the valid
  // range, and both must give a null pointer instead of a name.
  EXPECT_EQ(material_member(0), nullptr);
  EXPECT_EQ(material_member(MaterialRow::Count + 1), nullptr);
}

TEST(ModelRecords, ValuesKeepTheFileBitsWithoutTheReadersTransformations) {
  const Model m = decode_input(hand_assembled_file(), "hand-assembled file");
  // signbit is needed because -0.0 == 0.0 holds, so an ordinary comparison would pass even with
  // the sign lost.
  EXPECT_TRUE(std::signbit(m.nodes[0].y));      // -0.0 stays negative zero
  EXPECT_EQ(m.point_loads[0].value, 50.0);      // no sign reversal
  ASSERT_EQ(m.curves[0][0].points.size(), 2u);  // the zero-stress point is not dropped
  EXPECT_EQ(m.stages[0].end, 10.7);             // no truncation to whole days
  EXPECT_EQ(m.improvements[0].kw, 7.5);         // no time-unit conversion
  // A NaN is unequal to itself, so the check has to compare the 64 bits. It also shows that the
  // payload survives and is not replaced by a standard NaN.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(m.options.option_real_b), kOddNan);
  EXPECT_EQ(m.title, "Title \xe9");
  const ojson j = model_to_json(m);
  EXPECT_EQ(j["nodes"][0]["y"].dump(), "-0.0");
  EXPECT_EQ(j["title"], "Title \u00e9");
}

TEST(ModelRecords, FileWithoutEndMarkerRecordRoundTrips) {
  auto bytes = hand_assembled_file();
  // Removes 2 + 17 = 19 bytes, which leaves a file that ends cleanly after the record with the
  // name END.
  bytes.resize(bytes.size() - 2 - (4 + 9 + 4));  // drop the bytes after the marker and the marker record
  const Model m = decode_input(bytes, "no marker");
  EXPECT_FALSE(m.end_marker.has_value());
  EXPECT_TRUE(model_to_json(m)["end_marker"].is_null());
  // The missing marker has to survive the way through JSON too. If reading the model filled in a
  // default marker, the result would be 17 bytes longer than the input.
  EXPECT_EQ(encode_input(model_from_json(model_to_json(m))), bytes);
}

// ---- broken input files ----

TEST(ModelRecords, BrokenFilesNameTheRecord) {
  const auto good = hand_assembled_file();
  struct Case {
    const char* what;
    // Builds the broken bytes when the case runs. The first case copies from good, which is
    // captured by reference and outlives the list.
    std::function<std::vector<unsigned char>()> make;
    const char* expected;
  };
  // The cut at byte 400 falls in the second node record. The three head records take 17 + 17 + 276
  // = 310 bytes, the tag, name, block tag and count bring that to 363, and the first node record
  // of 28 bytes ends at 391, so the second one would run to 419.
  const std::vector<Case> cases = {
      {"cut inside the node records", [&] { return std::vector<unsigned char>(good.begin(), good.begin() + 400); },
       "1.5 node"},
      {"node count negative",
       [&] {
         // The shortest file that reaches the node count: the three head records, the section tag
         // and name, the block tag and then the count under test.
         RecordWriter w;
         w.text("H", 9).end_record().i32(0).text("", 5).end_record();
         w.text("", 256).i32(0).i32(0).i32(0).end_record();
         w.i32(1).end_record().text("N", 9).end_record().i32(0).end_record().i32(-1).end_record();
         return w.take();
       },
       "1.4: the node count is negative (-1)"},
      {"node count beyond the file",
       [&] {
         // The count is a valid integer, but no bytes follow it. The reader must compare it with
         // what is left of the file and refuse it there, instead of starting on a million nodes.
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
      // Reached when decoding succeeds, which would otherwise let the case pass in silence. An
      // exception of another type is not caught here and fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const ModelError& e) {
      // The expected text may stand anywhere in the message, so the case does not depend on what
      // the message puts before the record's label.
      EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
    }
  }
}

TEST(ModelRecords, EveryTruncationIsAnErrorOrAFileWithoutTheMarker) {
  // The marker must be the last record of this model. With bytes after the end, a cut among those
  // bytes would still leave a readable file and break the rule tested here.
  const auto whole = encode_input(model_from_json(fixture("all-loads.json")));
  const std::size_t marker_record = 4 + 9 + 4;
  for (std::size_t n = 0; n < whole.size(); ++n) {
    const std::vector<unsigned char> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    // The one cut that is allowed falls exactly on the boundary before the marker record. One byte
    // less breaks the record before it, and one byte more leaves the beginning of a marker record,
    // so both must throw.
    if (n == whole.size() - marker_record) {
      EXPECT_FALSE(decode_input(cut, "cut").end_marker.has_value());
      continue;
    }
    EXPECT_THROW(decode_input(cut, "cut"), ModelError) << "cut at byte " << n;
  }
}

// ---- malformed JSON models ----

std::string first_problem(const ojson& doc) {
  // Goes through the three places where a model can be refused, in the order in which a build
  // meets them: reading the JSON, checking that entity numbers exist, and encoding. The first and
  // the last throw, while the middle one returns a list of which the first entry is taken.
  try {
    const Model m = model_from_json(doc);
    const auto problems = reference_problems(m);
    if (!problems.empty()) return problems.front();
    // The bytes are not needed; the call is made for the errors that encoding can raise.
    encode_input(m);
  } catch (const ModelError& e) {
    return e.what();
  }
  // An empty string stands for a model that passed all three stages.
  return "";
}

TEST(ModelJsonErrors, MessagesStartWithTheJsonPointer) {
  struct Case {
    const char* what;
    // Changes a fresh copy of the minimal model in place. Apart from cases that need a second
    // setting to reach their check, a case makes one change, so that its message can be traced to
    // it.
    std::function<void(ojson&)> change;
    const char* expected;
  };
  // The pointers count from 0 and the entity numbers in the text from 1: /nodes/1/k is the second
  // node, so its position makes it 2, and node 9 is the first one missing from a model with 8
  // nodes.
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
         // With geometry 0 the member "layer" names an embankment. The number 2 is therefore
         // checked against the single embankment of the model and not against its layers.
         j["stages"][0]["replacements"] = ojson::parse(R"([{"layer": 2, "new_material": 1, "geometry": 0}])");
       },
       "/stages/0/replacements/0/layer: embankment 2 does not exist (the model has 1 embankments); geometry 0 takes"},
      {"more replacements than layers",
       [](ojson& j) {
         // Both entries name layer 1, which exists, and use geometry 1, so what remains to be
         // refused is their number: two entries for a model with one soil layer.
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
         // The switch is turned on first so that the traffic object is allowed at all, as the case
         // above shows. Kind 3 wants 6 numbers in run a, while kind 1 in the hand-assembled file
         // has 4, so the expected length depends on the kind.
         j["options"]["traffic_on"] = 1;
         j["traffic"] = ojson::parse(R"({"kind": 3, "a": [1, 2]})");
       },
       "/traffic/a: expected 6 numbers, found 2"},
      {"record tail for no record", [](ojson& j) { j["record_tails"] = ojson::parse(R"({"2.7 point 9": "00"})"); },
       "/record_tails/2.7 point 9: the model has no record with this label"},
      {"array in place of an object holding codes (found by fuzzing)",
       [](ojson& j) { j["options"] = ojson::array({1}); }, "/options: expected an object, found an array"},
      {"odd hex digits", [](ojson& j) { j["after_end"] = "abc"; }, "/after_end: expected an even number of hex digits"},
  };
  const ojson base = fixture("minimal.json");
  // The unchanged model must give no message; otherwise a failure already in the fixture could be
  // mistaken for the effect of a change.
  ASSERT_EQ(first_problem(base), "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new copy for each case keeps the changes from piling up.
    ojson doc = base;
    c.change(doc);
    const std::string message = first_problem(doc);
    // rfind with start position 0 can match at the beginning only, so this is a test for a prefix.
    // The text after the prefix is free to change.
    EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
  }
}

// ---- codes by name ----

// Every fixture written with names reads back to the same bytes as with numbers, and the names come back.
TEST(ModelCodeNames, NamesAndNumbersGiveTheSameFile) {
  for (const auto& name : all_models()) {
    SCOPED_TRACE(name);
    // Normalising first gives both forms the same set of members, so they differ in how the codes
    // are written and in nothing else.
    const ojson numeric = normalised(fixture(name));
    const ojson named = codes_to_names(numeric);
    EXPECT_EQ(encode_input(model_from_json(named)), encode_input(model_from_json(numeric)));
    EXPECT_EQ(codes_to_numbers(named), numeric);
  }
  // The loop above would also pass if codes_to_names returned its input unchanged. These fixed
  // names show that it really translates.
  const ojson example = codes_to_names(normalised(fixture("two-clay-layers.json")));
  EXPECT_EQ(example["materials"][0]["soil_type"], "clay");
  EXPECT_EQ(example["materials"][2]["soil_type"], "sand");
  EXPECT_EQ(example["improvements"][0]["smear_well"], "smear_and_well");
  EXPECT_EQ(example["calc_options"][0], "radial_and_vertical");
  EXPECT_EQ(example["calc_options"][7], 0);  // the N-value limits are numbers
  EXPECT_EQ(example["constants"]["time_unit_code"], "day");
}

TEST(ModelCodeNames, UnknownNameNamesTheMemberAndTheNames) {
  ojson doc = fixture("minimal.json");
  // Names are matched with their case: "clay" is a soil type, "Clay" is not.
  doc["materials"][1]["soil_type"] = "Clay";
  try {
    model_from_json(doc);
    ADD_FAILURE() << "no error";
  } catch (const ModelError& e) {
    // This compares the whole message, because the list of accepted names at its end is part of
    // what is promised to the user.
    EXPECT_STREQ(e.what(), "/materials/1/soil_type: \"Clay\" is no soil type (names: clay, sand; or give the number)");
  }
  // Starts from a fresh fixture, since the wrong soil type left in the old document would raise an
  // error by itself.
  doc = fixture("minimal.json");
  doc["calc_options"][7] = "mean";  // a limit, not a code
  EXPECT_THROW(model_from_json(doc), ModelError);
}

// docs/model-format.md has one table per code; every name of the tool is there with its number, and the
// tables hold no name the tool does not know.
TEST(ModelCodeNames, TheDocumentedTablesAreTheToolsTables) {
  std::istringstream doc(read_text(fs::path(CONSOL1D_SOURCE_DIR) / "docs" / "model-format.md"));
  std::map<std::string, std::set<std::pair<int, std::string>>> documented;
  // The member patterns named in the latest level-four heading. While it is empty, table rows
  // belong to no code and are passed over.
  std::vector<std::string> current;
  std::string line;
  while (std::getline(doc, line)) {
    if (line.starts_with("#### ")) {
      current.clear();
      // A pattern is the text between backticks that starts with a slash, and a heading may name
      // several. Moving a to the closing backtick makes the next search start behind it, so a
      // closing backtick followed by a slash is not taken for a new opening.
      for (std::size_t a = line.find("`/"); a != std::string::npos; a = line.find("`/", a + 1)) {
        const std::size_t b = line.find('`', a + 1);
        current.push_back(line.substr(a + 1, b - a - 1));
        a = b;
      }
    } else if (line.starts_with("#")) {
      // Any other heading ends the section, so tables further down are not credited to the last
      // code. Level-four headings also start with '#', which is why they have to be tested first.
      current.clear();
    } else if (!current.empty() && line.starts_with("| ")) {
      // A data row has its name in backticks right after a column bar; a row without one, such as
      // the column titles, is skipped.
      const std::size_t tick = line.find("| `");
      if (tick == std::string::npos || line.starts_with("|---")) continue;
      // stoi stops at the first character that is not part of the number, so the rest of the row
      // does no harm.
      const int number = std::stoi(line.substr(2));
      // In "| 2 | `sand` |" tick is 4, the name starts at 7 and the closing backtick is at 11,
      // which gives a length of 11 - 3 - 4 = 4.
      const std::string name = line.substr(tick + 3, line.find('`', tick + 3) - tick - 3);
      // A table under a heading with several patterns counts for each of them.
      for (const auto& pattern : current) documented[pattern].insert({number, name});
    }
  }
  std::map<std::string, std::set<std::pair<int, std::string>>> tool;
  for (const auto& member : coded_members()) {
    for (const auto& c : member.names) tool[member.pattern].insert({c.number, c.name});
  }
  // The maps are compared as a whole, so a pattern, number or name that is on one side only fails
  // the test. The sets leave the order of the table rows free.
  EXPECT_EQ(documented, tool);
}

// ---- engineering checks ----

std::vector<Finding> findings_of(const ojson& doc) {
  // Passing this list makes model_from_json hand back the sublayer requests without carrying them
  // out. The checks then see the layers as numbered in the document, which the expected texts rely
  // on.
  std::vector<LayerSplitRequest> splits;
  const Model m = model_from_json(doc, &splits);
  // The engineering checks follow entity numbers into the lists, so a change made by a case must
  // leave every reference valid.
  EXPECT_TRUE(reference_problems(m).empty());
  return engineering_checks(m);
}

// Appends nodes and the edges of one closed outline through them; returns the edge numbers.
ojson add_outline(ojson& doc, const std::vector<std::pair<double, double>>& points) {
  // Entity numbers count from 1, so the first new node gets the current size plus 1. In
  // minimal.json, with 8 nodes, four points become nodes 9 to 12.
  const int first_node = static_cast<int>(doc["nodes"].size()) + 1;
  for (const auto& [x, y] : points) doc["nodes"].push_back({{"x", x}, {"y", y}});
  ojson edges = ojson::array();
  for (std::size_t i = 0; i < points.size(); ++i) {
    // The remainder leads the last point back to the first and so closes the outline: four points
    // starting at node 9 give the edges 9-10, 10-11, 11-12 and 12-9.
    const int a = first_node + static_cast<int>(i), b = first_node + static_cast<int>((i + 1) % points.size());
    doc["edges"].push_back({{"nodes", {a, b}}});
    // Taken after the append, so the size is the number of the edge just added.
    edges.push_back(doc["edges"].size());
  }
  return edges;
}

void add_layer(ojson& doc, const std::vector<std::pair<double, double>>& points, int material) {
  // The layer is given no id and gets its position as id, which is why the expected messages speak
  // of "layer id 2" for the first layer added to minimal.json.
  doc["layers"].push_back({{"edges", add_outline(doc, points)}, {"material", material}});
}

TEST(ModelEngineeringChecks, EveryShippedModelPassesClean) {
  for (const auto& name : all_models()) {
    SCOPED_TRACE(name);
    // Warnings count as well as errors here, and each finding is reported with its own text.
    for (const auto& f : findings_of(fixture(name))) ADD_FAILURE() << f.text;
  }
}

// One small bad model per check: minimal.json (a 10 m clay from x = -50 to 50, a 3 m embankment on
// -15..15, one point at x = 0, one stage on days 0..30) or the example, changed in one respect.
TEST(ModelEngineeringChecks, EachCheckFindsItsFault) {
  // A layer that narrows to 1e-7 m at x = 65, the mean x of its edge ends (its soil element's line).
  const std::vector<std::pair<double, double>> pinched = {{60, 0},   {65, -4.99999995}, {70, 0},
                                                          {70, -10}, {65, -5.00000005}, {60, -10}};
  struct Case {
    const char* what;
    const char* model;
    std::function<void(ojson&)> change;
    Finding::Severity severity;
    const char* expected;  // the start of one finding
  };
  const auto E = Finding::Error, W = Finding::Warning;
  const std::vector<Case> cases = {
      {"stage ending before it starts", "minimal.json", [](ojson& j) { j["stages"][0]["end"] = -5.0; }, E,
       "/stages/0: stage 1 (id 1) ends before it starts (start 0, end -5 days)"},
      {"open layer outline", "minimal.json", [](ojson& j) { j["layers"][0]["edges"].erase(5); }, E,
       "/layers/0/edges: layer 1 (id 1) is not closed: node 1 (x -50, y 0) ends an open chain of its edges"},
      {"layer outline of two loops", "minimal.json",
       [&](ojson& j) {
         // The added loop is closed in itself and shares no node with the first one. No chain is
         // left open, so the message has to be the one about separate loops.
         for (const auto& e : add_outline(j, {{-50, -20}, {50, -20}, {50, -30}, {-50, -30}})) {
           j["layers"][0]["edges"].push_back(e);
         }
       },
       E, "/layers/0/edges: layer 1 (id 1) is not closed: its edges form separate loops"},
      {"embankment outline crossing itself", "minimal.json", [](ojson& j) { j["nodes"][7]["x"] = -20.0; }, E,
       "/embankments/0/edges: embankment 1 (id 1) crosses itself: edges 9 and 7 cross at x "},
      {"layer outline touching itself", "minimal.json",
       [](ojson& j) {  // node 2 of the surface moved onto the layer's bottom edge
         j["nodes"][1]["y"] = -10.0;
       },
       E, "/layers/0/edges: layer 1 (id 1) crosses itself: edges 1 and 5 touch at x -15, y -10"},
      {"point outside the section", "minimal.json", [](ojson& j) { j["calc_points"][0]["x"] = 60.0; }, E,
       "/calc_points/0: calculation point 1 (id 1) at x 60 lies outside the section (the section runs from x -50 to "
       "50)"},
      {"point with no soil under it", "minimal.json",
       [&](ojson& j) {
         // The added layer reaches from x = 60 to 70. Without it the point at x = 65 would be
         // reported as outside a section that ends at 50, and the check for missing soil would not
         // be what is tested.
         add_layer(j, pinched, 1);
         j["calc_points"][0]["x"] = 65.0;
       },
       E, "/calc_points/0: calculation point 1 (id 1) at x 65 has no soil under it"},
      {"soil element with no soil under it", "minimal.json", [&](ojson& j) { add_layer(j, pinched, 1); }, E,
       "/layers/1: soil element 2 (layer id 2) at x 65 has no soil under it"},
      {"slash in the title", "minimal.json", [](ojson& j) { j["title"] = "runs/a"; }, E,
       "/title: the title \"runs/a\" holds a '/'"},
      {"backslash in the title", "minimal.json", [](ojson& j) { j["title"] = "runs\\a"; }, E,
       "/title: the title \"runs\\a\" holds a '\\'"},
      {"targets without a control point", "minimal.json",
       [](ojson& j) {
         j["options"]["control_point"] = 0;
         j["stages"][0]["target_degree"] = 50.0;
       },
       E,
       "/options/control_point: stage 1 (id 1) sets a target degree of 50 %, but control_point 0 names no "
       "calculation point (the model has 1)"},
      {"layers overlapping under a point", "minimal.json",
       [&](ojson& j) {
         // The clay reaches from 0 down to -10 and the new layer starts at -8, so the two share
         // the 2 m between -8 and -10.
         add_layer(j, {{-50, -8}, {50, -8}, {50, -12}, {-50, -12}}, 1);
       },
       W, "/calc_points/0: calculation point 1 (id 1) at x 0: layers 1 (id 1) and 2 (id 2) overlap by 2 m"},
      {"a gap between layers under a point", "minimal.json",
       [&](ojson& j) {
         // With its top at -11 the new layer leaves 1 m open below the clay's base at -10.
         add_layer(j, {{-50, -11}, {50, -11}, {50, -12}, {-50, -12}}, 1);
       },
       W,
       "/calc_points/0: calculation point 1 (id 1) at x 0: layers 1 (id 1) and 2 (id 2) leave a gap of 1 m (from y "
       "-10 to -11)"},
      {"stages overlapping in time", "minimal.json",
       [](ojson& j) {
         j["stages"].push_back({{"start", 20.0}, {"end", 40.0}, {"code", 1}});
       },
       W, "/stages/1: stage 2 (id 2) starts on day 20, before stage 1 (id 1) ends on day 30"},
      {"embankment placed before what it rests on", "minimal.json",
       [](ojson& j) {
         j["nodes"].push_back({{"x", -5.0}, {"y", 5.0}});  // 9
         j["nodes"].push_back({{"x", 5.0}, {"y", 5.0}});   // 10
         // These become edges 10, 11 and 12. Together with edge 8, the top of the first
         // embankment, they close the outline of the second, and the shared edge is what makes the
         // one rest on the other.
         for (const auto& [a, b] : {std::pair{8, 10}, {10, 9}, {9, 7}}) j["edges"].push_back({{"nodes", {a, b}}});
         j["embankments"].push_back({{"edges", {8, 10, 11, 12}}, {"material", 2}});
         // Stage 1 now places the upper embankment alone and the lower one follows in stage 2,
         // which is the wrong order the check looks for.
         j["stages"][0]["embankments"] = {2};
         j["stages"].push_back({{"start", 40.0}, {"end", 50.0}, {"code", 1}, {"embankments", {1}}});
       },
       W,
       "/embankments/1: embankment 2 (id 2) is placed in stage 1 (id 1) but rests on embankment 1 (id 1), placed "
       "only in stage 2 (id 2)"},
      {"water table short of the section", "minimal.json",
       [](ojson& j) { j["water_table"] = ojson::parse("[[-20, -1], [20, -1]]"); }, W,
       "/water_table: the water table runs from x -20 to 20, the section from -50 to 50"},
      {"material never used", "minimal.json", [](ojson& j) { j["materials"].push_back(j["materials"][1]); }, W,
       "/materials/2: material 3 (id 3) is never used"},
      {"curve never used", "minimal.json", [](ojson& j) { j["curves"]["c"].push_back(j["curves"]["c"][0]); }, W,
       "/curves/c/1: curve 2 of set c is never used"},
      {"improvement set never used", "minimal.json",
       [](ojson& j) { j["improvements"] = ojson::parse(R"([{"kind": 1}])"); }, W,
       "/improvements/0: improvement set 1 (id 1) is never used"},
      {"drains in sand", "minimal.json",
       [](ojson& j) {
         // The kind is given by name here, while the finding prints both number and name.
         j["improvements"] = ojson::parse(R"([{"kind": "vertical_drains", "spacing": 1.5, "diameter": 0.05}])");
         j["layers"][0]["improvement"] = 1;
         j["materials"][0]["soil_type"] = "sand";
       },
       W,
       "/layers/0: layer 1 (id 1) has drains (improvement set 1, kind 1 (vertical_drains)) but its material 1 (id 1) "
       "is not clay (soil type 2 (sand))"},
      {"point on a vertical edge between layers", "two-clay-layers.json",
       [](ojson& j) { j["calc_points"][1]["x"] = -15.0; }, W,
       "/calc_points/1: calculation point 2 (id 2) at x -15 lies on the vertical edge 17 of layer 1 (id 1)"},
      {"clay above the N-value limit", "minimal.json", [](ojson& j) { j["materials"][0]["n_value"] = 5.0; }, W,
       "/materials/0: clay material 1 (id 1) has the N value 5, above the clay limit 0 of calc_options/7: it never "
       "consolidates"},
      {"target degree on the last stage", "minimal.json", [](ojson& j) { j["stages"][0]["target_degree"] = 90.0; }, W,
       "/stages/0/target_degree: the last stage, stage 1 (id 1), sets a target degree of 90 %"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ojson doc = fixture(c.model);
    c.change(doc);
    const auto found = findings_of(doc);
    // One change can lead to several findings, so it is enough that one of them has the expected
    // severity and beginning.
    const bool hit = std::any_of(found.begin(), found.end(), [&](const Finding& f) {
      return f.severity == c.severity && f.text.rfind(c.expected, 0) == 0;
    });
    // Lists everything that was found, so a failed case shows what the checks reported instead.
    std::string all;
    for (const auto& f : found) all += (f.severity == Finding::Error ? "\n  error: " : "\n  warning: ") + f.text;
    EXPECT_TRUE(hit) << "expected: " << c.expected << "\nfound:" << all;
  }
}

// The model-build fuzz corpus, earlier findings included, on every test run: each file is refused with a
// message or builds an input file that decodes to the same bytes and that the solver's reader judges.
TEST(ModelFuzzCorpus, EveryFileIsRefusedOrBuildsAFileTheReaderJudges) {
  int built = 0, files = 0;
  for (const auto& e : fs::directory_iterator(fs::path(CONSOL1D_SOURCE_DIR) / "tests" / "fuzz" / "corpus-model")) {
    SCOPED_TRACE(e.path().filename().string());
    ++files;
    std::vector<unsigned char> bytes;
    try {
      std::vector<LayerSplitRequest> splits;
      // The layer split is put off, so that references and engineering checks are first run on the
      // model as it was written.
      Model m = model_from_json(parse_json_text(read_text(e.path()), e.path().string()), &splits);
      // A model with dangling entity numbers counts as refused. It must stop here, because the
      // checks and the split that follow use those numbers.
      if (!reference_problems(m).empty()) continue;
      // The findings are dropped: a corpus file may be poor engineering, but the checks must get
      // through it without an unexpected exception.
      engineering_checks(m);
      m = split_layers(m, splits);
      // The split renumbers layers and rewrites the lists that name them, so the references are
      // checked a second time before encoding.
      if (!reference_problems(m).empty()) continue;
      bytes = encode_input(m);
    } catch (const ModelError& error) {
      EXPECT_NE(std::string(error.what()), "");
      continue;
    }
    EXPECT_EQ(encode_input(decode_input(bytes, "corpus.in")), bytes);
    const auto verdict = read_with_solver(bytes, "corpus.in");
    // The solver's reader may reject the file, but then it has to say why.
    EXPECT_TRUE(verdict.kind == SolverVerdict::Valid || !verdict.message.empty());
    ++built;
  }
  // Without these two counts an empty corpus directory, or a tool that refuses every file, would
  // pass.
  EXPECT_GE(files, 2);
  EXPECT_GE(built, 1);  // the shipped models among them build
}

// ---- finer sublayers ----

// minimal.json with a sloping base (10 m deep at x = -50, 14 m at x = 50) split into 2: the part boundary is
// halfway down at every x, as the solver's own geometry sees it, and stages name both parts.
TEST(ModelLayerSplit, PartsHalveTheLayerAtEveryXAndStagesNameEveryPart) {
  ojson doc = fixture("minimal.json");
  // Moves the lower right corner, node 5, down by 4 m and so makes the base slope.
  doc["nodes"][4]["y"] = -14.0;
  doc["layers"][0]["id"] = 7;
  doc["layers"][0]["sublayers"] = 2;
  doc["calc_points"].push_back({{"x", 25.0}});
  doc["stages"].push_back(ojson::parse(R"({"start": 100, "end": 110, "code": -1, "layers": [1],
      "replacements": [{"layer": 1, "new_material": 2, "geometry": 1}]})"));
  // Without a list for the requests, model_from_json carries out the split itself, and the result
  // already holds both parts.
  const Model m = model_from_json(doc);
  ASSERT_EQ(m.layers.size(), 2u);
  // The id of a part is the layer's id times 100 plus the part's number, so 7 gives 701 and 702.
  EXPECT_EQ(m.layers[0].id, 701);
  EXPECT_EQ(m.layers[1].id, 702);
  EXPECT_EQ(m.layers[1].material, 1);
  // The stage named layer 1. After the split that number would mean the upper part alone, so the
  // list has to grow to both parts; the replacement is copied for the second part in the same way.
  EXPECT_EQ(m.stages[1].layers, (std::vector<i32>{1, 2}));
  ASSERT_EQ(m.stages[1].replacements.size(), 2u);
  EXPECT_EQ(m.stages[1].replacements[1].layer, 2);
  EXPECT_EQ(m.stages[1].replacements[1].new_material, 2);
  EXPECT_TRUE(reference_problems(m).empty());

  const auto verdict = read_with_solver(encode_input(m), "split");
  // This has to stop the test on failure, because the next line dereferences the store.
  ASSERT_EQ(verdict.kind, SolverVerdict::Valid) << verdict.message;
  const ModelStore& s = *verdict.store;
  // Bottom at x = 0: -12, at x = 25: -13 (linear between -10 and -14).
  const double expected[2][3] = {{0.0, -6.0, -12.0}, {0.0, -6.5, -13.0}};
  for (std::int32_t p = 1; p <= 2; ++p) {
    ASSERT_EQ(s.SublayerCount(p), 2);
    for (std::int32_t j = 1; j <= 2; ++j) {
      EXPECT_EQ(s.SublayerLayer(j, p), j);
      // Index 1 is the top of a sublayer and index 2 its bottom. Neighbouring columns of the row
      // are used, so the bottom of part 1 and the top of part 2 must both equal the same boundary.
      EXPECT_DOUBLE_EQ(s.SublayerElevation(1, j, p), expected[p - 1][j - 1]);
      EXPECT_DOUBLE_EQ(s.SublayerElevation(2, j, p), expected[p - 1][j]);
    }
  }
  // Each part is a soil element of its own, met by its own vertical line.
  for (std::int32_t e = 1; e <= 2; ++e) EXPECT_GE(s.ElementSublayerCount(e), 1);

  // "sublayers": 1 and a thickness the layer already keeps change nothing.
  ojson same = fixture("minimal.json");
  // The layer is exactly 10 m thick, so the limit is met by a single part and no split follows,
  // which also leaves the id as it was.
  same["layers"][0]["max_sublayer_thickness"] = 10.0;
  EXPECT_EQ(encode_input(model_from_json(same)), encode_input(model_from_json(fixture("minimal.json"))));
  // The first request has to go before the second is set, because giving both is an error.
  same["layers"][0].erase("max_sublayer_thickness");
  same["layers"][0]["sublayers"] = 1;
  EXPECT_EQ(encode_input(model_from_json(same)), encode_input(model_from_json(fixture("minimal.json"))));
}

TEST(ModelLayerSplit, RequestsThatCannotBeMetNameTheLayer) {
  struct Case {
    const char* what;
    const char* model;
    std::function<void(ojson&)> change;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"both members", "minimal.json",
       [](ojson& j) {
         j["layers"][0]["sublayers"] = 2;
         j["layers"][0]["max_sublayer_thickness"] = 2.0;
       },
       "/layers/0: give either sublayers or max_sublayer_thickness, not both"},
      {"51 parts", "minimal.json", [](ojson& j) { j["layers"][0]["sublayers"] = 51; },
       "/layers/0/sublayers: expected an integer from 1 to 50, found 51"},
      {"a fraction of parts", "minimal.json", [](ojson& j) { j["layers"][0]["sublayers"] = 2.5; },
       "/layers/0/sublayers: expected an integer from 1 to 50, found 2.5"},
      {"thickness 0", "minimal.json", [](ojson& j) { j["layers"][0]["max_sublayer_thickness"] = 0; },
       "/layers/0/max_sublayer_thickness: expected a thickness greater than 0, found 0"},
      {"a thickness needing 100 parts", "minimal.json",
       [](ojson& j) { j["layers"][0]["max_sublayer_thickness"] = 0.1; },
       "/layers/0: the layer cannot be split into sublayers: max_sublayer_thickness 0.1 needs 100 parts where the "
       "layer is 10 thick, at most 50 are allowed"},
      {"an outline met three times", "minimal.json",
       [](ojson& j) {
         // Edge 8 is the top of the embankment. Added to the layer's edges it gives the line at x
         // = 0 a third crossing besides the surface and the base, and an odd number of crossings
         // leaves no clear inside.
         j["layers"][0]["edges"].push_back(8);
         j["layers"][0]["sublayers"] = 2;
       },
       "/layers/0: the layer cannot be split into sublayers: the vertical line at x = 0 meets its outline 3 times"},
      {"a derived id taken", "two-clay-layers.json",
       [](ojson& j) {
         // The parts of layer 1 get the ids 101 and 102. The second layer, which is the third
         // after the split, already has 102, so the clash can be found only once the split is
         // done.
         j["layers"][0]["sublayers"] = 2;
         j["layers"][1]["id"] = 102;
       },
       "/layers: after the split into sublayers layers 2 and 3 have the same id 102"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ojson doc = fixture(c.model);
    c.change(doc);
    const std::string message = first_problem(doc);
    EXPECT_EQ(message.rfind(c.expected, 0), 0u) << message;
  }
}

// ---- the command line ----

#ifdef CONSOL1D_MODEL_BIN

struct RunResult {
  // The exit status of the tool, or -1 if it did not end by a normal exit, for example because of
  // a signal. A crash can therefore not be mistaken for one of the tool's own statuses.
  int status;
  std::string out, err;
};

// The arguments are passed as one piece of shell text without quoting, so a path with spaces or
// shell characters would be split or interpreted.
RunResult run_tool(const std::string& args) {
  // Files of the running test's own: ctest runs the tests of this binary side by side.
  const fs::path dir = fs::temp_directory_path();
  // The process id keeps parallel runs apart and the test name says whose files they are.
  // Successive calls in one test reuse the same two files, which works because each call reads and
  // removes them before it returns.
  const std::string stem = "consol1d_model_test_" + std::to_string(getpid()) + "_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const fs::path out = dir / (stem + ".out"), err = dir / (stem + ".err");
  const std::string command = std::string(CONSOL1D_MODEL_BIN) + " " + args + " >" + out.string() + " 2>" + err.string();
  const int raw = std::system(command.c_str());
  RunResult r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(out), read_text(err)};
  fs::remove(out);
  fs::remove(err);
  return r;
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
  // By default the tool prints codes as names, so they are turned back into numbers before the
  // comparison with the normalised fixture.
  EXPECT_EQ(codes_to_numbers(parse_json_text(shown.out, "show output")), normalised(fixture("all-loads.json")));
  // The comparison above would also accept plain numbers, so this line makes sure that names were
  // printed.
  EXPECT_NE(shown.out.find(R"("soil_type": "sand")"), std::string::npos);
  const auto numeric = run_tool("show --numeric " + input);
  EXPECT_EQ(parse_json_text(numeric.out, "show --numeric output"), normalised(fixture("all-loads.json")));
  EXPECT_EQ(run_tool("check " + input).status, 0);

  const auto usage = run_tool("");
  // Status 2 means the command line was wrong; status 1, further down, means the command was
  // understood but its input was refused.
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(run_tool("build " + model).status, 2);  // no -o
  EXPECT_EQ(run_tool("frobnicate").status, 2);
  const auto help = run_tool("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Exit status"), std::string::npos);

  // The unnamed stream is destroyed at the end of the statement, which writes out and closes the
  // file before the tool opens it.
  std::ofstream(dir / "bad.json") << R"({"options": {"method_switch": 1}})";
  const auto bad = run_tool("build " + (dir / "bad.json").string() + " -o " + (dir / "bad.in").string());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("/options/analysis_duration: required member missing"), std::string::npos) << bad.err;
  // A refused build must leave no output file behind that could be taken for a good one.
  EXPECT_FALSE(fs::exists(dir / "bad.in"));
  // Found by fuzzing: a number beyond a 64-bit real ended the tool with an uncaught exception.
  std::ofstream(dir / "huge.json") << R"({"options": {"method_switch": 1, "analysis_duration": 1e999}})";
  const auto huge = run_tool("build " + (dir / "huge.json").string() + " -o " + (dir / "huge.in").string());
  EXPECT_EQ(huge.status, 1);
  EXPECT_NE(huge.err.find("huge.json: not valid JSON: "), std::string::npos) << huge.err;
  EXPECT_NE(huge.err.find("1e999"), std::string::npos) << huge.err;
  EXPECT_EQ(run_tool("show " + (dir / "missing.in").string()).status, 1);
  fs::remove_all(dir);
}

// Errors refuse the model unless --no-check; warnings are reported and fail only with --strict; check
// reads the JSON model as well as the built file.
TEST(ModelTool, ChecksDecideTheStatusOfBuildAndCheck) {
  const fs::path dir = fs::temp_directory_path() / ("consol1d_model_checks_cli_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string in = (dir / "m.in").string();
  // Saves a changed copy of the minimal model and returns its path, ready to be put on the command
  // line.
  auto write = [&](const char* name, const std::function<void(ojson&)>& change) {
    ojson doc = fixture("minimal.json");
    change(doc);
    std::ofstream((dir / name).string()) << doc.dump();
    return (dir / name).string();
  };
  const std::string bad = write("bad.json", [](ojson& j) { j["stages"][0]["end"] = -5.0; });
  // The copy becomes material 3, which no layer or embankment names, so the model has a warning
  // but no error.
  const std::string odd = write("odd.json", [](ojson& j) { j["materials"].push_back(j["materials"][1]); });

  const auto refused = run_tool("build " + bad + " -o " + in);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("bad.json: error: /stages/0: stage 1 (id 1) ends before it starts"), std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(in));
  EXPECT_EQ(run_tool("check " + bad).status, 1);
  // The same model that was refused above now has to be written: the option skips the judgement on
  // the model and not the encoding.
  EXPECT_EQ(run_tool("build --no-check " + bad + " -o " + in).status, 0);
  EXPECT_TRUE(fs::exists(in));
  EXPECT_EQ(run_tool("check " + in).status, 1);  // the built file carries the fault

  const auto warned = run_tool("build " + odd + " -o " + in);
  EXPECT_EQ(warned.status, 0);
  EXPECT_NE(warned.err.find("odd.json: warning: /materials/2: material 3 (id 3) is never used"), std::string::npos)
      << warned.err;
  const auto checked = run_tool("check " + odd);
  EXPECT_EQ(checked.status, 0);
  EXPECT_NE(checked.out.find("the solver reads the model"), std::string::npos);
  EXPECT_EQ(run_tool("check --strict " + odd).status, 1);
  // The successful build above left its file here. It has to go first, or the check that the
  // strict build writes nothing would find the old one.
  fs::remove(in);
  EXPECT_EQ(run_tool("build --strict " + odd + " -o " + in).status, 1);
  EXPECT_FALSE(fs::exists(in));

  // The example passes clean both as JSON and as the file built from it.
  const std::string example = (fs::path(CONSOL1D_SOURCE_DIR) / "examples" / "two-clay-layers.json").string();
  const auto clean = run_tool("build --strict " + example + " -o " + in);
  EXPECT_EQ(clean.status, 0);
  // An empty error stream shows that there were no warnings either, which the exit status of a
  // build without --strict would not reveal.
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(run_tool("check --strict " + example).err, "");
  EXPECT_EQ(run_tool("check --strict " + in).status, 0);
  fs::remove_all(dir);
}

#endif

}  // namespace
}  // namespace consol1d::model
