// The page helpers, names in the JSON model, and the data of the cross-section drawing (consol1d-model view).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "binary_codec.hpp"
#include "json_codec.hpp"
#include "page.hpp"
#include "section_view.hpp"
#include "support/process.hpp"

namespace consol1d::model {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

using testing::slurp;

ojson load(const fs::path& p) { return parse_json_text(slurp(p.string()), p.string()); }
ojson example() { return load(fs::path(CONSOL1D_SOURCE_DIR) / "examples/two-clay-layers.json"); }
ojson fixture(const std::string& name) { return load(fs::path(CONSOL1D_FIXTURES_DIR) / name); }

// Text that would end a script element, open a comment that bends its parsing, or inject an element.
constexpr const char* kHostile =
    "</script><script>alert(1)</script><!--<script> <img src=x onerror=alert(2)> & \"q\" 'a'";

// ---- page helpers ----

TEST(PageHelpers, EscapeHtmlReplacesTheFiveMarkupCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"plain text 1.2 m", "plain text 1.2 m"},
      {"a<b>c", "a&lt;b&gt;c"},
      {"R&D", "R&amp;D"},
      {"say \"x\"", "say &quot;x&quot;"},
      {"it's", "it&#39;s"},
      {"&amp;", "&amp;amp;"},
      {"γsat ≤ 20", "γsat ≤ 20"},  // multi-byte characters pass unchanged
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(page::escape_html(text), want) << text;
}

TEST(PageHelpers, ScriptJsonCannotEndItsElementAndParsesBack) {
  const Json data{{"name", kHostile}, {"list", {"a</b", "<!--", "x]]>"}}, {"n", 1.5}};
  const std::string text = page::script_json(data);
  EXPECT_EQ(text.find('<'), std::string::npos) << text;
  EXPECT_EQ(text.find('>'), std::string::npos) << text;
  EXPECT_EQ(Json::parse(text), data);
}

TEST(PageHelpers, PageHoldsEscapedTitleStylesDataBeforeScripts) {
  page::Page p;
  p.title = "a <b> title";
  p.styles = {"body{}"};
  p.body = "<main id=\"m\"></main>";
  p.data = {{"the-data", Json{{"name", kHostile}}}};
  p.scripts = {"window.ran = 1;"};
  std::ostringstream out;
  page::write_page(out, p);
  const std::string html = out.str();
  EXPECT_NE(html.find("<title>a &lt;b&gt; title</title>"), std::string::npos);
  const auto data_at = html.find("<script id=\"the-data\" type=\"application/json\">");
  const auto script_at = html.find("window.ran = 1;");
  ASSERT_NE(data_at, std::string::npos);
  ASSERT_NE(script_at, std::string::npos);
  EXPECT_LT(data_at, script_at);
  EXPECT_LT(html.find("<main id=\"m\">"), data_at);
  // The only closing script tags are those of the two elements.
  std::size_t closings = 0;
  for (auto at = html.find("</script"); at != std::string::npos; at = html.find("</script", at + 1)) ++closings;
  EXPECT_EQ(closings, 2u);
}

// ---- names ----

// The example with a name on one entity of every kind that may carry one (and no other names).
ojson named_example() {
  ojson doc = example();
  for (const char* list : {"layers", "embankments", "materials", "improvements", "calc_points", "stages"})
    for (auto& e : doc[list]) e.erase("name");
  doc["layers"][1]["name"] = "soft clay with drains";
  doc["embankments"][0]["name"] = "lift 1";
  doc["materials"][0]["name"] = "soft clay";
  doc["improvements"][0]["name"] = "PVD 1.2 m";
  doc["calc_points"][0]["name"] = kHostile;
  doc["stages"][1]["name"] = "second lift";
  doc["loads"] = {
      {"point", {{{"name", "crane"}, {"x", 30.0}, {"z", 0.0}, {"value", -10.0}}}},
      {"line", {{{"name", "wall"}, {"x", 35.0}, {"z", 0.0}, {"value", -5.0}}}},
      {"strip", {{{"name", "road"}, {"x1", 25.0}, {"z1", 0.0}, {"q1", -5.0}, {"x2", 30.0}, {"z2", 0.0}, {"q2", -5.0}}}},
      {"rect",
       {{{"name", "stock pile"}, {"x0", 40.0}, {"z", 0.0}, {"y0", 0.0}, {"bx", 5.0}, {"ly", 5.0}, {"value", -8.0}}}}};
  return doc;
}

