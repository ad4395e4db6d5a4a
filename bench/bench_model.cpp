// consol1d-bench-model: writes a benchmark input file of a chosen size.
//
// The section is 200 m wide (x from -100 to 100): L soil bands over the full width whose boundaries dip
// gently towards the centre, an embankment 50 m wide at its base raised in S lifts (one per stage), N
// surface loads of each kind spread over the section and assigned to the stages in turn, P calculation
// points evenly spaced, and a water table just below the surface. The file is built through the model
// library, exactly as consol1d-model would build it from the same JSON, and read back with the solver's
// reader before it is written. Every value follows from the sizes: the same sizes give the same bytes.
//
// Standard output gets one line of key=value pairs: the sizes, the sublayer totals the solver's reader
// found under the points and the soil elements, and the file size.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numeric>
#include <string>
#include <vector>

#include "binary_codec.hpp"
#include "json_codec.hpp"
#include "model_checks.hpp"

namespace {

using consol1d::model::ojson;

struct Sizes {
  int points = 10;
  int layers = 4;
  int stages = 3;
  int days = 365;
  int loads = 1;
  int method = 1;        // consolidation method, 1 or 2
  bool drains = false;   // vertical drains in the soft clay under the embankment
  bool elements = true;  // soil-element analysis on
};

constexpr double kHalfWidth = 100.0;
constexpr double kEmbankmentHalfBase = 25.0;
constexpr double kLiftHeight = 0.8;
// Grid columns every boundary passes through; the embankment base spans -25 to 25.
const std::vector<double> kColumns = {-100.0, -60.0, -25.0, -15.0, 15.0, 25.0, 60.0, 100.0};
constexpr std::size_t kBaseLeft = 2, kBaseRight = 5;  // positions of -25 and 25 in kColumns

class SectionBuilder {
 public:
  explicit SectionBuilder(const Sizes& sizes) : n_(sizes) {}

  ojson build() {
    ojson m;
    m["title"] = "bench";
    m["result_base_name"] = "bench";
    ground();
    embankment_lifts();
    m["nodes"] = nodes_;
    m["edges"] = edges_;
    m["layers"] = layers_;
    m["embankments"] = lifts_;
    m["calc_points"] = calc_points();
    m["materials"] = materials();
    m["curves"] = {{"a", {{{"points", {{10.0, 2.2}, {100.0, 1.7}, {1000.0, 1.2}}}}}},
                   {"c", {{{"points", {{10.0, 0.02}, {1000.0, 0.008}}}}}}};
    if (n_.drains) m["improvements"] = improvements();
    m["loads"] = loads();
    m["stages"] = stages();
    m["water_table"] = {{-kHalfWidth, -1.0}, {0.0, -1.5}, {kHalfWidth, -1.0}};
    m["options"] = {{"point_analysis_on", 1},
                    {"element_analysis_on", n_.elements ? 1 : 0},
                    {"method_switch", n_.method},
                    {"analysis_duration", n_.days}};
    m["constants"] = {{"water_unit_weight", 9.81}, {"time_unit_code", 4}};
    return m;
  }

 private:
  int node(double x, double y) {
    nodes_.push_back({{"x", x}, {"y", y}});
    return static_cast<int>(nodes_.size());
  }
  int edge(int a, int b) {
    edges_.push_back({{"nodes", {a, b}}});
    return static_cast<int>(edges_.size());
  }

  // Band i (from 1) is 1 to 3 m thick; its bottom dips by up to 10 % towards the section's centre.
  static double boundary_elevation(int i, double x) {
    double depth = 0.0;
    for (int k = 1; k <= i; ++k) depth += 1.0 + 0.5 * ((7 * k) % 5);
    return -depth * (1.0 + 0.1 * (1.0 - std::abs(x) / kHalfWidth));
  }

