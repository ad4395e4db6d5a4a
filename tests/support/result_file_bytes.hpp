// Builds result files byte by byte from the documented layout, independently of the solver's writer, so the
// reader and the tools can be checked against files whose every value is known.
//
// Every real of the optional blocks is a formula of its indices (below), so a test can state the value it
// expects at (p, j, K, c, i) without reading it from the code under test.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace consol1d::testing {

class ByteBuilder {
 public:
  void i32(std::int32_t v) { put(static_cast<std::uint32_t>(v), 4); }
  void i64(std::int64_t v) { put(static_cast<std::uint64_t>(v), 8); }
  void r64(double v) { put(std::bit_cast<std::uint64_t>(v), 8); }
  void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
  void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
  std::size_t size() const { return bytes.size(); }
  std::vector<std::uint8_t> bytes;

 private:
  void put(std::uint64_t v, int n) {
    for (int k = 0; k < n; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  }
};

// One entry of a per-point, per-stage list (family 0 embankments, 1 point, 2 line, 3 strip, 4 rect loads).
struct StageListEntry {
  int family, s, p, id;
  double value;
};

struct TestResultModel {
  int S = 2;
  int T = 5;
  std::vector<int> n{1, 2};  // sublayers per calculation point
  std::vector<int> m{2, 1};  // sublayers per soil element (one element per layer)
  int E = 1;
  int M = 2;
  int I = 1;
  std::vector<StageListEntry> lists{{0, 1, 1, 1, 2.5},   {0, 1, 2, 1, 1.5},   {0, 2, 2, 1, 1.5},
                                    {1, 2, 2, 1, -10.0}, {1, 2, 2, 2, -20.0}, {3, 2, 1, 3, -7.5}};
  bool point_curves = true, point_results = true, element_curves = true, element_results = true;