TEST(ModelNames, KeptByTheJsonAndAbsentFromTheInputFile) {
  const ojson doc = named_example();
  const Model m = model_from_json(doc);
  const char* pointers[] = {"/layers/1/name",      "/embankments/0/name", "/materials/0/name",   "/improvements/0/name",
                            "/calc_points/0/name", "/stages/1/name",      "/loads/point/0/name", "/loads/line/0/name",
                            "/loads/strip/0/name", "/loads/rect/0/name"};
  for (const JsonDetail detail : {JsonDetail::Full, JsonDetail::Brief}) {
    const ojson back = model_to_json(m, detail);
    for (const char* p : pointers) EXPECT_EQ(back.at(ojson::json_pointer(p)), doc.at(ojson::json_pointer(p))) << p;
    // Entities without a name get no member.
    EXPECT_FALSE(back["layers"][0].contains("name"));
  }
  // The input file has no place for names: the bytes equal those of the model without them, and show has none.
  ojson unnamed = doc;
  for (const char* p : pointers) {
    const ojson::json_pointer ptr(p);
    unnamed.at(ptr.parent_pointer()).erase("name");
  }
  const auto bytes = encode_input(m);
  EXPECT_EQ(bytes, encode_input(model_from_json(unnamed)));
  EXPECT_EQ(model_to_json(decode_input(bytes, "named")), normalised(unnamed));
}

TEST(ModelNames, NameMustBeAString) {
  ojson doc = example();
  doc["calc_points"][1]["name"] = 7;
  try {
    model_from_json(doc);
    FAIL() << "a number as a name was accepted";
  } catch (const ModelError& e) {
    EXPECT_EQ(std::string(e.what()), "/calc_points/1/name: expected a string, found the integer 7");
  }
  doc["calc_points"][1].erase("name");
  doc["nodes"][0]["name"] = "n1";  // nodes and edges carry no names
  EXPECT_THROW(model_from_json(doc), ModelError);
}

// ---- the drawing's data ----

// Points of a ring as a set, to compare outlines whatever their starting point and direction.
std::set<std::pair<double, double>> ring_points(const Json& ring) {
  std::set<std::pair<double, double>> out;
  for (const auto& p : ring) out.insert({p[0].get<double>(), p[1].get<double>()});
  return out;
}

struct Column {
  int layer;
  double top, bottom;
};

void expect_column(const Json& sublayers, const std::vector<Column>& want) {
  ASSERT_EQ(sublayers.size(), want.size()) << sublayers.dump();
  for (std::size_t j = 0; j < want.size(); ++j) {
    EXPECT_EQ(sublayers[j]["layer"], want[j].layer) << j;
    EXPECT_EQ(sublayers[j]["top"], want[j].top) << j;
    EXPECT_EQ(sublayers[j]["bottom"], want[j].bottom) << j;
  }
}

// Expected values from the example's sketch in docs/model-format.md: the soft clay (0 to -6) is split at x = -15
// and 15 into layers 1, 2 (drained), 3; stiffer clay 4 (-6 to -14) and sand 5 (-14 to -20) span the section.
TEST(SectionView, ExampleColumnsOutlinesAndStages) {
  const Json d = section_view_data(model_from_json(example()));
  // P1 at x = 0 cuts the drained layer; P2 at x = 20 lies on node 5, where only the edge arriving from the left
  // counts, so it meets layer 3 once.
  expect_column(d["calc_points"][0]["sublayers"], {{2, 0, -6}, {4, -6, -14}, {5, -14, -20}});
  expect_column(d["calc_points"][1]["sublayers"], {{3, 0, -6}, {4, -6, -14}, {5, -14, -20}});
  EXPECT_EQ(d["calc_points"][0]["water_level"], -1.0);
  EXPECT_EQ(d["calc_points"][0]["sublayers"][0]["improvement"], 1);

  const Json& drained = d["layers"][1];
  ASSERT_EQ(drained["outline"].size(), 1u);
  EXPECT_TRUE(drained["closed"].get<bool>());
  EXPECT_EQ(ring_points(drained["outline"][0]),
            (std::set<std::pair<double, double>>{{-15, 0}, {15, 0}, {15, -6}, {-15, -6}}));
  EXPECT_EQ(ring_points(d["embankments"][1]["outline"][0]),
            (std::set<std::pair<double, double>>{{-15, 2}, {15, 2}, {10, 4}, {-10, 4}}));
  // A soil element stands at the mean x of its outline's edge ends: layer 1 (edges 1, 2, 17, 15, 16) at
  // (-60 - 20 - 20 - 15 - 15 - 15 - 15 - 60 - 60 - 60) / 10 = -34, its own sublayer 0 to -6.
  EXPECT_EQ(d["layers"][0]["element"]["x"], -34.0);
  EXPECT_EQ(d["layers"][0]["element"]["top"], 0.0);
  EXPECT_EQ(d["layers"][0]["element"]["bottom"], -6.0);
  EXPECT_EQ(d["layers"][1]["element"]["x"], 0.0);

  EXPECT_EQ(d["extent"], (Json{{"x_min", -60.0}, {"x_max", 60.0}, {"y_min", -20.0}, {"y_max", 4.0}}));
  EXPECT_EQ(d["embankments"][0]["placed_in"], 1);
  EXPECT_EQ(d["embankments"][1]["placed_in"], 2);
  EXPECT_EQ(d["stages"][0]["embankments"], Json::array({1}));
  EXPECT_EQ(d["stages"][1]["embankments"], Json::array({1, 2}));
  EXPECT_EQ(d["stages"][1]["placed"]["embankments"], Json::array({2}));
  EXPECT_EQ(d["materials"][2]["soil"], "sand");
  EXPECT_EQ(d["improvements"][0]["type"], "vertical drains");
  EXPECT_EQ(d["improvements"][0]["pattern_name"], "square");
  // Permeabilities are per the model's time unit (code 4: days).
  const auto unit_of = [](const Json& numbers, const char* key) {
    for (const auto& n : numbers)
      if (n["key"] == key) return n["unit"].get<std::string>();
    return std::string("absent");
  };
  EXPECT_EQ(unit_of(d["materials"][0]["numbers"], "kh"), "m/day");
  EXPECT_EQ(unit_of(d["improvements"][0]["numbers"], "kw"), "m/day");
}

