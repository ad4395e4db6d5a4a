// Settlement-plate readings: the measurement CSV and the comparison with the model's total settlement curves.
#include "field_data.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>

#include "result_tool.hpp"

namespace consol1d::result_tool {
namespace {

// Carriage returns count as blanks because getline strips only the line feed, so a file with CRLF
// line ends would otherwise keep "\r" in its last field. Text made up only of blanks gives an
// empty string.
std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Comma-separated fields; a field in double quotes may hold commas ("" is a quote inside it).
std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // This test must come before the one for a closing quote, or the first of two quotes would
      // end the quoted part. For example, "a ""b"", c",3 gives the two fields a "b", c and 3.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      // A quote opens a quoted part wherever it stands in the field, not just at its start, and is
      // itself dropped: ab"c,d" reads as abc,d.
      quoted = true;
    } else if (c == ',') {
      fields.push_back(trim(field));
      field.clear();
    } else {
      field += c;
    }
  }
  // The last field has no comma after it and is pushed here. A line therefore gives at least one
  // field, and a trailing comma gives an empty last one: "1,2," has three fields.
  fields.push_back(trim(field));
  return fields;
}

std::string lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, which a plain char can hold for
  // non-ASCII bytes, hence the cast to unsigned char.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Succeeds only when the number uses up the whole text: "12a", " 12" and "+5" all give nullopt, as
// do empty text and a value out of range for T. std::from_chars ignores the locale, so the decimal
// sign is a point on every system.
template <typename T>
std::optional<T> parse_whole(const std::string& text) {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  if constexpr (std::is_floating_point_v<T>) {
    // std::from_chars accepts "inf" and "nan", which would spread through each sum and median
    // computed later.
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
  // The pieces can be valid numbers and still not form a date; ok() refuses 2023-02-30, for
  // example.
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date).time_since_epoch().count();
}

std::string id_list(const std::vector<std::int32_t>& ids) {
  std::string text;
  for (std::int32_t id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
  return text;
}

}  // namespace

// This and used_settlements apply the same mask in the same order, so entry i of one belongs to
// entry i of the other. Excluded must be as long as Day, which holds once order_and_merge has run.
std::vector<double> MeasuredPoint::used_days() const {
  std::vector<double> v;
  for (std::size_t i = 0; i < Day.size(); ++i)
    if (!Excluded[i]) v.push_back(Day[i]);
  return v;
}
std::vector<double> MeasuredPoint::used_settlements() const {
  std::vector<double> v;
  for (std::size_t i = 0; i < Day.size(); ++i)
    if (!Excluded[i]) v.push_back(Settlement[i]);
  return v;
}

