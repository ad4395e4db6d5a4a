// Field measurements (settlement plates) against a result file: reading the measurement CSV, the model's value
// at each measured day, and the standard forecasts from a measured curve (Asaoka, hyperbolic).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/result_reader.hpp"

namespace consol1d::result_tool {

// A measurement file that cannot be used; the message names the file and the line.
class MeasurementError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The readings of one settlement plate at one calculation point, days strictly increasing.
struct MeasuredPoint {
  std::int32_t PointId = 0;
  std::vector<double> Day;
  std::vector<double> Settlement;  // metres, downward positive like the model's curves
  std::vector<int> Line;           // line of each reading in the file
};

// Reads "point id, day (or date), settlement" lines (docs/field-data.md). Day 0 of dated readings is
// `start_date` (YYYY-MM-DD) when given, else the file's "# start-date: YYYY-MM-DD" line. `point_ids`, when not
// empty, are the ids a reading may name. Throws MeasurementError naming the line.
std::vector<MeasuredPoint> read_measurements(std::istream& in, const std::string& name,
                                             const std::optional<std::string>& start_date,
                                             const std::vector<std::int32_t>& point_ids);
std::vector<MeasuredPoint> read_measurements_file(const std::string& path, const std::optional<std::string>& start_date,
                                                  const std::vector<std::int32_t>& point_ids);
std::vector<std::int32_t> point_ids_of(const ResultFile& file);

// Linear interpolation in a table of increasing x; outside the table the end values.
double interpolate(const std::vector<double>& x, const std::vector<double>& y, double at);

// The value of a curve on the one-day grid (time point i is day i - 1) at any day, linear between days;
// before day 0 and after the last day the end values.
double predicted_settlement(const std::vector<double>& total_curve, double day);

// Measured against predicted for one point.
struct PointComparison {
  std::int32_t Point = 0;  // 1-based number in the file
  std::int32_t PointId = 0;
  std::vector<double> Day, Measured, Predicted, Residual;  // residual = measured - predicted
  double Rmse = 0.0;
  double Bias = 0.0;         // mean residual: positive when the ground settles more than the model says
  std::int32_t Outside = 0;  // readings after the last day of the model's curves
};
// Throws MissingDataError when the file lacks the point curves or results.
std::vector<PointComparison> compare_measurements(const ResultFile& file, const std::vector<MeasuredPoint>& plates);
void write_comparison(std::ostream& out, const std::vector<PointComparison>& comparisons);

// ---- forecasts ----

// Readings resampled at from, from + dt, ... up to to (linear interpolation between readings).
std::vector<double> resample(const std::vector<double>& day, const std::vector<double>& value, double from, double to,
                             double dt);

// Asaoka's construction on readings resampled to equal intervals dt: s_i = beta0 + beta1 s_(i-1).
struct AsaokaFit {
  double Dt = 0.0;
  std::int32_t Points = 0;  // resampled readings
  double Beta0 = 0.0, Beta1 = 0.0;
  std::optional<double> FinalSettlement;  // beta0 / (1 - beta1), only for 0 < beta1 < 1
};
// Throws std::invalid_argument when dt is not positive or fewer than 3 points are resampled.
AsaokaFit asaoka_fit(const std::vector<double>& day, const std::vector<double>& value, double from, double to,
                     double dt);
// cv from one-dimensional drainage over the path H: -4 H^2 ln(beta1) / (pi^2 dt).
double asaoka_cv(const AsaokaFit& fit, double drainage_path);
// ch from radial drainage to drains: -De^2 F ln(beta1) / (8 dt).
double asaoka_ch(const AsaokaFit& fit, double De, double F);

// Theoretical straight line T/U = A + lambda T between 60 % and 90 % consolidation, fitted by least squares
// uniformly in T: vertical (Terzaghi, T = cv t / H^2) or radial (equal strain, in the time factor 8 ch t / (De^2 F)).
struct HyperbolicTheory {
  double Lambda;
  double Intercept;
  const char* Name;
};
inline constexpr HyperbolicTheory kHyperbolicVertical{0.8212, 0.2438, "vertical"};
inline constexpr HyperbolicTheory kHyperbolicRadial{0.7451, 0.8229, "radial"};

// Hyperbolic fit (t - t0)/(s - s0) = a + b (t - t0) on the readings in [from, to]; t0 is the start of the load
// and s0 the settlement then.
struct HyperbolicFit {
  std::int32_t Points = 0;
  double A = 0.0, B = 0.0;
  std::optional<double> PlainFinal;      // s0 + 1/b
  std::optional<double> CorrectedFinal;  // s0 + lambda/b
};
// Throws std::invalid_argument with fewer than 3 readings after t0 in the window.
HyperbolicFit hyperbolic_fit(const std::vector<double>& day, const std::vector<double>& value, double load_start,
                             double load_start_settlement, double from, double to, const HyperbolicTheory& theory);
// From the fitted line: cv = A_T H^2 b / (a lambda) (vertical), ch = A_T De^2 F b / (8 a lambda) (radial).
double hyperbolic_cv(const HyperbolicFit& fit, double drainage_path);
double hyperbolic_ch(const HyperbolicFit& fit, double De, double F);

// The drain record a point's forecast uses: the drained sublayer with the largest final settlement.
struct PointDrain {
  bool Drained = false;
  std::int32_t Sublayer = 0;
  double De = 0.0;
  double Fn = 0.0;       // ideal drain factor F(n), n = De / dw
  double F = 0.0;        // total factor with smear and well resistance, as the solver used it
  bool Differs = false;  // other drained sublayers of the point have another De or F
};
PointDrain point_drain(const ResultFile& file, std::int32_t p);
// Barron's ideal drain factor F(n) = n^2/(n^2 - 1) ln n - (3 n^2 - 1)/(4 n^2).
double ideal_drain_factor(double n);

struct ForecastRequest {
  std::int32_t PointId = 0;
  double From = 0.0;
  std::optional<double> To, Dt, DrainagePath, LoadStart;
  std::optional<std::string> Drainage;  // "vertical" or "radial"; default radial when the point has drains
};
// Writes the forecast of one point; warnings go to warn. Throws UsageError for a bad request.
void write_forecast(std::ostream& out, std::ostream& warn, const ResultFile& file,
                    const std::vector<MeasuredPoint>& plates, const ForecastRequest& request);

}  // namespace consol1d::result_tool
