#include "input/input_validation.hpp"

#include <algorithm>
#include <cstdio>

#include "input/input_reader.hpp"
#include "store/errors.hpp"

namespace consol1d {

namespace {

[[noreturn]] void fail(std::string_view where, const std::string& text) {
  throw InputError(std::string(where) + ": " + text);
}

double nonneg(std::int32_t count) { return count > 0 ? static_cast<double>(count) : 0.0; }

}  // namespace

std::string record_name(std::string_view label) { return "record " + std::string(label); }

std::string record_name(std::string_view label, std::string_view entity, std::int64_t number) {
  return "record " + std::string(label) + " (" + std::string(entity) + " " + std::to_string(number) + ")";
}

std::string format_real(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

void check_not_negative(std::string_view where, std::string_view name, std::int64_t value) {
  if (value < 0) fail(where, std::string(name) + " " + std::to_string(value) + " is negative");
}

void check_records_fit(const RecordReader& in, std::string_view what, std::int64_t bytesNeeded) {
  const std::int64_t left = in.file_bytes_after_record();
  if (bytesNeeded > left) {
    fail(in.where(), "the records of " + std::string(what) + " need at least " + std::to_string(bytesNeeded) +
                         " bytes, but only " + std::to_string(left) + " bytes of the file follow");
  }
}

void check_count(const RecordReader& in, std::string_view name, std::int32_t count, std::int64_t minRecordBytes) {
  check_not_negative(in.where(), name, count);
  check_records_fit(in, std::string(name) + " " + std::to_string(count),
                    static_cast<std::int64_t>(count) * minRecordBytes);
}

std::int32_t read_count(RecordReader& in, std::string where, std::string_view name, std::int64_t minRecordBytes) {
  in.begin(std::move(where));
  const std::int32_t count = in.i32(name);
  check_count(in, name, count, minRecordBytes);
  in.end();
  return count;
}

void check_entity_number(std::string_view where, std::int32_t k, std::int32_t position) {
  if (k != position) {
    fail(where, "entity number k is " + std::to_string(k) + ", expected " + std::to_string(position) +
                    " (records must be numbered 1, 2, ... in order)");
  }
}

void check_capacity(std::string_view where, std::string_view name, std::int32_t value, std::int64_t capacity,
                    std::string_view capacityText) {
  check_not_negative(where, name, value);
  if (value > capacity) {
    fail(where, std::string(name) + " " + std::to_string(value) + " is more than " + std::string(capacityText) + " (" +
                    std::to_string(capacity) + ")");
  }
}

void check_reference(std::string_view where, std::string_view noun, std::int64_t value, std::int64_t count,
                     std::string_view pluralNoun, std::string_view zeroNote) {
  if (value == 0 && !zeroNote.empty()) return;
  if (value < 1 || value > count) {
    std::string text = std::string(noun) + " " + std::to_string(value) + " does not exist, the model has " +
                       std::to_string(count) + " " + std::string(pluralNoun);
    if (!zeroNote.empty()) text += " (0 " + std::string(zeroNote) + ")";
    fail(where, text);
  }
}

// Estimated bytes of every array the run sizes from the file's counts, model and results together.
// With P calculation points, L soil layers, S stages, E embankments, G edges, N nodes, Q surface loads
// of all four kinds, M materials, I improvement sets, W water-table points, T time points:
//   model arrays        16N + 8G + 416E + 16P + 4024L + 64Q + S(64 + 4(E + Q + L) + 28L) + 176M + 168I + 8SI + 16W
//   boundary chains     8G(E + L) + 12G
//   sublayer columns    200 L(P + L)        (elevations, layer/material/improvement numbers, drain
//                                            factors, initial and secondary values per sublayer)
//   loads on each line  P(20E + 12Q) + 12 S P (E + Q)
//   stage materials     4 S L (P + L)
//   per-stage results   160 S L P + 120 S L L + 32 S L   (about 20 real arrays per point sublayer and
//                                                          15 per element sublayer, stage by stage)
//   time grid           8 T (16 + S)        (work curves and the removal history of the solvers)
//   curves              8 × values allocated + 16 × pendingCurveCells (the temporary store and the
//                                                                     kept copy of the set being read)
// The coefficients are rounded up; counts not read yet are 0. The estimate only grows as counts
// arrive, so checking it after every count bounds every allocation that follows that count.
double estimate_store_bytes(const ModelStore& s, std::int64_t pendingCurveCells) {
  const double P = nonneg(s.CalcPointCount), L = nonneg(s.LayerCount), S = nonneg(s.StageCount);
  const double E = nonneg(s.EmbankmentCount), G = nonneg(s.EdgeCount), N = nonneg(s.NodeCount);
  const double Q =
      nonneg(s.PointLoadCount) + nonneg(s.LineLoadCount) + nonneg(s.StripLoadCount) + nonneg(s.RectLoadCount);
  const double M = nonneg(s.MaterialCount), I = nonneg(s.ImprovementCount);
  const double W = nonneg(s.WaterTablePointCount), T = nonneg(s.TimePointCount);
  const double curveValues = static_cast<double>(s.CurveA.size() + s.CurveB.size() + s.CurveC.size());

  const double model = 16 * N + 8 * G + 416 * E + 16 * P + 4024 * L + 64 * Q + S * (64 + 4 * (E + Q + L) + 28 * L) +
                       176 * M + 168 * I + 8 * S * I + 16 * W;
  const double chains = 8 * G * (E + L) + 12 * G;
  const double columns = 200 * L * (P + L);
  const double lineLoads = P * (20 * E + 12 * Q) + 12 * S * P * (E + Q);
  const double stageMaterials = 4 * S * L * (P + L);
  const double stageResults = 160 * S * L * P + 120 * S * L * L + 32 * S * L;
  const double timeGrid = 8 * T * (16 + S);
  const double curves = 8 * curveValues + 16 * static_cast<double>(std::max<std::int64_t>(pendingCurveCells, 0));
  return model + chains + columns + lineLoads + stageMaterials + stageResults + timeGrid + curves;
}

void check_memory_budget(const ModelStore& s, std::string_view where, std::string_view cause,
                         std::int64_t pendingCurveCells) {
  const double bytes = estimate_store_bytes(s, pendingCurveCells);
  if (bytes <= static_cast<double>(kInputMemoryBudget)) return;
  constexpr double kGiB = 1024.0 * 1024.0 * 1024.0;
  char size[32];
  std::snprintf(size, sizeof size, "%.1f", bytes / kGiB);
  fail(where, std::string(cause) + " would make the model and its results need about " + size +
                  " GiB of memory (CalcPointCount " + std::to_string(s.CalcPointCount) + ", LayerCount " +
                  std::to_string(s.LayerCount) + ", StageCount " + std::to_string(s.StageCount) + ", EdgeCount " +
                  std::to_string(s.EdgeCount) + "), above the budget of " +
                  std::to_string(kInputMemoryBudget / (std::int64_t{1} << 30)) + " GiB");
}

}  // namespace consol1d