namespace {

// Where each role sits in a line; -1 when the file has no such column.
struct Columns {
  // The defaults describe a file without a header: point id, day and settlement in that order,
  // with no plate column.
  int PointId = 0, Plate = -1, Day = 1, Settlement = 2;
  std::vector<int> Extra;
  std::size_t Count = 3;
  bool Header = false;
};

// Readings per metre of a unit; dividing by it keeps decimal readings exact to the last digit.
double per_metre(const std::string& unit) { return unit == "mm" ? 1000.0 : unit == "cm" ? 100.0 : 1.0; }

// Reads the header line: known names take their role, every other column is kept as an extra one. A header
// without a known name keeps today's positions (point id, day, settlement in metres).
Columns header_columns(const std::vector<std::string>& f, std::optional<std::string>& unit,
                       std::vector<std::string>& extra_names, const std::function<void(const std::string&)>& fail) {
  Columns c;
  c.Header = true;
  c.Count = f.size();
  // The positional defaults are cleared so that a role no header name claims stays at -1 and can
  // be reported below.
  c.PointId = c.Day = c.Settlement = -1;
  for (std::size_t k = 0; k < f.size(); ++k) {
    const std::string name = lower(f[k]);
    const int at = static_cast<int>(k);
    if (name == "point_id") {
      c.PointId = at;
    } else if (name == "plate") {
      c.Plate = at;
    } else if (name == "day" || name == "date") {
      c.Day = at;
    } else if (name == "settlement_m" || name == "settlement_cm" || name == "settlement_mm") {
      c.Settlement = at;
      // The unit is what follows "settlement_", so settlement_mm yields "mm". It stays unset when
      // no such column is found, and the caller then falls back to metres.
      unit = name.substr(std::string("settlement_").size());
    } else {
      c.Extra.push_back(at);
      // A column with an empty header is named by its position counted from 1, so the fourth one
      // becomes "column 4".
      extra_names.push_back(f[k].empty() ? "column " + std::to_string(k + 1) : f[k]);
    }
  }
  if (c.PointId < 0 && c.Plate < 0 && c.Day < 0 && c.Settlement < 0) {
    // No known name: today's three positional columns.
    if (f.size() != 3) fail("the header names no known column (point_id or plate, day or date, settlement_m)");
    // The loop has filed all three unknown names as extra columns. They are dropped here because
    // the columns now serve as point id, day and settlement.
    extra_names.clear();
    return Columns{0, -1, 1, 2, {}, 3, true};
  }
  if (c.PointId < 0 && c.Plate < 0) fail("the header names no point_id or plate column");
  if (c.Day < 0) fail("the header names no day (or date) column");
  if (c.Settlement < 0) fail("the header names no settlement_m, settlement_cm or settlement_mm column");
  return c;
}

// Each entry may hold several pairs: "SP1=101,SP2=102" gives two. Empty items are skipped, and a
// name given twice keeps its last id. The ids are checked against point_ids only when that list is
// not empty.
std::map<std::string, std::int32_t> parse_map(const std::vector<std::string>& entries,
                                              const std::vector<std::int32_t>& point_ids) {
  std::map<std::string, std::int32_t> map;
  for (const std::string& entry : entries) {
    for (const std::string& item : split_fields(entry)) {
      if (item.empty()) continue;
      // The split is at the first equals sign, so a plate name cannot contain one: "A=B=3" gives
      // the name A and the id text "B=3", which is refused.
      const auto eq = item.find('=');
      const std::string name = eq == std::string::npos ? item : trim(std::string_view(item).substr(0, eq));
      const auto id = eq == std::string::npos ? std::nullopt : parse_whole<std::int32_t>(trim(item.substr(eq + 1)));
      if (name.empty() || !id) throw UsageError("--map " + item + ": expected PLATE=POINT_ID, such as SP1=101");
      if (!point_ids.empty() && std::find(point_ids.begin(), point_ids.end(), *id) == point_ids.end())
        throw UsageError("--map " + item + ": no calculation point has id " + std::to_string(*id) +
                         " (the point ids: " + id_list(point_ids) + ")");
      map[name] = *id;
    }
  }
  return map;
}

std::string lines_text(const std::vector<int>& lines) {
  std::string text;
  for (int l : lines) text += (text.empty() ? "" : ", ") + std::to_string(l);
  return text;
}

// Sorts a plate's readings by day and averages readings of one day, saying so.
void order_and_merge(MeasuredPoint& point, std::vector<std::string>& warnings) {
  // Sorting a list of positions rather than the readings themselves keeps the parallel vectors
  // (Day, Settlement, Line, Extra) in step.
  std::vector<std::size_t> order(point.Day.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // This check has to see the readings in file order, so it comes before the sort. One warning for
  // the first step backwards is enough, hence the break.
  for (std::size_t i = 1; i < point.Day.size(); ++i) {
    if (point.Day[i] < point.Day[i - 1]) {
      std::ostringstream w;
      w << "plate " << point.Plate << ": the reading of line " << point.Line[i] << " (day "
        << format_number(point.Day[i]) << ") comes after that of line " << point.Line[i - 1] << " (day "
        << format_number(point.Day[i - 1]) << "): readings sorted by day";
      warnings.push_back(w.str());
      break;
    }
  }
  // A stable sort leaves readings of the same day in file order, so the earliest line stands for
  // the merged reading and remarks are joined in the order they were written.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return point.Day[a] < point.Day[b]; });
  MeasuredPoint merged;
  merged.PointId = point.PointId;
  merged.Plate = point.Plate;
  // Each pass takes one group of equal days, from k up to end, and then jumps to the next. Days 0,
  // 7, 7, 14 with 0.010 and 0.012 m on day 7 give three readings, the middle one 0.011 m. Days are
  // compared exactly, so 7 and 7.25 stay apart.
  for (std::size_t k = 0; k < order.size();) {
    std::size_t end = k;
    double sum = 0.0;
    std::vector<int> lines;
    std::vector<std::string> extra = point.Extra[order[k]];
    while (end < order.size() && point.Day[order[end]] == point.Day[order[k]]) {
      sum += point.Settlement[order[end]];
      lines.push_back(point.Line[order[end]]);
      const std::vector<std::string>& e = point.Extra[order[end]];
      if (end > k) {
        // Differing texts of the same column are joined, so "wet" and "dry" become "wet | dry",
        // while an empty text or one equal to what has been gathered so far adds nothing.
        for (std::size_t c = 0; c < extra.size() && c < e.size(); ++c)
          if (!e[c].empty() && e[c] != extra[c]) extra[c] += (extra[c].empty() ? "" : " | ") + e[c];
      }
      ++end;
    }
    const double mean = sum / static_cast<double>(end - k);
    if (end - k > 1) {
      std::ostringstream w;
      w << "plate " << point.Plate << ": " << end - k << " readings on day " << format_number(point.Day[order[k]])
        << " (lines " << lines_text(lines) << "): averaged to " << format_number(mean) << " m";
      warnings.push_back(w.str());
    }
    merged.Day.push_back(point.Day[order[k]]);
    merged.Settlement.push_back(mean);
    merged.Line.push_back(lines.front());
    merged.Extra.push_back(std::move(extra));
    k = end;
  }
  // Flag and Excluded get their size here, one entry per merged reading. check_readings and the
  // used_ methods index them without a size test, so a plate must pass through here first.
  merged.Flag.assign(merged.Day.size(), "");
  merged.Excluded.assign(merged.Day.size(), 0);
  // The replacement also leaves BaselineDay unset, so a baseline has to be applied after this
  // call.
  point = std::move(merged);
}

}  // namespace

// Options are checked before the first line is read. Each data line is then resolved to a plate
// and a point id and appended to that plate's vectors in file order. Only after the last line are
// the plates sorted, merged, tested for enough days and shifted to their baseline, because each of
// these steps needs the complete record.
MeasurementFile read_measurements(std::istream& in, const std::string& name, const ReadOptions& options) {
  // This lambda always throws. The code below relies on that when it dereferences id, epoch and
  // settlement right after a failed test.
  auto fail = [&name](int line, const std::string& what) {
    throw MeasurementError(name + " line " + std::to_string(line) + ": " + what);
  };
  if (options.Units && *options.Units != "m" && *options.Units != "cm" && *options.Units != "mm")
    throw UsageError("--units " + *options.Units + ": expected m, cm or mm");
  if (options.Sign && *options.Sign != "down" && *options.Sign != "up")
    throw UsageError("--sign " + *options.Sign + ": expected down (settlement positive) or up (heave positive)");
  if (options.Baseline && *options.Baseline != "first")
    throw UsageError("--baseline " + *options.Baseline + ": the only baseline is 'first'");
  const std::map<std::string, std::int32_t> map = parse_map(options.Map, options.PointIds);
  std::optional<std::int64_t> epoch;
  if (options.StartDate) {
    epoch = parse_date(*options.StartDate);
    if (!epoch) throw MeasurementError("--start-date " + *options.StartDate + ": not a date of the form YYYY-MM-DD");
  }
  // Kept apart from epoch, which a comment line can also set. That way the option blocks comment
  // lines, while a later comment line can still replace an earlier one.
  const bool epoch_from_option = epoch.has_value();
  MeasurementFile file;
  file.HeavePositive = options.Sign.value_or("down") == "up";
  std::vector<MeasuredPoint>& points = file.Plates;
  // Positions are stored instead of pointers because push_back on points may move its elements.
  std::map<std::string, std::size_t> index;  // plate -> position in points
  Columns columns;
  std::optional<std::string> header_unit;
  // With millimetres and heave counted positive the divisor is -1000, so a reading of 12 becomes
  // -0.012 m, a heave in the downward-positive convention used from here on.
  double divisor = 1.0;  // readings per metre, negative for heave-positive files
  bool first_data_line = true;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    const std::string text = trim(line);
    if (text.empty()) continue;
    if (text.front() == '#') {
      // "# start-date: YYYY-MM-DD" states day 0 of the dated readings; --start-date takes precedence.
      const std::string comment = trim(std::string_view(text).substr(1));
      constexpr std::string_view kKey = "start-date:";
      // Only comment lines above a dated reading can serve it, since dates are converted as their
      // lines are read.
      if (comment.compare(0, kKey.size(), kKey) == 0 && !epoch_from_option) {
        const std::string date = trim(std::string_view(comment).substr(kKey.size()));
        epoch = parse_date(date);
        if (!epoch) fail(number, "start date '" + date + "' is not a date of the form YYYY-MM-DD");
      }
      continue;
    }
    const std::vector<std::string> f = split_fields(text);
    if (first_data_line) {
      first_data_line = false;
      // A first line with a known column name, or whose third field is not a number, is the header.
      bool named = false;
      for (const std::string& field : f) {
        const std::string n = lower(field);
        // Any "settlement_" name marks a header, even with an unknown unit. A first line
        // "point_id,day,settlement_ft" thus reaches header_columns, which refuses it for lack of a
        // settlement column.
        named = named || n == "point_id" || n == "plate" || n == "day" || n == "date" || n.rfind("settlement_", 0) == 0;
      }
      // The second test catches headers in other words: "id,time,value" has no number in third
      // place and falls back to the positional columns. "101,0,0.0" passes neither test and is
      // read as data.
      if (named || (f.size() == 3 && !parse_whole<double>(f[2]))) {
        columns = header_columns(f, header_unit, file.ExtraColumns, [&](const std::string& w) { fail(number, w); });
        // The option wins over the header's unit, and metres apply when neither gives one.
        const std::string unit = options.Units.value_or(header_unit.value_or("m"));
        divisor = per_metre(unit) * (options.Sign.value_or("down") == "up" ? -1.0 : 1.0);
        continue;
      }
      // Reached only when the first line is not a header. There is no continue here, because this
      // same line still has to be read as a reading.
      divisor = per_metre(options.Units.value_or("m")) * (options.Sign.value_or("down") == "up" ? -1.0 : 1.0);
    }
    if (!columns.Header && f.size() != 3)
      fail(number, "expected 3 fields (point id, day or date, settlement in m), found " + std::to_string(f.size()) +
                       " (a file with further columns names them in a header line)");
    if (columns.Header && f.size() > columns.Count)
      fail(number, "found " + std::to_string(f.size()) + " fields, the header has " + std::to_string(columns.Count) +
                       " (a remark holding a comma goes in double quotes)");
    // With a header, lines may be shorter than it, and a missing field reads as empty. An omitted
    // remark at the end is therefore harmless, while an omitted id, day or settlement fails in the
    // checks below.
    auto field = [&f](int at) { return at >= 0 && static_cast<std::size_t>(at) < f.size() ? f[at] : std::string(); };

    std::string plate = columns.Plate >= 0 ? field(columns.Plate) : field(columns.PointId);
    std::optional<std::int32_t> id;
    // A filled point_id field decides first. Otherwise the plate name is looked up in the --map
    // entries, and only then read as an id itself, so a map entry for a plate called "5" wins over
    // point 5.
    if (columns.PointId >= 0 && !field(columns.PointId).empty()) {
      id = parse_whole<std::int32_t>(field(columns.PointId));
      if (!id) fail(number, "point id '" + field(columns.PointId) + "' is not a whole number");
    } else if (columns.Plate >= 0) {
      if (plate.empty()) fail(number, "the plate field is empty");
      if (const auto m = map.find(plate); m != map.end()) {
        id = m->second;
      } else if (const auto n = parse_whole<std::int32_t>(plate)) {
        id = n;  // a plate named by a point id needs no map entry
      } else {
        fail(number, "plate " + plate + " names no calculation point: map it with --map " + plate + "=ID" +
                         (options.PointIds.empty() ? "" : " (the point ids: " + id_list(options.PointIds) + ")"));
      }
    } else {
      fail(number, "point id '' is not a whole number");
    }
    if (!options.PointIds.empty() &&
        std::find(options.PointIds.begin(), options.PointIds.end(), *id) == options.PointIds.end())
      fail(number, "no calculation point has id " + std::to_string(*id) +
                       " (the result file's point ids: " + id_list(options.PointIds) + ")");
    const std::string day_text = field(columns.Day);
    double day = 0.0;
    // A plain number is tried first. A date cannot pass for one, because parsing "2024-03-01"
    // stops after 2024 and leaves text over.
    if (const auto d = parse_whole<double>(day_text)) {
      day = *d;
    } else if (const auto date = parse_date(day_text)) {
      if (!epoch)
        fail(number, "the date " + day_text +
                         " needs a start date (day 0): a line '# start-date: YYYY-MM-DD' before it, or --start-date");
      // With a start date of 2024-03-01, a reading of 2024-03-15 falls on day 14. Readings before
      // the start date get negative days.
      day = static_cast<double>(*date - *epoch);
    } else {
      fail(number, "day '" + day_text + "' is neither a number nor a date YYYY-MM-DD");
    }
    const std::string value = field(columns.Settlement);
    const auto settlement = parse_whole<double>(value);
    if (!settlement) fail(number, "settlement '" + value + "' is not a number");

    if (columns.Plate < 0) plate = std::to_string(*id);  // "0201" and "201" are one plate
    // points.size() is the position the new plate will take, which is right only because the
    // push_back follows at once. For a known plate try_emplace leaves the stored position alone.
    auto [at, added] = index.try_emplace(plate, points.size());
    if (added) points.push_back(MeasuredPoint{*id, plate, {}, {}, {}, {}, {}, {}, std::nullopt});
    MeasuredPoint& point = points[at->second];
    // A plate name must keep one point id throughout the file. The reverse is allowed: several
    // plates may share a point.
    if (point.PointId != *id)
      fail(number, "plate " + plate + " is at point id " + std::to_string(point.PointId) + " on line " +
                       std::to_string(point.Line.front()) + " and at " + std::to_string(*id) + " here");
    point.Day.push_back(day);
    point.Settlement.push_back(*settlement / divisor);
    point.Line.push_back(number);
    std::vector<std::string> extra;
    for (int c : columns.Extra) extra.push_back(field(c));
    point.Extra.push_back(std::move(extra));
  }
  if (points.empty()) throw MeasurementError(name + ": no readings");
  // A mapped plate without readings does not spoil the others, so it is only a warning.
  for (const auto& [plate, id] : map)
    if (!index.count(plate))
      file.Warnings.push_back("--map " + plate + "=" + std::to_string(id) + ": no readings of plate " + plate);
  for (MeasuredPoint& point : points) {
    order_and_merge(point, file.Warnings);
    // Counted after merging, so three readings taken on one day count as a single day and are
    // refused.
    if (point.Day.size() < 3) {
      throw MeasurementError(name + " line " + std::to_string(point.Line.back()) + ": plate " + point.Plate +
                             " (point " + std::to_string(point.PointId) + ") has " + std::to_string(point.Day.size()) +
                             " reading day(s) (line " + lines_text(point.Line) + "): at least 3 are needed");
    }
    if (options.Baseline) {
      // After order_and_merge the front is the earliest day, whatever the order in the file. The
      // value is copied because the loop's first step sets the front itself to zero.
      const double zero = point.Settlement.front();
      for (double& v : point.Settlement) v -= zero;
      // compare_measurements needs this day to take the model's settlement of the same day off its
      // predictions.
      point.BaselineDay = point.Day.front();
    }
  }
  return file;
}