// Stage states: loads placed and removed, the first replacement entry of a layer applies, removal by code -1
// wins over a replacement in the same stage, a stage with code 0 places what it lists.
TEST(SectionView, StageStatesFollowPlacementRemovalAndReplacement) {
  ojson doc = fixture("all-loads.json");
  // all-loads: stage 1 places the point and line loads, stage 2 the strip and rect loads and replaces layer 2 by
  // material 3, stage 3 (code -1) removes the strip and rect loads and layer 1.
  ojson extra = {
      {"start", 300.0},
      {"end", 310.0},
      {"code", -1},
      {"layers", {2}},
      {"replacements",
       {{{"layer", 2}, {"new_material", 2}, {"geometry", 1}}, {{"layer", 1}, {"new_material", 2}, {"geometry", 1}}}}};
  doc["stages"].push_back(extra);
  doc["stages"].push_back(
      {{"start", 320.0},
       {"end", 330.0},
       {"code", 0},
       {"strip_loads", {1}},
       {"replacements",
        {{{"layer", 1}, {"new_material", 3}, {"geometry", 1}}, {{"layer", 1}, {"new_material", 1}, {"geometry", 1}}}}});
  const Json d = section_view_data(model_from_json(doc));
  const Json& s = d["stages"];
  ASSERT_EQ(s.size(), 5u);
  // Loads by position: 0 point, 1 line, 2 strip, 3 rect.
  const std::vector<std::vector<int>> loads = {{0, 1}, {0, 1, 2, 3}, {0, 1}, {0, 1}, {0, 1, 2}};
  const std::vector<std::vector<int>> materials = {{1, 2}, {1, 3}, {0, 3}, {2, 0}, {3, 0}};
  for (std::size_t k = 0; k < s.size(); ++k) {
    EXPECT_EQ(s[k]["loads"], Json(loads[k])) << "stage " << k + 1;
    EXPECT_EQ(s[k]["layer_materials"], Json(materials[k])) << "stage " << k + 1;
  }
  EXPECT_EQ(s[2]["removed"]["loads"], Json::array({2, 3}));
  EXPECT_EQ(s[2]["removed"]["layers"], Json::array({1}));
  EXPECT_EQ(s[3]["replaced"], (Json::array({{{"layer", 2}, {"material", 2}}, {{"layer", 1}, {"material", 2}}})));
  EXPECT_EQ(s[4]["replaced"], (Json::array({{{"layer", 1}, {"material", 3}}})));
  EXPECT_EQ(d["loads"][2]["kind"], "strip");
  EXPECT_EQ(d["loads"][2]["q2"], -12.0);
}

TEST(SectionView, InputFileDrawsTheSameWithoutNames) {
  const Model named = model_from_json(named_example());
  Json from_json = section_view_data(named);
  const Json from_file = section_view_data(decode_input(encode_input(named), "named"));
  for (const char* list : {"layers", "embankments", "materials", "improvements", "calc_points", "loads", "stages"})
    for (auto& e : from_json[list]) e["name"] = "";
  EXPECT_EQ(from_json, from_file);
}

