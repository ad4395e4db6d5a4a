// The binary result file, little-endian throughout (int32, int64, IEEE real64, 4-character tags).
//
//   OFFSET  SIZE  CONTENT
//   0       4     int32 115
//   4       4     tag "DPBM"
//   8       4     int32 0
//   12      4     int32 UnitCodeB
//   16      4     int32 UnitCodeA
//   20      4     int32 0
//   24      4     int32 TimeUnitCode
//   28      400   zero
//   428     4     int32 8
//   432     4     tag "RCHD"
//   436     8     int64 107
//   444     ...   model block: counts, stage table, ids, material rows 20/21, sublayers under the points
//   ...     ...   element geometry block: sublayers under the soil elements
//   H       ...   point curves (3 per point, sublayer and stage), point result block,
//                 element curves (2 per element sublayer), element result block
//   ...     ...   stage block, tag "RCHD", FF FF FF FF 00 00 00 00
//
// With S stages, P points, L layers, E embankments, M materials, I improvement sets and n(p), m(l)
// sublayers under point p and element l: H = 472 + 16S + 8P + 12L + 4E + 20M + 4I + 20 sum n + 20 sum m.
// Every item is written at ResultFilePos, which then advances by the item's size.
#include "output/result_file.hpp"

#include <array>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "output/file_api.hpp"

namespace consol1d {

namespace {

// Result arrays of an analysis that did not run were never allocated: they read as zeros.
template <typename T, int R, typename... I>
T value_or_zero(const Array<T, R>& a, I... index) {
  return a.allocated() ? a(index...) : T{};
}

template <std::size_t N>
std::array<unsigned char, N> little_endian(std::uint64_t bits) {
  std::array<unsigned char, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
  return out;
}

// Appends count reals as little-endian bytes; on a little-endian machine those are the bytes in memory.
void append_little_endian(std::vector<unsigned char>& out, const double* values, std::int32_t count) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto* raw = reinterpret_cast<const unsigned char*>(values);
    out.insert(out.end(), raw, raw + static_cast<std::size_t>(count) * 8);
  } else {
    for (std::int32_t i = 0; i < count; ++i) {
      const auto v = little_endian<8>(std::bit_cast<std::uint64_t>(values[i]));
      out.insert(out.end(), v.begin(), v.end());
    }
  }
}

// Writes at the file pointer, without positioning first.
template <std::size_t N>
void emit(std::int32_t handle, const std::array<unsigned char, N>& bytes) {
  write_bytes(handle, bytes.data(), static_cast<std::int32_t>(N));
}
void emit_int32(std::int32_t handle, std::int32_t v) { emit(handle, little_endian<4>(static_cast<std::uint32_t>(v))); }
void emit_tag(std::int32_t handle, const char (&tag)[5]) { write_chars(handle, tag, 4, 4); }

// Positions at ResultFilePos, writes one item and advances ResultFilePos by its size.
template <std::size_t N>
void put(ModelStore& s, const std::array<unsigned char, N>& bytes) {
  set_file_position(s.ResultFileHandle, s.ResultFilePos);
  emit(s.ResultFileHandle, bytes);
  s.ResultFilePos += static_cast<std::int64_t>(N);
}
void put_int32(ModelStore& s, std::int32_t v) { put(s, little_endian<4>(static_cast<std::uint32_t>(v))); }
void put_real64(ModelStore& s, double v) { put(s, little_endian<8>(std::bit_cast<std::uint64_t>(v))); }
void put_tag(ModelStore& s, const char (&tag)[5]) {
  set_file_position(s.ResultFileHandle, s.ResultFilePos);
  emit_tag(s.ResultFileHandle, tag);
  s.ResultFilePos += 4;
}

std::int32_t sublayers_at_point(const ModelStore& s, std::int32_t p) { return value_or_zero(s.SublayerCount, p); }
std::int32_t sublayers_at_element(const ModelStore& s, std::int32_t l) {
  return value_or_zero(s.ElementSublayerCount, l);
}

void write_header(ModelStore& s) {
  const std::int32_t h = s.ResultFileHandle;
  set_file_position(h, std::int64_t{0});
  emit_int32(h, 115);
  emit_tag(h, "DPBM");
  emit_int32(h, 0);
  emit_int32(h, s.UnitCodeB);
  emit_int32(h, s.UnitCodeA);
  emit_int32(h, 0);
  emit_int32(h, s.TimeUnitCode);
  const std::array<unsigned char, 400> reserved{};
  emit(h, reserved);
  emit_int32(h, 8);
  s.ResultFilePos += 432;
  put_tag(s, "RCHD");
  emit(h, little_endian<8>(107));
  s.ResultFilePos += 8;
}