MeasurementFile read_measurements_file(const std::string& path, const ReadOptions& options) {
  std::ifstream in(path);
  if (!in) throw MeasurementError(path + ": cannot be read");
  return read_measurements(in, path, options);
}

namespace {

// Takes its argument by value so the sort does not disturb the caller's order. The vector must not
// be empty. An even count averages the middle two: 1, 2, 4, 9 gives 3.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

std::string mm(double metres) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(1) << 1000.0 * metres << " mm";
  return text.str();
}

}  // namespace

// Expects plates as read_measurements leaves them, sorted and with Flag and Excluded sized. The
// outlier rule runs first because the heave rule skips excluded readings and leaves an existing
// flag in place.
void check_readings(MeasurementFile& file, const ResultFile* result, bool keep_outliers) {
  for (MeasuredPoint& plate : file.Plates) {
    const std::size_t n = plate.Day.size();
    // Outliers: a reading that sticks out from both neighbours, judged against the spread of the record's own
    // first differences (median and MAD resist the outlier itself).
    if (n >= 4) {
      std::vector<double> d(n - 1);
      // d[i] is the change from reading i to reading i + 1. It is per reading, not divided by the
      // days between them.
      for (std::size_t i = 0; i + 1 < n; ++i) d[i] = plate.Settlement[i + 1] - plate.Settlement[i];
      const double centre = median(d);
      std::vector<double> spread(d.size());
      for (std::size_t i = 0; i < d.size(); ++i) spread[i] = std::abs(d[i] - centre);
      // An even record has a MAD of zero, and without the floor the tiniest deviation would count.
      // Take 0, 0.010, 0.020, 0.080, 0.040, 0.050 m: the differences are 0.010, 0.010, 0.060,
      // -0.040, 0.010, their median is 0.010 and the MAD is 0. Sigma becomes 0.001 and the band
      // 0.005 m. The fourth reading lies 0.050 above and then 0.050 below the median, so it is
      // flagged.
      const double sigma = std::max(kMadToSigma * median(spread), kDifferenceFloor);
      const double band = kOutlierK * sigma;
      // The first and last readings have only one neighbour and are not judged.
      for (std::size_t i = 1; i + 1 < n; ++i) {
        const double before = d[i - 1] - centre, after = d[i] - centre;
        // The two deviations must have opposite signs. A jump that stays, as when new load speeds
        // up settlement, exceeds the band on one side only and is not an outlier.
        if ((before > band && after < -band) || (before < -band && after > band)) {
          std::ostringstream why;
          why << std::setprecision(4) << "outlier: " << d[i - 1] << " m from the previous reading and " << d[i]
              << " m to the next, beyond the band " << centre << " +- " << band
              << " m of the record's first differences";
          plate.Flag[i] = why.str();
          plate.Excluded[i] = keep_outliers ? 0 : 1;
        }
      }
    }
    if (!result) continue;
    const ResultModel& m = result->Model;
    std::int32_t p = 0;
    // Counting down leaves the lowest point number with this id in p, the same choice as in
    // compare_measurements. Zero means no point has the id, and the model rules are skipped.
    for (std::int32_t q = m.CalcPointCount; q >= 1; --q)
      if (m.CalcPointId(q) == plate.PointId) p = q;
    if (p == 0) continue;
    // Units: a record far above the model's final settlement was most likely read in mm or cm.
    const double final_settlement = result->Layout.Blocks.PointResults ? point_final_settlement(*result, p) : 0.0;
    const double middle = median(plate.Settlement);
    if (final_settlement > 0.0 && middle > kUnitsRatio * final_settlement) {
      // The size of the ratio decides which unit is named first. With a final settlement of 0.4 m,
      // a median of 250 gives 625 and suggests millimetres, while 25 gives 62.5 and suggests
      // centimetres.
      const double ratio = middle / final_settlement;
      std::ostringstream w;
      w << "plate " << plate.Plate << ": the median reading " << format_number(middle) << " m is "
        << std::setprecision(3) << ratio << " times the model's final settlement at point id " << plate.PointId << " ("
        << std::setprecision(4) << final_settlement << " m): the readings look like "
        << (ratio > 100.0 ? "millimetres (or centimetres)" : "centimetres (or millimetres)")
        << "; give the unit with --units mm|cm or a header settlement_mm|settlement_cm";
      file.Warnings.push_back(w.str());
    }
    // Heave under a loading stage: plates rarely rise while load goes on; a file counting heave positive does.
    const std::vector<StagePeriod> periods = stage_periods(*result);
    std::int32_t heaves = 0, first_line = 0, heave_stage = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (plate.Excluded[i] || !(plate.Settlement[i] < -kHeaveLimit)) continue;
      std::int32_t stage = 0;
      // The last stage started by the reading's day wins, which relies on the periods being in
      // order of time. Stage 0 means the reading precedes the first start, and the test below must
      // catch it before the stage table is read.
      for (std::size_t k = 0; k < periods.size(); ++k)
        if (periods[k].Start <= plate.Day[i]) stage = static_cast<std::int32_t>(k + 1);
      if (stage == 0 || !places_load(m.StageTable(StageRow::Code, stage))) continue;
      // The comma puts both assignments under the if, so line and stage are those of the first
      // heave.
      if (heaves++ == 0) first_line = plate.Line[i], heave_stage = stage;
      // An outlier kept by keep_outliers already has its flag, which stays. A heave is only
      // flagged and counted, never excluded.
      if (plate.Flag[i].empty())
        plate.Flag[i] = "heave of " + mm(-plate.Settlement[i]) + " while stage " + std::to_string(stage) + " (id " +
                        std::to_string(m.StageId(stage)) + ") places load";
    }
    if (heaves > 0) {
      std::ostringstream w;
      w << "plate " << plate.Plate << ": " << heaves << " reading(s) show a heave beyond " << mm(kHeaveLimit)
        << " under a loading stage (first on line " << first_line << ", stage " << heave_stage << " id "
        << m.StageId(heave_stage)
        << (file.HeavePositive ? "): the file was read as counting heave positive (--sign up): is it settlement "
                                 "positive after all? leave --sign up out"
                               : "): does the file count heave positive? --sign up reads it so");
      file.Warnings.push_back(w.str());
    }
  }
}