  int P() const { return static_cast<int>(n.size()); }
  int L() const { return static_cast<int>(m.size()); }
};

// Value formulas of the optional blocks and the stage block.
inline double point_curve_value(int p, int j, int K, int c, int i) {
  return 10000.0 * p + 1000.0 * j + 100.0 * K + 10.0 * c + i;
}
inline double element_curve_value(int l, int i, int c, int t) { return -(1000.0 * l + 100.0 * i + 10.0 * c + t); }
inline double initial_stress(int p, int j) { return 10.0 * p + j; }
inline double stress_total(int s, int j, int p) { return 1000.0 + 100.0 * p + 10.0 * j + s; }
inline double cum_stress(int s, int j, int p) { return 2000.0 + 100.0 * p + 10.0 * j + s; }
inline double cum_final_settlement(int s, int j, int p) { return 0.5 * p + 0.25 * j + 0.125 * s; }
inline double drain_factor(int k, int j, int p) { return p + 0.1 * j + 0.01 * k; }
inline double element_drain_factor(int k, int i, int l) { return 50.0 + l + 0.1 * i + 0.01 * k; }
inline double secondary_settlement(int j, int p) { return 0.5 * p + 0.05 * j; }

inline void write_header(ByteBuilder& b) {
  b.i32(115);
  b.tag("DPBM");
  b.i32(0);
  b.i32(2);  // UnitCodeB
  b.i32(1);  // UnitCodeA
  b.i32(0);
  b.i32(4);  // TimeUnitCode
  b.zeros(400);
  b.i32(8);
  b.tag("RCHD");
  b.i64(107);
}

inline void write_model_and_geometry(ByteBuilder& b, const TestResultModel& t) {
  for (int count : {t.S, t.T, t.P(), t.L(), t.E, t.M, t.I}) b.i32(count);
  for (int s = 1; s <= t.S; ++s) {
    b.i32(20 * (s - 1));      // start day
    b.i32(20 * (s - 1) + 5);  // end day
    b.i32(s == 1 ? 1 : -1);   // stage code
  }
  for (int s = 1; s <= t.S; ++s) b.i32(100 + s);
  for (int p = 1; p <= t.P(); ++p) b.i32(200 + p);
  for (int l = 1; l <= t.L(); ++l) b.i32(300 + l);
  for (int e = 1; e <= t.E; ++e) b.i32(400 + e);
  for (int k = 1; k <= t.M; ++k) b.i32(500 + k);
  for (int i = 1; i <= t.I; ++i) b.i32(600 + i);
  for (int l = 1; l <= t.L(); ++l) b.i32(l == 1 && t.I > 0 ? 601 : 0);
  for (int k = 1; k <= t.M; ++k) b.r64(10.0 * k + 0.5);
  for (int k = 1; k <= t.M; ++k) b.r64(30.0 + k);
  for (int p = 1; p <= t.P(); ++p) b.i32(t.n[p - 1]);
  for (int p = 1; p <= t.P(); ++p) {
    for (int j = 1; j <= t.n[p - 1]; ++j) {
      b.r64(-2.0 * (j - 1) - 0.1 * p);
      b.r64(-2.0 * j - 0.1 * p);
    }
  }
  for (int p = 1; p <= t.P(); ++p) {
    for (int j = 1; j <= t.n[p - 1]; ++j) b.i32(j);
  }
  for (int l = 1; l <= t.L(); ++l) b.i32(t.m[l - 1]);
  for (int l = 1; l <= t.L(); ++l) {
    for (int i = 1; i <= t.m[l - 1]; ++i) {
      b.r64(-3.0 * (i - 1) - 0.2 * l);
      b.r64(-3.0 * i - 0.2 * l);
    }
  }
  for (int l = 1; l <= t.L(); ++l) {
    for (int i = 1; i <= t.m[l - 1]; ++i) b.i32(l);
  }
}

inline void write_point_blocks(ByteBuilder& b, const TestResultModel& t) {
  if (t.point_curves) {
    for (int p = 1; p <= t.P(); ++p)
      for (int j = 1; j <= t.n[p - 1]; ++j)
        for (int K = 1; K <= t.S; ++K)
          for (int c = 1; c <= 3; ++c)
            for (int i = 1; i <= t.T; ++i) b.r64(point_curve_value(p, j, K, c, i));
  }
  if (!t.point_results) return;
  for (int p = 1; p <= t.P(); ++p)
    for (int j = 1; j <= t.n[p - 1]; ++j) b.r64(initial_stress(p, j));
  for (auto* f : {&stress_total, &cum_stress, &cum_final_settlement})
    for (int p = 1; p <= t.P(); ++p)
      for (int j = 1; j <= t.n[p - 1]; ++j)
        for (int s = 1; s <= t.S; ++s) b.r64((*f)(s, j, p));
}

inline void write_element_blocks(ByteBuilder& b, const TestResultModel& t) {
  if (t.element_curves) {
    for (int l = 1; l <= t.L(); ++l)
      for (int i = 1; i <= t.m[l - 1]; ++i)
        for (int c = 1; c <= 2; ++c)
          for (int k = 1; k <= t.T; ++k) b.r64(element_curve_value(l, i, c, k));
  }
  if (!t.element_results) return;
  for (int l = 1; l <= t.L(); ++l) b.r64(5.0 + l);   // ElementCuBase
  for (int l = 1; l <= t.L(); ++l) b.r64(25.0 + l);  // ElementPhiFirst
  for (double base : {40.0, 60.0, 80.0})             // CuByStage, PhiByStage, StageDegree
    for (int l = 1; l <= t.L(); ++l)
      for (int s = 1; s <= t.S; ++s) b.r64(base + 10.0 * l + s);
  for (int l = 1; l <= t.L(); ++l)
    for (int i = 1; i <= t.m[l - 1]; ++i) b.r64(-(10.0 * l + i));  // ElementInitialStress
  for (double base : {3000.0, 4000.0, 5000.0})                     // StressTotal, CumStress, CumFinalSettlementByStage
    for (int l = 1; l <= t.L(); ++l)
      for (int i = 1; i <= t.m[l - 1]; ++i)
        for (int s = 1; s <= t.S; ++s) b.r64(base + 100.0 * l + 10.0 * i + s);
}

inline void write_stage_lists(ByteBuilder& b, const TestResultModel& t, int family) {
  auto entries = [&](int s, int p) {
    std::vector<StageListEntry> found;
    for (const auto& e : t.lists)
      if (e.family == family && e.s == s && e.p == p) found.push_back(e);
    return found;
  };
  for (int p = 1; p <= t.P(); ++p)
    for (int s = 1; s <= t.S; ++s) b.i32(static_cast<int>(entries(s, p).size()));
  for (int p = 1; p <= t.P(); ++p)
    for (int s = 1; s <= t.S; ++s)
      for (const auto& e : entries(s, p)) b.i32(e.id);
  for (int p = 1; p <= t.P(); ++p)
    for (int s = 1; s <= t.S; ++s)
      for (const auto& e : entries(s, p)) b.r64(e.value);
}

inline void write_stage_block(ByteBuilder& b, const TestResultModel& t) {
  for (int s = 1; s <= t.S; ++s) b.i32(s == 1 ? 0 : 25);  // start days after adjustment
  for (int p = 1; p <= t.P(); ++p)
    for (int j = 1; j <= t.n[p - 1]; ++j)
      for (int k = 1; k <= 7; ++k) b.r64(drain_factor(k, j, p));
  for (int l = 1; l <= t.L(); ++l)
    for (int i = 1; i <= t.m[l - 1]; ++i)
      for (int k = 1; k <= 7; ++k) b.r64(element_drain_factor(k, i, l));
  for (int i = 1; i <= t.I; ++i)
    for (int k = 1; k <= 3; ++k) b.r64(0.1 * k + i);
  for (int p = 1; p <= t.P(); ++p)
    for (int j = 1; j <= t.n[p - 1]; ++j) b.r64(secondary_settlement(j, p));
  for (int family = 0; family < 5; ++family) write_stage_lists(b, t, family);
  b.tag("RCHD");
  for (int x : {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}) b.bytes.push_back(static_cast<std::uint8_t>(x));
}

// The whole file; when complete is false it stops after the optional blocks, as a run that failed there.
inline std::vector<std::uint8_t> build_result_file(const TestResultModel& t, bool complete = true) {
  ByteBuilder b;
  write_header(b);
  write_model_and_geometry(b, t);
  write_point_blocks(b, t);
  write_element_blocks(b, t);
  if (complete) write_stage_block(b, t);
  return b.bytes;
}

// A newer file written over an older one without truncation: the older file's tail stays after it.
inline std::vector<std::uint8_t> overwrite(std::vector<std::uint8_t> older, const std::vector<std::uint8_t>& newer) {
  if (older.size() < newer.size()) older.resize(newer.size());
  std::memcpy(older.data(), newer.data(), newer.size());
  return older;
}

}  // namespace consol1d::testing
