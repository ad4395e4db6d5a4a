// Whole runs of the solver on many generated models: layered ground with vertical splits, embankments
// in lifts, every surface-load kind, stages that place, remove and replace, points on vertices and on
// body corners, water tables that do not reach every line; and the consolidation models of the reference
// generator (drains, piles, stage targets) through both methods. Every run must complete and write a
// complete result file of the documented size, with finite values, ratios within ±100 and the same bytes
// when run again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>
#include <string_view>
#include <utility>

#include "binary_codec.hpp"
#include "driver/run.hpp"
#include "input/input_reader.hpp"
#include "json_codec.hpp"
#include "output/result_file.hpp"
#include "output/result_reader.hpp"
#include "store/errors.hpp"

namespace consol1d {
namespace {

using model::ojson;
namespace fs = std::filesystem;

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  ojson model(const std::string& resultBase) {
    ojson m;
    m["title"] = "gen";
    m["result_base_name"] = resultBase;
    grid();
    ground();
    embankments();
    m["nodes"] = nodes_;
    m["edges"] = edges_;
    m["layers"] = layers_;
    m["embankments"] = embankments_;
    m["calc_points"] = calc_points();
    m["materials"] = materials();
    m["curves"] = {{"a", {{{"points", {{10.0, 2.0}, {100.0, 1.5}, {1000.0, 1.0}}}}}},
                   {"c", {{{"points", {{10.0, 0.01}, {1000.0, 0.005}}}}}}};
    m["loads"] = loads();
    m["stages"] = stages();
    m["water_table"] = water_table();
    m["options"] = {{"point_analysis_on", 1},        {"element_analysis_on", 1},
                    {"method_switch", pick(1, 3)},   {"analysis_duration", uniform(0.0, 400.0)},
                    {"depth_reference", pick(0, 1)}, {"integration_rule", pick(1, 2)}};
    m["constants"] = {{"water_unit_weight", 9.81}, {"time_unit_code", pick(1, 5)}};
    ojson opts = ojson::array();
    for (int i = 0; i <= 8; ++i) opts.push_back(i == 5 || i == 6 ? pick(0, 1) : 0);
    m["calc_options"] = opts;
    return m;
  }

 private:
  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

  int node(double x, double y) {
    nodes_.push_back({{"x", x}, {"y", y}});
    return static_cast<int>(nodes_.size());
  }
  int edge(int a, int b) {
    edges_.push_back({{"nodes", {a, b}}});
    return static_cast<int>(edges_.size());
  }

  // Grid columns shared by every boundary; the ground surface is level at 0.
  void grid() {
    xs_ = {-50.0, 50.0};
    for (int k = pick(1, 4); k > 0; --k) xs_.push_back(std::round(uniform(-45.0, 45.0)));
    std::sort(xs_.begin(), xs_.end());
    xs_.erase(std::unique(xs_.begin(), xs_.end()), xs_.end());
  }

  // Bands of soil between boundaries; each band is one layer or two side by side.
  void ground() {
    const int bands = pick(1, 4);
    std::vector<std::vector<int>> bnodes(bands + 1);
    std::vector<double> depth(xs_.size(), 0.0);
    for (int i = 0; i <= bands; ++i) {
      for (std::size_t k = 0; k < xs_.size(); ++k) {
        if (i > 0) depth[k] -= uniform(0.5, 6.0);
        bnodes[i].push_back(node(xs_[k], depth[k]));
      }
    }
    // Boundary segments and the verticals at every grid column.
    std::vector<std::vector<int>> seg(bands + 1), vert(bands);
    for (int i = 0; i <= bands; ++i)
      for (std::size_t k = 0; k + 1 < xs_.size(); ++k) seg[i].push_back(edge(bnodes[i][k], bnodes[i][k + 1]));
    for (int i = 0; i < bands; ++i)
      for (std::size_t k = 0; k < xs_.size(); ++k) vert[i].push_back(edge(bnodes[i][k], bnodes[i + 1][k]));
    surface_ = bnodes[0];
    surfaceEdges_ = seg[0];
    for (int i = 0; i < bands; ++i) {
      std::vector<std::size_t> cuts = {0, xs_.size() - 1};
      if (xs_.size() > 2 && pick(0, 1)) {
        cuts.insert(cuts.begin() + 1, static_cast<std::size_t>(pick(1, static_cast<int>(xs_.size()) - 2)));
      }
      for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
        ojson outline = ojson::array();
        for (std::size_t k = cuts[c]; k < cuts[c + 1]; ++k) outline.push_back(seg[i][k]);
        outline.push_back(vert[i][cuts[c + 1]]);
        for (std::size_t k = cuts[c + 1]; k > cuts[c]; --k) outline.push_back(seg[i + 1][k - 1]);
        outline.push_back(vert[i][cuts[c]]);
        std::shuffle(outline.begin(), outline.end(), rng_);
        layers_.push_back({{"edges", outline}, {"material", pick(1, 3)}, {"kind", pick(0, 1)}});
      }
    }
  }

