// Stage stress history of one vertical line: for every sublayer, the increments of all loads acting in each
// stage, their running sums and the cumulative stress the stage solvers use.
#include "input/stage_materials.hpp"
#include "loads/load_column.hpp"
#include "loads/stress_evaluators.hpp"

namespace consol1d {

namespace {

struct HistoryArrays {
  R3& total;
  R3& cumulative;
  R3& increment;
  R3& start;
  const R2& initial;
  bool fillCumulative;
};

// Embankment, point, line, strip and rectangular loads of stage s, in that order.
double ordinary_loads(ModelStore& store, const LoadColumn& column, std::int32_t j, std::int32_t s) {
  double a = 0.0;
  for (std::int32_t k = 1; k <= store.StageEmbCount(s); ++k) a += embankment_load_stress(store, column, k, j, s);
  for (std::int32_t k = 1; k <= store.StagePointLoadCount(s); ++k) a += point_load_stress(store, column, k, j, s);
  for (std::int32_t k = 1; k <= store.StageLineLoadCount(s); ++k) a += line_load_stress(store, column, k, j, s);
  for (std::int32_t k = 1; k <= store.StageStripLoadCount(s); ++k) a += strip_load_stress(store, column, k, j, s);
  for (std::int32_t k = 1; k <= store.StageRectLoadCount(s); ++k) a += rect_load_stress(store, column, k, j, s);
  return a;
}

// Layer loads (never in the first stage) and replacements of stage s, each only on sublayers of other layers.
double layer_and_replacement_loads(ModelStore& store, const LoadColumn& column, std::int32_t j, std::int32_t s) {
  const std::int32_t ownLayer = column.layer_of(j);
  double b = 0.0;
  if (s != 1) {
    for (std::int32_t k = 1; k <= store.StageLayerCount(s); ++k) {
      if (store.StageLayerList(k, s) == ownLayer) continue;
      const double value = layer_load_stress(store, column, k, j, s);
      b += value;
      pair_layer_stress(store, layer_values(store, column), k, s, value);
    }
  }
  for (std::int32_t v = 1; v <= store.StageReplaceCount(s); ++v) {
    if (store.StageReplaceLayer(v, s) == ownLayer) continue;
    b += replacement_load_stress(store, column, v, j, s);
  }
  return b;
}

void sublayer_history(ModelStore& store, const LoadColumn& column, const HistoryArrays& out, std::int32_t j) {
  const std::int32_t e = column.entity;
  layer_values(store, column).fill(0.0);
  double total = 0.0;     // T: all loads
  double ordinary = 0.0;  // A: embankment and surface loads
  double layers = 0.0;    // B: layer and replacement loads
  for (std::int32_t s = 1; s <= store.StageCount; ++s) {
    double a = 0.0;
    double b = 0.0;
    // A sublayer that does not exist in the stage receives nothing.
    if (read_stage_material(store, column.unit, e, j, s) != 0) {
      a = ordinary_loads(store, column, j, s);
      b = layer_and_replacement_loads(store, column, j, s);
    }
    total = total + a + b;
    ordinary += a;
    layers += b;
    out.total(s, j, e) = total;
    if (out.fillCumulative) {
      // When removed layers take the total below zero, the stress of the ordinary loads stands.
      out.cumulative(s, j, e) = layers < 0.0 && total < 0.0 ? ordinary : total;
      out.increment(s, j, e) = s == 1 ? out.cumulative(1, j, e) : out.cumulative(s, j, e) - out.cumulative(s - 1, j, e);
    }
    if (store.MethodSwitch == 2) {
      out.start(s, j, e) = s == 1 ? out.initial(j, e) : out.initial(j, e) + out.cumulative(s - 1, j, e);
    }
  }
}

// The arrays are allocated by the load distribution before its first column.
void stress_history(ModelStore& store, const LoadColumn& column, const HistoryArrays& out) {
  for (std::int32_t j = 1; j <= column.sublayerCount; ++j) sublayer_history(store, column, out, j);
}

}  // namespace

void pair_layer_stress(ModelStore& store, std::int32_t k, std::int32_t s, double value) {
  pair_layer_stress(store, store.StageLayerValue, k, s, value);
}

void pair_layer_stress(const ModelStore& store, R2& layerValue, std::int32_t k, std::int32_t s, double value) {
  if (store.CalcOption(CalcOpt::LayerLoads) == 0) return;
  const std::int32_t layer = store.StageLayerList(k, s);
  for (std::int32_t v = 1; v <= store.StageReplaceCount(s); ++v) {
    if (store.StageReplaceLayer(v, s) == layer) {
      layerValue(v, s) = value;
      return;
    }
  }
}

void point_stress_history(ModelStore& store, std::int32_t p, LoadWork* work, R2* layerValue) {
  const HistoryArrays out{.total = store.StressTotal,
                          .cumulative = store.CumStress,
                          .increment = store.StressIncrement,
                          .start = store.StartStress,
                          .initial = store.InitialStress,
                          .fillCumulative = store.CalcOption(CalcOpt::StressFill) == 0};
  LoadColumn column = point_column(store, p, store.CalcPointX(p));
  column.work = work;
  column.layerValue = layerValue;
  stress_history(store, column, out);
}

// The element history always fills the cumulative stress and the increments.
void element_stress_history(ModelStore& store, std::int32_t e, LoadWork* work, R2* layerValue) {
  const HistoryArrays out{.total = store.ElementStressTotal,
                          .cumulative = store.ElementCumStress,
                          .increment = store.ElementStressIncrement,
                          .start = store.ElementStartStress,
                          .initial = store.ElementInitialStress,
                          .fillCumulative = true};
  LoadColumn column = element_column(store, e, store.LayerX(e));
  column.work = work;
  column.layerValue = layerValue;
  stress_history(store, column, out);
}

}  // namespace consol1d
