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

// Both work on the differences from the first value, so an output with one value throughout has exactly that
// mean and a standard deviation of 0 (summing n equal doubles and dividing by n need not give the value back).
double mean_of(const std::vector<double>& v) {
  if (v.empty()) return std::nan("");
  const double base = v.front();
  double sum = 0;
  for (double x : v) sum += x - base;
  return base + sum / static_cast<double>(v.size());
}

double sample_sd(const std::vector<double>& v) {
  if (v.size() < 2) return 0;
  const double base = v.front();
  double sum = 0;
  for (double x : v) sum += x - base;
  const double m = sum / static_cast<double>(v.size());
  double ss = 0;
  for (double x : v) ss += (x - base - m) * (x - base - m);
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