  // A trapezoid on the surface between two grid columns, sometimes with a second lift on its crest.
  void embankments() {
    if (xs_.size() < 3 || pick(0, 3) == 0) return;
    const int a = pick(0, static_cast<int>(xs_.size()) - 2);
    const int b = pick(a + 1, static_cast<int>(xs_.size()) - 1);
    const double h = uniform(0.5, 4.0), w = xs_[b] - xs_[a];
    const double inset = w * uniform(0.05, 0.3);
    const int c1 = node(xs_[a] + inset, h), c2 = node(xs_[b] - inset, h);
    ojson outline = ojson::array();
    for (int k = a; k < b; ++k) outline.push_back(surfaceEdges_[k]);
    const int crest = edge(c1, c2);
    outline.push_back(edge(surface_[b], c2));
    outline.push_back(crest);
    outline.push_back(edge(c1, surface_[a]));
    embankments_.push_back({{"edges", outline}, {"material", 4}});
    corners_ = {xs_[a], xs_[b], xs_[a] + inset, xs_[b] - inset};
    if (pick(0, 1)) {
      const double h2 = h + uniform(0.5, 2.0), in2 = (w - 2 * inset) * 0.25;
      const int d1 = node(xs_[a] + inset + in2, h2), d2 = node(xs_[b] - inset - in2, h2);
      embankments_.push_back({{"edges", {crest, edge(c2, d2), edge(d2, d1), edge(d1, c1)}}, {"material", 4}});
    }
  }

  ojson calc_points() {
    ojson pts = ojson::array();
    for (int k = pick(1, 4); k > 0; --k) {
      double x = uniform(-49.0, 49.0);
      if (pick(0, 2) == 0) x = xs_[pick(0, static_cast<int>(xs_.size()) - 1)];  // on a vertex
      if (!corners_.empty() && pick(0, 3) == 0) x = corners_[pick(0, 3)];       // on a body corner
      pts.push_back({{"x", x}});
    }
    return pts;
  }

  ojson materials() {
    ojson ms = ojson::array();
    for (int i = 1; i <= 4; ++i) {
      ms.push_back({{"soil_type", i >= 3 ? 2 : 1},
                    {"settlement_method", 1},
                    {"cc", 0.5},
                    {"curve_a", 1},
                    {"curve_c", 1},
                    {"unit_weight_moist", uniform(14.0, 19.0)},
                    {"unit_weight_saturated", uniform(15.0, 20.0)}});
    }
    return ms;
  }

  double load_x() { return pick(0, 2) == 0 ? xs_[pick(0, static_cast<int>(xs_.size()) - 1)] : uniform(-40, 40); }
  double load_z() { return pick(0, 1) ? 0.0 : uniform(0.0, 2.0); }

