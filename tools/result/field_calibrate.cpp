// Calibration by re-running the solver: one factor by Brent's method on its logarithm, several by NLopt's
// bound-constrained BOBYQA (when the build found NLopt).
#include "field_calibrate.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>

#include "binary_codec.hpp"
#include "json_codec.hpp"
#include "result_tool.hpp"

#ifdef CONSOL1D_HAVE_NLOPT
#include <nlopt.h>
#endif

extern char** environ;

namespace consol1d::result_tool {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

std::string num(double v) {
  std::ostringstream text;
  text << std::setprecision(6) << v;
  return text.str();
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw UsageError(path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The list entry `number` (from 1) of doc[key], or a usage error naming what the model lacks.
Json& entry(Json& doc, const char* key, int number, const std::string& what, const std::string& param) {
  if (!doc.contains(key) || !doc[key].is_array() || number < 1 || number > static_cast<int>(doc[key].size())) {
    const std::size_t count = doc.contains(key) && doc[key].is_array() ? doc[key].size() : 0;
    throw UsageError("--vary " + param + ": no " + what + " " + std::to_string(number) + " (the model has " +
                     std::to_string(count) + ")");
  }
  return doc[key][static_cast<std::size_t>(number - 1)];
}

void scale_member(Json& object, const char* member, double factor, const std::string& param) {
  if (!object.contains(member) || !object[member].is_number())
    throw UsageError("--vary " + param + ": the model gives no value of " + member + " to scale");
  object[member] = object[member].get<double>() * factor;
}

}  // namespace

CalibrationParameter parse_calibration_parameter(const std::string& text) {
  const auto colon = text.find(':');
  CalibrationParameter p;
  p.Text = text;
  const std::string kind = text.substr(0, colon);
  if (kind == "cv") {
    p.Which = CalibrationParameter::Kind::Cv;
  } else if (kind == "ch") {
    p.Which = CalibrationParameter::Kind::Ch;
  } else if (kind == "spacing") {
    p.Which = CalibrationParameter::Kind::Spacing;
  } else {
    throw UsageError("--vary " + text + ": expected cv:MATERIAL, ch:IMPROVEMENT or spacing:IMPROVEMENT");
  }
  const std::string number = colon == std::string::npos ? "" : text.substr(colon + 1);
  char* end = nullptr;
  const long n = std::strtol(number.c_str(), &end, 10);
  if (number.empty() || *end != '\0' || n < 1 || n > std::numeric_limits<int>::max())
    throw UsageError("--vary " + text + ": '" + number + "' is not an entity number (1, 2, ...)");
  p.Number = static_cast<int>(n);
  return p;
}

Json scaled_model(const Json& model, const std::vector<CalibrationParameter>& vary, const std::vector<double>& factors,
                  std::vector<std::string>* notes) {
  Json doc = model;
  for (std::size_t k = 0; k < vary.size(); ++k) {
    const CalibrationParameter& p = vary[k];
    const double f = factors[k];
    switch (p.Which) {
      case CalibrationParameter::Kind::Cv: {
        Json& material = entry(doc, "materials", p.Number, "material", p.Text);
        const int curve = material.value("curve_c", 0);
        if (curve < 1)
          throw UsageError("--vary " + p.Text + ": material " + std::to_string(p.Number) + " has no cv curve");
        Json& curves = doc["curves"];
        Json& c = entry(curves, "c", curve, "cv curve", p.Text);
        for (Json& point : c["points"]) {
          if (point.size() < 2 || !point[1].is_number())
            throw UsageError("--vary " + p.Text + ": cv curve " + std::to_string(curve) +
                             " has a point without a number");
          point[1] = point[1].get<double>() * f;
        }
        if (notes) {
          for (std::size_t m = 0; m < doc["materials"].size(); ++m) {
            if (static_cast<int>(m + 1) != p.Number && doc["materials"][m].value("curve_c", 0) == curve)
              notes->push_back(p.Text + " also scales material " + std::to_string(m + 1) + ", which shares cv curve " +
                               std::to_string(curve));
          }
        }
        break;
      }
      case CalibrationParameter::Kind::Ch:
        // ch = cv / (cv/ch ratio): a factor f on ch divides the ratio.
        scale_member(entry(doc, "improvements", p.Number, "improvement set", p.Text), "cv_ch_ratio", 1.0 / f, p.Text);
        break;
      case CalibrationParameter::Kind::Spacing:
        scale_member(entry(doc, "improvements", p.Number, "improvement set", p.Text), "spacing", f, p.Text);
        break;
    }
  }
  return doc;
}

double brent_minimise(const std::function<double(double)>& f, double a, double b, double tol) {
  const double golden = 0.5 * (3.0 - std::sqrt(5.0));
  const double eps = std::sqrt(std::numeric_limits<double>::epsilon());
  double x = a + golden * (b - a), w = x, v = x;
  double fx = f(x), fw = fx, fv = fx;
  double d = 0.0, e = 0.0;
  for (int iteration = 0; iteration < 200; ++iteration) {
    const double m = 0.5 * (a + b);
    const double t = eps * std::abs(x) + tol, t2 = 2.0 * t;
    if (std::abs(x - m) <= t2 - 0.5 * (b - a)) break;
    double p = 0.0, q = 0.0, r = 0.0;
    if (std::abs(e) > t) {  // a parabola through x, w, v
      r = (x - w) * (fx - fv);
      q = (x - v) * (fx - fw);
      p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0)
        p = -p;
      else
        q = -q;
      r = e;
      e = d;
    }
    if (std::abs(p) < std::abs(0.5 * q * r) && p > q * (a - x) && p < q * (b - x)) {
      d = p / q;
      const double u = x + d;
      if (u - a < t2 || b - u < t2) d = x < m ? t : -t;
    } else {  // golden-section step into the larger part
      e = x < m ? b - x : a - x;
      d = golden * e;
    }
    const double u = x + (std::abs(d) >= t ? d : (d > 0.0 ? t : -t));
    const double fu = f(u);
    if (fu <= fx) {
      (u < x ? b : a) = x;
      v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
    } else {
      (u < x ? a : b) = u;
      if (fu <= fw || w == x) {
        v = w, fv = fw, w = u, fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u, fv = fu;
      }
    }
  }
  return x;
}

std::string find_solver(const std::string& given) {
  auto runnable = [](const fs::path& p) {
    return !p.empty() && fs::is_regular_file(p) && ::access(p.c_str(), X_OK) == 0;
  };
  if (!given.empty()) {
    if (!runnable(given)) throw UsageError("--solver " + given + ": not an executable file");
    return given;
  }
  std::vector<fs::path> looked;
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    looked.push_back(self.parent_path() / "consol1d");                              // installed side by side
    looked.push_back(self.parent_path().parent_path().parent_path() / "consol1d");  // build/<config>/tools/result
  }
  for (const fs::path& p : looked)
    if (runnable(p)) return p.string();
  if (const char* path = std::getenv("PATH")) {
    std::istringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');) {
      if (!dir.empty() && runnable(fs::path(dir) / "consol1d")) return (fs::path(dir) / "consol1d").string();
    }
  }
  std::string where;
  for (const fs::path& p : looked) where += p.string() + ", ";
  throw UsageError("cannot find the solver consol1d (looked at " + where + "and on PATH): name it with --solver PATH");
}