void write_ids(ModelStore& s, const I1& ids, std::int32_t count) {
  for (std::int32_t i = 1; i <= count; ++i) put_int32(s, ids(i));
}

void write_model_counts_and_ids(ModelStore& s) {
  for (std::int32_t v : {s.StageCount, s.TimePointCount, s.CalcPointCount, s.LayerCount, s.EmbankmentCount,
                         s.MaterialCount, s.ImprovementCount}) {
    put_int32(s, v);
  }
  // The stage table as read: the schedule adjustment has not run yet.
  for (std::int32_t st = 1; st <= s.StageCount; ++st) {
    for (std::int32_t k = 1; k <= StageRow::Count; ++k) put_int32(s, s.StageTable(k, st));
  }
  write_ids(s, s.StageId, s.StageCount);
  write_ids(s, s.CalcPointId, s.CalcPointCount);
  write_ids(s, s.LayerId, s.LayerCount);
  write_ids(s, s.EmbankmentId, s.EmbankmentCount);
  write_ids(s, s.MaterialId, s.MaterialCount);
  write_ids(s, s.ImprovementId, s.ImprovementCount);
  for (std::int32_t l = 1; l <= s.LayerCount; ++l) {
    const std::int32_t set = s.LayerImprovement(l);
    put_int32(s, set == 0 ? 0 : s.ImprovementId(set));
  }
  for (std::int32_t m = 1; m <= s.MaterialCount; ++m) put_real64(s, s.MaterialTable(MaterialRow::Cu0, m));
  for (std::int32_t m = 1; m <= s.MaterialCount; ++m) put_real64(s, s.MaterialTable(MaterialRow::Phi0, m));
}

// Sublayer counts, top/bottom elevations and soil layer numbers of `entities` vertical lines.
void write_sublayers(ModelStore& s, std::int32_t entities, const I1& counts, const R3& elevation, const I2& layer) {
  for (std::int32_t e = 1; e <= entities; ++e) put_int32(s, value_or_zero(counts, e));
  for (std::int32_t e = 1; e <= entities; ++e) {
    for (std::int32_t j = 1; j <= value_or_zero(counts, e); ++j) {
      put_real64(s, elevation(1, j, e));
      put_real64(s, elevation(2, j, e));
    }
  }
  for (std::int32_t e = 1; e <= entities; ++e) {
    for (std::int32_t j = 1; j <= value_or_zero(counts, e); ++j) put_int32(s, layer(j, e));
  }
}

// for each entity e, for each of its n(e) sublayers j, for s = 1..S: a(s, j, e)
void write_by_sublayer_and_stage(ModelStore& s, std::int32_t entities, const I1& counts, const R3& a) {
  for (std::int32_t e = 1; e <= entities; ++e) {
    for (std::int32_t j = 1; j <= value_or_zero(counts, e); ++j) {
      for (std::int32_t st = 1; st <= s.StageCount; ++st) put_real64(s, value_or_zero(a, st, j, e));
    }
  }
}

// for each entity e, for each of its sublayers j, for k = 1..7: the first seven drain factors
void write_drain_factors(ModelStore& s, std::int32_t entities, const I1& counts, const R3& factors) {
  for (std::int32_t e = 1; e <= entities; ++e) {
    for (std::int32_t j = 1; j <= value_or_zero(counts, e); ++j) {
      for (std::int32_t k = 1; k <= DrainReportSlot::Written; ++k) put_real64(s, value_or_zero(factors, k, j, e));
    }
  }
}

// One family of the per-point, per-stage load lists: the counts, then the entity numbers, then their
// thickness or magnitude.
void write_stage_load_list(ModelStore& s, const I2& count, const I3& id, const R3& size) {
  const std::int32_t P = s.CalcPointCount;
  const std::int32_t S = s.StageCount;
  for (std::int32_t p = 1; p <= P; ++p) {
    for (std::int32_t st = 1; st <= S; ++st) put_int32(s, value_or_zero(count, st, p));
  }
  for (std::int32_t p = 1; p <= P; ++p) {
    for (std::int32_t st = 1; st <= S; ++st) {
      for (std::int32_t i = 1; i <= value_or_zero(count, st, p); ++i) put_int32(s, value_or_zero(id, i, st, p));
    }
  }
  for (std::int32_t p = 1; p <= P; ++p) {
    for (std::int32_t st = 1; st <= S; ++st) {
      for (std::int32_t i = 1; i <= value_or_zero(count, st, p); ++i) put_real64(s, value_or_zero(size, i, st, p));
    }
  }
}

void write_closing(ModelStore& s) {
  put_tag(s, "RCHD");
  // The 32-bit value -1 followed by a 32-bit 0.
  const std::array<unsigned char, 8> closing{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
  emit(s.ResultFileHandle, closing);
  s.ResultFilePos += 8;
  close_file(s.ResultFileHandle);
}

}  // namespace

