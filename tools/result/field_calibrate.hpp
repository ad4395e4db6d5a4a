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

// A parameter to scale: the coefficient-of-consolidation curve of a material (cv and with it ch), the cv/ch
// ratio of an improvement set (ch alone), or an improvement set's drain spacing. Number is the entity number
// (position in its JSON list, from 1).
struct CalibrationParameter {
  enum class Kind { Cv, Ch, Spacing } Which = Kind::Cv;
  int Number = 0;
  std::string Text;  // as given, "cv:1"
};
// Parses "cv:M", "ch:I", "spacing:I"; throws UsageError.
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

struct CalibrationRequest {
  std::string ModelPath, PlatesPath;
  std::vector<std::string> Vary;
  std::string Solver;
  std::optional<std::string> StartDate;
  double TargetDegree = 90.0;     // percent of the final settlement, for the re-forecast
  double Low = 0.1, High = 10.0;  // range of every factor
  std::string Output;             // the calibrated model's JSON, when not empty
};
struct CalibrationResult {
  std::vector<CalibrationParameter> Vary;
  std::vector<double> Factors;
  double InitialRmse = 0.0, Rmse = 0.0;
  std::int32_t Runs = 0;
  std::vector<PointComparison> Comparisons;  // of the calibrated model
  ResultFile Result;                         // of the calibrated model
  nlohmann::ordered_json Model;              // calibrated
  std::vector<std::string> Notes;
};
// Throws UsageError, MeasurementError or MissingDataError.
CalibrationResult calibrate(const CalibrationRequest& request);
void write_calibration(std::ostream& out, const CalibrationRequest& request, const CalibrationResult& result);

}  // namespace consol1d::result_tool
