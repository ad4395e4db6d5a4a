// Helpers both consolidation methods share: compressibility tables, coefficients of consolidation and
// drainage paths, drain factors, stress reduction by compaction piles, sand void ratios, the ratio used by
// the consolidation-ratio curves, and secondary compression.
#pragma once

#include <cmath>
#include <cstdint>

#include "consolidation/shared/column.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// ---- compressibility tables ----
enum class CurveSet { A = 1, B = 2, C = 3 };  // e-log p, mv, coefficient of consolidation
// Value of curve number `curve` of a set at stress p.
double curve_value(const ModelStore& store, CurveSet set, std::int32_t curve, double p);
// Void ratios, mv and curve coefficient of every clay sublayer and stage, before the point loop.
void prepare_point_compressibility(ModelStore& store);
// The same for the sub-elements of every soil element, before the element loop.
void prepare_element_compressibility(ModelStore& store);

// ---- coefficients of consolidation ----
// Groups the sublayers of the column in every stage and fills column.Coef (cv, ch, drainage path, the
// thickness arrays the drain-factor helper reads); the carried cv, ch persist in column.Coef.
void compute_coefficients(ModelStore& store, const Column& column);
// Releases the per-call arrays of a coefficient set (the carried cv, ch stay).
void release_coefficients(CoefficientSet& coef);

// ---- drain factors ----
// Allocates (and zeroes) the three drain records.
void allocate_drain_records(DrainRecords& records);
// Fills DrainParams, DrainParamsZoned and DrainReport for sublayer j of the column with material m and
// improvement imp (the caller zeroes DrainReport first).
void compute_drain_factors(const ModelStore& store, const Column& column, std::int32_t j, std::int32_t m,
                           std::int32_t imp, DrainRecords& records);

// ---- stress reduction by compaction piles ----
// Share of the stress increment the soil between the piles carries (1 without piles or for sand).
double stress_reduction_factor(const ModelStore& store, std::int32_t m, std::int32_t imp);

// ---- sand void ratios ----
// Void ratios of the sand table for an N value at p0 (ea) and at p0 + dp (eb).
void sand_void_ratios(double n_value, double p0, double dp, double& ea, double& eb);

// ---- ratio ----
// x / d with a zero denominator replaced by 1e-20 and the result clamped to +-100; a numerator below 1e-4
// in magnitude is set to 0 in the caller's storage first.
double consolidation_ratio(double d, double& x);

// ---- stress ratios ----
// log10(num / den) of two effective stresses. A stress that is not positive (p0 <= 0, a load that takes the
// effective stress to 0 or below) has no logarithm: the term counts 0 instead of -inf, +inf or NaN.
inline double log10_stress_ratio(double num, double den) {
  if (!(num > 0.0) || !(den > 0.0)) return 0.0;
  return std::log10(num / den);
}

// ---- degree of consolidation building blocks ----
// Terzaghi's average vertical degree for time factor T: sqrt(4T/pi), switching to the logarithmic
// approximation once that first value exceeds 0.53.
double vertical_degree(double T);
// Barron's radial degree for time factor Th and drain factor F: 1 - exp(-8 Th / F).
double radial_degree(double Th, double F);
// Equivalent diameter De and drain factor F of a 15-slot drain record (column `zone` of a rank-2 record)
// for drain-factor method d = 1..4; returns false for any other method (De, F untouched).
bool drain_diameter_and_factor(const Array<double, 1>& record, std::int32_t d, double& De, double& F);
bool drain_diameter_and_factor(const Array<double, 2>& zoned, std::int32_t zone, std::int32_t d, double& De, double& F);

// ---- secondary compression ----
// Secondary settlement of sublayer j of the column with material m and consolidated thickness h_after,
// written to column.SecondarySettlement(j, entity).
void secondary_compression(const ModelStore& store, const Column& column, std::int32_t m, std::int32_t j,
                           double h_after);

}  // namespace consol1d
