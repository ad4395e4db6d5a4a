// Back-calculation of model parameters from settlement-plate readings: scales chosen parameters of a JSON model,
// re-runs the solver and fits the model's total settlement to the measured days by least squares.
#pragma once

#include <functional>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "field_data.hpp"

namespace consol1d::result_tool {

// A parameter to scale. How much the ground settles: a material's compression indices (Cc and Cr together),
// its mv curve, or the void-ratio drop of its e-log p curve (every point's distance below the first point's
// void ratio). How fast: the coefficient-of-consolidation curve of a material (cv and with it ch), the cv/ch
// ratio of an improvement set (ch alone), or an improvement set's drain spacing. Number is the entity number
// (position in its JSON list, from 1).
struct CalibrationParameter {
  enum class Kind { Cc, Mv, Elogp, Cv, Ch, Spacing } Which = Kind::Cv;
  int Number = 0;
  std::string Text;  // as given, "cv:1"
};
// Parses "cc:M", "mv:M", "elogp:M", "cv:M", "ch:I", "spacing:I"; throws UsageError.
CalibrationParameter parse_calibration_parameter(const std::string& text);

// The model with every parameter scaled by its factor; throws UsageError when a parameter names nothing the
// model has. `notes` receives what each scaling touches beyond itself (a curve shared by other materials).
nlohmann::ordered_json scaled_model(const nlohmann::ordered_json& model, const std::vector<CalibrationParameter>& vary,
                                    const std::vector<double>& factors, std::vector<std::string>* notes = nullptr);

// Brent's minimisation of f on [a, b] (golden-section steps with parabolic interpolation), to an absolute
// tolerance tol in x. Returns the abscissa of the minimum found.
double brent_minimise(const std::function<double(double)>& f, double a, double b, double tol);

// The solver to run: `given` when not empty, else consol1d beside this program, in the build tree's top folder
// above it, or on PATH. Throws UsageError naming where it looked.
std::string find_solver(const std::string& given);

// Builds the input file of a JSON model in a fresh temporary folder, runs the solver there and decodes its
// result file. Throws MissingDataError when the model or the run fails (with the solver's messages).
ResultFile run_model(const nlohmann::ordered_json& model, const std::string& solver);
// Runs the solver on an input file's bytes in a fresh temporary folder and decodes the result file it writes
// there under result_name (a name relative to the input's folder).
ResultFile run_input_bytes(const std::vector<unsigned char>& bytes, const std::string& result_name,
                           const std::string& solver);

// Standard errors and correlations of least-squares parameters from the Jacobian J (rows: weighted residuals,
// columns: parameters) at the optimum: covariance = s^2 (J^T J)^-1 with s^2 = sum r^2 / (n - k). Errors are
// infinite (and correlations 0) when J^T J is singular.
struct ParameterStatistics {
  std::vector<double> Error;                     // standard error of each parameter
  std::vector<std::vector<double>> Correlation;  // k x k
};
ParameterStatistics parameter_statistics(const std::vector<std::vector<double>>& jacobian,
                                         const std::vector<double>& residuals);

// Weight of every reading used (not excluded), plates in order: each plate's weight (1 for "plate" or empty, its
// number of readings for "reading", or the NAME=W list, 1 for plates it leaves out) shared equally among its
// readings, scaled so that all weights sum to the number of readings. Throws UsageError.
std::vector<double> reading_weights(const std::vector<MeasuredPoint>& plates, const std::string& weights);

struct CalibrationRequest {
  std::string ModelPath, PlatesPath;
  std::vector<std::string> Vary;
  std::string Solver;
  ReadOptions Reading;  // how the plate file is read (PointIds filled from the first run)
  bool KeepOutliers = false;
  std::string Weights;            // "plate" (default), "reading", or NAME=W,...
  double TargetDegree = 90.0;     // percent of the final settlement, for the re-forecast
  double Low = 0.1, High = 10.0;  // range of every factor
  std::string Output;             // the calibrated model's JSON, when not empty
};
struct CalibrationResult {
  std::vector<CalibrationParameter> Vary;
  std::vector<double> Factors;
  std::vector<double> FactorErrors;              // approximate standard error of each factor
  std::vector<std::vector<double>> Correlation;  // between the factors
  std::vector<std::string> Warnings;             // nearly interchangeable parameters, ...
  std::string Weights;                           // as applied: plate, reading or the NAME=W list
  double InitialRmse = 0.0, Rmse = 0.0;
  std::int32_t Runs = 0;
  std::vector<PointComparison> Comparisons;  // of the calibrated model
  ResultFile Result;                         // of the calibrated model
  nlohmann::ordered_json Model;              // calibrated
  std::vector<std::string> Notes;
};
// Two parameters whose correlation exceeds this in size are nearly interchangeable: the readings fix only a
// combination of them.
inline constexpr double kInterchangeable = 0.95;
// Relative step in each factor for the Jacobian (central differences in ln factor).
inline constexpr double kJacobianStep = 0.01;

// Throws UsageError, MeasurementError or MissingDataError. The reading warnings and flagged readings go to
// `notes` when given.
CalibrationResult calibrate(const CalibrationRequest& request, std::ostream* notes = nullptr);
void write_calibration(std::ostream& out, const CalibrationRequest& request, const CalibrationResult& result);

}  // namespace consol1d::result_tool
