// Small models for the method-1 tests: horizontal soil layers across the section (x from -50 to 50) under one
// calculation point at x = 0, loaded by a strip load far wider than the section, so that every layer sees a
// nearly uniform increment. The model is run in-process; the test reads the store and the result file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "binary_codec.hpp"
#include "driver/run.hpp"
#include "json_codec.hpp"
#include "output/result_reader.hpp"
#include "store/model_store.hpp"

namespace consol1d::testing::method1 {

using model::ojson;

struct LayerRecipe {
  double top;
  double bottom;
  int material;
  int improvement = 0;
};

// Clay (all clays share the one-point curves: constant void ratio e0 and constant cv).
inline ojson clay(double cc, int drainage, double cr = 0.0, double ocr = 1.0) {
  return {{"soil_type", 1},
          {"settlement_method", 1},
          {"cc", cc},
          {"cr", cr},
          {"ocr", ocr},
          {"drainage", drainage},
          {"curve_a", 1},
          {"curve_c", 1},
          {"unit_weight_moist", 16.0},
          {"unit_weight_saturated", 16.0}};
}

// Sand settling by its N value (method 1).
inline ojson sand(double n_value) {
  return {{"soil_type", 2},
          {"settlement_method", 1},
          {"n_value", n_value},
          {"unit_weight_moist", 18.0},
          {"unit_weight_saturated", 18.0}};
}

// A stage placing (code 1) or removing (code -1) the listed strip loads.
inline ojson stage(double start, double end, int code, std::vector<int> strips) {
  return {{"start", start}, {"end", end}, {"code", code}, {"strip_loads", strips}};
}

struct ModelRecipe {
  std::vector<LayerRecipe> layers;
  ojson materials = ojson::array();
  ojson improvements = ojson::array();
  std::vector<double> strip_loads;  // pressures (downward positive here; written negative as the file wants)
  ojson stages = ojson::array();
  double duration = 100.0;
  double e0 = 1.5;   // the one point of curve A
  double cv = 0.01;  // the one point of curve C
  std::vector<int> calc_options = {0, 1, 0, 0, 0, 0, 0, 0, 0};
  int element_analysis = 1;
};

inline ojson build_model(const ModelRecipe& recipe, const std::string& resultBase) {
  ojson nodes = ojson::array(), edges = ojson::array(), layers = ojson::array();
  auto node = [&](double x, double y) {
    nodes.push_back({{"x", x}, {"y", y}});
    return static_cast<int>(nodes.size());
  };
  auto edge = [&](int a, int b) {
    edges.push_back({{"nodes", {a, b}}});
    return static_cast<int>(edges.size());
  };
  // Ground surface in three pieces; the middle one carries a small embankment no stage places (the input
  // check wants one).
  const double top = recipe.layers.front().top;
  int l = node(-50, top), a = node(40, top), b = node(45, top), r = node(50, top);
  std::vector<int> upper = {edge(l, a), edge(a, b), edge(b, r)};
  const int ea = node(41, top + 1), eb = node(44, top + 1);
  const ojson embankment = {{"edges", {upper[1], edge(b, eb), edge(eb, ea), edge(ea, a)}}, {"material", 1}};
  for (const LayerRecipe& s : recipe.layers) {
    const int bl = node(-50, s.bottom), br = node(50, s.bottom);
    const int right = edge(r, br), bottom = edge(br, bl), left = edge(bl, l);
    ojson outline = ojson::array();
    for (int e : upper) outline.push_back(e);
    outline.push_back(right);
    outline.push_back(bottom);
    outline.push_back(left);
    layers.push_back({{"edges", outline}, {"material", s.material}, {"improvement", s.improvement}});
    upper = {bottom};
    l = bl;
    r = br;
  }
  ojson strips = ojson::array();
  for (double q : recipe.strip_loads)
    strips.push_back({{"x1", -5000.0}, {"z1", top}, {"q1", -q}, {"x2", 5000.0}, {"z2", top}, {"q2", -q}});
  ojson m;
  m["title"] = "m1";
  m["result_base_name"] = resultBase;
  m["options"] = {{"point_analysis_on", 1}, {"element_analysis_on", recipe.element_analysis},
                  {"method_switch", 1},     {"analysis_duration", recipe.duration},
                  {"control_point", 1},     {"depth_reference", 0},
                  {"integration_rule", 1}};
  m["constants"] = {{"water_unit_weight", 10.0}, {"time_unit_code", 4}};
  m["calc_options"] = recipe.calc_options;
  m["water_table"] = {{-50.0, top}, {50.0, top}};
  m["nodes"] = nodes;
  m["edges"] = edges;
  m["layers"] = layers;
  m["embankments"] = {embankment};
  m["calc_points"] = {{{"x", 0.0}}};
  m["materials"] = recipe.materials;
  m["improvements"] = recipe.improvements;
  m["curves"] = {{"a", {{{"points", {{10.0, recipe.e0}}}}}}, {"c", {{{"points", {{10.0, recipe.cv}}}}}}};
  m["loads"] = {{"strip", strips}};
  m["stages"] = recipe.stages;
  return m;
}

struct Method1Run {
  ModelStore store;
  ResultFile file;
  ojson doc;

  // Value of curve c (1 settlement, 2 ratio to the active stage, 3 ratio to the last) of sublayer j under
  // point 1 for curve stage K on day `day`.
  double point(int j, int K, int c, int day) const { return file.PointCurves(day + 1, c, K, j); }
  // Value of curve c (1 settlement, 2 ratio) of sub-element i of soil element l on day `day`.
  double element(int l, int i, int c, int day) const {
    return file.ElementCurves(day + 1, c, file.Model.element_row(l, i));
  }
};

// Builds the model, runs the solver in-process in a temporary folder and decodes the result file.
inline void run_model(const ModelRecipe& recipe, Method1Run& run) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("consol1d-m1-" + std::to_string(getpid()));
  fs::create_directories(dir);
  run.store = ModelStore{};  // every run starts from a fresh store
  run.doc = build_model(recipe, (dir / "r").string());
  RecordReader in(model::encode_input(model::model_from_json(run.doc)), "m1.in");
  std::ostringstream console;
  ASSERT_EQ(run_sequence(run.store, in, console), 0) << console.str();
  const auto bytes = read_file_bytes((dir / "r_m1.GNP").string());
  run.file = decode_result_file(bytes);
  fs::remove_all(dir);
  ASSERT_TRUE(run.file.Complete) << run.file.Problem;
}

}  // namespace consol1d::testing::method1
