// Human-readable summary: counts, block layout, completeness and the final settlement of every sublayer.
#include <iomanip>
#include <ostream>

#include "result_tool.hpp"

namespace consol1d::result_tool {
namespace {

// Prints a decoded result file as plain text. write_summary is the entry point: it writes the
// status, units and counts for every file, then returns early for an incomplete one, so the
// helpers that rely on the layout run only on a complete file. The helpers read the same
// ResultFile and write straight to the stream, except block_set_text, which returns its text
// because it describes both the chosen layout and the rejected ones. A negative offset stands for
// a block that is not there.
void block_line(std::ostream& out, const char* name, std::int64_t at, std::int64_t size) {
  // std::left stays in force on the stream, so std::right restores it; setw pads only the name.
  out << "  " << std::left << std::setw(17) << name << std::right;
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
  // The position counts from the start of the file, so the 444 header bytes come off: a position
  // of 1000 gives a block of 556 bytes.
  block_line(out, "model/geometry", 444, f.ResultFilePosAfterHeader - 444);
  block_line(out, "point curves", l.PointCurvesAt, sizes.PointCurves);
  block_line(out, "point results", l.PointResultsAt, sizes.PointResults);
  block_line(out, "element curves", l.ElementCurvesAt, sizes.ElementCurves);
  block_line(out, "element results", l.ElementResultsAt, sizes.ElementResults);
  // The stage block's size comes from its neighbour: it runs up to the closing tag.
  block_line(out, "stage block", l.StageBlockAt, l.ClosingTagAt - l.StageBlockAt);
  block_line(out, "closing tag", l.ClosingTagAt, 12);
  out << "trailing bytes: " << f.TrailingBytes;
  if (f.TrailingBytes > 0) out << " (left over from an older, longer file)";
  out << "\n";
}

std::string block_set_text(const ResultBlockSet& b) {
  std::string text;
  auto add = [&text](bool present, const char* name) {
    if (!present) return;
    // The comma goes in only once a name is there, so skipped blocks leave no stray separator.
    if (!text.empty()) text += ", ";
    text += name;
  };
  add(b.PointCurves, "point curves");
  add(b.PointResults, "point results");
  add(b.ElementCurves, "element curves");
  add(b.ElementResults, "element results");
  return text.empty() ? "no optional blocks" : text;
}

// The settlement at the end of the last stage, by sublayer and summed over the point's column.
void final_settlement_lines(std::ostream& out, const ResultFile& f) {
  const ResultModel& m = f.Model;
  // Stages are numbered from 1, so without a stage there is no last one to look up.
  if (!f.Layout.Blocks.PointResults || m.StageCount < 1) return;
  out << "final settlement after stage " << m.StageCount << " (id " << m.StageId(m.StageCount) << "):\n";
  for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
    double total = 0.0;
    out << "  point " << p << " (id " << m.CalcPointId(p) << "):";
    for (std::int32_t j = 1; j <= m.SublayerCount(p); ++j) {
      const double s = f.PointResults.CumFinalSettlementByStage(m.StageCount, m.point_row(p, j));
      // The total runs over sublayers, not stages: sublayers of 0.12 and 0.05 print a total of
      // 0.17.
      total += s;
      out << " " << format_number(s);
    }
    out << "  total " << format_number(total) << "\n";
  }
}

}  // namespace

void write_summary(std::ostream& out, const ResultFile& f, const std::string& path) {
  const ResultModel& m = f.Model;
  out << "file: " << path << " (" << f.FileSize << " bytes)\n";
  out << "status: " << (f.Complete ? "complete" : "INCOMPLETE") << "\n";
  if (!f.Complete) out << "  " << f.Problem << "\n";
  out << "units: UnitCodeA " << f.Header.UnitCodeA << ", UnitCodeB " << f.Header.UnitCodeB << ", TimeUnitCode "
      << f.Header.TimeUnitCode << "\n";
  out << "counts: " << m.StageCount << " stages, " << m.TimePointCount << " time points, " << m.CalcPointCount
      << " calculation points, " << m.LayerCount << " layers, " << m.EmbankmentCount << " embankments, "
      << m.MaterialCount << " materials, " << m.ImprovementCount << " improvement sets\n";
  out << "sublayers: " << m.SublayerRows << " under calculation points, " << m.ElementSublayerRows
      << " in soil elements\n";
  out << "geometry ends at byte " << f.ResultFilePosAfterHeader << "\n";
  if (!f.Complete) return;
  out << "found: " << block_set_text(f.Layout.Blocks) << "\n";
  if (f.ambiguous()) {
    out << "AMBIGUOUS: " << f.Candidates.size() << " layouts fit; taken the one ending first. Others:\n";
    // Candidate 0 is skipped as the layout already reported above; three candidates give two lines
    // here.
    for (std::size_t k = 1; k < f.Candidates.size(); ++k) {
      out << "  " << block_set_text(f.Candidates[k].Blocks) << " (ends at byte " << f.Candidates[k].End << ")\n";
    }
  }
  layout_lines(out, f);
  final_settlement_lines(out, f);
}

}  // namespace consol1d::result_tool
