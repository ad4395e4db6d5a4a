// Calibration by re-running the solver: one factor by Brent's method on its logarithm, several by NLopt's
// bound-constrained BOBYQA (when the build found NLopt).
#include "field_calibrate.hpp"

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
#include "child_process.hpp"
#include "json_codec.hpp"
#include "result_tool.hpp"

#ifdef CONSOL1D_HAVE_NLOPT
#include <nlopt.h>
#endif

namespace consol1d::result_tool {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Six significant digits, so 0.12345678 prints as 0.123457. A local stream does the formatting, so
// precision or fixed notation set on the report's own stream never reaches these numbers, and the
// report's stream is left as it was.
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
  // The key is tested with contains before doc[key] is read, because operator[] on a non-const
  // JSON object would add a missing key as null. Number 3 in a list of two entries fails here and
  // the message says the model has 2.
  if (!doc.contains(key) || !doc[key].is_array() || number < 1 || number > static_cast<int>(doc[key].size())) {
    const std::size_t count = doc.contains(key) && doc[key].is_array() ? doc[key].size() : 0;
    throw UsageError("--vary " + param + ": no " + what + " " + std::to_string(number) + " (the model has " +
                     std::to_string(count) + ")");
  }
  return doc[key][static_cast<std::size_t>(number - 1)];
}

// The settlement method a compressibility parameter acts through, or a usage error naming the one to vary.
void require_method(const Json& material, int number, int method, const std::string& param) {
  // The position in this table is the method number: scaled_model passes 1 for cc, 2 for elogp and
  // 3 for mv, so the order must stay in step with those calls.
  static const char* const kNames[] = {"none", "compression indices (cc:)", "e-log p curve (elogp:)",
                                       "volume compressibility (mv:)"};
  // A material without settlement_method counts as method 0 and is refused for each of these
  // parameters. Without this refusal the solver would ignore the scaled value, the objective would
  // be flat and the fit would end at an arbitrary factor.
  const int given = material.value("settlement_method", 0);
  if (given == method) return;
  throw UsageError("--vary " + param + ": material " + std::to_string(number) + " uses settlement method " +
                   std::to_string(given) + " (" + (given >= 0 && given <= 3 ? kNames[given] : "unknown") +
                   "), so this parameter changes nothing");
}

// The curve `number` of set `set` (a, b, c) of the model.
Json& curve_of(Json& doc, const char* set, int number, const std::string& what, const std::string& param) {
  if (!doc.contains("curves") || !doc["curves"].is_object())
    throw UsageError("--vary " + param + ": the model has no curves");
  return entry(doc["curves"], set, number, what, param);
}

// Notes the other materials that use the same curve and so scale with it.
void note_shared(const Json& doc, const char* member, int curve, int number, const std::string& param,
                 const std::string& what, std::vector<std::string>* notes) {
  // calibrate passes a list only in its check before the first run, so a shared curve is noted
  // once and not again for each trial. The materials list can be read without a test because
  // entry() has already found a material in it.
  if (!notes) return;
  for (std::size_t m = 0; m < doc["materials"].size(); ++m) {
    if (static_cast<int>(m + 1) != number && doc["materials"][m].value(member, 0) == curve)
      notes->push_back(param + " also scales material " + std::to_string(m + 1) + ", which shares " + what + " " +
                       std::to_string(curve));
  }
}

// Scales in place and stores the result as a double, even where the model had an integer. A
// missing or non-numeric member is refused because there is nothing to multiply; optional members
// such as cr are tested by the caller first.
void scale_member(Json& object, const char* member, double factor, const std::string& param) {
  if (!object.contains(member) || !object[member].is_number())
    throw UsageError("--vary " + param + ": the model gives no value of " + member + " to scale");
  object[member] = object[member].get<double>() * factor;
}

}  // namespace

