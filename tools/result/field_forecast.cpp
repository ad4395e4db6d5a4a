// Forecasts of the final settlement from a measured curve: Asaoka's construction on equal intervals and the
// hyperbolic fit, with the coefficients of consolidation their time scales imply.
#include <algorithm>
#include <cmath>
#include <iomanip>
#include <limits>
#include <numbers>
#include <ostream>
#include <sstream>

#include "field_data.hpp"
#include "result_tool.hpp"

namespace consol1d::result_tool {
namespace {

// Least-squares line y = intercept + slope x.
struct Line {
  double Intercept = 0.0, Slope = 0.0;
  double SlopeError = 0.0;  // residual scatter floored at kReadingSigma, over sqrt(Sxx)
};
// Fits y on x from sums about the means, so x and y must be equally long. For x = 1, 2, 3 and y =
// 2, 3, 4 the means are 2 and 3, sxx and sxy are both 2, and the line has slope 1 and intercept 1.
Line least_squares(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double mx = 0.0, my = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  double sxx = 0.0, sxy = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sxx += (x[i] - mx) * (x[i] - mx);
    sxy += (x[i] - mx) * (y[i] - my);
  }
  // Sxx divides both the slope and its error. It is exactly zero for a single point, for equal x
  // values and for empty input, so all three end here instead of returning NaN.
  if (sxx == 0.0) throw std::invalid_argument("the readings in the window do not change: no line can be fitted");
  const double slope = sxy / sxx, intercept = my - slope * mx;
  double ssr = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double r = y[i] - intercept - slope * x[i];
    ssr += r * r;
  }
  // Two fitted parameters leave n - 2 degrees of freedom. Two points lie exactly on their line and
  // would give zero scatter, so the floor keeps the error from claiming more precision than
  // kReadingSigma allows.
  const double sigma = std::max(x.size() > 2 ? std::sqrt(ssr / (n - 2.0)) : 0.0, kReadingSigma);
  return {intercept, slope, sigma / std::sqrt(sxx)};
}

// Uses six significant digits rather than six decimals, so very small or very large values switch
// to exponent form.
std::string num(double v) {
  std::ostringstream text;
  text << std::setprecision(6) << v;
  return text.str();
}

std::string percent(double ratio) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << 100.0 * ratio << " %";
  return text.str();
}

}  // namespace

// Values come from interpolate at from + k dt, and a remainder shorter than dt at the window end
// is dropped: days 0 to 10 with dt 3 give readings on days 0, 3, 6 and 9.
std::vector<double> resample(const std::vector<double>& day, const std::vector<double>& value, double from, double to,
                             double dt) {
  std::vector<double> out;
  // Written as a negation so that a NaN dt is caught too. An empty result is the answer to a bad
  // interval or a reversed window; asaoka_fit turns it into an error.
  if (!(dt > 0.0) || to < from) return out;
  // A tolerance of a millionth of an interval keeps a window end that is a whole number of intervals.
  const auto count = static_cast<std::int64_t>(std::floor((to - from) / dt + 1e-6)) + 1;
  // Each day is computed from k rather than by adding dt repeatedly, so rounding does not build up
  // along the window.
  for (std::int64_t k = 0; k < count; ++k) out.push_back(interpolate(day, value, from + static_cast<double>(k) * dt));
  return out;
}