  // Surface loads on the ground, above it, and sometimes exactly on a point's line (downward is negative).
  ojson loads() {
    ojson l = {
        {"point", ojson::array()}, {"line", ojson::array()}, {"strip", ojson::array()}, {"rect", ojson::array()}};
    for (int k = pick(0, 2); k > 0; --k) {
      l["point"].push_back(
          {{"x", load_x()}, {"z", load_z()}, {"y", pick(0, 1) ? 0.0 : 3.0}, {"value", -uniform(10, 100)}});
    }
    for (int k = pick(0, 2); k > 0; --k)
      l["line"].push_back({{"x", load_x()}, {"z", load_z()}, {"value", -uniform(5, 50)}});
    for (int k = pick(0, 2); k > 0; --k) {
      const double x1 = load_x(), w = uniform(0.0, 20.0);
      l["strip"].push_back({{"x1", x1},
                            {"z1", load_z()},
                            {"q1", -uniform(5, 50)},
                            {"x2", x1 + w},
                            {"z2", load_z()},
                            {"q2", -uniform(5, 50)}});
    }
    for (int k = pick(0, 2); k > 0; --k) {
      l["rect"].push_back({{"x0", load_x()},
                           {"z", load_z()},
                           {"y0", uniform(-10, 5)},
                           {"bx", uniform(0, 10)},
                           {"ly", uniform(0, 10)},
                           {"value", -uniform(5, 50)}});
    }
    loadCounts_ = {l["point"].size(), l["line"].size(), l["strip"].size(), l["rect"].size()};
    return l;
  }

  ojson subset(std::size_t n) {
    ojson out = ojson::array();
    for (std::size_t i = 1; i <= n; ++i)
      if (pick(0, 1)) out.push_back(i);
    return out;
  }

  ojson stages() {
    ojson ss = ojson::array();
    int day = 0;
    const int count = pick(1, 4);
    const int codes[] = {1, 1, 1, -1, 0};
    for (int s = 1; s <= count; ++s) {
      const int start = day, end = day + pick(0, 40);
      day = end + pick(0, 60);
      ojson st = {{"start", start}, {"end", end}, {"code", codes[pick(0, 4)]}};
      st["embankments"] = subset(embankments_.size());
      st["point_loads"] = subset(loadCounts_[0]);
      st["line_loads"] = subset(loadCounts_[1]);
      st["strip_loads"] = subset(loadCounts_[2]);
      st["rect_loads"] = subset(loadCounts_[3]);
      st["layers"] = subset(layers_.size());
      ojson reps = ojson::array();
      for (int r = std::min(pick(0, 2), static_cast<int>(layers_.size())); r > 0; --r) {
        const bool onEmbankment = !embankments_.empty() && pick(0, 1);
        const int number =
            onEmbankment ? pick(1, static_cast<int>(embankments_.size())) : pick(1, static_cast<int>(layers_.size()));
        reps.push_back({{"layer", number}, {"new_material", pick(0, 4)}, {"geometry", onEmbankment ? 0 : 1}});
      }
      st["replacements"] = reps;
      ss.push_back(st);
    }
    return ss;
  }

  ojson water_table() {
    ojson w = ojson::array();
    const int n = pick(1, 3);
    double x = uniform(-60.0, -20.0);  // may start inside the section: lines left of it take its first level
    for (int i = 0; i < n; ++i, x += uniform(10.0, 40.0)) w.push_back({x, -uniform(0.0, 4.0)});
    return w;
  }

  std::mt19937 rng_;
  std::vector<double> xs_, corners_;
  std::vector<int> surface_, surfaceEdges_;
  std::array<std::size_t, 4> loadCounts_{};
  ojson nodes_ = ojson::array(), edges_ = ojson::array(), layers_ = ojson::array(), embankments_ = ojson::array();
};

template <int R>
bool all_finite(const Array<double, R>& a) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!std::isfinite(a.data()[i])) return false;
  return true;
}

// Ratio components of a curve array (every component but the settlement, the first) lie within ±100
// (values that are not finite are counted apart).
template <int R>
bool ratios_within_100(const Array<double, R>& curves) {
  if (!curves.allocated()) return true;
  const std::size_t t = static_cast<std::size_t>(curves.extent(1)), comps = static_cast<std::size_t>(curves.extent(2));
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const std::size_t comp = (i / t) % comps;
    if (comp != 0 && std::isfinite(curves.data()[i]) && std::abs(curves.data()[i]) > 100.0) return false;
  }
  return true;
}