  // Layer outlines: top boundary left to right, right side, bottom boundary right to left, left side.
  void ground() {
    const std::size_t columns = kColumns.size();
    std::vector<std::vector<int>> bnodes(n_.layers + 1);
    for (int i = 0; i <= n_.layers; ++i)
      for (double x : kColumns) bnodes[i].push_back(node(x, boundary_elevation(i, x)));
    std::vector<std::vector<int>> seg(n_.layers + 1);
    for (int i = 0; i <= n_.layers; ++i)
      for (std::size_t k = 0; k + 1 < columns; ++k) seg[i].push_back(edge(bnodes[i][k], bnodes[i][k + 1]));
    surface_ = bnodes[0];
    surfaceEdges_ = seg[0];
    for (int i = 0; i < n_.layers; ++i) {
      ojson outline = ojson::array();
      for (int e : seg[i]) outline.push_back(e);
      outline.push_back(edge(bnodes[i][columns - 1], bnodes[i + 1][columns - 1]));
      for (std::size_t k = columns - 1; k > 0; --k) outline.push_back(seg[i + 1][k - 1]);
      outline.push_back(edge(bnodes[i + 1][0], bnodes[i][0]));
      // Soft clay, stiff clay and sand in turn, soft clay on top.
      const int material = 1 + i % 3;
      ojson layer = {{"edges", outline}, {"material", material}};
      if (n_.drains && material == 1) layer["improvement"] = 1;
      layers_.push_back(layer);
    }
  }

  // Lift k sits on the crest of lift k - 1 (lift 1 on the ground surface); each lift narrows the crest by
  // the same amount on both sides so that the last crest keeps at least 10 m on each side of the centre.
  void embankment_lifts() {
    const double inset = std::min(1.6, (kEmbankmentHalfBase - 10.0) / n_.stages);
    int left = surface_[kBaseLeft], right = surface_[kBaseRight];
    std::vector<int> base(surfaceEdges_.begin() + kBaseLeft, surfaceEdges_.begin() + kBaseRight);
    for (int k = 1; k <= n_.stages; ++k) {
      const double half = kEmbankmentHalfBase - k * inset, top = k * kLiftHeight;
      const int c1 = node(-half, top), c2 = node(half, top);
      const int crest = edge(c1, c2);
      ojson outline = ojson::array();
      for (int e : base) outline.push_back(e);
      outline.push_back(edge(right, c2));
      outline.push_back(crest);
      outline.push_back(edge(c1, left));
      lifts_.push_back({{"edges", outline}, {"material", 4}});
      base = {crest};
      left = c1;
      right = c2;
    }
  }

  // Evenly spaced across the section, moved off the grid columns (a point must not lie on a vertical edge).
  ojson calc_points() const {
    ojson pts = ojson::array();
    for (int i = 1; i <= n_.points; ++i) {
      double x = -kHalfWidth + 2.0 * kHalfWidth * (i - 0.5) / n_.points + 0.013;
      for (double c : kColumns)
        if (std::abs(x - c) < 1e-3) x += 0.01;
      pts.push_back({{"x", x}});
    }
    return pts;
  }

  static ojson materials() {
    const auto clay = [](double cc, double gt, double gs) {
      return ojson{{"soil_type", 1},
                   {"settlement_method", 1},
                   {"cc", cc},
                   {"cr", cc / 10},
                   {"ocr", 1.2},
                   {"drainage", 2},
                   {"curve_a", 1},
                   {"curve_c", 1},
                   {"cs", cc / 8},
                   {"unit_weight_moist", gt},
                   {"unit_weight_saturated", gs}};
    };
    const auto sand = [](int method, double n, double gt, double gs) {
      return ojson{{"soil_type", 2},
                   {"settlement_method", method},
                   {"n_value", n},
                   {"unit_weight_moist", gt},
                   {"unit_weight_saturated", gs}};
    };
    return {clay(0.6, 15.0, 16.0), clay(0.3, 17.0, 18.0), sand(1, 20.0, 18.0, 19.0), sand(0, 10.0, 19.0, 20.0)};
  }

  // Vertical drains on a 1.2 m square grid with smear and well resistance (drain-factor method 2).
  static ojson improvements() {
    return ojson::array({{{"id", 1},
                          {"kind", 1},
                          {"drain_method", 2},
                          {"smear_well", 3},
                          {"pattern", 1},
                          {"spacing", 1.2},
                          {"diameter", 0.05},
                          {"kw", 8.64},
                          {"cv_ch_ratio", 0.5},
                          {"smear_diameter", 0.15},
                          {"kh_ks_ratio", 3.0}}});
  }

  // x of load k of n, spread between -80 and 80 m.
  static double load_x(int k, int n) { return -80.0 + 160.0 * (k - 0.5) / n; }

