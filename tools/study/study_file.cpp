// Reading a study file, sampling its design and applying a variant's values to the base model.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <numeric>
#include <random>
#include <sstream>

#include "json_codec.hpp"
#include "model.hpp"
#include "study.hpp"

namespace consol1d::study {

namespace {

// erfc works on the tail itself, so a probability far below 0.5 keeps its digits; forming it as 1
// minus a number close to 1 would cancel them away.
double normal_cdf(double x) { return 0.5 * std::erfc(-x / std::numbers::sqrt2); }

// Inverse of the standard normal distribution: a rational first guess refined by one Halley step.
double normal_quantile(double p) {
  // Coefficients stand with the highest power first, as the nested products below consume them. a
  // and b serve the centre, c and d the two tails; the denominators b and d leave out their
  // constant term, which is the 1 written in the formulas.
  static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02,  -2.759285104469687e+02,
                                 1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                 6.680131188771972e+01, -1.328068155288572e+01};
  static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                 -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                 3.754408661907416e+00};
  double x = 0;
  if (p < 0.02425) {
    const double q = std::sqrt(-2 * std::log(p));
    x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  } else if (p > 1 - 0.02425) {
    // The upper tail is the lower one mirrored: it uses 1 - p with the same c and d and turns the
    // sign, so the two branches must change together.
    const double q = std::sqrt(-2 * std::log(1 - p));
    x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
        ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  } else {
    const double q = p - 0.5, r = q * q;
    x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
        (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  }
  // e is the error of the first guess measured in probability. Multiplying by sqrt(2 pi) exp(x^2 /
  // 2) divides it by the normal density at x, which turns it into a step in x; the denominator in
  // the return adds the curvature term that makes this Halley rather than Newton.
  const double e = normal_cdf(x) - p;
  const double u = e * std::sqrt(2 * std::numbers::pi) * std::exp(x * x / 2);
  return x - u / (1 + x * u / 2);
}

// The distribution's own cumulative probability and quantile, before truncation.
double raw_cdf(const Distribution& d, double x) {
  // Divides by d.b or by d.b - d.a, so it relies on parse_distribution having refused a spread of
  // 0 and a uniform with max not above min. A list has no cumulative probability here and falls
  // through to 0.
  switch (d.kind) {
    case Distribution::Uniform:
      return std::clamp((x - d.a) / (d.b - d.a), 0.0, 1.0);
    case Distribution::Normal:
      return normal_cdf((x - d.a) / d.b);
    case Distribution::Lognormal:
      // The logarithm exists for positive x alone; a lower bound of 0 or less therefore cuts off
      // no probability from a lognormal.
      return x <= 0 ? 0.0 : normal_cdf((std::log(x) - d.a) / d.b);
    case Distribution::List:
      break;
  }
  return 0;
}

// Inverse of raw_cdf for the continuous kinds. The normal kinds need u strictly inside (0, 1); a
// list is answered by quantile before it gets here.
double raw_quantile(const Distribution& d, double u) {
  switch (d.kind) {
    case Distribution::Uniform:
      return d.a + u * (d.b - d.a);
    case Distribution::Normal:
      return d.a + d.b * normal_quantile(u);
    case Distribution::Lognormal:
      return std::exp(d.a + d.b * normal_quantile(u));
    case Distribution::List:
      break;
  }
  return 0;
}

// Uniform numbers from a 64-bit Mersenne twister, built by hand so that every platform draws the same.
struct Uniforms {
  // The standard fixes the output sequence of mt19937_64 for a given seed but not the algorithms
  // of its distribution classes, which is why next and below work on the raw engine output.
  std::mt19937_64 engine;
  explicit Uniforms(std::uint64_t seed) : engine(seed) {}
  // The shift keeps the top 53 of the 64 bits, as many as a double's significand holds. The added
  // half step keeps the result above 0: a draw of 0 gives 0.5 * 2^-53, so normal_quantile can
  // still take its logarithm.
  double next() { return (static_cast<double>(engine() >> 11) + 0.5) * 0x1p-53; }
  // Gives an index from 0 to n - 1; n must not be 0.
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(engine() % n); }
};

