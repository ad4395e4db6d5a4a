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

// A forecast window the methods cannot serve (a stage starts in it, or it holds more than one regime).
class WindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The readings of one settlement plate at one calculation point, days strictly increasing.
struct MeasuredPoint {
  std::int32_t PointId = 0;
  std::string Plate;  // the file's plate name, else the point id as text
  std::vector<double> Day;
  std::vector<double> Settlement;               // metres, downward positive like the model's curves
  std::vector<int> Line;                        // line of each reading in the file
  std::vector<std::vector<std::string>> Extra;  // the file's further columns of each reading
  std::vector<std::string> Flag;                // why a reading is flagged (empty: not flagged)
  std::vector<char> Excluded;                   // left out of every fit and statistic (an outlier)
  std::optional<double> BaselineDay;            // settlements count from the reading of this day (--baseline first)

  // The readings that enter fits.
  std::vector<double> used_days() const;
  std::vector<double> used_settlements() const;
};

// How a measurement file is read (docs/field-data.md).
struct ReadOptions {
  std::optional<std::string> StartDate;  // day 0 of dated readings, YYYY-MM-DD; wins over the file's
  std::optional<std::string> Units;      // m, cm or mm; wins over the header
  std::optional<std::string> Sign;       // down (default) or up: heave counted positive in the file
  std::optional<std::string> Baseline;   // "first": settlements relative to each plate's first reading
  std::vector<std::string> Map;          // NAME=ID entries (comma-separated lists allowed)
  std::vector<std::int32_t> PointIds;    // the ids a reading may name; empty: any
};

struct MeasurementFile {
  std::vector<MeasuredPoint> Plates;
  std::vector<std::string> ExtraColumns;  // names of the further columns, in file order
  std::vector<std::string> Warnings;      // one line each, without a prefix
  bool HeavePositive = false;             // read with --sign up
};

// Reads "point id or plate, day or date, settlement" lines (docs/field-data.md). Throws MeasurementError naming
// the line, UsageError for a bad option.
MeasurementFile read_measurements(std::istream& in, const std::string& name, const ReadOptions& options);
MeasurementFile read_measurements_file(const std::string& path, const ReadOptions& options);

// The plausibility rules, before anything is fitted: a reading that jumps away from both neighbours beyond
// median +- kOutlierK robust standard deviations of the record's first differences is an outlier; a record
// whose median exceeds kUnitsRatio times the model's final settlement looks like another unit; a heave beyond
// kHeaveLimit under a loading stage suggests the sign is reversed.
inline constexpr double kOutlierK = 5.0;
inline constexpr double kMadToSigma = 1.4826;      // MAD of a normal sample times this is its sigma
inline constexpr double kDifferenceFloor = 0.001;  // m: the smallest robust sigma, a plate's reading resolution
inline constexpr double kUnitsRatio = 3.0;
inline constexpr double kHeaveLimit = 0.005;  // m
// Flags readings and adds warnings to `file`; outliers are excluded unless keep_outliers. `result` gives the
// model's final settlements and stages (may be null: then only the outlier rule runs).
void check_readings(MeasurementFile& file, const ResultFile* result, bool keep_outliers);
// The warnings and one line per flagged reading ("file line N: ..."), each with the tool's prefix.
void write_reading_notes(std::ostream& err, const MeasurementFile& file, const std::string& name);

std::vector<std::int32_t> point_ids_of(const ResultFile& file);

// Linear interpolation in a table of increasing x; outside the table the end values.
double interpolate(const std::vector<double>& x, const std::vector<double>& y, double at);

// The value of a curve on the one-day grid (time point i is day i - 1) at any day, linear between days;
// before day 0 and after the last day the end values.
double predicted_settlement(const std::vector<double>& total_curve, double day);

// Measured against predicted for one plate.
struct PointComparison {
  std::int32_t Point = 0;  // 1-based number in the file
  std::int32_t PointId = 0;
  std::string Plate;
  std::vector<double> Day, Measured, Predicted, Residual;  // residual = measured - predicted
  std::vector<int> Line;
  std::vector<std::string> Flag;
  std::vector<char> Excluded;
  std::vector<std::vector<std::string>> Extra;
  std::int32_t Used = 0;     // readings in the statistics (not excluded)
  double Rmse = 0.0;         // over the readings used
  double Bias = 0.0;         // mean residual: positive when the ground settles more than the model says
  std::int32_t Outside = 0;  // readings after the last day of the model's curves
};
// Throws MissingDataError when the file lacks the point curves or results.
std::vector<PointComparison> compare_measurements(const ResultFile& file, const std::vector<MeasuredPoint>& plates);
// `extra_columns` names the further columns the readings carry (written after the flag column).
void write_comparison(std::ostream& out, const std::vector<PointComparison>& comparisons,
                      const std::vector<std::string>& extra_columns = {});