void write_reading_notes(std::ostream& err, const MeasurementFile& file, const std::string& name) {
  for (const std::string& w : file.Warnings) err << "consol1d-result: warning: " << w << "\n";
  for (const MeasuredPoint& plate : file.Plates) {
    for (std::size_t i = 0; i < plate.Day.size(); ++i) {
      if (plate.Flag[i].empty()) continue;
      err << "consol1d-result: flagged: " << name << " line " << plate.Line[i] << " (plate " << plate.Plate << ", day "
          << format_number(plate.Day[i]) << ", " << std::setprecision(6) << plate.Settlement[i] << std::defaultfloat
          << " m): " << plate.Flag[i] << (plate.Excluded[i] ? "; left out of the fits (--keep-outliers keeps it)" : "")
          << "\n";
    }
  }
}

std::int32_t point_number_of_id(const ResultFile& file, std::int32_t id, const std::string& option) {
  for (std::int32_t p = 1; p <= file.Model.CalcPointCount; ++p)
    if (file.Model.CalcPointId(p) == id) return p;
  throw UsageError(option + " " + std::to_string(id) +
                   ": no calculation point has this id (the point ids: " + id_list(point_ids_of(file)) + ")");
}

std::vector<std::int32_t> point_ids_of(const ResultFile& file) {
  std::vector<std::int32_t> ids;
  for (std::int32_t p = 1; p <= file.Model.CalcPointCount; ++p) ids.push_back(file.Model.CalcPointId(p));
  return ids;
}