std::string result_file_name(const ModelStore& store) {
  return std::string(store.ResultBaseName.trimmed()) + "_" + std::string(store.ModelTitle.trimmed()) + ".GNP";
}

void write_model_header(ModelStore& store) {
  store.ResultFilePos = 0;
  const std::string name = result_file_name(store);
  create_result_file(name.data(), store.ResultFileHandle, static_cast<std::int32_t>(name.size()));
  write_header(store);
  write_model_counts_and_ids(store);
  write_sublayers(store, store.CalcPointCount, store.SublayerCount, store.SublayerElevation, store.SublayerLayer);
}

void write_element_geometry(ModelStore& store) {
  write_sublayers(store, store.LayerCount, store.ElementSublayerCount, store.ElementSublayerElevation,
                  store.ElementSublayerLayer);
  store.ResultFilePosAfterHeader = store.ResultFilePos;
}

// The curve goes out as one write of its little-endian bytes: the same bytes at the same offsets as one
// write per value, without positioning and looking up the file for every value.
void append_curve(ModelStore& store, const double* values, std::int32_t count) {
  if (count <= 0) return;
  const std::size_t n = static_cast<std::size_t>(count) * 8;
  set_file_position(store.ResultFileHandle, store.ResultFilePos);
  if constexpr (std::endian::native == std::endian::little) {
    write_bytes(store.ResultFileHandle, values, static_cast<std::int32_t>(n));  // the bytes in memory are the file's
  } else {
    std::vector<unsigned char>& bytes = store.CurveBytes;
    bytes.clear();
    append_little_endian(bytes, values, count);
    write_bytes(store.ResultFileHandle, bytes.data(), static_cast<std::int32_t>(n));
  }
  store.ResultFilePos += static_cast<std::int64_t>(n);
}

std::int64_t column_curve_bytes(const ModelStore& store, bool elements, std::int32_t i) {
  if (store.MethodSwitch != 1 && store.MethodSwitch != 2) return 0;
  const std::int64_t nt = store.TimePointCount;
  const std::int64_t curves = elements ? 2 * std::int64_t{store.ElementSublayerCount(i)}
                                       : 3 * std::int64_t{store.StageCount} * store.SublayerCount(i);
  return curves * nt * 8;
}

std::int64_t point_curve_value_index(const ModelStore& store, std::int32_t p, std::int32_t j, std::int32_t k,
                                     PointCurve c, std::int32_t i) {
  std::int64_t q = 0;
  for (std::int32_t pp = 1; pp < p; ++pp) q += store.SublayerCount(pp);
  const std::int64_t nt = store.TimePointCount;
  const std::int64_t curve = static_cast<std::int64_t>(c) - 1;
  return 3 * nt * (std::int64_t{store.StageCount} * (q + j - 1) + (k - 1)) + curve * nt + (i - 1);
}

double read_point_curve_value(ModelStore& store, std::int32_t p, std::int32_t j, std::int32_t k, PointCurve c,
                              std::int32_t i) {
  set_file_position(store.ResultFileHandle,
                    store.ResultFilePosAfterHeader + 8 * point_curve_value_index(store, p, j, k, c, i));
  std::array<unsigned char, 8> bytes{};
  read_bytes(store.ResultFileHandle, bytes.data(), 8);
  std::uint64_t bits = 0;
  for (int b = 7; b >= 0; --b) bits = (bits << 8) | bytes[static_cast<std::size_t>(b)];
  return std::bit_cast<double>(bits);
}

void reserve_curve_space(ModelStore& store, bool elements, std::int64_t offset) {
  const std::int32_t n = elements ? store.LayerCount : store.CalcPointCount;
  std::int64_t bytes = 0;
  for (std::int32_t i = 1; i <= n; ++i) bytes += column_curve_bytes(store, elements, i);
  file_manager().reserve(store.ResultFileHandle, offset, bytes);
}

void append_curve(ModelStore& store, CurveSink& sink, const double* values, std::int32_t count) {
  if (count <= 0) return;
  append_little_endian(sink.bytes, values, count);
  sink.total += static_cast<std::int64_t>(count) * 8;
  if (sink.bytes.size() >= CurveSink::kFlushBytes) flush_curves(store, sink);
}

namespace {

// The file lock for one curve buffer. A hold is one write of about a megabyte (a fifth of a millisecond);
// waking a thread that sleeps on the lock takes long enough to leave the file idle for a quarter of the
// time when every worker waits for it, so a waiting worker first spins for up to a millisecond (a few holds),
// then sleeps. The bytes and their order in the file are the same either way.
std::unique_lock<std::mutex> lock_for_curve_write(std::mutex& m) {
  std::unique_lock<std::mutex> lock(m, std::defer_lock);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
  for (int tries = 1;; ++tries) {
    if (lock.try_lock()) return lock;
    for (int k = 0; k < 16; ++k) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#else
      std::this_thread::yield();
#endif
    }
    if (tries % 32 == 0 && std::chrono::steady_clock::now() > until) break;
  }
  lock.lock();
  return lock;
}

}  // namespace

