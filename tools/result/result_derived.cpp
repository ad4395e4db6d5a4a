// Quantities the report and the CSV tables derive from the file, defined once so both show the same values.
#include <algorithm>

#include "result_tool.hpp"

namespace consol1d::result_tool {

// A complete file supplies the re-timed start day and an incomplete one falls back to the input
// start; the input duration is kept either way. Stage s sits at index s - 1. An input stage of
// days 30 to 90 that starts on day 45 ends on 45 + 60 = 105, or on day 100 when the file has 101
// time points.
std::vector<StagePeriod> stage_periods(const ResultFile& file) {
  const ResultModel& m = file.Model;
  std::vector<StagePeriod> periods;
  const std::int32_t last_day = std::max(m.TimePointCount - 1, 0);
  for (std::int32_t s = 1; s <= m.StageCount; ++s) {
    StagePeriod period;
    period.InputDuration = m.StageTable(StageRow::End, s) - m.StageTable(StageRow::Start, s);
    period.Start = file.Complete ? file.Stages.StageStartDay(s) : m.StageTable(StageRow::Start, s);
    period.End = std::min(period.Start + period.InputDuration, last_day);
    periods.push_back(period);
  }
  return periods;
}

// Sums curve 1 over the point's sublayers, read from the slice of the last stage; entry i - 1 of
// the result is time index i. Without stages there is no such slice, so the curve stays zero.
std::vector<double> point_total_curve(const ResultFile& file, std::int32_t p) {
  const ResultModel& m = file.Model;
  std::vector<double> total(static_cast<std::size_t>(std::max(m.TimePointCount, 0)), 0.0);
  if (m.StageCount < 1) return total;
  for (std::int32_t j = 1; j <= m.SublayerCount(p); ++j) {
    const std::int64_t row = m.point_row(p, j);
    for (std::int32_t i = 1; i <= m.TimePointCount; ++i) {
      total[static_cast<std::size_t>(i - 1)] += file.PointCurves(i, 1, m.StageCount, row);
    }
  }
  return total;
}

double point_final_settlement(const ResultFile& file, std::int32_t p) {
  const ResultModel& m = file.Model;
  double sum = 0.0;
  if (m.StageCount < 1) return sum;
  for (std::int32_t j = 1; j <= m.SublayerCount(p); ++j) {
    sum += file.PointResults.CumFinalSettlementByStage(m.StageCount, m.point_row(p, j));
  }
  return sum;
}

// The degree is a fraction, not a percentage: 12 settled of a final 48 gives 0.25. Entries match
// point_total_curve one for one.
std::vector<std::optional<double>> point_average_degree(const ResultFile& file, std::int32_t p) {
  const std::vector<double> total = point_total_curve(file, p);
  const double final_settlement = point_final_settlement(file, p);
  std::vector<std::optional<double>> degree(total.size());
  // No degree where nothing is to settle.
  if (final_settlement == 0.0) return degree;
  for (std::size_t i = 0; i < total.size(); ++i) degree[i] = total[i] / final_settlement;
  return degree;
}

}  // namespace consol1d::result_tool