namespace {

// A temporary folder removed with everything in it when the run is done.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "consol1d-calibrate-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw MissingDataError("cannot create a temporary folder in " + pattern);
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs the solver on input in its folder with the console going to log; returns its exit status.
int spawn_solver(const std::string& solver, const fs::path& input, const fs::path& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string solver_arg = solver, input_arg = input.string();
  char* argv[] = {solver_arg.data(), input_arg.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, solver.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ResultFile run_model(const Json& model, const std::string& solver) {
  Json doc = model;
  // The result file's name comes from these two texts; fixed ones keep it inside the temporary folder.
  doc["result_base_name"] = "calibration";
  doc["title"] = "run";
  std::vector<unsigned char> bytes;
  try {
    bytes = model::encode_input(model::model_from_json(doc));
  } catch (const std::exception& e) {
    throw MissingDataError(std::string("the model cannot be built: ") + e.what());
  }
  return run_input_bytes(bytes, "calibration_run.GNP", solver);
}

ResultFile run_input_bytes(const std::vector<unsigned char>& bytes, const std::string& result_name,
                           const std::string& solver) {
  TempFolder folder;
  const fs::path input = folder.path() / "model.in", log = folder.path() / "console.txt";
  {
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw MissingDataError("cannot write " + input.string());
  }
  const int status = spawn_solver(solver, input, log);
  const fs::path result = folder.path() / result_name;
  // 60 is a completed run of a file with the end-of-run marker.
  if ((status != 0 && status != 60) || !fs::exists(result)) {
    std::string console;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.find_first_not_of(' ') != std::string::npos) console += "\n  " + line;
    }
    throw MissingDataError("the solver " + solver + " ended with status " + std::to_string(status) +
                           " and no result file:" + console);
  }
  ResultFile file = decode_result_file(read_file_bytes(result.string()));
  if (!file.Complete) throw MissingDataError("the solver's result file is incomplete: " + file.Problem);
  return file;
}

namespace {

double total_rmse(const std::vector<PointComparison>& comparisons) {
  double sum = 0.0;
  std::size_t n = 0;
  for (const PointComparison& c : comparisons) {
    for (double r : c.Residual) sum += r * r;
    n += c.Residual.size();
  }
  return std::sqrt(sum / static_cast<double>(n));
}

struct Objective {
  const Json* model;
  const std::vector<CalibrationParameter>* vary;
  const std::vector<MeasuredPoint>* plates;
  std::string solver;
  std::int32_t runs = 0;
  double best = std::numeric_limits<double>::infinity();
  std::vector<double> best_factors;