double interpolate(const std::vector<double>& x, const std::vector<double>& y, double at) {
  if (x.empty()) return 0.0;
  // These two returns keep the search inside the table: past them, upper lies between 1 and size -
  // 1, and x[upper - 1] <= at < x[upper], so the division is never by zero.
  if (at <= x.front()) return y.front();
  if (at >= x.back()) return y.back();
  const auto upper = static_cast<std::size_t>(std::upper_bound(x.begin(), x.end(), at) - x.begin());
  const double w = (at - x[upper - 1]) / (x[upper] - x[upper - 1]);
  return y[upper - 1] + w * (y[upper] - y[upper - 1]);
}

double predicted_settlement(const std::vector<double>& total_curve, double day) {
  // Time point i holds day i - 1; beyond the last day the curve is not known and stays at its last value.
  if (total_curve.empty()) return 0.0;
  const double last = static_cast<double>(total_curve.size() - 1);
  const double d = std::clamp(day, 0.0, last);
  const auto below = static_cast<std::size_t>(std::floor(d));
  // On the last day there is no next value to interpolate towards, so this return prevents a read
  // past the end. For the curve 0, 0.01, 0.03, day 1.5 gives below = 1, w = 0.5 and 0.02, while
  // day 2 returns 0.03 here.
  if (below >= total_curve.size() - 1) return total_curve.back();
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
    c.Plate = plate.Plate;
    for (std::int32_t p = 1; p <= file.Model.CalcPointCount; ++p)
      if (c.Point == 0 && file.Model.CalcPointId(p) == plate.PointId) c.Point = p;
    if (c.Point == 0) throw MissingDataError("no calculation point has id " + std::to_string(plate.PointId));
    const std::vector<double> curve = point_total_curve(file, c.Point);
    // Readings relative to a first reading meet the model's settlement since the same day.
    const double zero = plate.BaselineDay ? predicted_settlement(curve, *plate.BaselineDay) : 0.0;
    const double last_day = static_cast<double>(file.Model.TimePointCount - 1);
    double sum = 0.0, sum2 = 0.0;
    for (std::size_t i = 0; i < plate.Day.size(); ++i) {
      const double predicted = predicted_settlement(curve, plate.Day[i]) - zero;
      const double residual = plate.Settlement[i] - predicted;
      // Counted before the exclusion test, so Outside includes excluded readings while Used does
      // not.
      if (plate.Day[i] > last_day) ++c.Outside;
      c.Day.push_back(plate.Day[i]);
      c.Measured.push_back(plate.Settlement[i]);
      c.Predicted.push_back(predicted);
      c.Residual.push_back(residual);
      // Excluded readings keep their row in the output vectors, which must stay in step with Line,
      // Flag and Extra copied below, but they do not enter the sums.
      if (plate.Excluded[i]) continue;
      ++c.Used;
      sum += residual;
      sum2 += residual * residual;
    }
    c.Line = plate.Line;
    c.Flag = plate.Flag;
    c.Excluded = plate.Excluded;
    c.Extra = plate.Extra;
    // With all readings excluded the sums are zero, and dividing by at least 1 gives zeros instead
    // of NaN.
    const double n = std::max<double>(c.Used, 1.0);
    c.Bias = sum / n;
    // The bias is not taken out of the RMSE: residuals of 0.01 and 0.03 m give a bias of 0.02 and
    // an RMSE of about 0.0224 m.
    c.Rmse = std::sqrt(sum2 / n);
    out.push_back(std::move(c));
  }
  return out;
}

