// Reads of a result file that touch only what a study keeps: the header, model and element geometry, the stage
// block and closing tag at the file's end, and the curves and final settlements of a few points. A full decode
// of a large section's file costs about twice its run; these reads cost a few milliseconds, and they give the
// same numbers, summed in the same order.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "study.hpp"

namespace consol1d::study {

namespace {

class File {
 public:
  explicit File(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {}
  ~File() {
    if (f_) std::fclose(f_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  bool ok() const { return f_ != nullptr; }
  std::int64_t size() {
    std::fseek(f_, 0, SEEK_END);
    return std::ftell(f_);
  }
  // n bytes from offset at; false when the file is shorter.
  bool read(std::int64_t at, std::size_t n, std::uint8_t* to) {
    return std::fseek(f_, at, SEEK_SET) == 0 && std::fread(to, 1, n, f_) == n;
  }

 private:
  std::FILE* f_;
};

// Little-endian IEEE doubles, as the result file stores them.
double double_at(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
  return std::bit_cast<double>(v);
}

constexpr std::uint8_t kClosing[12] = {'R', 'C', 'H', 'D', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};

// The sets of optional blocks a run writes (curves only with their result block; with both analyses, curves
// of both kinds or of neither), the most blocks first: the right one then has the shortest tail to read.
std::vector<ResultBlockSet> block_sets() {
  std::vector<ResultBlockSet> sets;
  for (int p = 2; p >= 0; --p)
    for (int e = 2; e >= 0; --e) {
      ResultBlockSet b{p == 2, p >= 1, e == 2, e >= 1};
      if (b.PointResults && b.ElementResults && b.PointCurves != b.ElementCurves) continue;
      sets.push_back(b);
    }
  return sets;
}

}  // namespace

std::optional<Extract> probe_result(const std::string& path, const std::vector<int>& point_ids, std::string& problem) {
  File file(path);
  if (!file.ok()) {
    problem = "cannot open the result file " + path;
    return std::nullopt;
  }
  const std::int64_t size = file.size();
  const ResultReadOptions none{false, false, false, false};
  // The header, model and element geometry from a prefix that grows until they fit in it.
  std::vector<std::uint8_t> prefix;
  ResultFile head;
  for (std::int64_t n = std::min<std::int64_t>(size, 1 << 20);; n = std::min(size, 4 * n)) {
    prefix.resize(static_cast<std::size_t>(n));
    if (!file.read(0, prefix.size(), prefix.data())) {
      problem = "cannot read the result file " + path;
      return std::nullopt;
    }
    try {
      head = decode_result_file(prefix, none);
      break;
    } catch (const ResultFormatError& e) {
      if (n == size) {
        problem = e.what();
        return std::nullopt;
      }
    }
  }
  const auto& m = head.Model;
  const std::int64_t h = head.ResultFilePosAfterHeader;
  std::uint8_t last[12] = {};
  if (size < h + 12 || !file.read(size - 12, 12, last) || std::memcmp(last, kClosing, 12) != 0) {
    problem = "incomplete result file: it does not end in the closing tag; the run that wrote it did not finish";
    return std::nullopt;
  }
  // The layout whose stage block, read after the element geometry in place of the optional blocks, ends in the
  // closing tag at the file's end.
  const ResultBlockSizes sizes = result_block_sizes(m);
  std::optional<ResultFile> tail_file;
  ResultLayout layout;
  for (const auto& blocks : block_sets()) {
    std::int64_t at = h;
    layout = ResultLayout{};
    layout.Blocks = blocks;
    auto place = [&](bool present, std::int64_t bytes, std::int64_t& where) {
      if (!present) return;
      where = at;
      at += bytes;
    };
    place(blocks.PointCurves, sizes.PointCurves, layout.PointCurvesAt);
    place(blocks.PointResults, sizes.PointResults, layout.PointResultsAt);
    place(blocks.ElementCurves, sizes.ElementCurves, layout.ElementCurvesAt);
    place(blocks.ElementResults, sizes.ElementResults, layout.ElementResultsAt);
    if (at + 12 > size) continue;
    std::vector<std::uint8_t> joined(prefix.begin(), prefix.begin() + h);
    joined.resize(static_cast<std::size_t>(h + (size - at)));
    if (!file.read(at, static_cast<std::size_t>(size - at), joined.data() + h)) continue;
    try {
      auto f = decode_result_file(joined, none);
      if (f.Complete && f.TrailingBytes == 0 && f.Layout.End == static_cast<std::int64_t>(joined.size())) {
        tail_file = std::move(f);
        break;
      }
    } catch (const ResultFormatError&) {
    }
  }
  if (!tail_file) {
    problem = "incomplete result file: no stage block ends in the closing tag at the file's end";
    return std::nullopt;
  }

  Extract e;
  const int S = m.StageCount, T = m.TimePointCount;
  for (int s = 1; s <= S; ++s) e.stage_starts.emplace_back(m.StageId(s), tail_file->Stages.StageStartDay(s));
  for (int d = 0; d < T; ++d) e.days.push_back(d);
  const bool curves = layout.Blocks.PointCurves && layout.Blocks.PointResults && S >= 1;
  const std::int64_t n = m.SublayerRows;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(8) * static_cast<std::size_t>(std::max(T, 1)));
  for (int id : point_ids) {
    e.points.push_back(id);
    e.settlement.emplace_back();
    e.finals.emplace_back();
    int p = 0;
    for (int k = 1; k <= m.CalcPointCount && !p; ++k)
      if (m.CalcPointId(k) == id) p = k;
    if (p == 0 || !curves) continue;
    // Point curves are (T, 3, S, rows) with the first index fastest: the curve carrying every stage of a
    // sublayer row is T consecutive values. The final settlements (S, rows) follow the initial stresses (rows)
    // and two (S, rows) arrays in the point result block.
    std::vector<double> sum(static_cast<std::size_t>(T), 0.0);
    double final_settlement = 0;
    for (int j = 1; j <= m.SublayerCount(p); ++j) {
      const std::int64_t row = m.point_row(p, j);
      const std::int64_t curve_at =
          layout.PointCurvesAt + 8 * static_cast<std::int64_t>(T) * 3 * ((S - 1) + S * (row - 1));
      const std::int64_t final_at = layout.PointResultsAt + 8 * n + 16 * S * n + 8 * ((S - 1) + S * (row - 1));
      std::uint8_t fin[8];
      if (!file.read(curve_at, buffer.size(), buffer.data()) || !file.read(final_at, 8, fin)) {
        problem = "cannot read the result file " + path;
        return std::nullopt;
      }
      for (int i = 0; i < T; ++i) sum[static_cast<std::size_t>(i)] += double_at(buffer.data() + 8 * i);
      final_settlement += double_at(fin);
    }
    e.settlement.back() = std::move(sum);
    e.finals.back() = final_settlement;
  }
  return e;
}

Extract decimated(const Extract& full) {
  Extract e = full;
  e.days = extract_days(full.days.empty() ? 0 : full.days.back());
  for (auto& column : e.settlement) {
    if (column.empty()) continue;
    std::vector<double> kept;
    for (int d : e.days) kept.push_back(column[static_cast<std::size_t>(d)]);
    column = std::move(kept);
  }
  return e;
}

}  // namespace consol1d::study
