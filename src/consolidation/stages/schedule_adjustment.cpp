#include "consolidation/stages/schedule_adjustment.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "output/result_file.hpp"

namespace consol1d {

namespace {

// Start and end of stage k + 1 when stage k carries a target degree t: the first time point at or after
// the end of stage k at which the point's average degree (curve sum over final-settlement sum) reaches t,
// the last time point if it never does.
bool first_time_reaching(ModelStore& s, std::int32_t k, std::int32_t p, double target, std::int32_t end_k,
                         std::int32_t& start) {
  const std::int32_t n = s.SublayerCount(p);
  double s_final = 0.0;
  for (std::int32_t j = 1; j <= n; ++j) s_final += s.CumFinalSettlementByStage(k, j, p);
  for (std::int32_t i = 1; i <= s.TimePointCount; ++i) {
    const auto ti = static_cast<std::int32_t>(s.TimeAxis(i));
    if (end_k > ti) continue;
    double s_cur = 0.0;
    for (std::int32_t j = 1; j <= n; ++j) s_cur += read_point_curve_value(s, p, j, k, PointCurve::Settlement, i);
    const double u = s_cur / s_final;  // a zero final settlement gives no finite degree: the last point is taken
    if (u >= target || i == s.TimePointCount) {
      start = ti;
      return true;
    }
  }
  return false;
}

// Stage days are 32-bit; sums of them are formed in 64 bits and saturate to the 32-bit range (stage days
// outside it were read as the smallest 32-bit integer).
std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

void retime_stages(ModelStore& s, std::int32_t p) {
  const std::int32_t S = s.StageCount;
  const I2& in = s.InputStageTimes;
  const auto cap = static_cast<std::int32_t>(s.AnalysisDuration);
  for (std::int32_t k = 1; k <= S; ++k) {
    const std::int32_t e = s.StageTable(StageRow::End, k);
    const std::int64_t period = std::int64_t{in(StageRow::End, k + 1)} - in(StageRow::Start, k + 1);
    std::int32_t start = s.StageTable(StageRow::Start, k + 1);
    std::int32_t end = s.StageTable(StageRow::End, k + 1);
    if (k >= s.SchedulePass) {
      const double target = s.StageTargetDegree(k) / 100.0;
      if (target <= 1e-10) {
        // No target: keep the input gap after stage k and the input duration of stage k + 1.
        start = saturate(std::int64_t{e} + (std::int64_t{in(StageRow::Start, k + 1)} - in(StageRow::End, k)));
        end = saturate(std::int64_t{in(StageRow::End, k + 1)} + start - in(StageRow::Start, k + 1));
      } else if (first_time_reaching(s, k, p, target, e, start)) {
        end = saturate(start + period);
      }
    }
    // A stage never starts before the previous one ends; when it is pushed back it keeps its construction
    // period. Nothing runs past the end of the analysis.
    start = std::max(start, e);
    end = std::max(end, saturate(start + period));
    if (start > s.AnalysisDuration) start = cap;
    if (end > s.AnalysisDuration) end = cap;
    s.StageTable(StageRow::Start, k + 1) = start;
    s.StageTable(StageRow::End, k + 1) = end;
  }
}

}  // namespace

void adjust_schedule(ModelStore& s, std::int32_t p) {
  if (!s.InputStageTimes.allocated()) {
    s.InputStageTimes.allocate(StageRow::TimesCount, s.StageCount + 1);
    for (std::int32_t k = 1; k <= s.StageCount + 1; ++k) {
      s.InputStageTimes(StageRow::Start, k) = s.StageTable(StageRow::Start, k);
      s.InputStageTimes(StageRow::End, k) = s.StageTable(StageRow::End, k);
    }
  }
  if (p == 1) ++s.SchedulePass;
  double targets = 0.0;
  for (std::int32_t k = 1; k <= s.StageCount; ++k) targets += s.StageTargetDegree(k);
  if (targets < 1.0 || s.SchedulePass == s.StageCount) {
    s.RepeatFlag = 0;
    return;
  }
  s.RepeatFlag = 1;
  // Without a stage solver there are no curves to time the stages by: the passes are counted only.
  if (p != s.ControlPoint || (s.MethodSwitch != 1 && s.MethodSwitch != 2)) return;
  retime_stages(s, p);
}

}  // namespace consol1d