// Size of a fresh result file from the block table of docs/result-format.md.
std::int64_t documented_size(const ResultFile& f, bool points, bool elements, int method) {
  const ResultModel& m = f.Model;
  const std::int64_t S = m.StageCount, T = m.TimePointCount, P = m.CalcPointCount, L = m.LayerCount;
  const std::int64_t E = m.EmbankmentCount, M = m.MaterialCount, I = m.ImprovementCount;
  const std::int64_t N = m.SublayerRows, Nm = m.ElementSublayerRows;
  const bool curves = method == 1 || method == 2;
  std::int64_t C = 0;
  for (const ResultStageList* l :
       {&f.Stages.Embankments, &f.Stages.PointLoads, &f.Stages.LineLoads, &f.Stages.StripLoads, &f.Stages.RectLoads})
    for (std::size_t i = 0; i < l->Count.size(); ++i) C += l->Count.data()[i];
  std::int64_t size = 472 + 16 * S + 8 * P + 12 * L + 4 * E + 20 * M + 4 * I + 20 * N + 20 * Nm;
  if (points && curves) size += 24 * T * S * N;
  if (points) size += 8 * N + 24 * S * N;
  if (elements && curves) size += 16 * T * Nm;
  if (elements) size += 16 * L + 24 * S * L + 8 * Nm + 24 * S * Nm;
  return size + 4 * S + 64 * N + 56 * Nm + 24 * I + 20 * S * P + 12 * C + 12;
}

struct RunOutcome {
  int status = -1;
  std::string error;  // what() of an input error
  std::vector<std::uint8_t> bytes;
  bool nAnnounced = false;  // the run printed "CHECK N VALUE"
};

// One whole run of input bytes in a fresh store; the result file is read back and removed.
RunOutcome run_once(const std::vector<unsigned char>& input, const fs::path& result) {
  RunOutcome r;
  fs::remove(result);
  RecordReader in(input, "generated.in");
  ModelStore store;
  std::ostringstream console;
  try {
    r.status = run_sequence(store, in, console);
  } catch (const InputError& e) {
    r.error = e.what();
    return r;
  }
  r.bytes = read_file_bytes(result.string());
  r.nAnnounced = console.str().find("CHECK N VALUE") != std::string::npos;
  fs::remove(result);
  return r;
}

// The checks every generated model's run must pass: status, documented size, finite values, ratio curves
// within ±100, and the same bytes from a second run. Returns "" or the first failure.
std::string check_run(const std::vector<unsigned char>& input, const fs::path& result, bool points, bool elements,
                      int method, int& nonFinite) {
  const RunOutcome a = run_once(input, result);
  if (a.status != kExitOk && a.status != kExitStopMarker) return "status " + std::to_string(a.status);
  const ResultFile f = decode_result_file(a.bytes, {.PointCurves = points && (method == 1 || method == 2),
                                                    .PointResults = points,
                                                    .ElementCurves = elements && (method == 1 || method == 2),
                                                    .ElementResults = elements});
  if (!f.Complete) return "incomplete result file: " + f.Problem;
  if (f.FileSize != documented_size(f, points, elements, method))
    return "size " + std::to_string(f.FileSize) + ", documented " +
           std::to_string(documented_size(f, points, elements, method));
  const std::pair<const char*, bool> finite[] = {
      {"initial stress", all_finite(f.PointResults.InitialStress)},
      {"stress", all_finite(f.PointResults.StressTotal)},
      {"cumulative stress", all_finite(f.PointResults.CumStress)},
      {"final settlement", all_finite(f.PointResults.CumFinalSettlementByStage)},
      {"element stress", all_finite(f.ElementResults.ElementStressTotal)},
      {"element cumulative stress", all_finite(f.ElementResults.ElementCumStress)},
      {"element final settlement", all_finite(f.ElementResults.ElementCumFinalSettlementByStage)},
      {"point curves", all_finite(f.PointCurves)},
      {"element curves", all_finite(f.ElementCurves)},
      {"secondary settlement", all_finite(f.Stages.SecondarySettlement)},
      {"pile summary", all_finite(f.Stages.PileSummary)}};
  // Stresses are always finite. A settlement or curve may be infinite or NaN only where the run announced
  // it: sand of settlement method 1 with an N value below 1e-10 ("CHECK N VALUE"). Such runs are counted.
  for (const auto& [what, ok] : finite) {
    if (ok) continue;
    if (std::string_view(what).find("stress") != std::string_view::npos || !a.nAnnounced)
      return std::string("a value that is not finite, unannounced: ") + what;
    ++nonFinite;
    break;
  }
  if (!ratios_within_100(f.PointCurves) || !ratios_within_100(f.ElementCurves)) return "a ratio beyond ±100";
  const RunOutcome b = run_once(input, result);
  if (b.bytes != a.bytes) return "a second run gave other bytes";
  return "";
}

