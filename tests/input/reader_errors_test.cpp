// The input reader on damaged and invalid files: each case gives its exception type and a one-line
// message that names the record (and the entity and value where there is one). Under the sanitizer
// build these cases also show that no bad file reads or writes outside an array.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "input_fixture.hpp"
#include "store/errors.hpp"

namespace consol1d {
namespace {

using fixture::InputBytes;
using fixture::Model;

// Each row of the table starts from the fixture's small model, edits it or leaves it alone,
// encodes it, optionally damages the encoded records or bytes, and expects the reader to throw.
// The test reduces the caught exception to one of the two values here and looks for the expected
// parts in its message. Read stands for InputReadError, Invalid for InputError. Model edits come
// before encoding, so counts and records still agree; damage comes after it and can make them
// disagree. A separate test after the table covers drain sets that must be accepted.
enum class Fails { Read, Invalid };

// One row of the table. Either hook may be null, and both may be set:
// outlines_at_capacity_are_read first fills two outlines and then cuts the file before 7.1.
struct BadInput {
  // Becomes the googletest case name, so it must be unique in the table and consist of letters,
  // digits and underscores.
  const char* name;
  // Null means the small model is written unchanged.
  std::function<void(Model&)> editModel;                         // applied before writing
  // Gets the encoded records, not the framed bytes, so that damage can be addressed by record
  // label; it returns the bytes to read. Null means the records are framed as they are.
  std::function<std::vector<unsigned char>(InputBytes&)> bytes;  // damage after writing
  Fails fails;
  // Matched as substrings in no fixed order; the rest of the wording is free to change.
  std::vector<std::string> message;  // parts the message must hold
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadInput. Without it a failing case would be printed as a dump of the object's raw bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

// The label is captured by value because the lambda is stored in the table and runs after this
// call has returned. The cut falls between two records, so those before it keep whole frames and
// the reader meets the end of the file where it expects the next one.
std::function<std::vector<unsigned char>(InputBytes&)> cut_before(std::string label) {
  return [label](InputBytes& b) {
    b.cut_before(label);
    return b.bytes();
  };
}

// The offset counts data bytes and leaves out the leading length. In record 2.4, offset 4 is
// CalcPointCount and offset 8 is LayerCount. The record keeps its size, so the reader sees a
// well-framed record with a wrong value in it.
std::function<std::vector<unsigned char>(InputBytes&)> set_i32(std::string label, std::size_t offset, std::int32_t v) {
  return [=](InputBytes& b) {
    b.set_i32(label, offset, v);
    return b.bytes();
  };
}

// Drops the last n data bytes of a record (its frame stays consistent).
std::function<std::vector<unsigned char>(InputBytes&)> shorten(std::string label, std::size_t n) {
  return [=](InputBytes& b) {
    // A reference, so that the shortened payload is the one bytes() frames below.
    auto& p = b.at(label).payload;
    // n must not exceed the payload size, since the unsigned subtraction would wrap to a huge
    // length. An n of 8 removes one double, an n of 16 four int32 items.
    p.resize(p.size() - n);
    return b.bytes();
  };
}

// The file ends keep bytes into the record's data.
std::function<std::vector<unsigned char>(InputBytes&)> end_inside(std::string label, std::size_t keep) {
  return [=](InputBytes& b) {
    auto bytes = b.bytes();
    // The 4 skips the leading length. For 8.4 with keep 30, the file ends after the length and 30
    // data bytes, so the length promises more data than follows. The result must be shorter than
    // the full file, or resize would append zero bytes instead of cutting.
    bytes.resize(b.byte_offset(label) + 4 + keep);
    return bytes;
  };
}

Model with(std::function<void(Model&)> edit) {
  // A fresh model on each call keeps one case's edit from reaching another.
  Model m = fixture::small_model();
  // Calling an empty std::function throws std::bad_function_call, and rows that damage just the
  // bytes pass a null edit.
  if (edit) edit(m);
  return m;
}

// Many layers without outlines, all of material 1 and no improvement.
std::vector<fixture::Layer> plain_layers(std::size_t n) { return std::vector<fixture::Layer>(n, {1, {}, 1, 0, 0}); }

// Stages from time 0 to 10 with empty lists and no replacements, so they name no embankment, load
// or layer and their number is what matters.
std::vector<fixture::Stage> plain_stages(std::size_t n) {
  return std::vector<fixture::Stage>(n, {1, 0.0, 10.0, 1, 0.0, {}, {}, {}, {}, {}, {}, 0, {}});
}

// The largest value a count item can hold. Adding to it or multiplying it in 32-bit arithmetic
// overflows, so a check has to compare or widen before it calculates.
constexpr std::int32_t kHuge = std::numeric_limits<std::int32_t>::max();

// A count that is negative or too large for the file is reported at the record holding it, not at
// the records it announces. Record 7.5 holds the lengths of the set A curves, 3 and 2 in the small
// model: cutting the points leaves 5 announced ones unmet, and writing 100000000 at offset 4 gives
// 3 + 100000000 = 100000003. A count that stays plausible, as the 2 written to 4.5m, passes there
// and fails at the list record 4.5n, which is too short for it.
const BadInput kBadInputs[] = {
    // ---- truncated in every section: the next record is missing ----
    {"cut_in_head", nullptr, cut_before("H3"), Fails::Read, {"record H3", "end of file"}},
    {"cut_in_section1", nullptr, cut_before("1.3"), Fails::Read, {"record 1.3"}},
    {"cut_in_section2", nullptr, cut_before("2.10"), Fails::Read, {"record 2.10"}},
    {"cut_in_section3", nullptr, cut_before("3.5"), Fails::Read, {"record 3.5"}},
    {"cut_in_section4", nullptr, cut_before("4.6"), Fails::Read, {"record 4.6"}},
    {"cut_in_section5", nullptr, cut_before("5.4"), Fails::Read, {"record 5.4"}},
    {"cut_in_section6", nullptr, cut_before("6.3"), Fails::Read, {"record 6.3"}},
    {"cut_in_section7", nullptr, cut_before("7.7"), Fails::Read, {"record 7.7"}},
    {"cut_in_section8", nullptr, cut_before("8.6"), Fails::Read, {"record 8.6"}},
    {"cut_in_section9", nullptr, cut_before("9.4"), Fails::Read, {"record 9.4"}},
    {"cut_in_section10", nullptr, cut_before("10.7"), Fails::Read, {"record 10.7"}},
    {"cut_in_traffic", nullptr, cut_before("10.10#3"), Fails::Read, {"record 10.10 (traffic kind 1, TrafficK1C)"}},
    {"cut_in_section11", nullptr, cut_before("11.2"), Fails::Read, {"record 11.2"}},
    {"file_ends_inside_a_record", nullptr, end_inside("8.4", 30), Fails::Read, {"record 8.4", "end of file"}},
    // Records announced by a count but missing: the count is checked against the file first.
    {"nodes_missing_after_their_count", nullptr, cut_before("1.5#2"), Fails::Invalid, {"record 1.4", "NodeCount 10"}},
    {"stages_missing_after_their_count", nullptr, cut_before("4.5a#2"), Fails::Invalid, {"record 4.4", "StageCount 3"}},
    {"curve_points_missing", nullptr, cut_before("7.6#2.1"), Fails::Invalid, {"record 7.5", "5 curve points"}},

    // ---- records shorter than their items ----
    {"calc_point_without_x",
     nullptr,
     shorten("2.7#1", 8),
     Fails::Read,
     {"record 2.7 (calculation point 1)", "too short", "CalcPointX"}},
    {"outline_shorter_than_its_edge_count",
     nullptr,
     shorten("2.9#2", 16),
     Fails::Read,
     {"record 2.9 (soil layer 2)", "too short"}},
    {"improvement_extras_short",
     nullptr,
     shorten("6.7#1", 8),
     Fails::Read,
     {"record 6.7 (improvement set 1)", "ImprovementExtraC"}},
    {"stage_list_shorter_than_its_count",
     nullptr,
     set_i32("4.5m#2", 0, 2),
     Fails::Read,
     {"record 4.5n (stage 2)", "too short"}},

    // ---- negative and huge counts ----
    {"negative_node_count", nullptr, set_i32("1.4", 0, -1), Fails::Invalid, {"record 1.4", "NodeCount -1 is negative"}},
    {"negative_layer_count", nullptr, set_i32("2.4", 8, -3), Fails::Invalid, {"record 2.4", "LayerCount -3"}},
    {"negative_stage_list_count",
     nullptr,
     set_i32("4.5c#1", 0, -1),
     Fails::Invalid,
     {"record 4.5c (stage 1)", "StageEmbCount -1 is negative"}},
    {"negative_replacement_count",
     nullptr,
     set_i32("4.7a#1", 4, -2),
     Fails::Invalid,
     {"record 4.7a (stage 1)", "StageReplaceCount -2"}},
    {"negative_curve_count", nullptr, set_i32("7.7", 0, -1), Fails::Invalid, {"record 7.7", "CurveCountB -1"}},
    {"negative_curve_length",
     nullptr,
     set_i32("7.5", 0, -2),
     Fails::Invalid,
     {"record 7.5", "length of curve 1 -2 is negative"}},
    {"huge_node_count", nullptr, set_i32("1.4", 0, kHuge), Fails::Invalid, {"record 1.4", "NodeCount 2147483647"}},
    {"huge_calc_point_count",
     nullptr,
     set_i32("2.4", 4, kHuge),
     Fails::Invalid,
     {"record 2.4", "CalcPointCount 2147483647"}},
    {"huge_edge_count", nullptr, set_i32("2.11", 0, kHuge), Fails::Invalid, {"record 2.11", "EdgeCount 2147483647"}},
    {"huge_load_count", nullptr, set_i32("3.9", 0, 100000), Fails::Invalid, {"record 3.9", "RectLoadCount 100000"}},
    {"huge_stage_count", nullptr, set_i32("4.4", 0, kHuge), Fails::Invalid, {"record 4.4", "StageCount 2147483647"}},
    {"huge_material_count", nullptr, set_i32("5.4", 0, 1000000), Fails::Invalid, {"record 5.4", "MaterialCount"}},
    {"huge_improvement_count", nullptr, set_i32("6.4", 0, 1000), Fails::Invalid, {"record 6.4", "ImprovementCount"}},
    {"huge_curve_count", nullptr, set_i32("7.10", 0, kHuge), Fails::Invalid, {"record 7.10", "CurveCountC"}},
    {"huge_curve_length",
     nullptr,
     set_i32("7.5", 4, 100000000),
     Fails::Invalid,
     {"record 7.5", "100000003 curve points of set A"}},
    {"huge_water_table",
     nullptr,
     set_i32("9.4", 0, 1000000),
     Fails::Invalid,
     {"record 9.4", "WaterTablePointCount 1000000"}},

    // ---- entity numbers out of order ----
    {"node_k_out_of_order",
     nullptr,
     set_i32("1.5#2", 0, 5),
     Fails::Invalid,
     {"record 1.5 (node 2)", "k is 5, expected 2"}},
    {"layer_k_zero", nullptr, set_i32("2.9#1", 0, 0), Fails::Invalid, {"record 2.9 (soil layer 1)", "k is 0"}},
    {"stage_k_beyond_count", nullptr, set_i32("4.5a#2", 0, 4), Fails::Invalid, {"record 4.5a (stage 2)", "k is 4"}},
    {"material_k_negative", nullptr, set_i32("5.5#3", 0, -3), Fails::Invalid, {"record 5.5 (material 3)", "k is -3"}},
    {"improvement_extras_k",
     nullptr,
     set_i32("6.7#1", 0, 2),
     Fails::Invalid,
     {"record 6.7 (improvement set 1)", "k is 2"}},

    // ---- references out of range ----
    {"edge_node_missing",
     [](Model& m) { m.edges[2][1] = 11; },
     nullptr,
     Fails::Invalid,
     {"record 2.12 (edge 3)", "node 11 does not exist, the model has 10 nodes"}},
    {"layer_edge_missing",
     [](Model& m) { m.layers[1].edges[3] = 412; },
     nullptr,
     Fails::Invalid,
     {"record 2.9 (soil layer 2)", "edge 412 does not exist, the model has 12 edges"}},
    {"embankment_edge_zero",
     [](Model& m) { m.embankments[0].edges[0] = 0; },
     nullptr,
     Fails::Invalid,
     {"record 2.5 (embankment 1)", "edge 0 does not exist"}},
    {"embankment_material_missing",
     [](Model& m) { m.embankments[0].material = 4; },
     nullptr,
     Fails::Invalid,
     {"record 2.5 (embankment 1)", "material 4 does not exist, the model has 3 materials"}},
    {"layer_material_zero",
     [](Model& m) { m.layers[0].material = 0; },
     nullptr,
     Fails::Invalid,
     {"record 2.9 (soil layer 1)", "material 0 does not exist"}},
    {"replacement_material_missing",
     [](Model& m) { m.stages[2].replacements[1].a2 = 9; },
     nullptr,
     Fails::Invalid,
     {"record 4.7b (stage 3, replacement 2)", "new material 9 does not exist", "(0 empties the layer)"}},
    {"improvement_missing",
     [](Model& m) { m.layers[1].improvement = 2; },
     nullptr,
     Fails::Invalid,
     {"record 2.9 (soil layer 2)", "improvement set 2 does not exist, the model has 1 improvement sets"}},
    {"improvement_negative",
     [](Model& m) { m.layers[0].improvement = -1; },
     nullptr,
     Fails::Invalid,
     {"record 2.9 (soil layer 1)", "improvement set -1"}},
    {"composite_pile_pattern",
     [](Model& m) {
       // The fourth entry is the pattern. The small model's own drain set is read with pattern 4,
       // so the limit to 1 or 2 depends on the kind of set chosen here.
       m.improvements[0].rows1to4 = {3, 1, 0, 3};  // sand compaction piles, pattern 3
       m.improvements[0].extraA[4] = 1.0;          // composite strength
     },
     nullptr,
     Fails::Invalid,
     {"record 6.5 (improvement set 1)", "pattern 3", "must be 1 (square) or 2 (triangular)"}},
    // A drain set a layer uses (soil layer 1 uses set 1, drain-factor method 2, pattern 4 so De = 1.05 s).
    {"drain_spacing_zero",
     [](Model& m) { m.improvements[0].rows5to10[0] = 0.0; },
     nullptr,
     Fails::Invalid,
     {"record 6.5 (improvement set 1)", "drain spacing 0 ", "record 2.9 (soil layer 1) uses it",
      "drain-factor method 2"}},
    {"drain_diameter_zero",
     [](Model& m) { m.improvements[0].rows5to10[1] = 0.0; },
     nullptr,
     Fails::Invalid,
     {"record 6.5 (improvement set 1)", "diameter 0 ", "must be > 0"}},
    {"drain_spacing_negative",
     [](Model& m) { m.improvements[0].rows5to10[0] = -2.0; },
     nullptr,
     Fails::Invalid,
     {"record 6.5 (improvement set 1)", "drain spacing -2"}},
    {"drain_zone_as_wide_as_the_drain",
     [](Model& m) {
       m.improvements[0].rows1to4 = {1, 1, 0, 1};  // square pattern: De = 1.128 s = 1.128 x 2.5 = 2.82
       // rows5to10 begins with the drain spacing, followed by the drain diameter in the next
       // entry.
       m.improvements[0].rows5to10[0] = 2.5;
       // The product is spelled out instead of 2.82 so that the diameter is the same double as
       // 1.128 times the spacing; a rounded literal could differ in the last bit and no longer
       // count as equal.
       m.improvements[0].rows5to10[1] = 1.128 * 2.5;
     },
     nullptr,
     Fails::Invalid,
     {"record 6.5 (improvement set 1)", "equivalent diameter 2.82", "differ from the diameter"}},
    {"curve_a_missing",
     [](Model& m) { m.materials[1].rows8to11[1] = 3; },
     nullptr,
     Fails::Invalid,
     {"record 5.5 (material 2)", "curve of set A 3 does not exist, the model has 2 curves in set A"}},
    {"curve_b_missing",
     [](Model& m) { m.materials[0].rows8to11[2] = 2; },
     nullptr,
     Fails::Invalid,
     {"record 5.5 (material 1)", "curve of set B 2"}},
    {"curve_c_with_empty_set",
     [](Model& m) { m.curvesC.clear(); },
     nullptr,
     Fails::Invalid,
     {"record 5.5 (material 1)", "curve of set C 1 does not exist, the model has 0 curves in set C"}},
    {"stage_embankment_missing",
     [](Model& m) { m.stages[0].emb = {2}; },
     nullptr,
     Fails::Invalid,
     {"record 4.5d (stage 1)", "embankment 2 does not exist, the model has 1 embankments"}},
    {"stage_point_load_zero",
     [](Model& m) { m.stages[0].pointLoads = {0}; },
     nullptr,
     Fails::Invalid,
     {"record 4.5f (stage 1)", "point load 0"}},
    {"stage_layer_missing",
     [](Model& m) { m.stages[1].layers = {3}; },
     nullptr,
     Fails::Invalid,
     {"record 4.5n (stage 2)", "soil layer 3 does not exist"}},
    {"stage_lists_more_than_exist",
     [](Model& m) {
       // Both entries name the one existing load, so a check of the numbers alone would pass. It
       // is the count of 2 against 1 load in the model that fails.
       m.stages[1].rectLoads = {1, 1};
     },
     nullptr,
     Fails::Invalid,
     {"record 4.5k (stage 2)", "StageRectLoadCount 2 is more than the rectangular loads of the model (1)"}},
    {"replacement_layer_missing",
     [](Model& m) { m.stages[2].replacements[1].layer = 3; },
     nullptr,
     Fails::Invalid,
     {"record 4.7b (stage 3, replacement 2)", "soil layer 3 does not exist"}},
    {"outline_replacement_names_no_embankment",
     [](Model& m) { m.stages[2].replacements[0].layer = 2; },
     nullptr,
     Fails::Invalid,
     {"record 4.7b (stage 3, replacement 1)", "embankment 2 does not exist, the model has 1"}},

    // ---- capacities ----
    {"embankment_with_101_edges",
     [](Model& m) { m.embankments[0].edges.assign(101, 2); },
     nullptr,
     Fails::Invalid,
     {"record 2.5 (embankment 1)", "EmbankmentEdgeCount 101 is more than an embankment outline can hold (100)"}},
    {"layer_with_1001_edges",
     [](Model& m) { m.layers[0].edges.assign(1001, 1); },
     nullptr,
     Fails::Invalid,
     {"record 2.9 (soil layer 1)", "LayerEdgeCount 1001 is more than a soil-layer outline can hold (1000)"}},
    // The largest outlines are accepted: the file is read on past section 6 to where it was cut.
    {"outlines_at_capacity_are_read",
     [](Model& m) {
       // Edge 2 here and edge 1 below exist and may repeat, so capacity is the limit these
       // outlines touch. If either were refused, the error would be Invalid and name 2.5 or 2.9
       // instead of Read at 7.1.
       m.embankments[0].edges.assign(100, 2);
       m.layers[0].edges.assign(1000, 1);
     },
     cut_before("7.1"),
     Fails::Read,
     {"record 7.1"}},
    {"more_replacements_than_layers",
     [](Model& m) {
       // Layers 1 and 2 and material 1 exist, so the entries are valid one by one. Three entries
       // exceed the model's two layers even though the third repeats layer 1.
       m.stages[0].replacements = {{1, 0, 1, 1, 0}, {2, 0, 1, 1, 0}, {1, 0, 1, 1, 0}};
     },
     nullptr,
     Fails::Invalid,
     {"record 4.7a (stage 1)", "StageReplaceCount 3 is more than", "(2)"}},

    // ---- codes and the analysis duration ----
    {"time_unit_0", [](Model& m) { m.timeUnit = 0; }, nullptr, Fails::Invalid, {"record 10.5", "TimeUnitCode 0"}},
    {"time_unit_6", [](Model& m) { m.timeUnit = 6; }, nullptr, Fails::Invalid, {"record 10.5", "TimeUnitCode 6"}},
    {"duration_nan",
     [](Model& m) { m.duration = std::nan(""); },
     nullptr,
     Fails::Invalid,
     {"record 8.6", "AnalysisDuration nan"}},
    {"duration_infinite",
     [](Model& m) { m.duration = HUGE_VAL; },
     nullptr,
     Fails::Invalid,
     {"record 8.6", "AnalysisDuration inf"}},
    {"duration_negative",
     [](Model& m) { m.duration = -1.0; },
     nullptr,
     Fails::Invalid,
     {"record 8.6", "AnalysisDuration -1 "}},
    {"duration_beyond_bound",
     [](Model& m) { m.duration = 100000.5; },
     nullptr,
     Fails::Invalid,
     {"record 8.6", "AnalysisDuration 100000.5", "from 0 to 100000"}},

    // ---- memory budget ----
    // 20000 points x 20000 layers: the sublayer columns alone take 200 * L * (P + L) = 160 GB.
    {"points_times_layers_over_budget",
     [](Model& m) {
       // The counts match the records written, so the check of counts against the file has nothing
       // to object to and the budget is what stops the reader. Both counts stand in record 2.4, so
       // the refusal can come there, before the layers are read.
       m.calcPoints.assign(20000, {1, 1.0});
       m.layers = plain_layers(20000);
     },
     nullptr,
     Fails::Invalid,
     {"record 2.4", "above the budget of 4 GiB", "LayerCount 20000"}},
    // 100 stages x 1000 layers x 1000 element sublayers: 120 * S * L * L = 12 GB of element results.
    {"stages_times_layers_squared_over_budget",
     [](Model& m) {
       // At record 2.4, 1000 layers and 2 points need 200 * 1000 * 1002 bytes, about 0.2 GB, which
       // is within the budget. Reading therefore goes on until the stage count is known.
       m.layers = plain_layers(1000);
       // With the small model's 3 stages the element results would take 120 * 3 * 1000 * 1000
       // bytes, or 0.36 GB. It is the 100 stages that take them past 4 GiB, so the message blames
       // StageCount at 4.4.
       m.stages = plain_stages(100);
     },
     nullptr,
     Fails::Invalid,
     {"record 4.4", "StageCount 100 would make", "above the budget of 4 GiB"}},
};

// The drain rule looks only at sets a layer uses with a drain-factor method 1..4.
TEST(DrainSets, WithoutDrainFactorsOrUnusedTheyAreNotChecked) {
  // The vector gives the three lambdas a common type. Each one removes or changes a single
  // condition of the drain rule and leaves the others in place.
  for (const auto& edit : std::vector<std::function<void(Model&)>>{
           [](Model& m) { m.improvements[0].rows1to4[1] = 0; },  // no drain-factor method
           [](Model& m) { m.improvements[0].rows1to4[1] = 5; },  // a method without drain factors
           [](Model& m) { m.layers[0].improvement = 0; }}) {     // no layer uses the set
    // The edit takes the set out of the rule, then both sizes become 0, the values that
    // drain_spacing_zero and drain_diameter_zero expect to be refused. Nothing but the edit
    // separates these files from a rejected one.
    InputBytes b = fixture::write_input(with([&](Model& m) {
      edit(m);
      m.improvements[0].rows5to10[0] = 0.0;
      m.improvements[0].rows5to10[1] = 0.0;
    }));
    // A non-fatal check, so one rejected variant does not hide the result of the next.
    EXPECT_NO_THROW(fixture::read_bytes(b.bytes()));
  }
}

// Holds no state of its own, so a case can run alone or in a different order.
class BadInputs : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, FailWithAMessageNamingTheRecord) {
  const BadInput& c = GetParam();
  InputBytes b = fixture::write_input(with(c.editModel));
  // The hook may change b itself, which is why b is a local object built for this case.
  std::vector<unsigned char> bytes = c.bytes ? c.bytes(b) : b.bytes();
  std::string message;
  // The initial value equals Fails::Read, but it is not compared: a read that does not throw
  // leaves the test at FAIL, and both handlers assign got.
  Fails got{};
  try {
    fixture::read_bytes(std::move(bytes));
    FAIL() << "the file was read without an error";
  } catch (const InputReadError& e) {
    // Handlers are tried in order, so an InputReadError ends here even if the InputError handler
    // below could take it too.
    got = Fails::Read;
    // Copied, because the text behind what() need not outlive the exception object.
    message = e.what();
  } catch (const InputError& e) {
    // An exception of another type is not caught here and reaches googletest, which reports the
    // case as failed.
    got = Fails::Invalid;
    message = e.what();
  }
  EXPECT_EQ(got, c.fails) << message;
  // Printed for passing cases too, so the full wording can be read in the test log.
  std::cerr << "MSG " << c.name << ": " << message << "\n";
  // Holds the message to one line; a line break at its very end counts as well.
  EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  // Reports each missing part on its own. The blank at the end of some parts matters: "drain
  // spacing 0 " does not match 0.5, and "AnalysisDuration -1 " does not match -1.5.
  for (const auto& part : c.message) EXPECT_NE(message.find(part), std::string::npos) << message;
}

// The name ends up after the last slash of the full test name, where a filter can pick out a
// single case.
std::string case_name(const ::testing::TestParamInfo<BadInput>& p) { return p.param.name; }

// ValuesIn takes the whole table, so a new row in kBadInputs becomes a test without further
// registration, for example Reader/BadInputs.FailWithAMessageNamingTheRecord/cut_in_head.
INSTANTIATE_TEST_SUITE_P(Reader, BadInputs, ::testing::ValuesIn(kBadInputs), case_name);

}  // namespace
}  // namespace consol1d
