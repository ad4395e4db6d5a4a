// Section 7 of the input file: three sets of material curves (x = stress, ascending). Points that
// would break the logarithmic interpolation of a curve (x <= 0, and for sets B and C also y <= 0) are
// dropped on reading, unless the curve has a single point, which is kept as it is.
#include <algorithm>
#include <string>
#include <vector>

#include "input/input_sections.hpp"
#include "input/input_validation.hpp"

namespace consol1d {

namespace {

constexpr std::int64_t kCurvePointRecordBytes = kRecordFrameBytes + 4 + 8 + 8;

struct CurveSet {
  const char* name;  // "A", "B", "C"
  const char* countLabel;
  const char* lengthLabel;
  const char* pointLabel;
  bool dropNonPositiveY;  // sets B and C: y <= 0 drops the point too
  std::int32_t& count;
  I1& length;
  R3& points;
};

bool drop_point(const CurveSet& set, double x, double y) { return x <= 0.0 || (set.dropNonPositiveY && y <= 0.0); }

// The lengths record: every length not negative, and all the point records they announce must fit in
// the rest of the file. Returns the longest length.
std::int32_t read_lengths(ModelStore& s, RecordReader& in, const CurveSet& set) {
  in.begin(record_name(set.lengthLabel) + " (curve lengths of set " + set.name + ")");
  std::int64_t points = 0;
  std::int32_t longest = 0;
  for (std::int32_t c = 1; c <= set.count; ++c) {
    const std::int32_t n = in.i32("curve length");
    check_not_negative(in.where(), "length of curve " + std::to_string(c), n);
    set.length(c) = n;
    points += n;
    longest = std::max(longest, n);
  }
  check_records_fit(in, std::to_string(points) + " curve points of set " + set.name, points * kCurvePointRecordBytes);
  check_memory_budget(s, in.where(), std::string("curve set ") + set.name,
                      2 * static_cast<std::int64_t>(longest) * set.count);
  in.end();
  return longest;
}

// Reads curve c into column c of the temporary store and returns its length after dropping.
std::int32_t read_curve_points(RecordReader& in, const CurveSet& set, std::int32_t c, R3& temp) {
  const std::int32_t lengthRead = set.length(c);
  std::int32_t kept = 0;
  for (std::int32_t n = 1; n <= lengthRead; ++n) {
    in.begin("record " + std::string(set.pointLabel) + " (set " + set.name + ", curve " + std::to_string(c) +
             ", point " + std::to_string(n) + ")");
    in.i32("point number");  // not used
    const double x = in.r64("curve x");
    const double y = in.r64("curve y");
    in.end();
    if (lengthRead > 1 && drop_point(set, x, y)) continue;
    ++kept;
    temp(1, kept, c) = x;
    temp(2, kept, c) = y;
  }
  return kept;
}

void read_curve_set(ModelStore& s, RecordReader& in, const CurveSet& set) {
  set.count = read_count(in, record_name(set.countLabel) + " (CurveCount" + set.name + ")",
                         std::string("CurveCount") + set.name, 4);
  if (set.count == 0) return;  // nothing follows; the set's arrays stay unallocated
  set.length.allocate(set.count);
  const std::int32_t longestRead = read_lengths(s, in, set);

  R3 temp;
  temp.allocate(2, longestRead, set.count);
  std::int32_t longestKept = 0;
  for (std::int32_t c = 1; c <= set.count; ++c) {
    set.length(c) = read_curve_points(in, set, c, temp);
    longestKept = std::max(longestKept, set.length(c));
  }
  set.points.allocate(2, longestKept, set.count);
  for (std::int32_t c = 1; c <= set.count; ++c) {
    for (std::int32_t j = 1; j <= set.length(c); ++j) {
      set.points(1, j, c) = temp(1, j, c);
      set.points(2, j, c) = temp(2, j, c);
    }
  }
}

}  // namespace

void read_curves(ModelStore& s, RecordReader& in) {
  read_section_name(s, in, "7.2");
  read_block_tag(s, in, "7.3");
  const CurveSet sets[] = {
      {"A", "7.4", "7.5", "7.6", false, s.CurveCountA, s.CurveLenA, s.CurveA},
      {"B", "7.7", "7.8", "7.9", true, s.CurveCountB, s.CurveLenB, s.CurveB},
      {"C", "7.10", "7.11", "7.12", true, s.CurveCountC, s.CurveLenC, s.CurveC},
  };
  for (const CurveSet& set : sets) read_curve_set(s, in, set);

  // Materials name their curves before the curve counts are known: check them now.
  for (std::int32_t m = 1; m <= s.MaterialCount; ++m) {
    const std::string where = record_name("5.5", "material", m);
    for (std::int32_t i = 0; i < 3; ++i) {
      const CurveSet& set = sets[i];
      const auto curve = static_cast<std::int64_t>(s.MaterialTable(MaterialRow::CurveA + i, m));
      check_reference(where, std::string("curve of set ") + set.name, curve, set.count,
                      std::string("curves in set ") + set.name, "means none");
    }
  }
}

}  // namespace consol1d