// Plots each resampled settlement against the one before it and fits a line; the settlement that
// reproduces itself on that line is the final one. Readings 0.10, 0.15, 0.175 give the pairs
// (0.10, 0.15) and (0.15, 0.175), so beta1 = 0.5, beta0 = 0.10 and the final settlement is 0.10 /
// (1 - 0.5) = 0.20.
AsaokaFit asaoka_fit(const std::vector<double>& day, const std::vector<double>& value, double from, double to,
                     double dt) {
  // Tested before resampling, because resample answers a bad dt with an empty vector and the
  // message below would then blame the number of readings.
  if (!(dt > 0.0)) throw std::invalid_argument("the interval dt must be positive");
  const std::vector<double> s = resample(day, value, from, to, dt);
  if (s.size() < 3) {
    throw std::invalid_argument("an interval of " + num(dt) + " days gives " + std::to_string(s.size()) +
                                " resampled readings between days " + num(from) + " and " + num(to) +
                                ": Asaoka's construction needs at least 3");
  }
  const std::vector<double> previous(s.begin(), s.end() - 1), next(s.begin() + 1, s.end());
  const Line line = least_squares(previous, next);
  AsaokaFit fit;
  fit.Dt = dt;
  fit.Points = static_cast<std::int32_t>(s.size());
  fit.Beta0 = line.Intercept;
  fit.Beta1 = line.Slope;
  fit.Beta1Error = line.SlopeError;
  fit.Previous = previous;
  fit.Next = next;
  // Time holds the day of the later reading of each pair, so it runs parallel to Previous and
  // Next; check_regimes fits the residuals against it and relies on the equal lengths.
  for (std::size_t k = 1; k < s.size(); ++k) fit.Time.push_back(from + static_cast<double>(k) * dt);
  // With beta1 at 1 or above the recurrence has no limit to approach, and at 0 or below it does
  // not decay smoothly. FinalSettlement then stays empty, which callers also use as the sign that
  // the logarithm of beta1 must not be taken.
  if (fit.Beta1 > 0.0 && fit.Beta1 < 1.0) fit.FinalSettlement = fit.Beta0 / (1.0 - fit.Beta1);
  return fit;
}

// Two-sided 5 % critical value of Student's t, tabulated for 1 to 10 degrees of freedom and
// expanded in 1/dof beyond that.
double student_t_critical(int dof) {
  static constexpr double kTable[] = {12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228};
  // Infinity means that no t value can exceed the limit, so a trend without degrees of freedom is
  // not called significant.
  if (dof < 1) return std::numeric_limits<double>::infinity();
  if (dof <= 10) return kTable[dof - 1];
  // Cornish-Fisher expansion about the normal quantile to the third order in 1/dof: within 0.0002 from 11
  // degrees of freedom on (the second order alone is 0.002 low at 11).
  const double z = 1.959964, v = dof;
  // Here z is the 97.5 % normal quantile. At 11 degrees of freedom the terms are 1.95996 + 0.21566
  // + 0.02333 + 0.00192 = 2.2009, which continues the table's falling sequence after 2.228.
  return z + (z * z * z + z) / (4.0 * v) + (5.0 * std::pow(z, 5) + 16.0 * z * z * z + 3.0 * z) / (96.0 * v * v) +
         (3.0 * std::pow(z, 7) + 19.0 * std::pow(z, 5) + 17.0 * z * z * z - 15.0 * z) / (384.0 * v * v * v);
}

// Looks for a change of behaviour in two independent ways: a time trend in the residuals of the
// whole line, and a difference in beta1 between the halves of the window. The fit passed as whole
// must have been made with the same from and dt, since the halves are laid out from its point
// count.
RegimeCheck check_regimes(const std::vector<double>& day, const std::vector<double>& value, double from, double to,
                          double dt, const AsaokaFit& whole) {
  RegimeCheck c;
  // Residuals of the whole window's line against time: one regime leaves no trend in them.
  const std::size_t n = whole.Next.size();
  std::vector<double> residual(n);
  for (std::size_t k = 0; k < n; ++k) residual[k] = whole.Next[k] - whole.Beta0 - whole.Beta1 * whole.Previous[k];
  // Three pairs are the fewest that leave one degree of freedom for the trend line. Below that the
  // trend fields keep their defaults and Trend is not set here.
  if (n >= 3) {
    const Line trend = least_squares(whole.Time, residual);
    c.TrendSlope = trend.Slope;
    c.TrendError = trend.SlopeError;
    c.TrendT = trend.Slope / trend.SlopeError;
    // The count is of pairs, not readings: 11 resampled readings make 10 pairs, 8 degrees of
    // freedom and a limit of 2.306.
    c.TrendCritical = student_t_critical(static_cast<int>(n) - 2);
    c.Trend = std::abs(c.TrendT) > c.TrendCritical;
  }
  // The halves share the middle resampled reading; each needs 3 pairs for a standard error.
  const std::int32_t last = whole.Points - 1, middle = last / 2;
  // Seven resampled readings are the fewest that pass: last is 6, middle is 3, and each half has 3
  // pairs. With six, middle is 2 and Tested is not set. With 11 readings the halves have 5 pairs
  // each.
  if (middle >= 3 && last - middle >= 3) {
    c.Tested = true;
    c.FirstFrom = from;
    // The limits are rebuilt from whole intervals, so SecondTo can fall short of the requested
    // window end. Each half is then a whole number of intervals long, and the tolerance in
    // resample keeps its last reading.
    c.FirstTo = c.SecondFrom = from + middle * dt;
    c.SecondTo = from + last * dt;
    c.First = asaoka_fit(day, value, c.FirstFrom, c.FirstTo, dt);
    c.Second = asaoka_fit(day, value, c.SecondFrom, c.SecondTo, dt);
    c.Beta1Difference = std::abs(c.First.Beta1 - c.Second.Beta1);
    // Errors of the two halves combine as the root of the sum of squares: 0.03 and 0.04 give 0.05,
    // so beta1 must differ by more than 0.10 for the halves to count as different.
    c.CombinedError = std::hypot(c.First.Beta1Error, c.Second.Beta1Error);
    c.HalvesDiffer = c.Beta1Difference > 2.0 * c.CombinedError;
  }
  (void)to;
  return c;
}