// The calculation point with this id (1-based number), or UsageError "OPTION ID: no calculation point has this
// id (the ids: ...)".
std::int32_t point_number_of_id(const ResultFile& file, std::int32_t id, const std::string& option);

// ---- forecasts ----

// Readings resampled at from, from + dt, ... up to to (linear interpolation between readings).
std::vector<double> resample(const std::vector<double>& day, const std::vector<double>& value, double from, double to,
                             double dt);

// Asaoka's construction on readings resampled to equal intervals dt: s_i = beta0 + beta1 s_(i-1).
struct AsaokaFit {
  double Dt = 0.0;
  std::int32_t Points = 0;  // resampled readings
  double Beta0 = 0.0, Beta1 = 0.0;
  double Beta1Error = 0.0;                   // standard error of beta1 (residual scatter floored at kReadingSigma)
  std::vector<double> Previous, Next, Time;  // the pairs (s_(i-1), s_i) and the day of s_i
  std::optional<double> FinalSettlement;     // beta0 / (1 - beta1), only for 0 < beta1 < 1
};
// Throws std::invalid_argument when dt is not positive or fewer than 3 points are resampled.
AsaokaFit asaoka_fit(const std::vector<double>& day, const std::vector<double>& value, double from, double to,
                     double dt);
// A plate read to the millimetre carries a rounding error of standard deviation 1 mm / sqrt(12); the scatter
// behind a standard error is never taken below it, so exact synthetic records do not make every difference
// significant.
inline constexpr double kReadingSigma = 0.001 / 3.4641016151377544;

// The one-regime checks of a window: Asaoka on each half (the middle resampled reading shared) and the trend
// of the whole fit's residuals on time.
struct RegimeCheck {
  bool Tested = false;  // each half had at least 3 resampled readings
  AsaokaFit First, Second;
  double FirstFrom = 0, FirstTo = 0, SecondFrom = 0, SecondTo = 0;
  double Beta1Difference = 0, CombinedError = 0;  // |beta1 first - second| and sqrt(se1^2 + se2^2)
  double TrendSlope = 0, TrendError = 0, TrendT = 0, TrendCritical = 0;  // residual on day, t test at 5 %
  bool HalvesDiffer = false, Trend = false;
};
RegimeCheck check_regimes(const std::vector<double>& day, const std::vector<double>& value, double from, double to,
                          double dt, const AsaokaFit& whole);
// Two-sided 5 % critical value of Student's t with `dof` degrees of freedom.
double student_t_critical(int dof);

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
  std::optional<std::string> Drainage;     // "vertical" or "radial"; default radial when the point has drains
  std::optional<std::int32_t> PointIndex;  // the point by its position (from 1) instead of its id
  std::optional<std::string> Plate;        // the plate by name, when several share a point
  bool AllowStageInWindow = false, AllowRegimes = false;
};
// The hyperbolic time origin: under a ramp (a stage whose load goes on over days start..end, finished by the
// window's start) the middle of the construction period, with settlements counted from the stage's start (the
// load acts late in consolidation as if placed whole at mid-construction); else the stage's start.
struct LoadStart {
  double Day = 0.0;            // time origin t0
  double SettlementDay = 0.0;  // day of the reading s0 that settlements count from
  std::int32_t Stage = 0;      // 0 when given on the command line
  bool Ramp = false;
};
LoadStart load_start_for(const ResultFile& file, double from, const std::optional<double>& given);
// Writes the forecast of one point; warnings go to warn. Throws UsageError for a bad request, WindowError for a
// window that holds a stage start or more than one regime (unless allowed).
void write_forecast(std::ostream& out, std::ostream& warn, const ResultFile& file,
                    const std::vector<MeasuredPoint>& plates, const ForecastRequest& request);

}  // namespace consol1d::result_tool
