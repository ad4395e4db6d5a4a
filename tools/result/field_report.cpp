// The report's plate block: for every plate the readings with their flags, and the Asaoka and hyperbolic fits
// over the window after the last construction period the readings cover, as the page draws them.
#include "field_report.hpp"

#include <algorithm>
#include <cmath>

#include "result_tool.hpp"

namespace consol1d::result_tool {
namespace {

using Json = nlohmann::ordered_json;

Json array_of(const std::vector<double>& v) {
  Json a = Json::array();
  for (double x : v) a.push_back(x);
  return a;
}

// The report's window: from the end of the last stage finished before the last used reading (or the first
// reading, if later) to the last used reading; none with fewer than 4 used readings in it.
std::optional<std::pair<double, double>> report_window(const ResultFile& file, const std::vector<double>& day) {
  if (day.empty()) return std::nullopt;
  double from = day.front();
  for (const StagePeriod& period : stage_periods(file))
    if (period.End < day.back()) from = std::max(from, static_cast<double>(period.End));
  if (std::count_if(day.begin(), day.end(), [&](double d) { return d >= from; }) < 4) return std::nullopt;
  return std::pair{from, day.back()};
}

Json plate_block(const ResultFile& file, const PointComparison& c) {
  Json block{{"point", c.Point}, {"point_id", c.PointId}, {"plate", c.Plate}};
  Json used = Json::array(), flags = Json::array(), lines = Json::array();
  std::vector<double> day, s;
  for (std::size_t i = 0; i < c.Day.size(); ++i) {
    used.push_back(!c.Excluded[i]);
    flags.push_back(c.Flag[i]);
    lines.push_back(c.Line[i]);
    if (!c.Excluded[i]) day.push_back(c.Day[i]), s.push_back(c.Measured[i]);
  }
  block["readings"] = {{"day", array_of(c.Day)},
                       {"s", array_of(c.Measured)},
                       {"used", std::move(used)},
                       {"flag", std::move(flags)},
                       {"line", std::move(lines)}};
  const auto window = report_window(file, day);
  if (!window) {
    block["note"] = "no forecast: fewer than 4 readings after the last construction period";
    return block;
  }
  const auto [from, to] = *window;
  const double dt = (to - from) / 10.0;
  block["window"] = {{"from", from}, {"to", to}, {"dt", dt}};
  try {
    const AsaokaFit fit = asaoka_fit(day, s, from, to, dt);
    Json asaoka{{"prev", array_of(fit.Previous)},
                {"next", array_of(fit.Next)},
                {"beta0", fit.Beta0},
                {"beta1", fit.Beta1},
                {"final", fit.FinalSettlement ? Json(*fit.FinalSettlement) : Json()}};
    // A flagged reading sits where it would pair with the settlement one interval earlier.
    Json fprev = Json::array(), fnext = Json::array(), fday = Json::array();
    for (std::size_t i = 0; i < c.Day.size(); ++i) {
      if (c.Flag[i].empty() || c.Day[i] - dt < from || c.Day[i] > to) continue;
      fprev.push_back(interpolate(day, s, c.Day[i] - dt));
      fnext.push_back(c.Measured[i]);
      fday.push_back(c.Day[i]);
    }
    asaoka["flagged_prev"] = std::move(fprev);
    asaoka["flagged_next"] = std::move(fnext);
    asaoka["flagged_day"] = std::move(fday);
    const RegimeCheck regimes = check_regimes(day, s, from, to, dt, fit);
    asaoka["regimes_differ"] = regimes.HalvesDiffer || regimes.Trend;
    block["asaoka"] = std::move(asaoka);
  } catch (const std::invalid_argument& e) {
    block["note"] = std::string("no Asaoka fit: ") + e.what();
  }
  const LoadStart start = load_start_for(file, from, std::nullopt);
  const double s0 = start.SettlementDay >= day.front() ? interpolate(day, s, start.SettlementDay) : 0.0;
  const HyperbolicTheory& theory = point_drain(file, c.Point).Drained ? kHyperbolicRadial : kHyperbolicVertical;
  try {
    const HyperbolicFit fit = hyperbolic_fit(day, s, start.Day, s0, from, to, theory);
    Json t = Json::array(), days = Json::array(), ratio = Json::array(), flagged = Json::array();
    for (std::size_t i = 0; i < c.Day.size(); ++i) {
      const double dt0 = c.Day[i] - start.Day, ds = c.Measured[i] - s0;
      if (c.Day[i] < from || c.Day[i] > to || dt0 <= 0.0 || ds <= 0.0) continue;
      t.push_back(dt0);
      days.push_back(c.Day[i]);
      ratio.push_back(dt0 / ds);
      flagged.push_back(!c.Flag[i].empty());
    }
    block["hyperbolic"] = {{"t0", start.Day},
                           {"s0", s0},
                           {"ramp", start.Ramp},
                           {"a", fit.A},
                           {"b", fit.B},
                           {"lambda", theory.Lambda},
                           {"drainage", theory.Name},
                           {"final", fit.CorrectedFinal ? Json(*fit.CorrectedFinal) : Json()},
                           {"t", std::move(t)},
                           {"day", std::move(days)},
                           {"ratio", std::move(ratio)},
                           {"flagged", std::move(flagged)}};
  } catch (const std::invalid_argument&) {
    // Too few readings after the load start: the page shows the Asaoka plot alone.
  }
  return block;
}

}  // namespace

nlohmann::ordered_json plates_page_data(const ResultFile& file, const std::vector<PointComparison>& measured) {
  Json plates = Json::array();
  for (const PointComparison& c : measured) plates.push_back(plate_block(file, c));
  return plates;
}

}  // namespace consol1d::result_tool