// Accepts integers and floating-point numbers alike, so 150 and 150.0 read the same. where is the
// JSON pointer put before the message.
double number(const ojson& j, const std::string& where) {
  if (!j.is_number()) throw StudyError(where + ": a number is required");
  return j.get<double>();
}

// Extends where by the key for the type check, so a wrong type is reported at the member itself
// and a missing member at the object around it.
double member(const ojson& obj, const char* key, const std::string& where) {
  if (!obj.contains(key)) throw StudyError(where + ": member \"" + key + "\" is required");
  return number(obj.at(key), where + "/" + key);
}

// Checks all that quantile and raw_cdf later take for granted: a list with at least one value, a
// positive spread or width, and a truncation that leaves some probability. Sampling repeats none
// of these checks.
Distribution parse_distribution(const ojson& j, const std::string& where) {
  if (!j.is_object() || !j.contains("kind") || !j.at("kind").is_string())
    throw StudyError(where + ": an object with a \"kind\" (list, uniform, normal, lognormal) is required");
  Distribution d;
  const auto kind = j.at("kind").get<std::string>();
  if (kind == "list") {
    d.kind = Distribution::List;
    if (!j.contains("values") || !j.at("values").is_array() || j.at("values").empty())
      throw StudyError(where + "/values: a non-empty list of numbers is required");
    for (std::size_t i = 0; i < j.at("values").size(); ++i)
      d.values.push_back(number(j.at("values").at(i), where + "/values/" + std::to_string(i)));
    // A list returns early, so \"min\", \"max\" and \"levels\" beside it are not read; its levels
    // are the values themselves.
    return d;
  }
  if (kind == "uniform") {
    d.kind = Distribution::Uniform;
    d.a = member(j, "min", where);
    d.b = member(j, "max", where);
    // The negated comparison also refuses equal ends, which would make raw_cdf divide by 0.
    if (!(d.b > d.a)) throw StudyError(where + ": max must be above min");
  } else if (kind == "normal" || kind == "lognormal") {
    d.kind = kind == "normal" ? Distribution::Normal : Distribution::Lognormal;
    d.a = member(j, kind == "normal" ? "mean" : "mu", where);
    d.b = member(j, kind == "normal" ? "sd" : "sigma", where);
    if (!(d.b > 0)) throw StudyError(where + ": the spread must be above 0");
  } else {
    throw StudyError(where + "/kind: \"" + kind + "\" is not list, uniform, normal or lognormal");
  }
  // For a uniform, min and max are already its ends in a and b, so lower and upper stay empty and
  // quantile does not truncate it a second time.
  if (j.contains("min") && d.kind != Distribution::Uniform) d.lower = member(j, "min", where);
  if (j.contains("max") && d.kind != Distribution::Uniform) d.upper = member(j, "max", where);
  if (d.lower && d.upper && !(*d.upper > *d.lower)) throw StudyError(where + ": max must be above min");
  if (d.lower || d.upper) {
    // Bounds may be in order and still enclose nothing a double can tell apart: a normal with mean
    // 0, sd 1 and min 50 has lo = 1 and hi = 1. It is refused because quantile would map any u to
    // that one probability.
    const double lo = d.lower ? raw_cdf(d, *d.lower) : 0.0, hi = d.upper ? raw_cdf(d, *d.upper) : 1.0;
    if (!(hi > lo)) throw StudyError(where + ": the truncation leaves no probability");
  }
  if (j.contains("levels")) {
    // The conversion cuts off a fraction before the check, so 3.7 becomes 3 levels and 0.5 becomes
    // 0 and is refused.
    d.levels = static_cast<int>(member(j, "levels", where));
    if (d.levels < 1) throw StudyError(where + "/levels: at least 1");
  }
  return d;
}

}  // namespace

