// Stress evaluators of the load distribution: the stage history of one calculation point or soil element,
// one evaluator per load kind, the layer-load pairing and the slicing of a body's upper boundary.
// Every evaluator returns the vertical stress increment in sublayer j caused by the k-th load of its kind
// in stage s, for the vertical line at x through calculation point p (or soil element e).
#pragma once

#include <cstdint>

#include "store/model_store.hpp"

namespace consol1d {

void point_stress_history(ModelStore& store, std::int32_t p, LoadWork* work = nullptr, R2* layerValue = nullptr);
void element_stress_history(ModelStore& store, std::int32_t e, LoadWork* work = nullptr, R2* layerValue = nullptr);

double embankment_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j,
                              std::int32_t s);
double point_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j, std::int32_t s);
double line_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j, std::int32_t s);
double strip_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j, std::int32_t s);
double rect_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j, std::int32_t s);
double layer_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j, std::int32_t s);
double replacement_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j,
                               std::int32_t s);

double element_embankment_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                      std::int32_t s);
double element_point_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                 std::int32_t s);
double element_line_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                std::int32_t s);
double element_strip_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                 std::int32_t s);
double element_rect_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                std::int32_t s);
double element_layer_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                 std::int32_t s);
double element_replacement_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                       std::int32_t s);

// Hands the result of layer load k of stage s to the first replacement entry of the same layer in that stage
// (StageLayerValue), so that the replacement counts only the change of weight.
void pair_layer_stress(ModelStore& store, std::int32_t k, std::int32_t s, double value);
void pair_layer_stress(const ModelStore& store, R2& layerValue, std::int32_t k, std::int32_t s, double value);

// One body boundary: node numbers (i, body) of a chain table such as EmbankmentUpperNodes, i = 1 .. count.
struct NodeList {
  const I2* table = nullptr;
  std::int32_t body = 0;
  std::int32_t operator()(std::int32_t i) const { return (*table)(i, body); }
};

// Cuts the boundary of count nodes into vertical slices (SliceLeft/SliceRight, SliceCount of store.Loads
// or of work). A boundary needing more than kMaxBodySlices slices is an input error (InputError naming its
// first and last node): the slice table of such a body would not fit in memory, nor its sums in any run time.
inline constexpr std::int32_t kMaxBodySlices = 10'000'000;
// The number of slices subdivide_section cuts the boundary into (a real: it may exceed any integer).
double section_slice_count(const ModelStore& store, std::int32_t count, const NodeList& nodes);
void subdivide_section(ModelStore& store, std::int32_t count, const NodeList& nodes);
void subdivide_section(const ModelStore& store, LoadWork& work, std::int32_t count, const NodeList& nodes);

}  // namespace consol1d