// First term of Terzaghi's series: 1 - U ~ exp(-pi^2 cv t / (4 H^2)), so beta1 = exp(-pi^2 cv dt / (4 H^2)).
double asaoka_cv(const AsaokaFit& fit, double drainage_path) {
  // Needs beta1 between 0 and 1: its logarithm is then negative and the leading minus makes cv
  // positive. A drainage path of 1 m, dt 10 days and beta1 0.5 give 4 * 0.6931 / (9.8696 * 10) =
  // 0.0281 m2/day.
  return -4.0 * drainage_path * drainage_path * std::log(fit.Beta1) / (std::numbers::pi * std::numbers::pi * fit.Dt);
}

// Equal-strain radial drainage: 1 - U = exp(-8 ch t / (De^2 F)), so beta1 = exp(-8 ch dt / (De^2 F)).
double asaoka_ch(const AsaokaFit& fit, double De, double F) {
  // Has the same requirement on beta1. De 1 m, F 2, dt 10 days and beta1 0.5 give 2 * 0.6931 / 80
  // = 0.0173 m2/day.
  return -De * De * F * std::log(fit.Beta1) / (8.0 * fit.Dt);
}

// Fits t/s against t, with both measured from the load start, using the original readings rather
// than resampled ones. Readings of 0.10 m at t = 20 and 0.15 m at t = 60 have t/s of 200 and 400,
// so b = 200 / 40 = 5 and the plain limit 1/b is 0.20 m of further settlement.
HyperbolicFit hyperbolic_fit(const std::vector<double>& day, const std::vector<double>& value, double load_start,
                             double load_start_settlement, double from, double to, const HyperbolicTheory& theory) {
  std::vector<double> x, y;
  for (std::size_t i = 0; i < day.size(); ++i) {
    const double t = day[i] - load_start, s = value[i] - load_start_settlement;
    // The window is compared in calendar days, the rest in values relative to the load start.
    // Readings with no elapsed time or no settlement since then are skipped, because t/s would be
    // undefined or negative.
    if (day[i] < from || day[i] > to || t <= 0.0 || s <= 0.0) continue;
    x.push_back(t);
    y.push_back(t / s);
  }
  // Thrown as invalid_argument, as least_squares does, so that write_forecast can report the
  // hyperbola as unavailable and still go on.
  if (x.size() < 3) {
    throw std::invalid_argument("the hyperbolic fit needs at least 3 readings after the load start (day " +
                                num(load_start) + ") that have settled since; the window has " +
                                std::to_string(x.size()));
  }
  const Line line = least_squares(x, y);
  HyperbolicFit fit;
  fit.Points = static_cast<std::int32_t>(x.size());
  fit.A = line.Intercept;
  fit.B = line.Slope;
  // A zero or negative slope gives no finite positive limit, so both finals stay empty. Otherwise
  // the settlement at load start is added back, which puts them on the same datum as the readings
  // and Asaoka's result.
  if (fit.B > 0.0) {
    fit.PlainFinal = load_start_settlement + 1.0 / fit.B;
    fit.CorrectedFinal = load_start_settlement + theory.Lambda / fit.B;
  }
  return fit;
}