// Checks the shape of the entry alone. Whether the id exists in the model, and whether the name is
// already taken, is checked by parse_study, which knows the model and the other outputs.
Output parse_output(const ojson& j, const std::string& where) {
  if (!j.is_object() || !j.contains("kind") || !j.at("kind").is_string() || !j.contains("name") ||
      !j.at("name").is_string())
    throw StudyError(where + ": an object with \"name\" and \"kind\" is required");
  Output o;
  o.name = j.at("name").get<std::string>();
  const auto kind = j.at("kind").get<std::string>();
  auto id = [&](const char* key) {
    // A whole number written as 1.0 is refused too, since JSON text with a decimal point parses as
    // floating point.
    if (!j.contains(key) || !j.at(key).is_number_integer())
      throw StudyError(where + "/" + key + ": an id (a whole number, as in the JSON model) is required");
    return j.at(key).get<int>();
  };
  auto point = [&] { o.point = id("point"); };
  if (kind == "settlement") {
    o.kind = Output::Settlement;
    point();
    o.day = member(j, "day", where);
  } else if (kind == "final_settlement") {
    o.kind = Output::FinalSettlement;
    point();
  } else if (kind == "degree_day") {
    o.kind = Output::DegreeDay;
    point();
    o.degree = member(j, "degree", where);
    // A degree of 0 is refused while 100 is allowed.
    if (!(o.degree > 0 && o.degree <= 100)) throw StudyError(where + "/degree: a percentage in (0, 100]");
  } else if (kind == "settlement_between") {
    o.kind = Output::SettlementBetween;
    point();
    // Shares the day field with the settlement kind: day holds \"from\" and day2 holds \"to\", and
    // key() relies on the same assignment.
    o.day = member(j, "from", where);
    o.day2 = member(j, "to", where);
  } else if (kind == "stage_start") {
    o.kind = Output::StageStart;
    o.stage = id("stage");
  } else {
    throw StudyError(where + "/kind: \"" + kind +
                     "\" is not settlement, final_settlement, degree_day, settlement_between or stage_start");
  }
  return o;
}

// The text is compared to tell whether a recorded value still fits, so changing its wording or
// number format makes values recorded under the old text look like those of another output.
std::string Output::key() const {
  auto n = [](double v) {
    char buf[40];
    // 17 significant digits are enough to keep any two different doubles apart in the text; 150
    // still prints as 150, while 0.1 prints as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return std::string(buf);
  };
  const std::string p = " point " + std::to_string(point);
  switch (kind) {
    case Settlement:
      return "settlement" + p + " day " + n(day);
    case FinalSettlement:
      return "final_settlement" + p;
    case DegreeDay:
      return "degree_day" + p + " degree " + n(degree);
    case SettlementBetween:
      return "settlement_between" + p + " from " + n(day) + " to " + n(day2);
    case StageStart:
      break;
  }
  return "stage_start stage " + std::to_string(stage);
}

// The text doubles as the member name that parse_study looks up in a parameter, so it has to stay
// equal to the keys of the study format.
const char* op_name(Parameter::Op op) {
  switch (op) {
    case Parameter::Scale:
      return "scale";
    case Parameter::Shift:
      return "shift";
    case Parameter::Set:
      break;
  }
  return "set";
}