TEST(RandomModels, EveryRunCompletesWithFiniteStresses) {
  const fs::path dir = fs::temp_directory_path() / ("consol1d-random-" + std::to_string(getpid()));
  fs::create_directories(dir);
  int withSublayers = 0, withLoads = 0;
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Generator g(seed);
    const ojson doc = g.model((dir / "r").string());
    const std::vector<unsigned char> bytes = model::encode_input(model::model_from_json(doc));
    RecordReader in(bytes, "generated.in");
    ModelStore store;
    std::ostringstream console;
    int status = -1;
    try {
      status = run_sequence(store, in, console);
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what() << "\n" << doc.dump();
      continue;
    }
    ASSERT_EQ(status, kExitOk) << doc.dump();
    const auto file = read_file_bytes((dir / "r_gen.GNP").string());
    const ResultFile f = decode_result_file(file);
    ASSERT_TRUE(f.Complete) << f.Problem << "\n" << doc.dump();
    EXPECT_TRUE(all_finite(f.PointResults.InitialStress)) << doc.dump();
    EXPECT_TRUE(all_finite(f.PointResults.StressTotal)) << doc.dump();
    EXPECT_TRUE(all_finite(f.PointResults.CumStress)) << doc.dump();
    EXPECT_TRUE(all_finite(f.ElementResults.ElementStressTotal)) << doc.dump();
    fs::remove(dir / "r_gen.GNP");
    if (f.Model.SublayerRows > 0) ++withSublayers;
    for (std::size_t i = 0; i < f.PointResults.StressTotal.size(); ++i) {
      if (f.PointResults.StressTotal.data()[i] != 0.0) {
        ++withLoads;
        break;
      }
    }
  }
  // The generator must exercise the columns and the loads, not only empty sections.
  EXPECT_GT(withSublayers, 280);
  EXPECT_GT(withLoads, 200);
  fs::remove_all(dir);
}

// The same generated ground through both consolidation methods (and a method switch that runs none).
TEST(RandomModels, BothMethodsGiveCompleteRepeatableFilesOfTheDocumentedSize) {
  const fs::path dir = fs::temp_directory_path() / ("consol1d-random-m-" + std::to_string(getpid()));
  fs::create_directories(dir);
  int nonFinite = 0;
  for (unsigned seed = 1; seed <= 150; ++seed) {
    for (int method : {1, 2, 3}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", method " + std::to_string(method));
      Generator g(seed);
      ojson doc = g.model((dir / "r").string());
      doc["options"]["method_switch"] = method;
      const std::vector<unsigned char> bytes = model::encode_input(model::model_from_json(doc));
      const std::string problem = check_run(bytes, dir / "r_gen.GNP", true, true, method, nonFinite);
      EXPECT_EQ(problem, "") << doc.dump();
    }
  }
  std::cout << "runs with settlements or curves that are not finite, announced by CHECK N VALUE: " << nonFinite
            << " of 450\n";
  fs::remove_all(dir);
}

