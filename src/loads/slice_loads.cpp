// Weight of embankment and soil-layer bodies, integrated over vertical slices of the body: every slice acts
// as a uniform strip load whose pressure is the slice's weight at its middle.
#include <algorithm>
#include <cmath>
#include <string>

#include "loads/body_slices.hpp"
#include "loads/load_column.hpp"
#include "loads/stress_evaluators.hpp"
#include "store/errors.hpp"

namespace consol1d {

namespace {

// Single-precision constants of the depth guard: 1.0E-20 and -0.001.
constexpr double kMinSliceDepth = 9.999999682655225e-21;
constexpr double kShallowAbove = -0.0010000000474974513;

struct Body {
  std::int32_t upperCount = 0;
  NodeList upper;
  std::int32_t lowerCount = 0;
  NodeList lower;
  std::int32_t material = 0;
  bool embankment = false;  // which entity c is, for messages
  std::int32_t c = 0;
};

Body embankment_body(const ModelStore& store, std::int32_t c, std::int32_t material) {
  return {store.EmbankmentUpperCount(c),
          {&store.EmbankmentUpperNodes, c},
          store.EmbankmentLowerCount(c),
          {&store.EmbankmentLowerNodes, c},
          material,
          true,
          c};
}

Body layer_body(const ModelStore& store, std::int32_t c, std::int32_t material) {
  return {store.LayerUpperCount(c),
          {&store.LayerUpperNodes, c},
          store.LayerLowerCount(c),
          {&store.LayerLowerNodes, c},
          material,
          false,
          c};
}

// Pressure of a slice column from zl to zu, buoyant below the water level w.
double slice_pressure(const ModelStore& store, std::int32_t material, double zu, double zl, double w) {
  // A layer replaced by nothing weighs nothing.
  if (material == 0) return 0.0;
  const double wet = store.MaterialTable(MaterialRow::UnitWeightMoist, material);
  const double saturated = store.MaterialTable(MaterialRow::UnitWeightSaturated, material);
  const double buoyant = saturated - store.WaterUnitWeight;
  const double h = zu - zl;
  if (w >= zu) return buoyant * h;
  if (w >= zl) return (zu - w) * wet + buoyant * (w - zl);
  return wet * h;
}

// Depth below the slice base, kept off zero; points just above the base count as just below it.
double guarded_depth(double z) {
  if (z >= 0.0) return std::max(z, kMinSliceDepth);
  if (z > kShallowAbove) return -z;
  return z;
}

// Stress of one uniform slice strip; negative values (beside a slice high above the point) count as 0.
double slice_stress(double q, double offsetLeft, double offsetRight, double depth) {
  const double b1 = std::atan(offsetLeft / depth);
  const double b2 = std::atan(offsetRight / depth);
  const double alpha = b1 - b2;
  const double sigma = (q / kPi) * (std::sin(alpha) * std::cos(b1 + b2) + alpha);
  return sigma < 0.0 ? 0.0 : sigma;
}

// Body weight integrated over the slices of its upper boundary, at each evaluation elevation; the sums are
// formed per elevation and then combined by the integration rule.
double body_stress(ModelStore& store, const LoadColumn& column, const Body& body, std::int32_t j) {
  LoadWork& work = load_work(store, column);
  try {
    subdivide_section(store, work, body.upperCount, body.upper);
  } catch (const InputError& e) {
    throw InputError(
        (body.embankment
             ? "embankment " + std::to_string(body.c) + " (id " + std::to_string(store.EmbankmentId(body.c)) + ")"
             : "layer " + std::to_string(body.c) + " (id " + std::to_string(store.LayerId(body.c)) + ")") +
        ": " + e.what());
  }
  const EvaluationElevations at = evaluation_elevations(store, column, j);
  std::array<double, 3> sums{};
  for (std::size_t n = 0; n < work.SliceLeft.size(); ++n) {
    const double xl = work.SliceLeft[n];
    const double xr = work.SliceRight[n];
    const double xs = (xl + xr) / 2.0;
    const double zu = boundary_elevation_at(store, body.upperCount, body.upper, xs, work.LastUpper);
    const double zl = boundary_elevation_at(store, body.lowerCount, body.lower, xs, work.LastLower);
    const double w = water_level_at(store, work.LastWater, xs);
    const double q = slice_pressure(store, body.material, zu, zl, w);
    const double zbase = store.DepthReference == 1 ? column.ground_surface() : zl;
    const auto sigma = stress_at_elevations(
        at, [&](int, double ze) { return slice_stress(q, column.x - xl, column.x - xr, guarded_depth(zbase - ze)); });
    for (std::size_t i = 0; i < 3; ++i) sums[i] += sigma[i];
  }
  work.SliceLeft.clear();
  work.SliceRight.clear();
  work.SliceCount = 0;
  return integrate_sublayer(at, sums);
}

}  // namespace

double embankment_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j,
                              std::int32_t s) {
  const std::int32_t c = store.StageEmbList(k, s);
  const double sigma = body_stress(store, column, embankment_body(store, c, store.EmbankmentMaterial(c)), j);
  return apply_stage_sign(store, s, sigma);
}

double layer_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j, std::int32_t s) {
  if (store.CalcOption(CalcOpt::LayerLoads) == 0) return 0.0;
  const std::int32_t c = store.StageLayerList(k, s);
  const double sigma = body_stress(store, column, layer_body(store, c, store.LayerMaterial(c)), j);
  return apply_stage_sign(store, s, sigma);
}

// The new material's weight minus the layer load paired with this entry; never sign-reversed.
double replacement_load_stress(ModelStore& store, const LoadColumn& column, std::int32_t k, std::int32_t j,
                               std::int32_t s) {
  const std::int32_t c = store.StageReplaceLayer(k, s);
  const std::int32_t material = store.StageReplaceA(2, k, s);
  const Body body =
      store.StageReplaceB(1, k, s) == 0 ? embankment_body(store, c, material) : layer_body(store, c, material);
  return body_stress(store, column, body, j) - layer_values(store, column)(k, s);
}

double embankment_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j,
                              std::int32_t s) {
  return embankment_load_stress(store, point_column(store, p, x), k, j, s);
}
double layer_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j, std::int32_t s) {
  return layer_load_stress(store, point_column(store, p, x), k, j, s);
}
double replacement_load_stress(ModelStore& store, std::int32_t k, std::int32_t p, double x, std::int32_t j,
                               std::int32_t s) {
  return replacement_load_stress(store, point_column(store, p, x), k, j, s);
}

double element_embankment_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                      std::int32_t s) {
  return embankment_load_stress(store, element_column(store, e, x), k, i, s);
}
double element_layer_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                 std::int32_t s) {
  return layer_load_stress(store, element_column(store, e, x), k, i, s);
}
double element_replacement_load_stress(ModelStore& store, std::int32_t k, std::int32_t e, double x, std::int32_t i,
                                       std::int32_t s) {
  return replacement_load_stress(store, element_column(store, e, x), k, i, s);
}

}  // namespace consol1d