namespace {

// Binary mode hands the bytes on without line-end translation. An empty file gives an empty
// string, which is left for the JSON parser to judge.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw StudyError(path + ": cannot open the file");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits first and decodes afterwards, so an escaped slash never separates tokens: \"/a~1b/0\"
// gives \"a/b\" and \"0\". The pointer \"/\" gives one empty token, and the empty pointer, which
// would mean the whole document, is refused.
std::vector<std::string> pointer_tokens(const std::string& pointer) {
  if (pointer.empty() || pointer[0] != '/') throw StudyError("\"" + pointer + "\": a JSON pointer starts with /");
  std::vector<std::string> tokens;
  std::size_t at = 1;
  while (true) {
    const auto next = pointer.find('/', at);
    const std::string raw = pointer.substr(at, next == std::string::npos ? std::string::npos : next - at);
    std::string t;  // "~1" stands for "/", "~0" for "~"
    for (std::size_t k = 0; k < raw.size(); ++k) {
      if (raw[k] == '~' && k + 1 < raw.size()) {
        t += raw[++k] == '1' ? '/' : '~';
      } else {
        t += raw[k];
      }
    }
    tokens.push_back(t);
    if (next == std::string::npos) break;
    at = next + 1;
  }
  return tokens;
}

// Writes value into a number slot: an integer slot keeps an integer when the value is whole.
void put_number(ojson& slot, double value) {
  // An integer slot holding 3 takes 4.0 as the integer 4, but 4.5 turns it into a floating-point
  // slot, and it stays one for later writes. The size limit keeps the cast well inside the range
  // of int64_t.
  if ((slot.is_number_integer()) && std::floor(value) == value && std::abs(value) < 9e15)
    slot = static_cast<std::int64_t>(value);
  else
    slot = value;
}

// Walks down one token per call and returns how many numbers it wrote. A path that leads nowhere
// returns 0 instead of throwing, and parse_study uses that 0 to recognise a pointer that matches
// nothing.
std::size_t apply_tokens(ojson& at, const std::vector<std::string>& tokens, std::size_t k, bool scale, double value) {
  if (k == tokens.size()) {
    // Objects, strings and other non-numbers at the end of the path are left as they are and not
    // counted.
    if (!at.is_number()) return 0;
    put_number(at, scale ? at.get<double>() * value : value);
    return 1;
  }
  const auto& t = tokens[k];
  std::size_t changed = 0;
  if (t == "*" && scale) {
    if (at.is_array() || at.is_object())
      for (auto& child : at) changed += apply_tokens(child, tokens, k + 1, scale, value);
    return changed;
  }
  if (at.is_object()) {
    // The test must come first: operator[] on a non-const JSON object adds a missing member, so a
    // mistyped name would otherwise grow the model.
    if (at.contains(t)) changed = apply_tokens(at[t], tokens, k + 1, scale, value);
  } else if (at.is_array() && !t.empty() && std::all_of(t.begin(), t.end(), ::isdigit)) {
    const auto i = std::stoul(t);
    // An index past the end matches nothing; without the test operator[] would extend the array
    // with nulls.
    if (i < at.size()) changed = apply_tokens(at[i], tokens, k + 1, scale, value);
  }
  return changed;
}

// Duplicate ids are kept, because parse_study counts them to find an id that names more than one
// entry. A missing list gives no ids, and entries without an integer id are passed over.
std::vector<int> model_ids(const ojson& model, const char* list) {
  std::vector<int> ids;
  if (!model.contains(list)) return ids;
  for (const auto& e : model.at(list))
    if (e.contains("id") && e.at("id").is_number_integer()) ids.push_back(e.at("id").get<int>());
  return ids;
}

std::string id_list(const std::vector<int>& ids) {
  if (ids.empty()) return "none";
  std::string t;
  for (std::size_t k = 0; k < ids.size(); ++k) {
    // Keeps messages short for large models: with 25 ids the first 20 are listed, followed by
    // \"(25 in all)\".
    if (k == 20) return t + ", … (" + std::to_string(ids.size()) + " in all)";
    t += (k ? ", " : "") + std::to_string(ids[k]);
  }
  return t;
}

}  // namespace

double quantile(const Distribution& d, double u) {
  if (d.kind == Distribution::List) {
    const auto n = d.values.size();
    // Each of the n values gets an equal share of u: with 4 values, u = 0.6 gives 2.4, cut to
    // index 2, the third value. The min keeps a u that reaches 1 on the last value instead of one
    // past it.
    return d.values[std::min(n - 1, static_cast<std::size_t>(u * static_cast<double>(n)))];
  }
  // Truncation maps u into the probability range between the bounds.
  const double lo = d.lower ? raw_cdf(d, *d.lower) : 0.0, hi = d.upper ? raw_cdf(d, *d.upper) : 1.0;
  // For a standard normal with lower bound 0, lo is 0.5 and hi is 1, so u = 0.5 becomes
  // probability 0.75 and x about 0.674, the median of the upper half.
  double x = raw_quantile(d, lo + u * (hi - lo));
  // Going through the cumulative probability and back rounds, so x can land a hair outside a
  // bound; clamping makes the bounds hold exactly.
  if (d.lower) x = std::max(x, *d.lower);
  if (d.upper) x = std::min(x, *d.upper);
  return x;
}

std::size_t apply_pointer(ojson& doc, const std::string& pointer, bool scale, double value) {
  return apply_tokens(doc, pointer_tokens(pointer), 0, scale, value);
}

