// Human-readable summary: counts, block layout, completeness, the stages as input and re-timed, and each
// point's settlement with units and four significant digits (dump has every digit).
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <ostream>

#include "result_tool.hpp"

namespace consol1d::result_tool {
namespace {

// Prints a decoded result file as plain text for a reader at the terminal. write_summary is the
// entry: it prints status and counts for any decoded file, and goes on to layout_lines,
// stage_lines and point_lines only when the file is complete. These read the same const ResultFile
// and change nothing in it. Lengths and degrees pass through readable, which shortens them, and
// time_unit supplies the words for the file's time unit code. Byte positions are printed in full,
// so they can be checked against the file itself.
void block_line(std::ostream& out, const char* name, std::int64_t at, std::int64_t size) {
  out << "  " << std::left << std::setw(17) << name << std::right;
  // A negative offset marks a block that the file does not hold; 0 cannot serve for that, as it is
  // the header's own position. The size is ignored then.
  if (at < 0) {
    out << "absent\n";
  } else {
    out << "at byte " << at << ", " << size << " bytes\n";
  }
}

void layout_lines(std::ostream& out, const ResultFile& f) {
  const ResultBlockSizes sizes = result_block_sizes(f.Model);
  const ResultLayout& l = f.Layout;
  out << "blocks:\n";
  block_line(out, "header", 0, 444);
  // The model part has no stored size here: it runs from the end of the 444-byte header to the end
  // of the geometry, so an end at byte 2000 gives 1556 bytes.
  block_line(out, "model/geometry", 444, f.ResultFilePosAfterHeader - 444);
  block_line(out, "point curves", l.PointCurvesAt, sizes.PointCurves);
  block_line(out, "point results", l.PointResultsAt, sizes.PointResults);
  block_line(out, "element curves", l.ElementCurvesAt, sizes.ElementCurves);
  block_line(out, "element results", l.ElementResultsAt, sizes.ElementResults);
  // The stage block reaches up to the closing tag, so its size is the distance between the two
  // offsets.
  block_line(out, "stage block", l.StageBlockAt, l.ClosingTagAt - l.StageBlockAt);
  block_line(out, "closing tag", l.ClosingTagAt, 12);
  out << "trailing bytes: " << f.TrailingBytes;
  if (f.TrailingBytes > 0) out << " (left over from an older, longer file)";
  out << "\n";
}

std::string block_set_text(const ResultBlockSet& b) {
  std::string text;
  // The separator goes in front of every name but the first, so point curves and element results
  // alone give "point curves, element results".
  auto add = [&text](bool present, const char* name) {
    if (!present) return;
    if (!text.empty()) text += ", ";
    text += name;
  };
  add(b.PointCurves, "point curves");
  add(b.PointResults, "point results");
  add(b.ElementCurves, "element curves");
  add(b.ElementResults, "element results");
  return text.empty() ? "no optional blocks" : text;
}

// A value for people: `digits` significant digits; values of `digits` or more integer digits are written whole
// rather than with an exponent (dump keeps every digit).
std::string readable(double value, int digits = 4) {
  // Negative zero compares equal to zero, so it prints as "0" and not "-0".
  if (value == 0.0) return "0";
  char text[64];
  // With 4 digits, 12345.6 prints as "12346" where %.4g would give "1.235e+04". The upper bound of
  // 1e15 keeps the whole-number form to 16 digits and a sign, well inside the buffer.
  if (std::abs(value) >= std::pow(10.0, digits) && std::abs(value) < 1e15) {
    std::snprintf(text, sizeof text, "%.0f", value);
  } else {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
  }
  return text;
}

// Takes a fraction, not a percentage: 0.8765 prints as "87.65 %".
std::string percent(double fraction) { return readable(100.0 * fraction, 4) + " %"; }

// The time unit of the input file (TimeUnitCode): stage days, durations and the curves' time points count it.
struct TimeUnit {
  const char* plural;
  const char* symbol;
};
TimeUnit time_unit(std::int32_t code) {
  switch (code) {
    case 1:
      return {"seconds", "s"};
    case 2:
      return {"minutes", "min"};
    case 3:
      return {"hours", "h"};
    case 4:
      return {"days", "d"};
    case 5:
      return {"years", "years"};
    default:
      return {"time units", "time units"};
  }
}

// Input and re-timed period of every stage; a stage the schedule adjustment moved is marked.
void stage_lines(std::ostream& out, const ResultFile& f) {
  const ResultModel& m = f.Model;
  if (m.StageCount < 1) return;
  const TimeUnit unit = time_unit(f.Header.TimeUnitCode);
  out << "stages (" << unit.plural << "; input start -> start after re-timing):\n";
  const std::vector<StagePeriod> periods = stage_periods(f);
  for (std::int32_t s = 1; s <= m.StageCount; ++s) {
    // Stages are numbered from 1 in the model tables, while the vector of periods starts at 0.
    const StagePeriod& period = periods[static_cast<std::size_t>(s - 1)];
    const std::int32_t input_start = m.StageTable(StageRow::Start, s);
    out << "  stage id " << m.StageId(s) << ": start " << input_start << " -> " << period.Start << ", end "
        << period.End << ", duration " << period.InputDuration << " " << unit.symbol;
    // An input start of 30 and a start of 45 in days print "re-timed by 15 d"; a stage moved
    // earlier gives a negative number.
    if (period.Start != input_start)
      out << "  (re-timed by " << period.Start - input_start << " " << unit.symbol << ")";
    out << "\n";
  }
}

// One line per point: the final settlement after the last stage and, when the curves are there, the settlement
// and the average degree U on the last day of the analysis.
void point_lines(std::ostream& out, const ResultFile& f) {
  const ResultModel& m = f.Model;
  if (!f.Layout.Blocks.PointResults || m.StageCount < 1) return;
  // The calls to back() below need at least one time point, so curves without time points count as
  // no curves.
  const bool curves = f.Layout.Blocks.PointCurves && m.TimePointCount > 0;
  // Time points count from 0, so 101 of them end on day 100.
  const std::int32_t last_day = m.TimePointCount - 1;
  out << "settlement by calculation point (m; U = settlement / final settlement):\n";
  for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
    const double final_settlement = point_final_settlement(f, p);
    out << "  point id " << m.CalcPointId(p) << ": final " << readable(final_settlement) << " m";
    if (curves) {
      const double settlement = point_total_curve(f, p).back();
      const std::optional<double> degree = point_average_degree(f, p).back();
      if (f.Header.TimeUnitCode == 4) {
        out << "; day " << last_day;
      } else {
        out << "; time " << last_day << " " << time_unit(f.Header.TimeUnitCode).symbol;
      }
      // The degree is empty where the final settlement is 0, because the ratio has no value there;
      // the text says so in place of a number.
      out << ": " << readable(settlement) << " m, U "
          << (degree ? percent(*degree) : std::string("undefined (final settlement 0)"));
    }
    out << "  (" << m.SublayerCount(p) << " sublayers)\n";
  }
}

}  // namespace

