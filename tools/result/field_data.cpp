// Settlement-plate readings: the measurement CSV and the comparison with the model's total settlement curves.
#include "field_data.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>

#include "result_tool.hpp"

namespace consol1d::result_tool {
namespace {

// Turns plate readings from CSV text into one series per point and compares them with the model's
// total settlement curves. read_measurements() cleans and parses each line, converts dates to day
// numbers and groups the readings by point id. It hands on points with at least three readings in
// strictly increasing days, and compare_measurements() relies on this when it divides by their
// number. That function interpolates the daily curve at each reading and collects residuals, bias
// and RMSE, which write_comparison() prints. Problems in the input are thrown as errors, those in
// a line with its number.
std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Empty fields are kept so that the field count stays true: "1,,0.2" gives three fields and a
// trailing comma adds an empty one. Quotes have no special meaning.
std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string_view rest(line);
  for (;;) {
    const auto comma = rest.find(',');
    fields.push_back(trim(rest.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return fields;
}

// Accepts the text only if the number uses all of it, so "12abc" fails. from_chars() ignores the
// locale and takes no leading space or plus sign, hence the trimming beforehand.
template <typename T>
std::optional<T> parse_whole(const std::string& text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    // from_chars() also reads "inf" and "nan", which would spoil the sums and the day order later.
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

// YYYY-MM-DD as days since the civil epoch; nullopt when the text is not such a date.
std::optional<std::int64_t> parse_date(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto y = parse_whole<int>(text.substr(0, 4));
  const auto m = parse_whole<unsigned>(text.substr(5, 2));
  const auto d = parse_whole<unsigned>(text.substr(8, 2));
  if (!y || !m || !d) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{*y}, std::chrono::month{*m}, std::chrono::day{*d}};
  // Rejects days the calendar lacks, such as 2023-02-29.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date).time_since_epoch().count();
}

std::string id_list(const std::vector<std::int32_t>& ids) {
  std::string text;
  for (std::int32_t id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
  return text;
}

}  // namespace

std::vector<MeasuredPoint> read_measurements(std::istream& in, const std::string& name,
                                             const std::optional<std::string>& start_date,
                                             const std::vector<std::int32_t>& point_ids) {
  // Throws on each call, and the code below depends on it: optionals are dereferenced right after
  // their check without another branch.
  auto fail = [&name](int line, const std::string& what) {
    throw MeasurementError(name + " line " + std::to_string(line) + ": " + what);
  };
  std::optional<std::int64_t> epoch;
  if (start_date) {
    epoch = parse_date(*start_date);
    if (!epoch) throw MeasurementError("--start-date " + *start_date + ": not a date of the form YYYY-MM-DD");
  }
  // Fixed before the file is read, so that a start-date line in it cannot replace the option.
  // Without the option, each such line applies to the dated readings after it.
  const bool epoch_from_option = epoch.has_value();
  std::vector<MeasuredPoint> points;
  // The map finds a point's series by id, while points itself keeps the order in which the ids
  // first appear.
  std::map<std::int32_t, std::size_t> index;  // point id -> position in points
  bool first_data_line = true;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    // Blank and comment lines count too, so the number in a message matches the line in the file.
    ++number;
    const std::string text = trim(line);
    if (text.empty()) continue;
    if (text.front() == '#') {
      // "# start-date: YYYY-MM-DD" states day 0 of the dated readings; --start-date takes precedence.
      const std::string comment = trim(std::string_view(text).substr(1));
      constexpr std::string_view kKey = "start-date:";
      if (comment.compare(0, kKey.size(), kKey) == 0 && !epoch_from_option) {
        const std::string date = trim(std::string_view(comment).substr(kKey.size()));
        epoch = parse_date(date);
        if (!epoch) fail(number, "start date '" + date + "' is not a date of the form YYYY-MM-DD");
      }
      continue;
    }
    const std::vector<std::string> f = split_fields(text);
    // A first line whose settlement column is not a number is the header.
    const bool header = first_data_line && f.size() == 3 && !parse_whole<double>(f[2]);
    // Cleared after the first line that is neither blank nor a comment, so a later line without a
    // numeric settlement is an error and not a second header.
    first_data_line = false;
    if (header) continue;
    if (f.size() != 3)
      fail(number, "expected 3 fields (point id, day or date, settlement in m), found " + std::to_string(f.size()));
    const auto id = parse_whole<std::int32_t>(f[0]);
    if (!id) fail(number, "point id '" + f[0] + "' is not a whole number");
    // An empty point_ids list switches this check off.
    if (!point_ids.empty() && std::find(point_ids.begin(), point_ids.end(), *id) == point_ids.end())
      fail(number,
           "no calculation point has id " + f[0] + " (the result file's point ids: " + id_list(point_ids) + ")");
    double day = 0.0;
    // A plain number is tried first. A date such as 2024-01-31 is no complete number, because
    // parsing stops at the first hyphen, and so reaches the date branch.
    if (const auto d = parse_whole<double>(f[1])) {
      day = *d;
    } else if (const auto date = parse_date(f[1])) {
      if (!epoch)
        fail(number, "the date " + f[1] +
                         " needs a start date (day 0): a line '# start-date: YYYY-MM-DD' before it, or --start-date");
      // With a start date of 2024-01-01, a reading on 2024-01-31 falls on day 30. Dates before the
      // start give negative days.
      day = static_cast<double>(*date - *epoch);
    } else {
      fail(number, "day '" + f[1] + "' is neither a number nor a date YYYY-MM-DD");
    }
    const auto settlement = parse_whole<double>(f[2]);
    if (!settlement) fail(number, "settlement '" + f[2] + "' is not a number");

    // A new id is mapped to the slot about to be appended; for a known id the map is unchanged and
    // its existing slot is used.
    auto [at, added] = index.try_emplace(*id, points.size());
    if (added) points.push_back(MeasuredPoint{*id, {}, {}, {}});
    MeasuredPoint& point = points[at->second];
    // Equal days are refused as well as earlier ones. Points are checked separately, so their
    // lines may be interleaved in the file.
    if (!point.Day.empty() && !(day > point.Day.back())) {
      std::ostringstream what;
      what << "day " << f[1] << " of point " << *id << " does not come after the day of its previous reading (line "
           << point.Line.back() << "): readings of a point must be in increasing days";
      fail(number, what.str());
    }
    point.Day.push_back(day);
    point.Settlement.push_back(*settlement);
    point.Line.push_back(number);
  }
  if (points.empty()) throw MeasurementError(name + ": no readings");
  for (const MeasuredPoint& point : points) {
    // Checked after the whole file is read, because the readings of a point need not stand
    // together.
    if (point.Day.size() >= 3) continue;
    std::string lines;
    for (int l : point.Line) lines += (lines.empty() ? "" : ", ") + std::to_string(l);
    throw MeasurementError(name + " line " + std::to_string(point.Line.back()) + ": point " +
                           std::to_string(point.PointId) + " has " + std::to_string(point.Day.size()) +
                           " reading(s) (line " + lines + "): at least 3 are needed");
  }
  return points;
}

std::vector<MeasuredPoint> read_measurements_file(const std::string& path, const std::optional<std::string>& start_date,
                                                  const std::vector<std::int32_t>& point_ids) {
  std::ifstream in(path);
  if (!in) throw MeasurementError(path + ": cannot be read");
  return read_measurements(in, path, start_date, point_ids);
}

std::vector<std::int32_t> point_ids_of(const ResultFile& file) {
  // Points are numbered from 1, so the id of point p ends up at index p - 1.
  std::vector<std::int32_t> ids;
  for (std::int32_t p = 1; p <= file.Model.CalcPointCount; ++p) ids.push_back(file.Model.CalcPointId(p));
  return ids;
}

// Linear interpolation that holds the end values outside the range of x. It expects x in
// increasing order and y of the same length.
double interpolate(const std::vector<double>& x, const std::vector<double>& y, double at) {
  if (x.empty()) return 0.0;
  if (at <= x.front()) return y.front();
  if (at >= x.back()) return y.back();
  // Finds the first x beyond at. The two returns above ensure a neighbour on each side, and
  // x[upper] > x[upper - 1] keeps the divisor positive. For x = {0, 10}, y = {0, 4} and at = 2.5
  // the weight is 0.25 and the result 1.
  const auto upper = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), at) - x.begin());
  const double w = (at - x[upper - 1]) / (x[upper] - x[upper - 1]);
  return y[upper - 1] + w * (y[upper] - y[upper - 1]);
}