  // Downward loads are negative in the file.
  ojson loads() const {
    ojson l = {
        {"point", ojson::array()}, {"line", ojson::array()}, {"strip", ojson::array()}, {"rect", ojson::array()}};
    for (int k = 1; k <= n_.loads; ++k) {
      const double x = load_x(k, n_.loads), q = -(10.0 + 5.0 * (k % 4));
      l["point"].push_back({{"x", x}, {"z", 0.0}, {"y", 2.0}, {"value", 5.0 * q}});
      l["line"].push_back({{"x", x + 1.0}, {"z", 0.0}, {"value", 2.0 * q}});
      l["strip"].push_back({{"x1", x}, {"z1", 0.0}, {"q1", q}, {"x2", x + 4.0}, {"z2", 0.0}, {"q2", q}});
      l["rect"].push_back({{"x0", x}, {"z", 0.0}, {"y0", -3.0}, {"bx", 4.0}, {"ly", 6.0}, {"value", q}});
    }
    return l;
  }

  // Stage s places lift s and every load k with (k - 1) mod S = s - 1; the stages share the first half of
  // the analysis period, each built over half its slot.
  ojson stages() const {
    const int slot = std::max(1, n_.days / (2 * n_.stages));
    ojson ss = ojson::array();
    for (int s = 1; s <= n_.stages; ++s) {
      ojson list = ojson::array();
      for (int k = s; k <= n_.loads; k += n_.stages) list.push_back(k);
      const int start = (s - 1) * slot;
      ss.push_back({{"start", start},
                    {"end", start + std::max(1, slot / 2)},
                    {"code", 1},
                    {"embankments", {s}},
                    {"point_loads", list},
                    {"line_loads", list},
                    {"strip_loads", list},
                    {"rect_loads", list}});
    }
    return ss;
  }

  Sizes n_;
  std::vector<int> surface_, surfaceEdges_;
  ojson nodes_ = ojson::array(), edges_ = ojson::array(), layers_ = ojson::array(), lifts_ = ojson::array();
};

template <typename Counts>
std::int64_t total(const Counts& counts, std::int32_t entities) {
  std::int64_t sum = 0;
  for (std::int32_t q = 1; q <= entities; ++q) sum += counts(q);
  return sum;
}

int generate(const Sizes& sizes, const std::string& path) {
  using namespace consol1d::model;
  const Model m = model_from_json(SectionBuilder(sizes).build());
  const auto problems = reference_problems(m);
  for (const auto& p : problems) std::cerr << "consol1d-bench-model: " << p << "\n";
  if (!problems.empty()) return 1;
  const std::vector<unsigned char> bytes = encode_input(m);
  const SolverVerdict verdict = read_with_solver(bytes, path);
  if (verdict.kind != SolverVerdict::Valid) {
    std::cerr << "consol1d-bench-model: the solver does not accept the model: " << verdict.message << "\n";
    return 1;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << "consol1d-bench-model: " << path << ": cannot write the file\n";
    return 1;
  }
  const consol1d::ModelStore& s = *verdict.store;
  std::cout << "points=" << sizes.points << " layers=" << sizes.layers << " stages=" << sizes.stages
            << " days=" << sizes.days << " loads=" << sizes.loads << " method=" << sizes.method
            << " drains=" << (sizes.drains ? 1 : 0) << " elements=" << (sizes.elements ? 1 : 0)
            << " point_sublayers=" << total(s.SublayerCount, s.CalcPointCount)
            << " element_sublayers=" << total(s.ElementSublayerCount, s.LayerCount) << " input_bytes=" << bytes.size()
            << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("consol1d-bench-model: writes a layered benchmark model of the given size as an input file",
               "consol1d-bench-model");
  Sizes sizes;
  std::string path;
  app.add_option("--points", sizes.points, "calculation points")->check(CLI::Range(1, 100000));
  app.add_option("--layers", sizes.layers, "soil layers (bands over the full width)")->check(CLI::Range(1, 1000));
  app.add_option("--stages", sizes.stages, "stages, one embankment lift each")->check(CLI::Range(1, 1000));
  app.add_option("--days", sizes.days, "analysis duration in days")->check(CLI::Range(1, 100000));
  app.add_option("--loads", sizes.loads, "surface loads of each kind")->check(CLI::Range(0, 100000));
  app.add_option("--method", sizes.method, "consolidation method")->check(CLI::Range(1, 2));
  app.add_flag("--drains", sizes.drains, "vertical drains in every soft clay layer");
  app.add_flag("!--no-elements", sizes.elements, "soil-element analysis off");
  app.add_option("-o,--output", path, "input file to write")->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help goes to standard output with status 0; a wrong command line is status 2, as in the other tools.
    const int status = app.exit(e);
    return status == 0 ? 0 : 2;
  }
  try {
    return generate(sizes, path);
  } catch (const std::exception& e) {
    std::cerr << "consol1d-bench-model: " << e.what() << "\n";
    return 1;
  }
}