// Checks the whole target before writing either number, so a throw leaves the document unchanged.
// Other stages are not moved along.
void shift_stage(ojson& doc, const std::string& pointer, double value) {
  const auto tokens = pointer_tokens(pointer);
  const auto count = doc.contains("stages") && doc.at("stages").is_array() ? doc.at("stages").size() : 0;
  // The limit of 8 digits on the index keeps std::stoul from running out of range on a long string
  // of digits.
  const bool index = tokens.size() == 2 && tokens[0] == "stages" && !tokens[1].empty() && tokens[1].size() < 9 &&
                     std::all_of(tokens[1].begin(), tokens[1].end(), ::isdigit);
  ojson* stage = index && std::stoul(tokens[1]) < count ? &doc["stages"][std::stoul(tokens[1])] : nullptr;
  if (!stage || !stage->is_object() || !stage->contains("start") || !stage->contains("end") ||
      !stage->at("start").is_number() || !stage->at("end").is_number())
    throw StudyError("\"" + pointer + "\" is not a stage of the model: a shift names /stages/K, K from 0 to " +
                     (count ? std::to_string(count - 1) : std::string("(none: the model has no stages)")));
  // A shift moves the whole construction period, so the stage keeps its duration.
  put_number((*stage)["start"], stage->at("start").get<double>() + value);
  // Start and end get the same value added, but each slot keeps or loses its integer type by
  // itself in put_number.
  put_number((*stage)["end"], stage->at("end").get<double>() + value);
}

