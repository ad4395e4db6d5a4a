// The vertical line on which stresses are evaluated: a calculation point or a soil element. Both kinds
// share every evaluator; this view selects the arrays of the column's kind.
#pragma once

#include <array>
#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

struct LoadColumn {
  std::int32_t unit = 0;    // stage-material unit of the column's kind
  std::int32_t entity = 0;  // calculation point or soil element number
  double x = 0.0;           // horizontal position of the vertical line
  double waterLevel = 0.0;
  std::int32_t sublayerCount = 0;
  const R3* elevation = nullptr;  // (1|2, j, entity): top and bottom of sublayer j
  const I2* layer = nullptr;      // soil layer of sublayer j
  const I2* material = nullptr;   // material of sublayer j
  // What evaluating the column's loads changes besides its results: the slice table with the carried
  // polyline values, and the layer-load pairing. Null: the store's own (store.Loads, StageLayerValue);
  // a column evaluated on a worker thread gets the worker's.
  LoadWork* work = nullptr;
  R2* layerValue = nullptr;

  double top(std::int32_t j) const { return (*elevation)(1, j, entity); }
  double bottom(std::int32_t j) const { return (*elevation)(2, j, entity); }
  std::int32_t layer_of(std::int32_t j) const { return (*layer)(j, entity); }
  std::int32_t material_of(std::int32_t j) const { return (*material)(j, entity); }
  double ground_surface() const { return top(1); }
};

LoadColumn point_column(const ModelStore& store, std::int32_t p, double x);
LoadColumn element_column(const ModelStore& store, std::int32_t e, double x);

// The slice table and the layer-load pairing a column's evaluation uses: its own, or the store's.
inline LoadWork& load_work(ModelStore& store, const LoadColumn& c) { return c.work != nullptr ? *c.work : store.Loads; }
inline R2& layer_values(ModelStore& store, const LoadColumn& c) {
  return c.layerValue != nullptr ? *c.layerValue : store.StageLayerValue;
}

inline constexpr double kPi = 3.141592653589793;

// Elevations at which a sublayer is evaluated: its middle alone (mid-point rule) or top, middle and bottom
// (Simpson's rule). Index 1 is always the middle.
struct EvaluationElevations {
  std::array<double, 3> z{};
  bool simpson = false;
};
EvaluationElevations evaluation_elevations(const ModelStore& store, const LoadColumn& column, std::int32_t j);

// Stress at every elevation the rule needs (the middle only, or all three), sigma(index, elevation).
template <typename Sigma>
std::array<double, 3> stress_at_elevations(const EvaluationElevations& at, Sigma sigma) {
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i) {
    if (at.simpson || i == 1) out[static_cast<std::size_t>(i)] = sigma(i, at.z[static_cast<std::size_t>(i)]);
  }
  return out;
}

// Applies the integration rule to stresses at the evaluation elevations.
double integrate_sublayer(const EvaluationElevations& at, const std::array<double, 3>& sigma);

// Loads of an unloading stage act with the opposite sign.
double apply_stage_sign(const ModelStore& store, std::int32_t s, double value);

// Core evaluators shared by calculation points and soil elements.
double embankment_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j,
                              std::int32_t s);
double point_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j, std::int32_t s);
double line_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j, std::int32_t s);
double strip_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j, std::int32_t s);
double rect_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j, std::int32_t s);
double layer_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j, std::int32_t s);
double replacement_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j,
                               std::int32_t s);

// Effective overburden stress at the middle of every sublayer of the column, into initial(j, entity).
void initial_stress(const ModelStore& store, const LoadColumn& column, R2& initial);

}  // namespace consol1d