namespace {

// A CSV field, quoted when it holds a comma or a quote.
std::string csv_field(const std::string& text) {
  // The counterpart of split_fields, which turns doubled quotes back into one.
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

}  // namespace

void write_comparison(std::ostream& out, const std::vector<PointComparison>& comparisons,
                      const std::vector<std::string>& extra_columns) {
  out << "point_index,point_id,day,measured_m,predicted_m,residual_m,plate,line,flag";
  for (const std::string& name : extra_columns) out << ',' << csv_field(name);
  out << '\n';
  for (const PointComparison& c : comparisons) {
    for (std::size_t i = 0; i < c.Day.size(); ++i) {
      // Only the flag's first word is written, cut at a blank or colon: "outlier: ..." becomes
      // "outlier" and "heave of ..." becomes "heave". An empty flag stays empty, as the search
      // then finds nothing to cut at.
      out << c.Point << ',' << c.PointId << ',' << format_number(c.Day[i]) << ',' << format_number(c.Measured[i]) << ','
          << format_number(c.Predicted[i]) << ',' << format_number(c.Residual[i]) << ',' << csv_field(c.Plate) << ','
          << c.Line[i] << ',' << c.Flag[i].substr(0, c.Flag[i].find_first_of(" :"));
      // A reading with fewer extra fields than named columns is padded with empty ones, so its row
      // matches the header.
      for (std::size_t k = 0; k < extra_columns.size(); ++k)
        out << ',' << (k < c.Extra[i].size() ? csv_field(c.Extra[i][k]) : "");
      out << '\n';
    }
  }
  // The per-plate statistics as comment lines, which spreadsheet and CSV readers can skip.
  for (const PointComparison& c : comparisons) {
    out << "# point " << c.Point << " (id " << c.PointId << ")";
    if (c.Plate != std::to_string(c.PointId)) out << ", plate " << c.Plate;
    out << ": " << c.Used << " readings, rmse_m " << format_number(c.Rmse) << ", bias_m " << format_number(c.Bias);
    // Day holds all readings and Used only those in the statistics, so the difference is the
    // number excluded.
    if (c.Used != static_cast<std::int32_t>(c.Day.size()))
      out << ", " << c.Day.size() - static_cast<std::size_t>(c.Used) << " outlier(s) left out";
    if (c.Outside > 0) out << ", " << c.Outside << " after the model's last day (compared with its last value)";
    out << '\n';
  }
}

}  // namespace consol1d::result_tool
