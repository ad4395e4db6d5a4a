// The outputs of a variant, read from its result file or from the extract that stands in for it.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <sstream>

#include "result_tool.hpp"
#include "study.hpp"

namespace consol1d::study {

namespace {

// What the outputs read of one point: the total settlement on whole days 0 .. last_day, nullopt for a day
// the source does not hold, and the final settlement after the last stage (nullopt when not held).
struct PointSource {
  int last_day = 0;
  // Both callers of evaluate_point store a lambda that captures their locals by reference, so a
  // PointSource must not outlive the function that fills it.
  std::function<std::optional<double>(int)> on_day;
  std::optional<double> final_settlement;
};

Evaluated value(double v) { return {Evaluated::Value, v, {}}; }
// Undefined means that the result itself gives the output no value, while missing means that the
// source at hand lacks the data. The reason is kept as text for either.
Evaluated undefined(std::string why) { return {Evaluated::Undefined, 0, std::move(why)}; }
Evaluated missing(std::string why) { return {Evaluated::Missing, 0, std::move(why)}; }

// Stream formatting drops trailing zeros: 30 prints as "30" and 12.5 as "12.5", where
// std::to_string would give "12.500000".
std::string day_text(double d) {
  std::ostringstream s;
  s << d;
  return s.str();
}

std::string outside(double day, int last_day) {
  return "day " + day_text(day) + " is outside the curves (days 0 to " + std::to_string(last_day) + ")";
}

// Settlement on a (possibly fractional) day, linear between the whole days around it.
Evaluated settlement_on(const PointSource& p, double day) {
  // Written as a negated range test so that a NaN day, which fails every comparison, is turned
  // away before the cast to int.
  if (!(day >= 0 && day <= p.last_day)) return undefined(outside(day, p.last_day));
  const int lo = static_cast<int>(std::floor(day));
  const auto a = p.on_day(lo);
  if (!a) return missing("day " + std::to_string(lo) + " is not among the extract's days");
  const double f = day - lo;
  // A whole day needs no neighbour and the last day has none, so this returns before day lo + 1 is
  // asked for; a thinned extract may not hold that day. Otherwise, 10 on day 3 and 14 on day 4
  // give 10 + 0.25 * 4 = 11 on day 3.25.
  if (lo >= p.last_day || f == 0) return value(*a);
  const auto b = p.on_day(lo + 1);
  if (!b) return missing("day " + std::to_string(lo + 1) + " is not among the extract's days");
  return value(*a + f * (*b - *a));
}

Evaluated evaluate_point(const Output& o, const PointSource& p) {
  switch (o.kind) {
    case Output::Settlement:
      return settlement_on(p, o.day);
    case Output::FinalSettlement:
      return p.final_settlement ? value(*p.final_settlement) : missing("no final settlement kept");
    case Output::SettlementBetween: {
      const auto a = settlement_on(p, o.day), b = settlement_on(p, o.day2);
      // If either day fails, its state and reason become those of the whole output, the first
      // day's before the second's.
      if (a.state != Evaluated::Value) return a;
      if (b.state != Evaluated::Value) return b;
      return value(b.value - a.value);
    }
    case Output::DegreeDay: {
      // Average degree U(t) = settlement(t) / final settlement of the last stage; the day it first
      // reaches the target, interpolated linearly between the whole days around the crossing.
      if (!p.final_settlement) return missing("no final settlement kept");
      const double fin = *p.final_settlement;
      if (fin == 0) return undefined("the final settlement is 0, so no degree of consolidation is defined");
      const double target = o.degree / 100;
      double before = 0;
      // With a final settlement of 20 and a target of 50 %, 8 on day 3 is degree 0.4 and 12 on day
      // 4 is 0.6, so the answer is 3 + 0.1 / 0.2 = 3.5.
      for (int i = 0; i <= p.last_day; ++i) {
        const auto s = p.on_day(i);
        // The scan cannot step over a gap, since the first crossing might lie inside it. A
        // crossing found before the first gap still counts.
        if (!s) return missing("the extract does not hold every day (day " + std::to_string(i) + ")");
        const double u = *s / fin;
        // Day 0 has no day before it to interpolate from, so a target already met there gives 0.
        if (u >= target) return value(i == 0 || u == before ? i : (i - 1) + (target - before) / (u - before));
        before = u;
      }
      return undefined("degree " + day_text(o.degree) + " % is never reached within the curves (days 0 to " +
                       std::to_string(p.last_day) + ")");
    }
    // Both callers answer stage starts themselves before they build a PointSource.
    case Output::StageStart:
      break;
  }
  return undefined("not a point output");
}

// Returns the position from 1 that the model's accessors take, which need not equal the id; 0
// means that no point has it.
int point_position(const ResultFile& r, int id) {
  for (int p = 1; p <= r.Model.CalcPointCount; ++p)
    if (r.Model.CalcPointId(p) == id) return p;
  return 0;
}

// Total settlement of point p on day i: the sum over its sublayers of the curve that carries every stage.
double result_on_day(const ResultFile& r, int p, int i) {
  const auto& m = r.Model;
  double sum = 0;
  // Days count from 0 but the curve's first index from 1, hence i + 1.
  for (int j = 1; j <= m.SublayerCount(p); ++j) sum += r.PointCurves(i + 1, 1, m.StageCount, m.point_row(p, j));
  return sum;
}

double result_final(const ResultFile& r, int p) {
  const auto& m = r.Model;
  double sum = 0;
  for (int j = 1; j <= m.SublayerCount(p); ++j)
    sum += r.PointResults.CumFinalSettlementByStage(m.StageCount, m.point_row(p, j));
  return sum;
}

// Curves feed result_on_day and the result block feeds result_final, so both must be present. At
// least one stage is needed because StageCount itself serves as an index from 1.
bool has_point_curves(const ResultFile& r) {
  return r.Layout.Blocks.PointCurves && r.Layout.Blocks.PointResults && r.Model.StageCount >= 1;
}

std::string shortest(double v) { return result_tool::format_number(v); }

}  // namespace

Evaluated evaluate_on_result(const Output& o, const ResultFile& r) {
  const auto& m = r.Model;
  if (o.kind == Output::StageStart) {
    for (int s = 1; s <= m.StageCount; ++s)
      if (m.StageId(s) == o.stage) return value(r.Stages.StageStartDay(s));
    return undefined("the result has no stage with id " + std::to_string(o.stage));
  }
  const int p = point_position(r, o.point);
  if (p == 0) return undefined("the result has no calculation point with id " + std::to_string(o.point));
  // This test must precede result_final and the lambda below, which read the optional blocks
  // without checking.
  if (!has_point_curves(r)) return undefined("the result holds no settlement curves of the calculation points");
  PointSource src;
  // Day 0 is one of the time points, so 101 of them cover days 0 to 100.
  src.last_day = m.TimePointCount - 1;
  src.on_day = [&](int i) { return std::optional<double>(result_on_day(r, p, i)); };
  src.final_settlement = result_final(r, p);
  return evaluate_point(o, src);
}

std::optional<double> evaluate_output(const Output& o, const ResultFile& r) { return evaluate_on_result(o, r).get(); }

Evaluated evaluate_on_extract(const Output& o, const Extract& e) {
  if (o.kind == Output::StageStart) {
    for (const auto& [id, day] : e.stage_starts)
      if (id == o.stage) return value(day);
    // An empty list means that the extract kept no stage starts at all; in a filled list, an
    // absent id means that the result has no such stage.
    return e.stage_starts.empty() ? missing("no stage start days kept")
                                  : undefined("the result has no stage with id " + std::to_string(o.stage));
  }
  const auto at = std::find(e.points.begin(), e.points.end(), o.point);
  if (at == e.points.end()) return missing("the extract has no curve of point " + std::to_string(o.point));
  // One index serves points, settlement and finals, so the three must stay parallel, with an entry
  // in finals for each point.
  const auto column = static_cast<std::size_t>(at - e.points.begin());
  // probe_result leaves the final settlement unset for a point that the result lacks or has no
  // curves for. More data would not help, so this is undefined and not missing.
  if (!e.finals[column])
    return undefined("the result has no settlement curves of calculation point " + std::to_string(o.point));
  PointSource src;
  src.last_day = e.days.empty() ? 0 : e.days.back();
  src.on_day = [&](int i) -> std::optional<double> {
    // The binary search needs ascending days and returns the first day not below i. With days 0,
    // 10 and 20, asking for 5 lands on 10, which is not a match, so the day counts as not held.
    const auto d = std::lower_bound(e.days.begin(), e.days.end(), i);
    if (d == e.days.end() || *d != i) return std::nullopt;
    return e.settlement[column][static_cast<std::size_t>(d - e.days.begin())];
  };
  src.final_settlement = e.finals[column];
  return evaluate_point(o, src);
}

// Each id appears once, in order of first use, however many outputs read that point.
std::vector<int> output_points(const std::vector<Output>& outputs) {
  std::vector<int> ids;
  for (const auto& o : outputs)
    if (o.uses_point() && std::find(ids.begin(), ids.end(), o.point) == ids.end()) ids.push_back(o.point);
  return ids;
}

// When days 0 to last_day number at most kExtractDays, all are kept. Otherwise the integer
// division rounds down: if kExtractDays were 5, a last_day of 10 would give 0, 2, 5, 7 and 10. The
// product is formed in 64 bits so that it cannot overflow an int.
std::vector<int> extract_days(int last_day) {
  std::vector<int> days;
  if (last_day < kExtractDays) {
    for (int d = 0; d <= last_day; ++d) days.push_back(d);
    return days;
  }
  // Evenly spread whole days, the first and the last among them; strictly ascending since last_day is at
  // least kExtractDays.
  for (int k = 0; k < kExtractDays; ++k)
    days.push_back(static_cast<int>(static_cast<std::int64_t>(k) * last_day / (kExtractDays - 1)));
  return days;
}

// Writes days and settlements only, under a header such as "day,point_4,point_7"; final
// settlements and stage starts are not part of the text.
std::string extract_csv(const Extract& e) {
  std::string t = "day";
  for (int id : e.points) t += ",point_" + std::to_string(id);
  t += "\n";
  for (std::size_t i = 0; i < e.days.size(); ++i) {
    t += std::to_string(e.days[i]);
    for (const auto& column : e.settlement) {
      t += ',';
      // A point without curves has an empty column. Its comma is still written, so every row has
      // the number of fields that parse_extract_csv demands.
      if (i < column.size()) t += shortest(column[i]);
    }
    t += '\n';
  }
  return t;
}

// Fills points, days and settlement from the text. finals and stage_starts stay empty, and finals
// must be filled before evaluate_on_extract looks up a point.
Extract parse_extract_csv(const std::string& text, const std::string& where) {
  Extract e;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line.rfind("day", 0) != 0)
    throw StudyError(where + ": not an extract (no day column)");
  // The 7 is the length of ",point_"; atoi then stops at the comma before the next name.
  for (std::size_t at = line.find(",point_"); at != std::string::npos; at = line.find(",point_", at + 1))
    e.points.push_back(std::atoi(line.c_str() + at + 7));
  e.settlement.resize(e.points.size());
  int row = 1;
  while (std::getline(in, line)) {
    ++row;
    std::vector<std::string> fields;
    std::size_t from = 0;
    // Splitting by hand keeps empty fields, the last one included: "3,1.5," gives three fields,
    // the third of them empty.
    while (true) {
      const auto comma = line.find(',', from);
      fields.push_back(line.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    if (fields.size() != e.points.size() + 1)
      throw StudyError(where + ": line " + std::to_string(row) + " has " + std::to_string(fields.size()) +
                       " fields, not " + std::to_string(e.points.size() + 1));
    e.days.push_back(std::atoi(fields[0].c_str()));
    for (std::size_t k = 0; k < e.points.size(); ++k) {
      // Nothing is stored for an empty field, so values match their days by index only if a
      // column's blanks come after its last value, as extract_csv writes them.
      if (fields[k + 1].empty()) continue;
      double v = 0;
      const auto* f = fields[k + 1].data();
      const auto r = std::from_chars(f, f + fields[k + 1].size(), v);
      if (r.ec != std::errc())
        throw StudyError(where + ": line " + std::to_string(row) + ": \"" + fields[k + 1] + "\" is not a number");
      e.settlement[k].push_back(v);
    }
  }
  return e;
}

}  // namespace consol1d::study