  double operator()(const std::vector<double>& log_factors) {
    std::vector<double> factors;
    for (double x : log_factors) factors.push_back(std::exp(x));
    ++runs;
    const double rmse =
        total_rmse(compare_measurements(run_model(scaled_model(*model, *vary, factors), solver), *plates));
    if (rmse < best) best = rmse, best_factors = factors;
    return rmse;
  }
};

#ifdef CONSOL1D_HAVE_NLOPT
double nlopt_objective(unsigned n, const double* x, double*, void* data) {
  return (*static_cast<Objective*>(data))(std::vector<double>(x, x + n));
}
#endif

}  // namespace

CalibrationResult calibrate(const CalibrationRequest& request) {
  CalibrationResult result;
  if (request.Vary.empty()) throw UsageError("--vary needs at least one parameter");
  for (const std::string& text : request.Vary) result.Vary.push_back(parse_calibration_parameter(text));
  if (!(request.Low > 0.0) || !(request.High > request.Low))
    throw UsageError("--range: the factors' range needs 0 < LOW < HIGH");
#ifndef CONSOL1D_HAVE_NLOPT
  if (result.Vary.size() > 1)
    throw UsageError(
        "this consol1d-result was built without NLopt: vary one parameter at a time (run scripts/setup, "
        "then build again, for several)");
#endif
  const std::string solver = find_solver(request.Solver);
  const Json model = model::parse_json_text(read_text(request.ModelPath), request.ModelPath);
  // Checks every parameter against the model before the first run.
  scaled_model(model, result.Vary, std::vector<double>(result.Vary.size(), 1.0), &result.Notes);

  const ResultFile first = run_model(model, solver);
  const std::vector<MeasuredPoint> plates =
      read_measurements_file(request.PlatesPath, request.StartDate, point_ids_of(first));
  result.InitialRmse = total_rmse(compare_measurements(first, plates));

  Objective objective{&model, &result.Vary, &plates, solver, 0, std::numeric_limits<double>::infinity(), {}};
  const double lo = std::log(request.Low), hi = std::log(request.High);
  constexpr double kLogTolerance = 1e-4;  // 0.01 % in a factor
  if (result.Vary.size() == 1) {
    brent_minimise([&](double x) { return objective({x}); }, lo, hi, kLogTolerance);
  } else {
#ifdef CONSOL1D_HAVE_NLOPT
    const auto n = static_cast<unsigned>(result.Vary.size());
    nlopt_opt opt = nlopt_create(NLOPT_LN_BOBYQA, n);
    std::vector<double> lower(n, lo), upper(n, hi), x(n, 0.0);
    nlopt_set_lower_bounds(opt, lower.data());
    nlopt_set_upper_bounds(opt, upper.data());
    nlopt_set_min_objective(opt, nlopt_objective, &objective);
    nlopt_set_xtol_abs1(opt, kLogTolerance);
    nlopt_set_maxeval(opt, 60 * static_cast<int>(n));
    double minimum = 0.0;
    const nlopt_result status = nlopt_optimize(opt, x.data(), &minimum);
    nlopt_destroy(opt);
    if (status < 0 && objective.best_factors.empty())
      throw MissingDataError("the optimiser failed (NLopt status " + std::to_string(static_cast<int>(status)) + ")");
#endif
  }
  result.Factors = objective.best_factors;
  result.Runs = objective.runs + 1;
  result.Model = scaled_model(model, result.Vary, result.Factors);
  result.Result = run_model(result.Model, solver);
  ++result.Runs;
  result.Comparisons = compare_measurements(result.Result, plates);
  result.Rmse = total_rmse(result.Comparisons);
  // Keep the caller's texts: the calibrated model is the given one with scaled values.
  for (const char* key : {"result_base_name", "title"})
    if (model.contains(key)) result.Model[key] = model[key];
  return result;
}

void write_calibration(std::ostream& out, const CalibrationRequest& request, const CalibrationResult& r) {
  std::size_t readings = 0;
  for (const PointComparison& c : r.Comparisons) readings += c.Day.size();
  out << "calibration of " << request.ModelPath << " against " << request.PlatesPath << " (" << r.Comparisons.size()
      << " points, " << readings << " readings): " << r.Runs << " solver runs\n";
  for (std::size_t k = 0; k < r.Vary.size(); ++k) {
    out << "  " << r.Vary[k].Text << ": factor " << num(r.Factors[k]);
    const double f = r.Factors[k];
    if (std::abs(std::log(f) - std::log(request.Low)) < 1e-3 || std::abs(std::log(f) - std::log(request.High)) < 1e-3)
      out << " (at the end of the range " << num(request.Low) << " to " << num(request.High) << ": widen --range)";
    out << "\n";
  }
  for (const std::string& note : r.Notes) out << "  note: " << note << "\n";
  out << "rmse " << num(r.InitialRmse) << " m with the model as given, " << num(r.Rmse) << " m calibrated\n";
  const double target = request.TargetDegree / 100.0;
  for (const PointComparison& c : r.Comparisons) {
    out << "point " << c.Point << " (id " << c.PointId << "): " << c.Day.size() << " readings, rmse " << num(c.Rmse)
        << " m, bias " << num(c.Bias) << " m\n";
    const double final_settlement = point_final_settlement(r.Result, c.Point);
    const double last = c.Day.back();
    out << "  final settlement " << num(final_settlement) << " m; on day " << num(last) << " (last reading) "
        << num(c.Predicted.back()) << " m: " << num(final_settlement - c.Predicted.back()) << " m still to come\n";
    const std::vector<std::optional<double>> degree = point_average_degree(r.Result, c.Point);
    std::optional<std::size_t> reached;
    for (std::size_t i = 0; i < degree.size() && !reached; ++i)
      if (degree[i] && *degree[i] >= target) reached = i;
    if (reached) {
      out << "  " << num(request.TargetDegree) << " % of the final settlement on day " << *reached << "\n";
    } else {
      out << "  " << num(request.TargetDegree) << " % of the final settlement not reached by day "
          << (degree.empty() ? 0 : degree.size() - 1) << ", the end of the analysis\n";
    }
  }
}

}  // namespace consol1d::result_tool