// With s = sf U and T/U = A_T + lambda T: t/s = A_T H^2/(cv sf) + (lambda/sf) t, so b = lambda/sf and
// a = A_T H^2/(cv sf), which gives cv = A_T H^2 b/(a lambda); radially T = 8 ch t/(De^2 F) instead.
double hyperbolic_cv(const HyperbolicFit& fit, double drainage_path) {
  // The vertical constants are fixed here whatever theory the fit was given, so the caller has to
  // check that the fit was vertical and that A is positive.
  const HyperbolicTheory& th = kHyperbolicVertical;
  return th.Intercept * drainage_path * drainage_path * fit.B / (fit.A * th.Lambda);
}
double hyperbolic_ch(const HyperbolicFit& fit, double De, double F) {
  const HyperbolicTheory& th = kHyperbolicRadial;
  // The radial time factor replaces H^2/cv by De^2 F/(8 ch) in the relation for a, which brings
  // the 8 into the divisor. The fit must have used the radial theory and have a positive A.
  return th.Intercept * De * De * F * fit.B / (8.0 * fit.A * th.Lambda);
}

// Requires n above 1, since n = 1 divides by zero. For n = 20 it gives 400/399 * 2.9957 -
// 1199/1600 = 2.254.
double ideal_drain_factor(double n) {
  const double n2 = n * n;
  return n2 / (n2 - 1.0) * std::log(n) - (3.0 * n2 - 1.0) / (4.0 * n2);
}

// The stage block keeps elements 1..7 of each sublayer's drain record: De, dw, n, then by drain method the
// ideal factor, smear, well resistance and the total; element 7 is the total the solver used unless the
// method keeps only F(n) (element 4, elements 5..7 zero).
PointDrain point_drain(const ResultFile& file, std::int32_t p) {
  const ResultModel& m = file.Model;
  PointDrain best;
  // Starting below zero lets the first drained sublayer win even when its final settlement is 0,
  // as it is for every sublayer if the file has no point results. The strict comparison further
  // down keeps the earlier sublayer on a tie.
  double best_final = -1.0;
  std::vector<std::pair<double, double>> seen;
  for (std::int32_t j = 1; j <= m.SublayerCount(p); ++j) {
    const std::int64_t row = m.point_row(p, j);
    const double de = file.Stages.DrainFactorStore(DrainReportSlot::De, row),
                 dw = file.Stages.DrainFactorStore(DrainReportSlot::Dw, row);
    // Skips sublayers without a usable drain, NaN included. Requiring De above dw also guarantees
    // the n > 1 that ideal_drain_factor needs.
    if (!(de > 0.0) || !(dw > 0.0) || !(de > dw)) continue;
    const double total = file.Stages.DrainFactorStore(DrainReportSlot::Total, row);
    const double F = total > 0.0 ? total : file.Stages.DrainFactorStore(DrainReportSlot::Fn, row);
    // Every drained sublayer is remembered, because the chosen one is known only after the loop
    // and the comparison for Differs has to be made against it.
    seen.emplace_back(de, F);
    const double final_settlement =
        file.Layout.Blocks.PointResults ? file.PointResults.CumFinalSettlementByStage(m.StageCount, row) : 0.0;
    if (final_settlement > best_final) {
      best_final = final_settlement;
      // Slot Fn is F(n) as the drain method defines it (ln n - 0.75 for large n in one method); a method
      // that keeps no F(n) there leaves 0, and Barron's F(n) of n = De/dw stands in.
      const double fn = file.Stages.DrainFactorStore(DrainReportSlot::Fn, row);
      best = {true, j, de, fn > 0.0 ? fn : ideal_drain_factor(de / dw), F, false};
    }
  }
  for (const auto& [de, F] : seen) {
    // The tolerance is relative to the chosen record, so rounding in stored values is not reported
    // as a different drain.
    if (std::abs(de - best.De) > 1e-9 * best.De || std::abs(F - best.F) > 1e-9 * best.F) best.Differs = true;
  }
  return best;
}