void write_summary(std::ostream& out, const ResultFile& f, const std::string& path) {
  const ResultModel& m = f.Model;
  out << "file: " << path << " (" << f.FileSize << " bytes)\n";
  out << "status: " << (f.Complete ? "complete" : "INCOMPLETE") << "\n";
  if (!f.Complete) out << "  " << f.Problem << "\n";
  out << "time unit: " << time_unit(f.Header.TimeUnitCode).plural << " (TimeUnitCode " << f.Header.TimeUnitCode
      << "); unit codes passed through: UnitCodeA " << f.Header.UnitCodeA << ", UnitCodeB " << f.Header.UnitCodeB
      << "\n";
  out << "counts: " << m.StageCount << " stages, " << m.TimePointCount << " time points, " << m.CalcPointCount
      << " calculation points, " << m.LayerCount << " layers, " << m.EmbankmentCount << " embankments, "
      << m.MaterialCount << " materials, " << m.ImprovementCount << " improvement sets\n";
  out << "sublayers: " << m.SublayerRows << " under calculation points, " << m.ElementSublayerRows
      << " in soil elements\n";
  out << "geometry ends at byte " << f.ResultFilePosAfterHeader << "\n";
  // The sections below read block offsets and results, so an incomplete file ends with the problem
  // text and the counts.
  if (!f.Complete) return;
  out << "found: " << block_set_text(f.Layout.Blocks) << "\n";
  if (f.ambiguous()) {
    out << "AMBIGUOUS: " << f.Candidates.size() << " layouts fit; taken the one ending first. Others:\n";
    // Candidate 0 is the layout that was taken, so the list of the others starts at 1.
    for (std::size_t k = 1; k < f.Candidates.size(); ++k) {
      out << "  " << block_set_text(f.Candidates[k].Blocks) << " (ends at byte " << f.Candidates[k].End << ")\n";
    }
  }
  layout_lines(out, f);
  stage_lines(out, f);
  point_lines(out, f);
}

}  // namespace consol1d::result_tool