TEST(SectionView, PointOutsideTheSectionAndModelWithoutPoints) {
  ojson doc = example();
  doc["calc_points"].push_back({{"x", 500.0}});
  Json d = section_view_data(model_from_json(doc));
  EXPECT_TRUE(d["calc_points"][2]["sublayers"].empty());
  // Without points the solver's reader stops before the layers; the drawing still has the elements' columns.
  doc["calc_points"] = ojson::array();
  doc["options"]["control_point"] = 0;
  d = section_view_data(model_from_json(doc));
  EXPECT_TRUE(d["calc_points"].empty());
  // Layer 4's edges 15, 14, 13, 19, 20, 21 end at x = -15, -60, 15, -15, 60, 15, 60, 60, 60, -60, -60, -60: mean 0.
  EXPECT_EQ(d["layers"][3]["element"]["x"], 0.0);
  expect_column(d["layers"][3]["element"]["sublayers"], {{2, 0, -6}, {4, -6, -14}, {5, -14, -20}});
}

TEST(SectionView, ModelWithBrokenReferencesIsRefusedWithTheMember) {
  ojson doc = example();
  doc["layers"][0]["material"] = 9;
  try {
    section_view_data(model_from_json(doc));
    FAIL() << "a layer of material 9 was drawn";
  } catch (const ModelError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("/layers/0/material", 0), 0u) << e.what();
  }
}

TEST(ViewPage, NamesAndTitleAreEscaped) {
  ojson doc = named_example();
  doc["title"] = "<b>t</b> é";  // é is one byte (0xe9) in the file; the page has it in UTF-8
  std::ostringstream out;
  write_view_page(out, model_from_json(doc), {"m<x>.json", 0});
  const std::string html = out.str();
  EXPECT_EQ(html.find(kHostile), std::string::npos);
  EXPECT_EQ(html.find("<b>t</b>"), std::string::npos);
  EXPECT_EQ(html.find("<img"), std::string::npos);
  EXPECT_NE(html.find("<h1>&lt;b&gt;t&lt;/b&gt; é</h1>"), std::string::npos);
  EXPECT_NE(html.find("m&lt;x&gt;.json"), std::string::npos);
  // The data blob reads back to the drawing's data, names and all.
  const std::string open = "<script id=\"section-data\" type=\"application/json\">";
  const auto begin = html.find(open) + open.size();
  const Json data = Json::parse(html.substr(begin, html.find("</script>", begin) - begin));
  EXPECT_EQ(data["calc_points"][0]["name"], kHostile);
}

#ifdef CONSOL1D_MODEL_BIN

// Runs the model tool with these arguments; its exit status, standard error in *err.
int run_tool(std::vector<std::string> args, std::string* err = nullptr) {
  args.insert(args.begin(), CONSOL1D_MODEL_BIN);
  const auto r = testing::run_process(args);
  if (err) *err = r.err;
  return r.status;
}

TEST(ModelTool, ViewOfJsonAndInputFileAndItsErrors) {
  const fs::path dir = fs::temp_directory_path() / "consol1d_model_view";
  fs::create_directories(dir);
  const std::string model = (fs::path(CONSOL1D_SOURCE_DIR) / "examples/two-clay-layers.json").string();
  const std::string input = (dir / "example.in").string();
  const std::string page = (dir / "view.html").string();
  ASSERT_EQ(run_tool({"build", model, "-o", input}), 0);
  for (const std::string& source : {model, input}) {
    fs::remove(page);
    EXPECT_EQ(run_tool({"view", source, "-o", page, "--exaggeration", "2.5"}), 0) << source;
    EXPECT_NE(slurp(page).find("\"exaggeration\":2.5"), std::string::npos);
  }
  std::string err;
  EXPECT_EQ(run_tool({"view", model, "-o", page, "--exaggeration", "0"}, &err), 2) << err;
  EXPECT_EQ(run_tool({"view", model}), 2);  // no -o
  EXPECT_EQ(run_tool({"view", (dir / "missing.json").string(), "-o", page}, &err), 1);
  EXPECT_NE(err.find("cannot open"), std::string::npos) << err;

  // A broken model names the member; the page that was there stays as it was.
  std::ofstream(dir / "old.html") << "old page";
  ojson doc = example();
  doc["embankments"][0]["edges"][0] = 99;
  std::ofstream(dir / "bad.json") << doc.dump();
  EXPECT_EQ(run_tool({"view", (dir / "bad.json").string(), "-o", (dir / "old.html").string()}, &err), 1);
  EXPECT_NE(err.find("/embankments/0/edges/0"), std::string::npos) << err;
  EXPECT_EQ(slurp((dir / "old.html").string()), "old page");
  fs::remove_all(dir);
}

#endif

}  // namespace
}  // namespace consol1d::model