CalibrationParameter parse_calibration_parameter(const std::string& text) {
  // Text without a colon still parses its kind: substr(0, npos) is the whole text, and number then
  // becomes empty and is refused below. So "cv" reports a missing entity number, while "xy:1"
  // reports an unknown kind.
  const auto colon = text.find(':');
  CalibrationParameter p;
  p.Text = text;
  const std::string kind = text.substr(0, colon);
  if (kind == "cc") {
    p.Which = CalibrationParameter::Kind::Cc;
  } else if (kind == "mv") {
    p.Which = CalibrationParameter::Kind::Mv;
  } else if (kind == "elogp") {
    p.Which = CalibrationParameter::Kind::Elogp;
  } else if (kind == "cv") {
    p.Which = CalibrationParameter::Kind::Cv;
  } else if (kind == "ch") {
    p.Which = CalibrationParameter::Kind::Ch;
  } else if (kind == "spacing") {
    p.Which = CalibrationParameter::Kind::Spacing;
  } else {
    throw UsageError("--vary " + text +
                     ": expected cc:MATERIAL, mv:MATERIAL, elogp:MATERIAL, cv:MATERIAL, ch:IMPROVEMENT or "
                     "spacing:IMPROVEMENT");
  }
  const std::string number = colon == std::string::npos ? "" : text.substr(colon + 1);
  // strtol leaves end at the first character it could not use, so "2x" is refused because *end is
  // 'x'. The upper limit is tested on the long, before the cast to int could cut it short.
  char* end = nullptr;
  const long n = std::strtol(number.c_str(), &end, 10);
  if (number.empty() || *end != '\0' || n < 1 || n > std::numeric_limits<int>::max())
    throw UsageError("--vary " + text + ": '" + number + "' is not an entity number (1, 2, ...)");
  p.Number = static_cast<int>(n);
  return p;
}