// Consolidation models of the independent reference's generator (drains of every method and flag, zoned
// drains, sand and gravel compaction piles, composite mode, removals, stage targets), through both methods.
// The generator puts a pattern other than square or triangular on a composite-strength pile set now and
// then: that model is an input error by decision, and rare.
TEST(RandomModels, GeneratedConsolidationModelsThroughBothMethods) {
  const fs::path dir = fs::temp_directory_path() / ("consol1d-gen3-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string generator = std::string(CONSOL1D_SOURCE_DIR) + "/tests/verification/reference/gen3.py";
  const fs::path before = fs::current_path();
  fs::current_path(dir);  // the result name is relative: results go to the current folder
  int rejected = 0, runs = 0, nonFinite = 0;
  for (unsigned seed = 1; seed <= 100; ++seed) {
    for (int method : {1, 2}) {
      SCOPED_TRACE("gen3 seed " + std::to_string(seed) + ", method " + std::to_string(method));
      const fs::path in = dir / "m.in";
      const std::string command =
          "python3 '" + generator + "' " + std::to_string(seed) + " '" + in.string() + "' " + std::to_string(method);
      if (std::system(command.c_str()) != 0) GTEST_SKIP() << "python3 cannot run the generator";
      const std::vector<std::uint8_t> raw = read_file_bytes(in.string());
      const std::vector<unsigned char> bytes(raw.begin(), raw.end());
      RecordReader probe(bytes, "m.in");
      ModelStore first;
      std::ostringstream console;
      try {
        if (read_input(first, probe, console) != ReadOutcome::Completed) continue;
      } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("pattern"), std::string::npos) << e.what();
        ++rejected;
        continue;
      }
      ++runs;
      const fs::path result = dir / result_file_name(first);
      EXPECT_EQ(check_run(bytes, result, first.PointAnalysisOn == 1, first.ElementAnalysisOn == 1, method, nonFinite),
                "")
          << "kept in " << (dir / ("seed" + std::to_string(seed) + ".in")).string();
      if (HasFailure())
        fs::copy_file(in, dir / ("seed" + std::to_string(seed) + ".in"), fs::copy_options::overwrite_existing);
    }
  }
  fs::current_path(before);
  std::cout << "runs with settlements or curves that are not finite, announced by CHECK N VALUE: " << nonFinite
            << " of " << runs << "\n";
  EXPECT_LT(rejected, 10);
  EXPECT_GT(runs, 180);
  if (!HasFailure()) fs::remove_all(dir);
}

// Runs one generated model in process and returns its result file; elementFullCopies switches the method-1
// soil elements to copying their saved curves whole after every step.
std::vector<unsigned char> run_model(const ojson& doc, const fs::path& result, bool elementFullCopies) {
  const std::vector<unsigned char> bytes = model::encode_input(model::model_from_json(doc));
  RecordReader in(bytes, "generated.in");
  ModelStore store;
  store.Method1.Element.FullSavedCopies = elementFullCopies;
  std::ostringstream console;
  EXPECT_EQ(run_sequence(store, in, console), kExitOk);
  auto file = read_file_bytes(result.string());
  fs::remove(result);
  return file;
}

// The element march refreshes its saved curves at one time point per step; copying all three whole after
// every step, as the march is defined, must give the same result file byte for byte.
TEST(RandomModels, ElementSavedCurvesMatchWholeCopies) {
  const fs::path dir = fs::temp_directory_path() / ("consol1d-saved-" + std::to_string(getpid()));
  fs::create_directories(dir);
  int method1 = 0;
  for (unsigned seed = 1; seed <= 120 && method1 < 40; ++seed) {
    const ojson doc = Generator(seed).model((dir / "r").string());
    if (doc["options"]["method_switch"] != 1) continue;
    ++method1;
    SCOPED_TRACE("seed " + std::to_string(seed));
    const auto fast = run_model(doc, dir / "r_gen.GNP", false);
    const auto whole = run_model(doc, dir / "r_gen.GNP", true);
    ASSERT_FALSE(fast.empty());
    EXPECT_TRUE(fast == whole) << doc.dump();
  }
  EXPECT_GE(method1, 30);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace consol1d