// The order of the sections matters: parameters are tested against the loaded model, the design
// check looks at the parameters' distributions, correlations need both the parameter names and the
// design kind, and outputs need the model's ids. The first fault found throws, with its JSON
// pointer at the front.
Study parse_study(const ojson& doc, const std::string& study_dir) {
  if (!doc.is_object()) throw StudyError("the study must be a JSON object");
  Study s;
  if (!doc.contains("model") || !doc.at("model").is_string())
    throw StudyError("/model: the path of the base JSON model is required");
  s.model_path = doc.at("model").get<std::string>();
  if (!s.model_path.empty() && s.model_path[0] != '/' && !study_dir.empty())
    s.model_path = study_dir + "/" + s.model_path;
  try {
    // The model is normalised before anything refers to it, so pointers and ids are matched
    // against the document with its defaults filled in, and a parameter can address a member the
    // base file leaves out.
    s.model = model::normalised(model::parse_json_text(read_text(s.model_path), s.model_path));
  } catch (const model::ModelError& e) {
    throw StudyError(s.model_path + ": " + e.what());
  }

  // Stands in for a missing list, so \"missing\" and \"empty\" meet the same message. It is a
  // named object because params and outs are references that may bind to it.
  const ojson empty = ojson::array();
  const auto& params = doc.contains("parameters") ? doc.at("parameters") : empty;
  if (!params.is_array() || params.empty()) throw StudyError("/parameters: a non-empty list is required");
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::string where = "/parameters/" + std::to_string(i);
    const auto& p = params.at(i);
    if (!p.is_object() || !p.contains("name") || !p.at("name").is_string())
      throw StudyError(where + ": an object with a \"name\" is required");
    Parameter par;
    par.name = p.at("name").get<std::string>();
    for (const auto& other : s.parameters)
      if (other.name == par.name) throw StudyError(where + "/name: \"" + par.name + "\" is used twice");
    // Counts the keys present instead of taking the first one found, so a parameter carrying both
    // \"set\" and \"scale\" is refused and neither is silently ignored.
    const int ops = int(p.contains("set")) + int(p.contains("scale")) + int(p.contains("shift"));
    if (ops != 1)
      throw StudyError(
          where + ": exactly one of \"set\", \"scale\" and \"shift\" (a JSON pointer or a list of them) is required");
    par.op = p.contains("scale") ? Parameter::Scale : p.contains("shift") ? Parameter::Shift : Parameter::Set;
    const std::string op_where = where + "/" + op_name(par.op);
    const auto& ptr = p.at(op_name(par.op));
    if (ptr.is_string()) {
      par.pointers.push_back(ptr.get<std::string>());
    } else if (ptr.is_array() && !ptr.empty() &&
               std::all_of(ptr.begin(), ptr.end(), [](const ojson& x) { return x.is_string(); })) {
      for (const auto& x : ptr) par.pointers.push_back(x.get<std::string>());
    } else {
      throw StudyError(op_where + ": a JSON pointer or a non-empty list of them is required");
    }
    if (!p.contains("distribution")) throw StudyError(where + "/distribution: required");
    par.dist = parse_distribution(p.at("distribution"), where + "/distribution");
    // A pointer that matches nothing in the base model is a typing error, caught before any variant.
    for (std::size_t k = 0; k < par.pointers.size(); ++k) {
      const std::string at = ptr.is_array() ? op_where + "/" + std::to_string(k) : op_where;
      // Each pointer is tried on a fresh copy, because a trial set really writes 1 into the
      // document and must reach neither s.model nor the next trial. Scaling by 1 and shifting by 0
      // run the same code that apply_parameters uses later.
      ojson probe = s.model;
      try {
        if (par.op == Parameter::Shift)
          shift_stage(probe, par.pointers[k], 0.0);
        else if (apply_pointer(probe, par.pointers[k], par.op == Parameter::Scale, 1.0) == 0)
          throw StudyError("\"" + par.pointers[k] + "\" matches no number of the model");
      } catch (const StudyError& e) {
        // Thrown again with the position in the study file in front, since the inner message knows
        // just the pointer text.
        throw StudyError(at + ": " + e.what());
      }
    }
    s.parameters.push_back(std::move(par));
  }

  if (!doc.contains("design") || !doc.at("design").is_object()) throw StudyError("/design: required");
  const auto& d = doc.at("design");
  const auto kind = d.contains("kind") && d.at("kind").is_string() ? d.at("kind").get<std::string>() : "";
  if (kind == "grid")
    s.design.kind = Design::Grid;
  else if (kind == "latin_hypercube")
    s.design.kind = Design::LatinHypercube;
  else if (kind == "monte_carlo")
    s.design.kind = Design::MonteCarlo;
  else
    throw StudyError("/design/kind: grid, latin_hypercube or monte_carlo is required");
  if (s.design.kind != Design::Grid) {
    s.design.samples = static_cast<int>(member(d, "samples", "/design"));
    if (s.design.samples < 1) throw StudyError("/design/samples: at least 1");
  } else {
    // A grid takes its size from the lists and levels, so \"samples\" is not read for it. levels
    // is 0 when the distribution gave none.
    for (std::size_t i = 0; i < s.parameters.size(); ++i)
      if (s.parameters[i].dist.kind != Distribution::List && s.parameters[i].dist.levels == 0)
        throw StudyError("/parameters/" + std::to_string(i) +
                         "/distribution: a grid needs a list or \"levels\" of a continuous distribution");
  }
  if (d.contains("seed")) {
    const auto& seed = d.at("seed");
    // The unsigned test comes first so that a seed above the int64_t range is not read as a signed
    // number, where it could turn negative.
    if (!seed.is_number_integer() || (!seed.is_number_unsigned() && seed.get<std::int64_t>() < 0))
      throw StudyError("/design/seed: a whole number from 0");
    s.design.seed = d.at("seed").get<std::uint64_t>();
  }

  if (doc.contains("correlations")) {
    const auto& cs = doc.at("correlations");
    if (!cs.is_array()) throw StudyError("/correlations: a list is required");
    if (!cs.empty() && s.design.kind == Design::Grid) throw StudyError("/correlations: a grid has no correlations");
    for (std::size_t i = 0; i < cs.size(); ++i) {
      const std::string where = "/correlations/" + std::to_string(i);
      const auto& c = cs.at(i);
      if (!c.is_object() || !c.contains("parameters") || !c.at("parameters").is_array() ||
          c.at("parameters").size() != 2)
        throw StudyError(where + "/parameters: two parameter names are required");
      RankCorrelation rc;
      // Lets the loop fill first and second in the order the names are written. That order
      // matters: sample_design re-orders the second parameter and leaves the first alone.
      std::size_t* slots[] = {&rc.first, &rc.second};
      for (std::size_t k = 0; k < 2; ++k) {
        const auto name = c.at("parameters").at(k).get<std::string>();
        const auto it =
            std::find_if(s.parameters.begin(), s.parameters.end(), [&](const Parameter& p) { return p.name == name; });
        if (it == s.parameters.end()) throw StudyError(where + ": no parameter \"" + name + "\"");
        *slots[k] = static_cast<std::size_t>(it - s.parameters.begin());
      }
      rc.rho = member(c, "rank", where);
      // The limits -1 and 1 are themselves excluded, which keeps r in sample_design inside (-1, 1)
      // and its square root real.
      if (rc.first == rc.second || !(std::abs(rc.rho) < 1))
        throw StudyError(where + ": two different parameters and a rank correlation in (-1, 1)");
      s.correlations.push_back(rc);
    }
  }

  const auto& outs = doc.contains("outputs") ? doc.at("outputs") : empty;
  if (!outs.is_array() || outs.empty()) throw StudyError("/outputs: a non-empty list is required");
  // Points and stages are named by their ids, as in the JSON model; an id the model lacks is refused with
  // the valid ones, so a study written with positions in mind cannot pass silently.
  const auto point_ids = model_ids(s.model, "calc_points"), stage_ids = model_ids(s.model, "stages");
  for (std::size_t i = 0; i < outs.size(); ++i) {
    const std::string where = "/outputs/" + std::to_string(i);
    s.outputs.push_back(parse_output(outs.at(i), where));
    const auto& o = s.outputs.back();
    // The output was already appended, so the loop stops one short of the end and does not compare
    // it with itself.
    for (std::size_t k = 0; k + 1 < s.outputs.size(); ++k)
      if (s.outputs[k].name == o.name) throw StudyError(where + "/name: \"" + s.outputs[k].name + "\" is used twice");
    const auto& ids = o.uses_point() ? point_ids : stage_ids;
    const int id = o.uses_point() ? o.point : o.stage;
    const char* what = o.uses_point() ? "calculation point" : "stage";
    const std::string at = where + (o.uses_point() ? "/point: " : "/stage: ") + std::to_string(id);
    // Counted rather than searched, because the two failures differ: 0 means an unknown id, and 2
    // or more means an ambiguous one.
    const auto held = std::count(ids.begin(), ids.end(), id);
    if (held == 0) throw StudyError(at + " is not a " + what + " id of the model (its ids: " + id_list(ids) + ")");
    if (held > 1)
      throw StudyError(at + ": " + std::to_string(held) + " " + what +
                       "s of the model have this id, so it names none of them");
  }
  if (doc.contains("keep")) {
    const auto& k = doc.at("keep");
    if (!k.is_string() || (k.get<std::string>() != "outputs" && k.get<std::string>() != "all"))
      throw StudyError("/keep: \"outputs\" (the default) or \"all\" is required");
    s.keep_all = k.get<std::string>() == "all";
  }
  return s;
}