LoadStart load_start_for(const ResultFile& file, double from, const std::optional<double>& given) {
  // A day given by the user serves for both time and settlement, and stage 0 tells the report that
  // no stage belongs to it.
  if (given) return {*given, *given, 0, false};
  LoadStart start;
  double stage_start = 0.0;
  const std::vector<StagePeriod> periods = stage_periods(file);
  for (std::size_t k = 0; k < periods.size(); ++k) {
    const auto d = static_cast<double>(periods[k].Start);
    // Keeps the latest stage starting on or before the window start; of stages starting on the
    // same day the later in order wins. The test for stage 0 accepts the first candidate whatever
    // its day. If none qualifies, the default LoadStart is returned.
    if (d <= from && (start.Stage == 0 || d >= stage_start)) {
      stage_start = d;
      // A load placed over a construction period acts, late in consolidation, as if placed at its middle.
      const bool ramp = periods[k].End > periods[k].Start && static_cast<double>(periods[k].End) <= from;
      // A stage built from day 10 to 30 with a window from day 50 gives time zero on day 20 but
      // reads the settlement on day 10, since settlement during construction belongs to the load.
      // With a window from day 25 construction is unfinished, so both are day 10.
      start = {ramp ? 0.5 * (d + periods[k].End) : d, d, static_cast<std::int32_t>(k + 1), ramp};
    }
  }
  return start;
}

namespace {

void warn_stage_changes(std::ostream& warn, const ResultFile& file, double from, double to, bool allow_start) {
  const std::vector<StagePeriod> periods = stage_periods(file);
  for (std::size_t k = 0; k < periods.size(); ++k) {
    const std::int32_t id = file.Model.StageId(static_cast<std::int32_t>(k + 1));
    const StagePeriod& period = periods[k];
    // A stage start strictly inside the window is refused unless allowed, and then still draws the
    // warning below. A start exactly on either window limit passes, and a stage end inside the
    // window is no more than a warning.
    if (from < period.Start && period.Start < to && !allow_start) {
      throw WindowError("stage " + std::to_string(k + 1) + " (id " + std::to_string(id) + ") starts on day " +
                        std::to_string(period.Start) + ", inside the window (days " + num(from) + " to " + num(to) +
                        "): the readings mix two loadings; end the window before it or start it after the stage "
                        "(--allow-stage-in-window forecasts anyway)");
    }
    for (const auto& [what, d] : {std::pair{"starts", period.Start}, std::pair{"ends", period.End}}) {
      if (from < d && d < to) {
        warn << "consol1d-result: warning: stage " << k + 1 << " (id " << id << ") " << what << " on day " << d
             << ", inside the window (days " << num(from) << " to " << num(to)
             << "): the readings mix two loadings and the forecasts do not hold\n";
      }
    }
    // Covers a window wholly within one construction period, which the loop above misses because
    // neither the start nor the end then lies strictly inside.
    if (period.Start <= from && to <= period.End && period.End > period.Start) {
      warn << "consol1d-result: warning: the window lies in the loading period of stage " << k + 1 << " (id " << id
           << ", days " << period.Start << " to " << period.End << "): the forecasts assume a load in place\n";
    }
  }
}

std::string final_text(const AsaokaFit& fit) {
  return fit.FinalSettlement ? num(*fit.FinalSettlement) + " m" : std::string("none (beta1 not between 0 and 1)");
}

// One consolidation regime in the window: the halves agree on beta1 within twice their combined standard error
// and the residuals of the whole line have no trend on time (t test at 5 %).
void write_regime_check(std::ostream& out, std::ostream& warn, const std::vector<double>& day,
                        const std::vector<double>& s, double from, double to, double dt, const AsaokaFit& fit,
                        bool allow) {
  const RegimeCheck c = check_regimes(day, s, from, to, dt, fit);
  out << "one-regime check:\n";
  if (c.Tested) {
    out << "  first half, days " << num(c.FirstFrom) << " to " << num(c.FirstTo) << ": beta1 " << num(c.First.Beta1)
        << " (standard error " << num(c.First.Beta1Error) << "), final settlement " << final_text(c.First) << "\n";
    out << "  second half, days " << num(c.SecondFrom) << " to " << num(c.SecondTo) << ": beta1 " << num(c.Second.Beta1)
        << " (standard error " << num(c.Second.Beta1Error) << "), final settlement " << final_text(c.Second) << "\n";
    out << "  beta1 differs by " << num(c.Beta1Difference) << ", twice the combined standard error is "
        << num(2.0 * c.CombinedError) << (c.HalvesDiffer ? ": the halves differ" : "") << "\n";
  } else {
    // Four readings here correspond to the three pairs that check_regimes demands of each half.
    out << "  halves not compared: each needs at least 4 resampled readings (take a shorter --dt)\n";
  }
  out << "  residual trend " << num(c.TrendSlope) << " m/day (standard error " << num(c.TrendError) << ", t "
      << num(c.TrendT) << ", 5 % critical " << num(c.TrendCritical) << ")" << (c.Trend ? ": significant" : "") << "\n";
  if (!c.HalvesDiffer && !c.Trend) return;
  std::string why = c.HalvesDiffer ? "the halves' beta1 differ by more than twice their combined standard error" : "";
  if (c.Trend) why += std::string(why.empty() ? "" : " and ") + "the residuals trend with time";
  const std::string message = "more than one consolidation regime in the window (days " + num(from) + " to " + num(to) +
                              "): " + why + "; the forecasts of the halves are above";
  // Thrown after the figures have gone to out, so the user can still read the results that led to
  // the refusal.
  if (!allow) throw WindowError(message + " (--allow-regimes forecasts anyway)");
  warn << "consol1d-result: warning: " << message << "\n";
}

}  // namespace

