// Statistics of a study and the outputs read from a variant's result file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "study.hpp"

namespace consol1d::study {

// Provides the numbers behind the study's tables and page: evaluate_output reads one value from a
// variant's decoded result, and summarise turns the values of one output over all variants into
// counts, percentiles and rank correlations. A value that cannot be determined travels as an empty
// optional and is counted apart from failed variants. percentile7 and mean_of need at least one
// value, which summarise checks before it calls them. The hash functions at the end link each
// variant's input to its recorded run.
double percentile7(std::vector<double> v, double p) {
  // Linear interpolation between order statistics at h = (n - 1) p (sample quantile "type 7").
  std::sort(v.begin(), v.end());
  const double h = static_cast<double>(v.size() - 1) * p;
  const auto lo = static_cast<std::size_t>(std::floor(h));
  // Reached for p = 1 or a single value, where there is no next value to interpolate towards.
  // Otherwise, five values at p = 0.95 give h = 3.8, which is v[3] plus 0.8 of the step to v[4].
  if (lo + 1 >= v.size()) return v.back();
  return v[lo] + (h - static_cast<double>(lo)) * (v[lo + 1] - v[lo]);
}

// Ranks count from 1 and come back in the order of v: 10, 20, 20, 30 gives 1, 2.5, 2.5, 4.
std::vector<double> average_ranks(const std::vector<double>& v) {
  std::vector<std::size_t> order(v.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
  std::vector<double> rank(v.size());
  for (std::size_t i = 0; i < order.size();) {
    std::size_t k = i;
    while (k + 1 < order.size() && v[order[k + 1]] == v[order[i]]) ++k;
    // Tied values share the mean of the ranks i + 1 .. k + 1 they occupy.
    const double r = (static_cast<double>(i) + static_cast<double>(k)) / 2 + 1;
    for (std::size_t t = i; t <= k; ++t) rank[order[t]] = r;
    i = k + 1;
  }
  return rank;
}

double mean_of(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

// Divides by n - 1. A single value gives 0 here, but summarise leaves sd unset in that case.
double sample_sd(const std::vector<double>& v) {
  if (v.size() < 2) return 0;
  const double m = mean_of(v);
  double ss = 0;
  for (double x : v) ss += (x - m) * (x - m);
  return std::sqrt(ss / static_cast<double>(v.size() - 1));
}

std::optional<double> spearman(const std::vector<double>& x, const std::vector<double>& y) {
  // Pearson correlation of the average ranks; undefined when either side is constant.
  if (x.size() != y.size() || x.size() < 2) return std::nullopt;
  const auto rx = average_ranks(x), ry = average_ranks(y);
  const double mx = mean_of(rx), my = mean_of(ry);
  double sxy = 0, sxx = 0, syy = 0;
  for (std::size_t i = 0; i < rx.size(); ++i) {
    sxy += (rx[i] - mx) * (ry[i] - my);
    sxx += (rx[i] - mx) * (rx[i] - mx);
    syy += (ry[i] - my) * (ry[i] - my);
  }
  // The exact test against 0 works because ranks are multiples of one half: a constant side gives
  // equal ranks whose mean is that same rank.
  if (sxx == 0 || syy == 0) return std::nullopt;
  return sxy / std::sqrt(sxx * syy);
}

// Sorts each variant into one of three counts: failed, undefined or used. Parameter columns grow
// only together with values, so spearman compares entries of the same variant.
OutputSummary summarise(const std::vector<std::vector<double>>& x, const std::vector<std::optional<double>>& y,
                        const std::vector<bool>& done) {
  OutputSummary s;
  const std::size_t P = x.empty() ? 0 : x.front().size();
  std::vector<double> values;
  std::vector<std::vector<double>> columns(P);
  for (std::size_t i = 0; i < y.size(); ++i) {
    if (!done[i]) {
      ++s.failed;
    } else if (!y[i]) {
      ++s.undefined;
    } else {
      values.push_back(*y[i]);
      for (std::size_t j = 0; j < P; ++j) columns[j].push_back(x[i][j]);
    }
  }
  s.variants = values.size();
  if (!values.empty()) {
    s.mean = mean_of(values);
    if (values.size() > 1) s.sd = sample_sd(values);
    s.p5 = percentile7(values, 0.05);
    s.p50 = percentile7(values, 0.50);
    s.p95 = percentile7(values, 0.95);
  }
  for (std::size_t j = 0; j < P; ++j) s.rank_correlation.push_back(spearman(columns[j], values));
  return s;
}

namespace {

// Settlement of point p on a (possibly fractional) day: the sum over its sublayers of the curve that
// carries every stage, interpolated linearly between whole days.
std::optional<double> settlement_on(const ResultFile& r, int p, double day) {
  const auto& m = r.Model;
  const int T = m.TimePointCount, S = m.StageCount;
  // Day 0 is the first time point, so the last valid day is T - 1; on_day adds 1 because the
  // curves are indexed from 1.
  if (day < 0 || day > T - 1) return std::nullopt;
  auto on_day = [&](int i) {
    double sum = 0;
    for (int j = 1; j <= m.SublayerCount(p); ++j) sum += r.PointCurves(i + 1, 1, S, m.point_row(p, j));
    return sum;
  };
  const int lo = static_cast<int>(std::floor(day));
  if (lo >= T - 1) return on_day(T - 1);
  // Day 2.25 gives day 2 plus a quarter of the change to day 3.
  const double f = day - lo;
  return f == 0 ? on_day(lo) : on_day(lo) + f * (on_day(lo + 1) - on_day(lo));
}

double final_settlement(const ResultFile& r, int p) {
  const auto& m = r.Model;
  double sum = 0;
  for (int j = 1; j <= m.SublayerCount(p); ++j)
    sum += r.PointResults.CumFinalSettlementByStage(m.StageCount, m.point_row(p, j));
  return sum;
}

}  // namespace

std::optional<double> evaluate_output(const Output& o, const ResultFile& r) {
  const auto& m = r.Model;
  // Handled before the block tests, since a stage's start day needs neither curves nor point
  // results.
  if (o.kind == Output::StageStart) {
    if (o.stage > m.StageCount) return std::nullopt;
    return r.Stages.StageStartDay(o.stage);
  }
  if (o.point > m.CalcPointCount || !r.Layout.Blocks.PointCurves || !r.Layout.Blocks.PointResults || m.StageCount < 1)
    return std::nullopt;
  switch (o.kind) {
    case Output::Settlement:
      return settlement_on(r, o.point, o.day);
    case Output::FinalSettlement:
      return final_settlement(r, o.point);
    case Output::SettlementBetween: {
      const auto a = settlement_on(r, o.point, o.day), b = settlement_on(r, o.point, o.day2);
      if (!a || !b) return std::nullopt;
      return *b - *a;
    }
    case Output::DegreeDay: {
      // Average degree U(t) = settlement(t) / final settlement of the last stage; the day it first
      // reaches the target, interpolated linearly between the whole days around the crossing.
      const double fin = final_settlement(r, o.point);
      if (fin == 0) return std::nullopt;
      const double target = o.degree / 100;
      double before = 0;
      for (int i = 0; i < m.TimePointCount; ++i) {
        // The dereference holds because i stays within 0 to T - 1, the range settlement_on
        // accepts.
        const double u = *settlement_on(r, o.point, i) / fin;
        // With a target of 0.5, U = 0.48 on day 10 and 0.52 on day 11, the result is 10 + 0.02 /
        // 0.04 = 10.5. A target already met on day 0 gives 0.
        if (u >= target) return i == 0 || u == before ? i : (i - 1) + (target - before) / (u - before);
        before = u;
      }
      // The target is not reached within the computed days, so the output is undefined for this
      // variant.
      return std::nullopt;
    }
    case Output::StageStart:
      break;
  }
  return std::nullopt;
}

// The 64-bit FNV-1a hash. Its values are stored in manifests and status files, so any change to it
// makes planned and finished variants read as not run.
std::uint64_t fnv1a64(const std::vector<unsigned char>& bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string hex64(std::uint64_t h) {
  // Sixteen digits and the closing null. The zero padding gives every hash the same length, and
  // hashes are compared as text.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace consol1d::study