void flush_curves(ModelStore& store, CurveSink& sink) {
  if (sink.bytes.empty()) return;
  {
    std::unique_lock<std::mutex> lock;
    if (sink.file_lock != nullptr) lock = lock_for_curve_write(*sink.file_lock);
    set_file_position(store.ResultFileHandle, sink.offset);
    write_bytes(store.ResultFileHandle, sink.bytes.data(), static_cast<std::int32_t>(sink.bytes.size()));
  }
  sink.offset += static_cast<std::int64_t>(sink.bytes.size());
  sink.bytes.clear();
}

void write_point_results(ModelStore& store) {
  const std::int32_t P = store.CalcPointCount;
  for (std::int32_t p = 1; p <= P; ++p) {
    for (std::int32_t j = 1; j <= sublayers_at_point(store, p); ++j) {
      put_real64(store, value_or_zero(store.InitialStress, j, p));
    }
  }
  write_by_sublayer_and_stage(store, P, store.SublayerCount, store.StressTotal);
  write_by_sublayer_and_stage(store, P, store.SublayerCount, store.CumStress);
  write_by_sublayer_and_stage(store, P, store.SublayerCount, store.CumFinalSettlementByStage);
}

void write_element_results(ModelStore& store) {
  const std::int32_t L = store.LayerCount;
  const std::int32_t S = store.StageCount;
  for (std::int32_t l = 1; l <= L; ++l) put_real64(store, value_or_zero(store.ElementCuBase, l));
  for (std::int32_t l = 1; l <= L; ++l) put_real64(store, value_or_zero(store.ElementPhiFirst, l));
  for (const R2* by_stage : {&store.ElementCuByStage, &store.ElementPhiByStage, &store.ElementStageDegree}) {
    for (std::int32_t l = 1; l <= L; ++l) {
      for (std::int32_t st = 1; st <= S; ++st) put_real64(store, value_or_zero(*by_stage, st, l));
    }
  }
  for (std::int32_t l = 1; l <= L; ++l) {
    for (std::int32_t i = 1; i <= sublayers_at_element(store, l); ++i) {
      put_real64(store, value_or_zero(store.ElementInitialStress, i, l));
    }
  }
  write_by_sublayer_and_stage(store, L, store.ElementSublayerCount, store.ElementStressTotal);
  write_by_sublayer_and_stage(store, L, store.ElementSublayerCount, store.ElementCumStress);
  write_by_sublayer_and_stage(store, L, store.ElementSublayerCount, store.ElementCumFinalSettlementByStage);
}

void write_stage_results(ModelStore& store) {
  // Start days after any schedule adjustment.
  for (std::int32_t st = 1; st <= store.StageCount; ++st) put_int32(store, store.StageTable(StageRow::Start, st));
  write_drain_factors(store, store.CalcPointCount, store.SublayerCount, store.DrainFactorStore);
  write_drain_factors(store, store.LayerCount, store.ElementSublayerCount, store.ElementDrainFactorStore);
  for (std::int32_t i = 1; i <= store.ImprovementCount; ++i) {
    for (std::int32_t k = 1; k <= PileSummaryRow::Written; ++k)
      put_real64(store, value_or_zero(store.PileSummary, k, i));
  }
  for (std::int32_t p = 1; p <= store.CalcPointCount; ++p) {
    for (std::int32_t j = 1; j <= sublayers_at_point(store, p); ++j) {
      put_real64(store, value_or_zero(store.SecondarySettlement, j, p));
    }
  }
  write_stage_load_list(store, store.StageEmbAtPointCount, store.StageEmbAtPointId, store.StageEmbAtPointThickness);
  write_stage_load_list(store, store.StagePointLoadAtPointCount, store.StagePointLoadAtPointId,
                        store.StagePointLoadAtPointValue);
  write_stage_load_list(store, store.StageLineLoadAtPointCount, store.StageLineLoadAtPointId,
                        store.StageLineLoadAtPointValue);
  write_stage_load_list(store, store.StageStripLoadAtPointCount, store.StageStripLoadAtPointId,
                        store.StageStripLoadAtPointValue);
  write_stage_load_list(store, store.StageRectLoadAtPointCount, store.StageRectLoadAtPointId,
                        store.StageRectLoadAtPointValue);
  write_closing(store);
}

void abandon_result_file(ModelStore& store) { abandon_file(store.ResultFileHandle); }

}  // namespace consol1d