void write_forecast(std::ostream& out, std::ostream& warn, const ResultFile& file,
                    const std::vector<MeasuredPoint>& plates, const ForecastRequest& request) {
  // The point by id (or by position with --point-index), or the plate by name.
  const MeasuredPoint* plate = nullptr;
  std::int32_t p = 0;
  if (!request.PointIndex && request.PointId == 0 && !request.Plate)
    throw UsageError("name the plate's calculation point with --point ID (or --point-index N, or --plate NAME)");
  // An index takes precedence over an id. If neither is given, p stays 0 and is resolved from the
  // plate's own point id once the plate is found.
  if (request.PointIndex) {
    if (*request.PointIndex < 1 || *request.PointIndex > file.Model.CalcPointCount)
      throw UsageError("--point-index " + std::to_string(*request.PointIndex) +
                       ": the file has calculation points 1 to " + std::to_string(file.Model.CalcPointCount));
    p = *request.PointIndex;
  } else if (request.PointId != 0 || !request.Plate) {
    p = point_number_of_id(file, request.PointId, "--point");
  }
  const std::int32_t id = p > 0 ? file.Model.CalcPointId(p) : 0;
  std::string names;
  for (const MeasuredPoint& candidate : plates) {
    const bool named = request.Plate && candidate.Plate == *request.Plate;
    // Plate name and point both filter when both are given, so a name belonging to another point
    // finds nothing.
    if ((request.Plate && !named) || (p > 0 && candidate.PointId != id)) continue;
    // Several plates on one point are ambiguous only without a name; with a name, the last
    // matching record is used.
    if (plate && !request.Plate)
      throw UsageError("point id " + std::to_string(id) + " has several plates (" + plate->Plate + ", " +
                       candidate.Plate + "): choose one with --plate NAME");
    plate = &candidate;
  }
  for (const MeasuredPoint& candidate : plates) names += (names.empty() ? "" : ", ") + candidate.Plate;
  if (!plate) {
    throw UsageError(request.Plate ? "--plate " + *request.Plate +
                                         ": no such plate in the measurement file (plates: " + names + ")"
                                   : "point id " + std::to_string(id) +
                                         ": the measurement file has no readings of it (plates: " + names + ")");
  }
  if (p == 0) p = point_number_of_id(file, plate->PointId, "plate " + plate->Plate + " at point id");

  const std::vector<double> day = plate->used_days();
  const std::vector<double> s = plate->used_settlements();
  // The window ends at the last reading by default. This and the range test rely on at least one
  // used reading and on days in ascending order.
  const double from = request.From, to = request.To.value_or(day.back());
  if (from < day.front() || to > day.back() || !(from < to)) {
    throw UsageError("the window (days " + num(from) + " to " + num(to) + ") must lie within the readings of point " +
                     plate->Plate + " (days " + num(day.front()) + " to " + num(day.back()) +
                     ") and end after it starts");
  }
  // Ten intervals by default give 11 resampled readings: enough for halves of 5 pairs each and for
  // 6 readings at the doubled interval.
  const double dt = request.Dt.value_or((to - from) / 10.0);
  if (!(dt > 0.0)) throw UsageError("--dt must be positive");
  if (request.DrainagePath && !(*request.DrainagePath > 0.0)) throw UsageError("--drainage-path must be positive");

  const std::int32_t point_id = file.Model.CalcPointId(p);
  warn_stage_changes(warn, file, from, to, request.AllowStageInWindow);
  out << "point " << p << " (id " << point_id << ")";
  if (plate->Plate != std::to_string(point_id)) out << ", plate " << plate->Plate;
  out << ": " << day.size() << " readings, days " << num(day.front()) << " to " << num(day.back()) << "; window days "
      << num(from) << " to " << num(to) << "\n";
  const LoadStart start = load_start_for(file, from, request.LoadStart);
  // A load start earlier than the measurements has no reading to interpolate, so settlement is
  // then counted from 0 and the report says so.
  const bool start_read = start.SettlementDay >= day.front();
  const double s0 = start_read ? interpolate(day, s, start.SettlementDay) : 0.0;
  out << "load start: day " << num(start.Day);
  if (start.Stage > 0) {
    out << (start.Ramp ? " (middle of the construction period of stage " : " (start of stage ") << start.Stage
        << ", id " << file.Model.StageId(start.Stage) << ")";
  }
  out << ", settlement " << (start.Ramp ? "at the stage's start (day " + num(start.SettlementDay) + ") " : "then ")
      << num(s0) << " m" << (start_read ? "" : " (before the first reading: taken as 0)") << "\n";

  const PointDrain drain = point_drain(file, p);
  if (drain.Drained) {
    out << "drain record: sublayer " << drain.Sublayer << ", De " << num(drain.De) << " m, F(n) " << num(drain.Fn)
        << ", F " << num(drain.F) << " (smear and well resistance included, as the model used it)\n";
    if (drain.Differs) {
      warn << "consol1d-result: warning: the drained sublayers of point " << point_id
           << " have different drain records; ch uses sublayer " << drain.Sublayer
           << " (the largest final settlement)\n";
    }
  }
  std::string drainage = request.Drainage.value_or(drain.Drained ? "radial" : "vertical");
  if (drainage != "radial" && drainage != "vertical") throw UsageError("--drainage must be vertical or radial");
  if (drainage == "radial" && !drain.Drained)
    throw UsageError("--drainage radial: point " + std::to_string(point_id) + " has no drains in the model");
  // Held as a reference because the code below compares its address with the two constants to tell
  // which theory was used; a copy would match neither.
  const HyperbolicTheory& theory = drainage == "radial" ? kHyperbolicRadial : kHyperbolicVertical;

  // Asaoka at dt and 2 dt: their spread shows whether the readings' noise allows so short an interval.
  const AsaokaFit fit = asaoka_fit(day, s, from, to, dt);
  out << "Asaoka: dt " << num(dt) << " days, " << fit.Points << " resampled readings, beta0 " << num(fit.Beta0)
      << " m, beta1 " << num(fit.Beta1) << " (standard error " << num(fit.Beta1Error) << ")\n";
  if (fit.FinalSettlement) {
    out << "  final settlement " << num(*fit.FinalSettlement) << " m\n";
  } else {
    out << "  no final settlement: beta1 is not between 0 and 1 (the readings do not approach a limit)\n";
  }
  std::optional<AsaokaFit> doubled;
  // Counting first avoids the exception asaoka_fit throws below 3 readings. The window must span
  // at least four intervals of dt for the comparison to run.
  if (resample(day, s, from, to, 2.0 * dt).size() >= 3) doubled = asaoka_fit(day, s, from, to, 2.0 * dt);
  if (doubled && doubled->FinalSettlement && fit.FinalSettlement) {
    // Noise shows first in what is still to come: judged against the settlement after the last reading.
    const double difference = std::abs(*doubled->FinalSettlement - *fit.FinalSettlement);
    // With a forecast of 0.50 m and a last reading of 0.40 m, 0.10 m is to come. A spread of 0.02
    // m is just 4 % of the final settlement but 20 % of the remainder, so it exceeds the 10 %
    // limit and warns.
    const double to_come = *fit.FinalSettlement - interpolate(day, s, to);
    out << "  with dt " << num(2.0 * dt) << " days: final settlement " << num(*doubled->FinalSettlement)
        << " m (spread " << num(difference) << " m, " << percent(difference / std::abs(*fit.FinalSettlement))
        << " of the final settlement)\n";
    if (to_come > 0.0 && difference > 0.1 * to_come) {
      warn << "consol1d-result: warning: the final settlements for dt " << num(dt) << " and " << num(2.0 * dt)
           << " days differ by " << num(difference) << " m, " << percent(difference / to_come)
           << " of the settlement still to come: the interval is too short for the noise of the readings; take a "
              "longer --dt\n";
    }
  }
  if (fit.FinalSettlement && *fit.FinalSettlement < interpolate(day, s, to)) {
    warn << "consol1d-result: warning: Asaoka's final settlement lies below the reading on day " << num(to)
         << ": the readings are too noisy for dt " << num(dt) << " or not consolidating towards a limit\n";
  }
  if (fit.Points < 6) {
    warn << "consol1d-result: warning: only " << fit.Points
         << " resampled readings: Asaoka's line rests on too few points; take a longer window or a shorter --dt\n";
  }
  // A present final settlement implies beta1 between 0 and 1, the condition asaoka_cv and
  // asaoka_ch need for their logarithm.
  if (fit.FinalSettlement) {
    if (request.DrainagePath) {
      out << "  cv " << num(asaoka_cv(fit, *request.DrainagePath)) << " m2/day (drainage path "
          << num(*request.DrainagePath) << " m)\n";
    }
    if (drain.Drained) out << "  ch " << num(asaoka_ch(fit, drain.De, drain.F)) << " m2/day (De and F above)\n";
  }

  std::optional<HyperbolicFit> hyper;
  // Too few usable readings or a line that cannot be fitted ends just the hyperbolic part; hyper
  // stays empty and the Asaoka results stand.
  try {
    hyper = hyperbolic_fit(day, s, start.Day, s0, from, to, theory);
  } catch (const std::invalid_argument& e) {
    out << "hyperbolic: " << e.what() << "\n";
  }
  if (hyper) {
    out << "hyperbolic: " << hyper->Points << " readings, t from day " << num(start.Day) << ", a " << num(hyper->A)
        << " day/m, b " << num(hyper->B) << " 1/m\n";
    if (hyper->CorrectedFinal) {
      out << "  final settlement, plain 1/b: " << num(*hyper->PlainFinal) << " m (too high: the T/U line has slope "
          << theory.Lambda << ", not 1)\n";
      out << "  final settlement, lambda/b with lambda " << theory.Lambda << " (" << theory.Name
          << " drainage): " << num(*hyper->CorrectedFinal) << " m\n";
      // A divides in the formula, so it must be positive, and the theory must match the constants
      // built into hyperbolic_cv. The ch line below is guarded in the same way.
      if (request.DrainagePath && hyper->A > 0.0 && &theory == &kHyperbolicVertical)
        out << "  cv " << num(hyperbolic_cv(*hyper, *request.DrainagePath)) << " m2/day (drainage path "
            << num(*request.DrainagePath) << " m)\n";
      if (drain.Drained && hyper->A > 0.0 && &theory == &kHyperbolicRadial)
        out << "  ch " << num(hyperbolic_ch(*hyper, drain.De, drain.F)) << " m2/day (De and F above)\n";
    } else {
      out << "  no final settlement: the slope b is not positive\n";
    }
  }

  // Both methods rest on the late, first-term part of consolidation.
  std::optional<double> forecast = fit.FinalSettlement;
  // Asaoka's value is preferred and the corrected hyperbolic one stands in when there is none.
  if (!forecast && hyper) forecast = hyper->CorrectedFinal;
  if (forecast && *forecast - s0 > 0.0) {
    // Both parts are measured from the settlement at load start: with 0.05 m then, 0.29 m at the
    // window start and a forecast of 0.45 m, the degree is 0.24 / 0.40 = 60 %. The test above
    // keeps the divisor positive.
    const double reached = (interpolate(day, s, from) - s0) / (*forecast - s0);
    out << "degree at the window start: " << percent(reached) << " of the forecast settlement since the load start\n";
    if (reached < 0.6) {
      warn << "consol1d-result: warning: the window starts at " << percent(reached)
           << " of the forecast settlement since the load start: below about 60 % both forecasts are biased; start "
              "the window later\n";
    }
  }
  // Comes last because it may throw WindowError; by then the forecasts have been written.
  write_regime_check(out, warn, day, s, from, to, dt, fit, request.AllowRegimes);
}

}  // namespace consol1d::result_tool