Study read_study(const std::string& path) {
  // The folder of the study file is passed on so that a relative model path is resolved against
  // it; a bare file name gives \".\", the current folder.
  const auto slash = path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  ojson doc;
  try {
    // Parse errors were already given the path as an argument and are converted as they are, while
    // the errors of parse_study below get the path put in front.
    doc = model::parse_json_text(read_text(path), path);
  } catch (const model::ModelError& e) {
    throw StudyError(e.what());
  }
  try {
    return parse_study(doc, dir);
  } catch (const StudyError& e) {
    throw StudyError(path + ": " + e.what());
  }
}

// Works in two stages for sampled designs: first probabilities u per parameter, re-ordered for the
// correlations, then values through quantile. The result depends on the study alone, so the same
// study gives the same rows in the same order.
std::vector<std::vector<double>> sample_design(const Study& s) {
  const std::size_t m = s.parameters.size();
  std::vector<std::vector<double>> rows;
  if (s.design.kind == Design::Grid) {
    // Every combination; the first parameter varies slowest.
    std::vector<std::vector<double>> levels(m);
    for (std::size_t j = 0; j < m; ++j) {
      const auto& d = s.parameters[j].dist;
      if (d.kind == Distribution::List) {
        levels[j] = d.values;
      } else {
        // Uses the midpoints of equal-probability classes: 4 levels sit at u = 0.125, 0.375, 0.625
        // and 0.875. This stays clear of 0 and 1, where an untruncated normal has no finite value.
        for (int i = 1; i <= d.levels; ++i) levels[j].push_back(quantile(d, (i - 0.5) / d.levels));
      }
    }
    // One position per parameter, counted like an odometer. It relies on each parameter having at
    // least one level, which parse_study ensures.
    std::vector<std::size_t> at(m, 0);
    while (true) {
      std::vector<double> row(m);
      for (std::size_t j = 0; j < m; ++j) row[j] = levels[j][at[j]];
      rows.push_back(std::move(row));
      // Advances the last parameter and, when it wraps to 0, carries to the one before. With 2 and
      // 3 levels the positions run 00, 01, 02, 10, 11, 12; the next step wraps both, j reaches 0
      // and the loop ends after 6 rows.
      std::size_t j = m;
      while (j > 0 && ++at[j - 1] == levels[j - 1].size()) at[--j] = 0;
      if (j == 0) break;
    }
    return rows;
  }

  const auto n = static_cast<std::size_t>(s.design.samples);
  // A single stream feeds the whole design, parameter by parameter and then correlation by
  // correlation. Adding, removing or re-ordering draws changes the numbers that follow for the
  // same seed.
  Uniforms rng(s.design.seed);
  std::vector<std::vector<double>> u(m, std::vector<double>(n));  // probabilities by parameter
  for (std::size_t j = 0; j < m; ++j) {
    if (s.design.kind == Design::LatinHypercube) {
      // One value in each of n equal-probability strata, the strata in random order.
      std::vector<std::size_t> perm(n);
      std::iota(perm.begin(), perm.end(), std::size_t{0});
      // Fisher-Yates shuffle from the back: position i - 1 swaps with a position from 0 to i - 1,
      // itself included. With n = 10, a row whose perm is 3 then gets a u in the stratum from 0.3
      // to 0.4.
      for (std::size_t i = n; i > 1; --i) std::swap(perm[i - 1], perm[rng.below(i)]);
      for (std::size_t i = 0; i < n; ++i)
        u[j][i] = (static_cast<double>(perm[i]) + rng.next()) / static_cast<double>(n);
    } else {
      for (std::size_t i = 0; i < n; ++i) u[j][i] = rng.next();
    }
  }
  // A rank correlation re-orders the second parameter's probabilities (its values and strata stay) by
  // a normal score correlated with the first; r = 2 sin(pi rho / 6) turns Spearman's rho into the
  // normal correlation that gives it.
  for (const auto& c : s.correlations) {
    // For rho = 0.5 this gives r = 2 sin(pi / 12), about 0.518. Entries are applied in the order
    // of the study file, each reading the probabilities as the earlier ones left them.
    const double r = 2 * std::sin(std::numbers::pi * c.rho / 6);
    std::vector<double> score(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double e = normal_quantile(rng.next());
      // With independent standard normal inputs the weights r and sqrt(1 - r^2) keep the score's
      // variance at 1 and give it correlation r with the first parameter's normal score.
      score[i] = r * normal_quantile(u[c.first][i]) + std::sqrt(1 - r * r) * e;
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return score[x] < score[y]; });
    std::vector<double> sorted = u[c.second];
    std::sort(sorted.begin(), sorted.end());
    // The row with the k-th lowest score gets the k-th lowest probability of the second parameter.
    // The same numbers are merely dealt out anew, so a Latin hypercube still has one value in each
    // stratum.
    for (std::size_t k = 0; k < n; ++k) u[c.second][order[k]] = sorted[k];
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::vector<double> row(m);
    // Converted last, so the re-ordering above needs no knowledge of the distributions. For a list
    // it is the position in the list, not the size of the value, that follows u.
    for (std::size_t j = 0; j < m; ++j) row[j] = quantile(s.parameters[j].dist, u[j][i]);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Starts from a copy of the base model, so variants do not influence each other. row must hold one
// value per parameter, in the order of s.parameters.
ojson apply_parameters(const Study& s, const std::vector<double>& row) {
  ojson doc = s.model;
  // Parameters act in the order of the study file on the same document, so a scale after a set of
  // the same number multiplies the value just set: set 2, then scale 3, gives 6.
  for (std::size_t j = 0; j < s.parameters.size(); ++j)
    for (const auto& pointer : s.parameters[j].pointers) {
      if (s.parameters[j].op == Parameter::Shift)
        shift_stage(doc, pointer, row[j]);
      else
        apply_pointer(doc, pointer, s.parameters[j].op == Parameter::Scale, row[j]);
    }
  return doc;
}

}  // namespace consol1d::study