Json scaled_model(const Json& model, const std::vector<CalibrationParameter>& vary, const std::vector<double>& factors,
                  std::vector<std::string>* notes) {
  // Work on a copy, so factors always refer to the values of the model passed in and do not pile
  // up from one trial to the next. Within one call they do multiply: cv:1 and cv:2 with factors 2
  // and 3 on one shared curve scale it by 6.
  Json doc = model;
  for (std::size_t k = 0; k < vary.size(); ++k) {
    const CalibrationParameter& p = vary[k];
    const double f = factors[k];
    switch (p.Which) {
      case CalibrationParameter::Kind::Cc: {
        Json& material = entry(doc, "materials", p.Number, "material", p.Text);
        require_method(material, p.Number, 1, p.Text);
        scale_member(material, "cc", f, p.Text);
        // Cr takes the same factor so that the ratio of the two indices stays as given: cc 0.4 and
        // cr 0.05 with factor 1.5 become 0.6 and 0.075.
        if (material.contains("cr")) scale_member(material, "cr", f, p.Text);
        break;
      }
      case CalibrationParameter::Kind::Mv:
      case CalibrationParameter::Kind::Elogp:
      case CalibrationParameter::Kind::Cv: {
        const bool mv = p.Which == CalibrationParameter::Kind::Mv, elogp = p.Which == CalibrationParameter::Kind::Elogp;
        const char* member = mv ? "curve_b" : elogp ? "curve_a" : "curve_c";
        const std::string what = mv ? "mv curve" : elogp ? "e-log p curve" : "cv curve";
        Json& material = entry(doc, "materials", p.Number, "material", p.Text);
        // Cv skips the method check, since cc, elogp and mv are the kinds tied to a settlement
        // method here.
        if (mv || elogp) require_method(material, p.Number, mv ? 3 : 2, p.Text);
        // Curve numbers count from 1, and an absent member reads as 0, which means the material
        // has no such curve. The upper end is checked by entry(), through curve_of.
        const int curve = material.value(member, 0);
        if (curve < 1)
          throw UsageError("--vary " + p.Text + ": material " + std::to_string(p.Number) + " has no " + what);
        Json& c = curve_of(doc, mv ? "b" : elogp ? "a" : "c", curve, what, p.Text);
        double top = 0.0;
        for (Json& point : c["points"]) {
          if (point.size() < 2 || !point[1].is_number())
            throw UsageError("--vary " + p.Text + ": " + what + " " + std::to_string(curve) +
                             " has a point without a number");
          // The e-log p curve keeps its first void ratio and scales every drop below it, so the void-ratio
          // change between any two stresses scales by the factor.
          if (&point == &c["points"].front()) top = point[1].get<double>();
          // With a first void ratio of 1.0, a point at 0.8 and factor 1.5, the point moves to 1.0
          // - 1.5 * 0.2 = 0.7. The first point gives top - f * 0 and stays put. top must be taken
          // before this assignment changes the point. The other curves are simply multiplied.
          point[1] = elogp ? top - f * (top - point[1].get<double>()) : point[1].get<double>() * f;
        }
        note_shared(doc, member, curve, p.Number, p.Text, what, notes);
        break;
      }
      // For example, a ratio of 0.5 means ch = 2 cv; factor 2 turns it into 0.25, so ch = 4 cv
      // while cv is untouched.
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

// Keeps the minimum bracketed in [a, b] while x is the best point so far, w the second best and v
// the previous w. Each pass calls f once and the loop ends after 200 passes at the latest, so a
// calibration costs at most 201 solver runs here. On a function with several minima it may return
// a local one.
double brent_minimise(const std::function<double(double)>& f, double a, double b, double tol) {
  // The golden fraction, about 0.381966. On the default range, ln 0.1 to ln 10, the first abscissa
  // is -2.3026 + 0.381966 * 4.6052 = -0.5436, which is a factor of about 0.58.
  const double golden = 0.5 * (3.0 - std::sqrt(5.0));
  const double eps = std::sqrt(std::numeric_limits<double>::epsilon());
  double x = a + golden * (b - a), w = x, v = x;
  double fx = f(x), fw = fx, fv = fx;
  double d = 0.0, e = 0.0;
  for (int iteration = 0; iteration < 200; ++iteration) {
    const double m = 0.5 * (a + b);
    // The smallest useful step: tol plus a part relative to x, below which rounding in f hides any
    // difference. No two evaluations are placed closer than about t to the best point.
    const double t = eps * std::abs(x) + tol, t2 = 2.0 * t;
    // Equivalent to asking that the farther end of the bracket lies within 2t of x, so it fails
    // while x sits near one end of a still wide bracket.
    if (std::abs(x - m) <= t2 - 0.5 * (b - a)) break;
    double p = 0.0, q = 0.0, r = 0.0;
    // e is the step before last. It is 0 at the start, so the first pass takes a golden-section
    // step, when x, w and v still coincide and define no parabola.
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
    // The parabola's step p/q is taken only if it is less than half the step before last and lands
    // inside (a, b). The first test forces the steps to shrink and the others keep the bracket
    // valid; q is not negative by now, so multiplying through keeps the inequalities. A q of 0
    // fails the first test, so there is no division by zero.
    if (std::abs(p) < std::abs(0.5 * q * r) && p > q * (a - x) && p < q * (b - x)) {
      d = p / q;
      const double u = x + d;
      // A point almost on an end of the bracket would tell little, so step by t towards the middle
      // instead.
      if (u - a < t2 || b - u < t2) d = x < m ? t : -t;
    } else {  // golden-section step into the larger part
      e = x < m ? b - x : a - x;
      d = golden * e;
    }
    const double u = x + (std::abs(d) >= t ? d : (d > 0.0 ? t : -t));
    const double fu = f(u);
    // The new point is the best, so the old x becomes an end of the bracket and x, w, v shift down
    // by one. An equal value also moves x.
    if (fu <= fx) {
      (u < x ? b : a) = x;
      v = w, fv = fw, w = x, fw = fx, x = u, fx = fu;
    } else {
      (u < x ? a : b) = u;
      // The new point is worse than x and becomes an end of the bracket, but may still replace w
      // or v. The equality tests fill those slots early on, while they still duplicate better
      // points.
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
  // access tests the rights of the user running the program; a folder can carry the execute bit
  // too, hence the regular-file test as well.
  auto runnable = [](const fs::path& p) {
    return !p.empty() && fs::is_regular_file(p) && ::access(p.c_str(), X_OK) == 0;
  };
  // A solver named by the user is taken or refused as it stands, with no fallback to the other
  // places. It is treated as a path, so a bare name is not searched for on PATH.
  if (!given.empty()) {
    if (!runnable(given)) throw UsageError("--solver " + given + ": not an executable file");
    return given;
  }
  std::vector<fs::path> looked;
  // Reading the link can fail, for instance where /proc is not mounted. The error code keeps that
  // from throwing, and the search goes on with PATH alone.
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
      // Empty PATH entries are skipped, so they do not stand for the current folder as they would
      // in a shell.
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
    // mkdtemp creates the folder and overwrites the trailing XXXXXX in pattern with the unique
    // part, so pattern must be writable and is the real path only after the call.
    if (!::mkdtemp(pattern.data())) throw MissingDataError("cannot create a temporary folder in " + pattern);
    path_ = pattern;
  }
  ~TempFolder() {
    // The error code keeps a failed removal from throwing out of the destructor, which would end
    // the program if another exception were already on its way.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // Each object owns its folder; a copy would delete it while the other still used it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs the solver on input in its folder with the console going to log; returns its exit status.
int spawn_solver(const std::string& solver, const fs::path& input, const fs::path& log) {
  return run_logged({solver, input.string()}, log.string());
}

}  // namespace

ResultFile run_model(const Json& model, const std::string& solver) {
  Json doc = model;
  // The result file's name comes from these two texts; fixed ones keep it inside the temporary folder.
  doc["result_base_name"] = "calibration";
  // The base name "calibration" and this title together give the calibration_run.GNP that is asked
  // for below, so the three texts have to change together.
  doc["title"] = "run";
  std::vector<unsigned char> bytes;
  // Only building the input is inside the try. A failure of the solver itself is thrown by
  // run_input_bytes with its own message and is not reported as a model that cannot be built.
  try {
    bytes = model::encode_input(model::model_from_json(doc));
  } catch (const std::exception& e) {
    throw MissingDataError(std::string("the model cannot be built: ") + e.what());
  }
  return run_input_bytes(bytes, "calibration_run.GNP", solver);
}

ResultFile run_input_bytes(const std::vector<unsigned char>& bytes, const std::string& result_name,
                           const std::string& solver) {
  // The folder lives until this function returns or throws, so everything needed from it, the
  // result and the console text, has to be read into memory before then.
  TempFolder folder;
  const fs::path input = folder.path() / "model.in", log = folder.path() / "console.txt";
  {
    // The enclosing block closes the stream, and with that flushes it, before the solver opens the
    // file.
    std::ofstream out(input, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw MissingDataError("cannot write " + input.string());
  }
  const int status = spawn_solver(solver, input, log);
  const fs::path result = folder.path() / result_name;
  // 60 is a completed run of a file with the end-of-run marker.
  if ((status != 0 && status != 60) || !fs::exists(result)) {
    // The console log disappears with the folder when the exception leaves, so its non-blank lines
    // are copied into the message.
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

namespace {}  // namespace

std::vector<double> reading_weights(const std::vector<MeasuredPoint>& plates, const std::string& weights) {
  std::vector<double> plate_weight(plates.size(), 1.0);
  if (weights == "reading") {
    // Weighting a plate by its number of readings cancels the later division by that number, so
    // every reading ends up with weight 1.
    for (std::size_t k = 0; k < plates.size(); ++k) plate_weight[k] = static_cast<double>(plates[k].used_days().size());
  } else if (!weights.empty() && weights != "plate") {
    std::istringstream items(weights);
    for (std::string item; std::getline(items, item, ',');) {
      const auto eq = item.find('=');
      char* end = nullptr;
      const std::string name = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
      // Writing the test as !(w >= 0) also refuses NaN, which strtod accepts as text. Weight 0 is
      // allowed and switches a plate off in the fit. Text with no '=' such as "plates" leaves
      // value empty and is refused here too.
      const double w = std::strtod(value.c_str(), &end);
      if (name.empty() || value.empty() || *end != '\0' || !(w >= 0.0) || !std::isfinite(w))
        throw UsageError("--weights " + item + ": expected plate, reading or NAME=WEIGHT,... with weights >= 0");
      std::size_t k = 0;
      while (k < plates.size() && plates[k].Plate != name) ++k;
      if (k == plates.size()) throw UsageError("--weights " + item + ": no plate " + name + " in the readings");
      // Plates not listed keep weight 1, and a name listed twice takes its last weight.
      plate_weight[k] = w;
    }
  }
  std::vector<double> per_reading;
  double total_weight = 0.0, count = 0.0;
  for (std::size_t k = 0; k < plates.size(); ++k) {
    const auto n = static_cast<double>(plates[k].used_days().size());
    total_weight += plate_weight[k];
    count += n;
    for (std::size_t i = 0; i < plates[k].Day.size(); ++i)
      if (!plates[k].Excluded[i]) per_reading.push_back(plate_weight[k] / n);
  }
  if (!(total_weight > 0.0)) throw UsageError("--weights: every plate has weight 0");
  // Two plates with 4 and 2 readings and plate weight 1 give 1/4 and 1/2 per reading; scaled by
  // 6/2 these become 0.75 and 1.5. Each plate then counts 3 and the sum is 6, the number of
  // readings, which lets rms() divide by the plain count.
  for (double& w : per_reading) w *= count / total_weight;
  return per_reading;
}

namespace {

// The weighted residuals of the readings used, in plate order: r sqrt(w).
std::vector<double> weighted_residuals(const std::vector<PointComparison>& comparisons,
                                       const std::vector<double>& weights) {
  std::vector<double> r;
  // k runs on across the plates and advances only for readings not excluded. That is the order in
  // which reading_weights lays out its list, so the two loops must skip the same readings. The
  // square root makes each squared residual carry its weight once.
  std::size_t k = 0;
  for (const PointComparison& c : comparisons)
    for (std::size_t i = 0; i < c.Residual.size(); ++i)
      if (!c.Excluded[i]) r.push_back(c.Residual[i] * std::sqrt(weights[k++]));
  return r;
}

// Needs at least one residual: an empty list gives 0/0, which is NaN.
double rms(const std::vector<double>& r) {
  double sum = 0.0;
  for (double v : r) sum += v * v;
  return std::sqrt(sum / static_cast<double>(r.size()));
}

// One trial of the fit: turns ln(factor) into factors, runs the solver and compares with the
// plates. It also remembers the best trial, so the result does not depend on what an optimiser
// returns. The pointers are borrowed, so what they point to must outlive the object.
struct Objective {
  const Json* model;
  const std::vector<CalibrationParameter>* vary;
  const std::vector<MeasuredPoint>* plates;
  const std::vector<double>* weights;
  std::string solver;
  std::int32_t runs = 0;
  double best = std::numeric_limits<double>::infinity();
  std::vector<double> best_factors;

  std::vector<double> residuals(const std::vector<double>& log_factors) {
    std::vector<double> factors;
    // Searching in ln(factor) keeps every factor positive and treats halving and doubling as steps
    // of equal size.
    for (double x : log_factors) factors.push_back(std::exp(x));
    ++runs;
    const std::vector<double> r = weighted_residuals(
        compare_measurements(run_model(scaled_model(*model, *vary, factors), solver), *plates), *weights);
    const double value = rms(r);
    if (value < best) best = value, best_factors = factors;
    return r;
  }
  double operator()(const std::vector<double>& log_factors) { return rms(residuals(log_factors)); }
};

#ifdef CONSOL1D_HAVE_NLOPT
// Passes NLopt's plain C callback on to the Objective behind data. The gradient argument is
// ignored because BOBYQA uses no derivatives.
double nlopt_objective(unsigned n, const double* x, double*, void* data) {
  return (*static_cast<Objective*>(data))(std::vector<double>(x, x + n));
}
#endif

}  // namespace

ParameterStatistics parameter_statistics(const std::vector<std::vector<double>>& jacobian,
                                         const std::vector<double>& residuals) {
  const std::size_t n = residuals.size(), k = jacobian.empty() ? 0 : jacobian.front().size();
  ParameterStatistics st;
  // Start from the answer for undetermined parameters, so both early returns below hand back
  // infinite errors and zero correlations.
  st.Error.assign(k, std::numeric_limits<double>::infinity());
  st.Correlation.assign(k, std::vector<double>(k, 0.0));
  // With no more readings than parameters there is no spread left to estimate the error from, and
  // n - k below would be zero or wrap around, as it is unsigned.
  if (k == 0 || n <= k) return st;
  // Normal matrix J^T J, inverted by Gauss-Jordan elimination with partial pivoting.
  std::vector<std::vector<double>> a(k, std::vector<double>(2 * k, 0.0));
  for (std::size_t r = 0; r < k; ++r) {
    for (std::size_t c = 0; c < k; ++c)
      for (std::size_t i = 0; i < n; ++i) a[r][c] += jacobian[i][r] * jacobian[i][c];
    // The right half starts as the identity matrix; the row operations that turn the left half
    // into the identity turn this half into the inverse.
    a[r][k + r] = 1.0;
  }
  // The largest diagonal term sets the size against which a pivot counts as zero, so the test does
  // not depend on the units of the residuals. The negated comparison also catches NaN and a matrix
  // of zeros.
  double scale = 0.0;
  for (std::size_t r = 0; r < k; ++r) scale = std::max(scale, std::abs(a[r][r]));
  for (std::size_t c = 0; c < k; ++c) {
    std::size_t pivot = c;
    for (std::size_t r = c + 1; r < k; ++r)
      if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
    if (!(std::abs(a[pivot][c]) > 1e-13 * scale)) return st;  // singular: the readings do not fix the parameters
    std::swap(a[c], a[pivot]);
    // d and m are copies on purpose: the loops that use them overwrite the very elements they were
    // read from.
    const double d = a[c][c];
    for (double& v : a[c]) v /= d;
    for (std::size_t r = 0; r < k; ++r) {
      if (r == c) continue;
      const double m = a[r][c];
      for (std::size_t j = 0; j < 2 * k; ++j) a[r][j] -= m * a[c][j];
    }
  }
  double ssr = 0.0;
  for (double r : residuals) ssr += r * r;
  // For one parameter with Jacobian column 1, 2, 2 and a squared-residual sum of 0.02: J^T J is 9,
  // s2 is 0.02 / 2 = 0.01 and the standard error is sqrt(0.01 / 9), about 0.033.
  const double s2 = ssr / static_cast<double>(n - k);
  for (std::size_t r = 0; r < k; ++r) st.Error[r] = std::sqrt(s2 * a[r][k + r]);
  // s2 would cancel in this ratio, so it is left out; the correlation depends on the Jacobian
  // alone.
  for (std::size_t r = 0; r < k; ++r)
    for (std::size_t c = 0; c < k; ++c) st.Correlation[r][c] = a[r][k + c] / std::sqrt(a[r][k + r] * a[c][k + c]);
  return st;
}

CalibrationResult calibrate(const CalibrationRequest& request, std::ostream* notes) {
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
  // Arguments, solver and model are checked before any run, so a mistyped parameter fails at once
  // and not after a long calculation.
  const Json model = model::parse_json_text(read_text(request.ModelPath), request.ModelPath);
  // Checks every parameter against the model before the first run.
  scaled_model(model, result.Vary, std::vector<double>(result.Vary.size(), 1.0), &result.Notes);

  // The run of the unscaled model serves twice: it supplies the point ids needed to read the plate
  // file, and it gives the initial rmse.
  const ResultFile first = run_model(model, solver);
  ReadOptions reading = request.Reading;
  reading.PointIds = point_ids_of(first);
  MeasurementFile file = read_measurements_file(request.PlatesPath, reading);
  check_readings(file, &first, request.KeepOutliers);
  if (notes) write_reading_notes(*notes, file, request.PlatesPath);
  const std::vector<MeasuredPoint>& plates = file.Plates;
  const std::vector<double> weights = reading_weights(plates, request.Weights);
  result.InitialRmse = rms(weighted_residuals(compare_measurements(first, plates), weights));

  // The values follow the order in which Objective declares its members, so reordering those means
  // changing this line.
  Objective objective{&model, &result.Vary, &plates, &weights, solver, 0, std::numeric_limits<double>::infinity(), {}};
  const double lo = std::log(request.Low), hi = std::log(request.High);
  constexpr double kLogTolerance = 1e-4;  // 0.01 % in a factor
  if (result.Vary.size() == 1) {
    // The returned abscissa is not needed, since the objective has kept the best factors it saw.
    brent_minimise([&](double x) { return objective({x}); }, lo, hi, kLogTolerance);
  } else {
#ifdef CONSOL1D_HAVE_NLOPT
    const auto n = static_cast<unsigned>(result.Vary.size());
    nlopt_opt opt = nlopt_create(NLOPT_LN_BOBYQA, n);
    // The search starts at ln(factor) = 0, that is with every factor 1, the model as given.
    std::vector<double> lower(n, lo), upper(n, hi), x(n, 0.0);
    nlopt_set_lower_bounds(opt, lower.data());
    nlopt_set_upper_bounds(opt, upper.data());
    nlopt_set_min_objective(opt, nlopt_objective, &objective);
    nlopt_set_xtol_abs1(opt, kLogTolerance);
    // The limit grows with the number of parameters: three of them allow 180 solver runs.
    nlopt_set_maxeval(opt, 60 * static_cast<int>(n));
    double minimum = 0.0;
    const nlopt_result status = nlopt_optimize(opt, x.data(), &minimum);
    nlopt_destroy(opt);
    // A negative status after at least one successful trial is tolerated, and the best factors
    // found so far are used.
    if (status < 0 && objective.best_factors.empty())
      throw MissingDataError("the optimiser failed (NLopt status " + std::to_string(static_cast<int>(status)) + ")");
#endif
  }
  // Copied before the differences below, because those runs also go through the objective and
  // could replace its best factors.
  result.Factors = objective.best_factors;
  // Standard errors from the Jacobian of the weighted residuals in ln(factor), by central differences.
  {
    std::vector<double> x;
    for (double f : result.Factors) x.push_back(std::log(f));
    const std::size_t k = x.size();
    std::vector<std::vector<double>> jacobian;
    for (std::size_t c = 0; c < k; ++c) {
      std::vector<double> up = x, down = x;
      // A step of 0.01 in ln moves a factor of 1 to about 1.01005 and 0.99005. Each parameter
      // costs two solver runs, and near an end of the range the step may go past it.
      up[c] += kJacobianStep;
      down[c] -= kJacobianStep;
      const std::vector<double> ru = objective.residuals(up), rd = objective.residuals(down);
      if (jacobian.empty()) jacobian.assign(ru.size(), std::vector<double>(k, 0.0));
      for (std::size_t i = 0; i < ru.size(); ++i) jacobian[i][c] = (ru[i] - rd[i]) / (2.0 * kJacobianStep);
    }
    // The best point may have moved by a hair during the differences; the factors stay those of the optimum.
    const std::vector<double> at = weighted_residuals(
        compare_measurements(run_model(scaled_model(model, result.Vary, result.Factors), solver), plates), weights);
    // This run bypasses the objective, so it is counted by hand.
    ++objective.runs;
    const ParameterStatistics st = parameter_statistics(jacobian, at);
    // The statistics are in ln(factor), and a small change in ln f is a change of f times as much
    // in f: factor 0.8 with an error of 0.05 gives 0.04. An infinite error stays infinite.
    for (std::size_t c = 0; c < k; ++c) result.FactorErrors.push_back(result.Factors[c] * st.Error[c]);
    result.Correlation = st.Correlation;
    for (std::size_t a = 0; a < k; ++a) {
      if (!std::isfinite(st.Error[a]))
        result.Warnings.push_back(result.Vary[a].Text +
                                  ": the readings do not determine this factor (singular Jacobian)");
      for (std::size_t b = a + 1; b < k; ++b) {
        // The sign does not matter: a strong negative correlation also lets one factor make up for
        // the other. A singular Jacobian leaves the correlations at 0, so it gives only the
        // warning above.
        if (std::abs(st.Correlation[a][b]) > kInterchangeable) {
          result.Warnings.push_back(result.Vary[a].Text + " and " + result.Vary[b].Text +
                                    " are nearly interchangeable " + "(correlation " + num(st.Correlation[a][b]) +
                                    "): the readings fix only a combination of them; fix one or add readings "
                                    "that tell them apart");
        }
      }
    }
  }
  // The extra one is the first run of the model as given; the run of the calibrated model is added
  // after it.
  result.Runs = objective.runs + 1;
  result.Model = scaled_model(model, result.Vary, result.Factors);
  result.Result = run_model(result.Model, solver);
  ++result.Runs;
  result.Comparisons = compare_measurements(result.Result, plates);
  result.Rmse = rms(weighted_residuals(result.Comparisons, weights));
  result.Weights = request.Weights.empty() ? "plate" : request.Weights;
  // Keep the caller's texts: the calibrated model is the given one with scaled values.
  for (const char* key : {"result_base_name", "title"})
    if (model.contains(key)) result.Model[key] = model[key];
  return result;
}

void write_calibration(std::ostream& out, const CalibrationRequest& request, const CalibrationResult& r) {
  std::size_t readings = 0;
  for (const PointComparison& c : r.Comparisons) readings += static_cast<std::size_t>(c.Used);
  out << "calibration of " << request.ModelPath << " against " << request.PlatesPath << " (" << r.Comparisons.size()
      << " plates, " << readings << " readings, weights per " << r.Weights << "): " << r.Runs << " solver runs\n";
  for (std::size_t k = 0; k < r.Vary.size(); ++k) {
    out << "  " << r.Vary[k].Text << ": factor " << num(r.Factors[k]);
    // A singular Jacobian leaves the factor's error infinite: the readings do not fix it on its own.
    if (k < r.FactorErrors.size())
      out << " (standard error "
          << (std::isfinite(r.FactorErrors[k]) ? num(r.FactorErrors[k]) : std::string("not determined by the readings"))
          << ")";
    // Compared in ln, so the margin is about 0.1 % of the factor at either end; with LOW 0.1,
    // factors up to about 0.1001 are marked. The margin is wider than the search tolerance because
    // Brent's method approaches an end without evaluating it.
    const double f = r.Factors[k];
    if (std::abs(std::log(f) - std::log(request.Low)) < 1e-3 || std::abs(std::log(f) - std::log(request.High)) < 1e-3)
      out << " (at the end of the range " << num(request.Low) << " to " << num(request.High) << ": widen --range)";
    out << "\n";
  }
  if (r.Vary.size() > 1 && !r.Correlation.empty()) {
    out << "  correlation of the factors:";
    for (std::size_t a = 0; a < r.Vary.size(); ++a)
      for (std::size_t b = a + 1; b < r.Vary.size(); ++b)
        out << " " << r.Vary[a].Text << "/" << r.Vary[b].Text << " " << std::fixed << std::setprecision(3)
            << r.Correlation[a][b] << std::defaultfloat;
    out << "\n";
  }
  for (const std::string& note : r.Notes) out << "  note: " << note << "\n";
  out << "rmse " << num(r.InitialRmse) << " m with the model as given, " << num(r.Rmse) << " m calibrated\n";
  const double target = request.TargetDegree / 100.0;
  for (const PointComparison& c : r.Comparisons) {
    out << "point " << c.Point << " (id " << c.PointId << ")";
    // A plate name is shown only when it says more than the point's id.
    if (c.Plate != std::to_string(c.PointId)) out << ", plate " << c.Plate;
    out << ": " << c.Used << " readings, rmse " << num(c.Rmse) << " m, bias " << num(c.Bias) << " m\n";
    const double final_settlement = point_final_settlement(r.Result, c.Point);
    const double last = c.Day.back();
    // The model's own settlement that day: under --baseline first the comparison's prediction counts from the
    // plate's first reading, the final settlement from the start.
    const double then = predicted_settlement(point_total_curve(r.Result, c.Point), last);
    out << "  final settlement " << num(final_settlement) << " m; on day " << num(last) << " (last reading) "
        << num(then) << " m: " << num(final_settlement - then) << " m still to come\n";
    const std::vector<std::optional<double>> degree = point_average_degree(r.Result, c.Point);
    // The position in degree is the day number. Days without a value are skipped and the first day
    // at or above the target is kept.
    std::optional<std::size_t> reached;
    for (std::size_t i = 0; i < degree.size() && !reached; ++i)
      if (degree[i] && *degree[i] >= target) reached = i;
    if (reached) {
      out << "  " << num(request.TargetDegree) << " % of the final settlement on day " << *reached << "\n";
    } else {
      // size() - 1 is the last day of the analysis; the test for an empty list keeps the unsigned
      // subtraction from wrapping.
      out << "  " << num(request.TargetDegree) << " % of the final settlement not reached by day "
          << (degree.empty() ? 0 : degree.size() - 1) << ", the end of the analysis\n";
    }
  }
}

}  // namespace consol1d::result_tool