double predicted_settlement(const std::vector<double>& total_curve, double day) {
  // Time point i holds day i - 1; beyond the last day the curve is not known and stays at its last value.
  if (total_curve.empty()) return 0.0;
  const double last = static_cast<double>(total_curve.size() - 1);
  // Days before 0 take the first value of the curve, just as days past the end take the last.
  const double d = std::clamp(day, 0.0, last);
  const auto below = static_cast<std::size_t>(std::floor(d));
  // On the last day there is no following value to interpolate towards.
  if (below >= total_curve.size() - 1) return total_curve.back();
  // For the curve {0, 0.1, 0.3} and day 1.5, below is 1 and w is 0.5, which gives 0.2.
  const double w = d - static_cast<double>(below);
  return total_curve[below] + w * (total_curve[below + 1] - total_curve[below]);
}

std::vector<PointComparison> compare_measurements(const ResultFile& file, const std::vector<MeasuredPoint>& plates) {
  if (!file.Complete || !file.Layout.Blocks.PointCurves || !file.Layout.Blocks.PointResults)
    throw MissingDataError("the comparison needs the point curves and point results, which this file lacks");
  std::vector<PointComparison> out;
  // Points with the same id would be ambiguous; the first with the id is taken, as the result file lists them.
  for (const MeasuredPoint& plate : plates) {
    PointComparison c;
    c.PointId = plate.PointId;
    for (std::int32_t p = 1; p <= file.Model.CalcPointCount; ++p)
      if (c.Point == 0 && file.Model.CalcPointId(p) == plate.PointId) c.Point = p;
    // Point numbers start at 1, so 0 still means that no match was found.
    if (c.Point == 0) throw MissingDataError("no calculation point has id " + std::to_string(plate.PointId));
    const std::vector<double> curve = point_total_curve(file, c.Point);
    const double last_day = static_cast<double>(file.Model.TimePointCount - 1);
    double sum = 0.0, sum2 = 0.0;
    for (std::size_t i = 0; i < plate.Day.size(); ++i) {
      const double predicted = predicted_settlement(curve, plate.Day[i]);
      // Positive when the measured value is larger than the model's.
      const double residual = plate.Settlement[i] - predicted;
      if (plate.Day[i] > last_day) ++c.Outside;
      c.Day.push_back(plate.Day[i]);
      c.Measured.push_back(plate.Settlement[i]);
      c.Predicted.push_back(predicted);
      c.Residual.push_back(residual);
      sum += residual;
      sum2 += residual * residual;
    }
    const double n = static_cast<double>(plate.Day.size());
    // Bias keeps the sign, so opposite errors cancel, while RMSE shows their size: residuals 0.02,
    // 0 and -0.02 give a bias of 0 and an RMSE of 0.0163.
    c.Bias = sum / n;
    c.Rmse = std::sqrt(sum2 / n);
    out.push_back(std::move(c));
  }
  return out;
}

// Writes the rows of all points first and the statistics after them, so the table is not broken up
// by comment lines.
void write_comparison(std::ostream& out, const std::vector<PointComparison>& comparisons) {
  out << "point,point_id,day,measured_m,predicted_m,residual_m\n";
  for (const PointComparison& c : comparisons) {
    for (std::size_t i = 0; i < c.Day.size(); ++i) {
      out << c.Point << ',' << c.PointId << ',' << format_number(c.Day[i]) << ',' << format_number(c.Measured[i]) << ','
          << format_number(c.Predicted[i]) << ',' << format_number(c.Residual[i]) << '\n';
    }
  }
  // The per-point statistics as comment lines, which spreadsheet and CSV readers can skip.
  for (const PointComparison& c : comparisons) {
    out << "# point " << c.Point << " (id " << c.PointId << "): " << c.Day.size() << " readings, rmse_m "
        << format_number(c.Rmse) << ", bias_m " << format_number(c.Bias);
    if (c.Outside > 0) out << ", " << c.Outside << " after the model's last day (compared with its last value)";
    out << '\n';
  }
}

}  // namespace consol1d::result_tool
