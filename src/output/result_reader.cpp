/*
 * Decodes the bytes of a binary result file, held in memory, into a ResultFile. Header, model
 * block and element geometry are read in sequence, because the counts in one part give the sizes
 * of what follows. The curve and result blocks after them carry no marker of their own, so the
 * code lays out the allowed combinations, tries to parse the stage block and closing tag behind
 * each, and decodes the data with the layout that ends first. A malformed header, model block or
 * geometry throws ResultFormatError, while a file in which no layout fits comes back with its
 * model filled in and Problem set. Loading the bytes from disk is a separate step, done by
 * read_file_bytes.
 */
#include "output/result_reader.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

namespace consol1d {
namespace {

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
// 432 bytes up to the second tag, 4 for that tag and 8 for the int64 after it; the model block
// starts here.
constexpr std::int64_t kHeaderSize = 444;
// Must stay equal to the bytes write_closing puts after the last tag, since closing_follows
// compares against them.
constexpr std::uint8_t kClosingBytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};

// Non-negative arithmetic that saturates, so block sizes built from corrupt counts cannot wrap around.
std::int64_t sat_mul(std::int64_t a, std::int64_t b) {
  // Zero is handled first because the next line divides by b.
  if (a == 0 || b == 0) return 0;
  return a > kInt64Max / b ? kInt64Max : a * b;
}
// Both arguments must be non-negative: with a negative b the subtraction itself would overflow.
std::int64_t sat_add(std::int64_t a, std::int64_t b) { return a > kInt64Max - b ? kInt64Max : a + b; }
// Multiplies from left to right. A product that has saturated stays at the maximum through further
// positive factors, and a later zero still gives 0, which is also the true product.
template <typename... V>
std::int64_t sat_product(std::int64_t first, V... rest) {
  std::int64_t p = first;
  ((p = sat_mul(p, static_cast<std::int64_t>(rest))), ...);
  return p;
}

// Bounds-checked little-endian reading from the file image. Every read names its block and item so a
// failure says what did not fit and where.
class ByteCursor {
 public:
  // The start position is not checked here; a position past the end shows up as a negative
  // remaining() and is refused by the first need(). The cursor does not own the bytes, so the
  // image must outlive it.
  ByteCursor(std::span<const std::uint8_t> bytes, std::int64_t pos, std::string block)
      : bytes_(bytes), pos_(pos), block_(std::move(block)) {}

  std::int64_t pos() const { return pos_; }
  std::int64_t remaining() const { return static_cast<std::int64_t>(bytes_.size()) - pos_; }

  // count items of item_size bytes must lie between the position and the end of the file.
  void need(std::int64_t count, std::int64_t item_size, const std::string& item) const {
    // Divides instead of multiplying so that a huge count cannot overflow: with 100 bytes left and
    // 8-byte items, 100 / 8 = 12, so 12 items pass and 13 are refused. The test for a negative
    // remainder is needed because -3 / 8 truncates to 0 and would let a count of 0 through.
    if (count < 0 || remaining() < 0 || count > remaining() / item_size) {
      throw ResultFormatError("result file: " + block_ + " item " + item + " (" + std::to_string(count) + " x " +
                              std::to_string(item_size) + " bytes at byte " + std::to_string(pos_) +
                              ") runs past the end of the file (" + std::to_string(bytes_.size()) +
                              " bytes): the file is cut short or a count before it is wrong");
    }
  }

  // The four bytes arrive in the low half of the 64-bit value, and the narrowing cast keeps those
  // bits, so FF FF FF FF reads as -1.
  void read(std::int32_t& v, const std::string& item) { v = static_cast<std::int32_t>(raw(4, item)); }
  void read(std::int64_t& v, const std::string& item) { v = static_cast<std::int64_t>(raw(8, item)); }
  // Reinterprets the 64 bits as a real without converting them, the inverse of put_real64 in the
  // writer.
  void read(double& v, const std::string& item) { v = std::bit_cast<double>(raw(8, item)); }
  std::string read_tag(const std::string& item) {
    need(1, 4, item);
    std::string tag(reinterpret_cast<const char*>(bytes_.data() + pos_), 4);
    pos_ += 4;
    return tag;
  }
  // Looks without moving and without throwing; too few bytes left counts as no match.
  bool matches(std::span<const std::uint8_t> expected) const {
    if (remaining() < static_cast<std::int64_t>(expected.size())) return false;
    return std::equal(expected.begin(), expected.end(), bytes_.begin() + pos_);
  }
  // Moves without a bounds check, so the caller must already know that the n bytes exist:
  // decode_header has checked the total size, and closing_follows has just matched the tag.
  void skip(std::int64_t n) { pos_ += n; }

 private:
  std::uint64_t raw(int n, const std::string& item) {
    need(1, n, item);
    std::uint64_t v = 0;
    // Starts at the highest byte and shifts it up, which gives the same value on any machine byte
    // order. For 73 00 00 00 the three zero bytes go in first and 73 last, giving 0x73 = 115.
    for (int k = n - 1; k >= 0; --k) v = (v << 8) | bytes_[static_cast<std::size_t>(pos_ + k)];
    pos_ += n;
    return v;
  }

  std::span<const std::uint8_t> bytes_;
  std::int64_t pos_;
  std::string block_;
};

// Size in the file, not in memory: int32 takes 4 bytes, and other types are taken as 8, which fits
// the int64 and real64 items of this format.
template <typename T>
constexpr std::int64_t file_size_of() {
  return std::is_same_v<T, std::int32_t> ? 4 : 8;
}

// Checks that the array fits the rest of the file, then allocates it and reads it in file order, which is
// the column-major order of its extents.
template <typename T, int Rank, typename... E>
void read_array(ByteCursor& in, Array<T, Rank>& a, const std::string& item, E... extents) {
  // This has to come before allocate: a corrupt count then ends in a ResultFormatError instead of
  // a request for an enormous array. The product saturates, so an overflowing extent is refused as
  // well.
  in.need(sat_product(static_cast<std::int64_t>(extents)...), file_size_of<T>(), item);
  a.allocate(extents...);
  // A zero extent gives an empty array and consumes no bytes.
  for (std::size_t k = 0; k < a.size(); ++k) in.read(a.data()[k], item);
}

void require_non_negative(std::int64_t value, const std::string& item, const std::string& block) {
  if (value < 0) {
    throw ResultFormatError("result file: " + block + " item " + item + " = " + std::to_string(value) + " is negative");
  }
}

// ---- header ----

ResultHeader decode_header(std::span<const std::uint8_t> bytes) {
  // This one check covers all the fixed offsets used below, including the direct iterator range 28
  // to 428 and the unchecked skip.
  if (static_cast<std::int64_t>(bytes.size()) < kHeaderSize) {
    throw ResultFormatError("not a result file: " + std::to_string(bytes.size()) + " bytes, shorter than the " +
                            std::to_string(kHeaderSize) + "-byte header");
  }
  ResultHeader h;
  ByteCursor in(bytes, 0, "header");
  in.read(h.LeadValue, "lead value");
  h.LeadTag = in.read_tag("lead tag");
  in.read(h.Reserved8, "reserved word at 8");
  in.read(h.UnitCodeB, "UnitCodeB");
  in.read(h.UnitCodeA, "UnitCodeA");
  in.read(h.Reserved20, "reserved word at 20");
  in.read(h.TimeUnitCode, "TimeUnitCode");
  // Recorded but not enforced: a file with non-zero bytes here, or in the two reserved words, is
  // still accepted.
  h.ReservedAreaZero = std::all_of(bytes.begin() + 28, bytes.begin() + 428, [](std::uint8_t b) { return b == 0; });
  in.skip(400);
  in.read(h.TagLength, "tag length");
  h.HeaderTag = in.read_tag("header tag");
  in.read(h.HeaderEnd, "header end value");

  // The checks run after the whole header has been read, so the first mismatch in byte order is
  // reported together with the value found.
  auto fixed_item = [](bool ok, const char* what, const std::string& found, const char* expected) {
    if (!ok) {
      throw ResultFormatError(std::string("not a result file: ") + what + " is " + found + ", expected " + expected);
    }
  };
  fixed_item(h.LeadValue == 115, "the int32 at byte 0", std::to_string(h.LeadValue), "115");
  fixed_item(h.LeadTag == "DPBM", "the tag at byte 4", "\"" + h.LeadTag + "\"", "\"DPBM\"");
  fixed_item(h.TagLength == 8, "the int32 at byte 428", std::to_string(h.TagLength), "8");
  fixed_item(h.HeaderTag == "RCHD", "the tag at byte 432", "\"" + h.HeaderTag + "\"", "\"RCHD\"");
  fixed_item(h.HeaderEnd == 107, "the int64 at byte 436", std::to_string(h.HeaderEnd), "107");
  return h;
}

// ---- model block and element geometry ----

// Reads a count array and the running totals that turn (entity, sublayer) into a row.
void read_sublayer_counts(ByteCursor& in, Array<std::int32_t, 1>& counts, Array<std::int64_t, 1>& rows_before,
                          std::int64_t& rows, std::int32_t entities, const std::string& item,
                          const std::string& block) {
  read_array(in, counts, item, entities);
  // For counts 3, 0, 2 the rows before each entity become 0, 3, 3 and the total is 5, so sublayer
  // j of entity k sits in row rows_before(k) + j. An entity without sublayers shares its start
  // with the next one. The totals are 64-bit because a sum of int32 counts can exceed int32.
  rows_before.allocate(entities);
  rows = 0;
  for (std::int32_t k = 1; k <= entities; ++k) {
    // A negative count would make the running totals go backwards and break the non-negative
    // inputs that the saturating arithmetic relies on.
    require_non_negative(counts(k), item + "(" + std::to_string(k) + ")", block);
    rows_before(k) = rows;
    rows += counts(k);
  }
}

// The order of this table is the file order used by write_model_counts_and_ids. Once this returns,
// the seven counts are known to be non-negative, which the extents and block sizes built from them
// depend on.
void decode_counts(ByteCursor& in, ResultModel& m) {
  const std::string block = "model block";
  std::pair<std::int32_t*, const char*> counts[] = {{&m.StageCount, "StageCount"},
                                                    {&m.TimePointCount, "TimePointCount"},
                                                    {&m.CalcPointCount, "CalcPointCount"},
                                                    {&m.LayerCount, "LayerCount"},
                                                    {&m.EmbankmentCount, "EmbankmentCount"},
                                                    {&m.MaterialCount, "MaterialCount"},
                                                    {&m.ImprovementCount, "ImprovementCount"}};
  for (auto& [value, name] : counts) {
    in.read(*value, name);
    require_non_negative(*value, name, block);
  }
}

// Reads in exactly the order of write_model_counts_and_ids followed by the point sublayers. There
// are no tags between the arrays, so one read out of place would shift everything after it.
void decode_model_block(ByteCursor& in, ResultModel& m) {
  decode_counts(in, m);
  read_array(in, m.StageTable, "StageTable", 3, m.StageCount);
  read_array(in, m.StageId, "StageId", m.StageCount);
  read_array(in, m.CalcPointId, "CalcPointId", m.CalcPointCount);
  read_array(in, m.LayerId, "LayerId", m.LayerCount);
  read_array(in, m.EmbankmentId, "EmbankmentId", m.EmbankmentCount);
  read_array(in, m.MaterialId, "MaterialId", m.MaterialCount);
  read_array(in, m.ImprovementId, "ImprovementId", m.ImprovementCount);
  read_array(in, m.LayerImprovementId, "layer improvement id", m.LayerCount);
  read_array(in, m.MaterialCuInitial, "MaterialTable row 20", m.MaterialCount);
  read_array(in, m.MaterialPhiInitial, "MaterialTable row 21", m.MaterialCount);
  read_sublayer_counts(in, m.SublayerCount, m.SublayerRowsBefore, m.SublayerRows, m.CalcPointCount, "SublayerCount",
                       "model block");
  // The file holds top and bottom elevation per sublayer, entity after entity. That allows one
  // flat 2 x rows array instead of a padded one per entity, with SublayerRowsBefore finding an
  // entity's first row.
  read_array(in, m.SublayerElevation, "SublayerElevation", 2, m.SublayerRows);
  read_array(in, m.SublayerLayer, "SublayerLayer", m.SublayerRows);
}

// The same three-part layout as the point sublayers, with soil elements as the entities. Its end
// is where the optional blocks may begin.
void decode_element_geometry(ByteCursor& in, ResultModel& m) {
  read_sublayer_counts(in, m.ElementSublayerCount, m.ElementSublayerRowsBefore, m.ElementSublayerRows, m.LayerCount,
                       "ElementSublayerCount", "element geometry block");
  read_array(in, m.ElementSublayerElevation, "ElementSublayerElevation", 2, m.ElementSublayerRows);
  read_array(in, m.ElementSublayerLayer, "ElementSublayerLayer", m.ElementSublayerRows);
}

// ---- stage block ----

// One family of per-point, per-stage lists: the counts for every (s, p), then the entity numbers, then the
// sizes, each for p outer and s inner. A count above max_count (when known) cannot come from a valid run.
void parse_stage_list(ByteCursor& in, ResultStageList& list, const ResultModel& m, const std::string& name,
                      std::optional<std::int32_t> max_count) {
  // All counts are read and checked before any entry. When a candidate layout points at the wrong
  // place, bytes of other data are read as counts, and a negative or excessive one rejects that
  // layout early.
  read_array(in, list.Count, name + "Count", m.StageCount, m.CalcPointCount);
  list.Id.allocate(m.StageCount, m.CalcPointCount);
  list.Value.allocate(m.StageCount, m.CalcPointCount);
  for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
    for (std::int32_t s = 1; s <= m.StageCount; ++s) {
      const std::int32_t count = list.Count(s, p);
      const std::string where = name + "Count(" + std::to_string(s) + "," + std::to_string(p) + ")";
      require_non_negative(count, where, "stage block");
      if (max_count && count > *max_count) {
        throw ResultFormatError("result file: stage block item " + where + " = " + std::to_string(count) +
                                " exceeds the " + std::to_string(*max_count) + " entities of the model");
      }
    }
  }
  // Runs once for the int32 ids and once for the real64 sizes; the element type of the list
  // selects 4 or 8 bytes per entry. The loops must keep p outside and s inside, as
  // write_stage_load_list does.
  auto read_entries = [&](auto& lists, const std::string& item) {
    for (std::int32_t p = 1; p <= m.CalcPointCount; ++p) {
      for (std::int32_t s = 1; s <= m.StageCount; ++s) {
        auto& entries = lists(s, p);
        using Value = typename std::decay_t<decltype(entries)>::value_type;
        // Checked before the resize so that a wrong count cannot cause a huge allocation.
        in.need(list.Count(s, p), file_size_of<Value>(), item);
        entries.resize(static_cast<std::size_t>(list.Count(s, p)));
        for (auto& v : entries) in.read(v, item);
      }
    }
  };
  read_entries(list.Id, name + "Id");
  read_entries(list.Value, name + "Value");
}

// Serves two purposes: fitting_layouts calls it as a probe and drops the result, and decode_blocks
// calls it again for the chosen layout. It must follow the order of write_stage_results up to the
// closing tag, leaving the cursor on that tag.
ResultStageBlock parse_stage_block(ByteCursor& in, const ResultModel& m) {
  ResultStageBlock b;
  read_array(in, b.StageStartDay, "StageTable row 1", m.StageCount);
  read_array(in, b.DrainFactorStore, "DrainFactorStore", 7, m.SublayerRows);
  read_array(in, b.ElementDrainFactorStore, "ElementDrainFactorStore", 7, m.ElementSublayerRows);
  read_array(in, b.PileSummary, "PileSummary", 3, m.ImprovementCount);
  read_array(in, b.SecondarySettlement, "SecondarySettlement", m.SublayerRows);
  // The model block holds an embankment count that can bound this list. It holds no count of
  // point, line, strip or rectangular loads, so those lists go without an upper limit.
  parse_stage_list(in, b.Embankments, m, "StageEmbAtPoint", m.EmbankmentCount);
  parse_stage_list(in, b.PointLoads, m, "StagePointLoadAtPoint", std::nullopt);
  parse_stage_list(in, b.LineLoads, m, "StageLineLoadAtPoint", std::nullopt);
  parse_stage_list(in, b.StripLoads, m, "StageStripLoadAtPoint", std::nullopt);
  parse_stage_list(in, b.RectLoads, m, "StageRectLoadAtPoint", std::nullopt);
  return b;
}

// True when "RCHD" and the 8 closing bytes follow at the cursor.
bool closing_follows(ByteCursor in) {
  // The cursor is taken by value, so the caller's position stays on the tag and can be stored as
  // ClosingTagAt.
  static constexpr std::uint8_t kTag[4] = {'R', 'C', 'H', 'D'};
  if (!in.matches(kTag)) return false;
  in.skip(4);
  return in.matches(kClosingBytes);
}

// ---- inference of the optional blocks ----

ResultLayout layout_for(const ResultBlockSet& blocks, std::int64_t h, const ResultBlockSizes& sizes) {
  ResultLayout layout;
  layout.Blocks = blocks;
  std::int64_t pos = h;
  // Blocks follow one another without gaps, and an absent one takes no space and keeps its default
  // offset. With h = 1000, point results of 280 bytes and nothing else, PointResultsAt is 1000 and
  // the stage block starts at 1280. The order of the four calls is the order in the file.
  auto place = [&pos](bool present, std::int64_t size, std::int64_t& at) {
    if (!present) return;
    at = pos;
    pos = sat_add(pos, size);
  };
  place(blocks.PointCurves, sizes.PointCurves, layout.PointCurvesAt);
  place(blocks.PointResults, sizes.PointResults, layout.PointResultsAt);
  place(blocks.ElementCurves, sizes.ElementCurves, layout.ElementCurvesAt);
  place(blocks.ElementResults, sizes.ElementResults, layout.ElementResultsAt);
  layout.StageBlockAt = pos;
  return layout;
}

// Curves of a kind are written only together with its result block; without curve options, a file from one
// run has curves of both kinds or of neither when both analyses ran (one method serves both).
std::vector<ResultBlockSet> candidate_block_sets(const ResultReadOptions& options) {
  // Comparing an optional with false is true just when it holds false, so an unset result option
  // does not conflict with curves set to true. The conflict is the caller's error and throws
  // std::invalid_argument, which the probing in fitting_layouts does not catch.
  if ((options.PointCurves.value_or(false) && options.PointResults == false) ||
      (options.ElementCurves.value_or(false) && options.ElementResults == false)) {
    throw std::invalid_argument("curves of a kind are written only together with its result block");
  }
  const bool curve_options_given = options.PointCurves.has_value() || options.ElementCurves.has_value();
  // An unset option allows both cases; a set one must agree with the candidate.
  auto allowed = [](const std::optional<bool>& option, bool present) { return !option || *option == present; };
  std::vector<ResultBlockSet> sets;
  // Each kind is absent, results only, or curves and results; fewer blocks first.
  for (int point_kind = 0; point_kind < 3; ++point_kind) {
    // Three kinds for points times three for elements give nine combinations. Without any options,
    // the two that have results of both kinds but curves of just one are dropped below, leaving
    // seven.
    for (int element_kind = 0; element_kind < 3; ++element_kind) {
      ResultBlockSet b{point_kind == 2, point_kind >= 1, element_kind == 2, element_kind >= 1};
      if (!allowed(options.PointCurves, b.PointCurves) || !allowed(options.PointResults, b.PointResults) ||
          !allowed(options.ElementCurves, b.ElementCurves) || !allowed(options.ElementResults, b.ElementResults)) {
        continue;
      }
      // Giving either curve option lifts this rule, so a file with curves of a single kind can
      // then be described.
      if (!curve_options_given && b.PointResults && b.ElementResults && b.PointCurves != b.ElementCurves) continue;
      sets.push_back(b);
    }
  }
  return sets;
}

// Two layouts that place the same non-empty blocks at the same offsets decode to the same data; a block of
// size zero cannot be told from an absent one and is reported absent.
bool same_data(const ResultLayout& a, const ResultLayout& b, const ResultBlockSizes& sizes) {
  // Maps an empty block to -1 whether it is marked present or not, so its offset cannot make two
  // layouts differ.
  auto at = [](std::int64_t offset, std::int64_t size) { return size == 0 ? -1 : offset; };
  return a.StageBlockAt == b.StageBlockAt &&
         at(a.PointCurvesAt, sizes.PointCurves) == at(b.PointCurvesAt, sizes.PointCurves) &&
         at(a.PointResultsAt, sizes.PointResults) == at(b.PointResultsAt, sizes.PointResults) &&
         at(a.ElementCurvesAt, sizes.ElementCurves) == at(b.ElementCurvesAt, sizes.ElementCurves) &&
         at(a.ElementResultsAt, sizes.ElementResults) == at(b.ElementResultsAt, sizes.ElementResults);
}

// Every distinct layout whose stage block parses and is followed by the closing tag. The one that ends
// first comes first: a longer layout can only fit by reading an older file's tail, never the other way.
std::vector<ResultLayout> fitting_layouts(std::span<const std::uint8_t> bytes, const ResultModel& m, std::int64_t h,
                                          const ResultReadOptions& options) {
  const ResultBlockSizes sizes = result_block_sizes(m);
  std::vector<ResultLayout> fits;
  for (const ResultBlockSet& blocks : candidate_block_sets(options)) {
    ResultLayout layout = layout_for(blocks, h, sizes);
    // Skips layouts that cannot fit before any parsing. An overflowing block size has saturated to
    // the largest int64, so it ends up here too.
    if (layout.StageBlockAt > static_cast<std::int64_t>(bytes.size())) continue;
    ByteCursor in(bytes, layout.StageBlockAt, "stage block");
    // A format error here means that this combination is not the one in the file, so the next is
    // tried. Other exceptions, such as running out of memory, pass through.
    try {
      parse_stage_block(in, m);
    } catch (const ResultFormatError&) {
      continue;
    }
    if (!closing_follows(in)) continue;
    layout.ClosingTagAt = in.pos();
    // 4 bytes of tag plus the 8 closing bytes.
    layout.End = in.pos() + 12;
    const bool duplicate =
        std::any_of(fits.begin(), fits.end(), [&](const ResultLayout& f) { return same_data(f, layout, sizes); });
    // The layout found first is kept, and candidates come with fewer blocks first, which is why an
    // empty block ends up reported as absent.
    if (!duplicate) fits.push_back(layout);
  }
  // By end, keeping the order of equal ends (an insertion sort: a handful of layouts, and no temporary buffer).
  for (std::size_t i = 1; i < fits.size(); ++i) {
    const ResultLayout x = fits[i];
    std::size_t j = i;
    // The strict comparison keeps equal ends in their order: ends 900, 700, 900 become 700, 900,
    // 900 with the two 900s not exchanged.
    for (; j > 0 && x.End < fits[j - 1].End; --j) fits[j] = fits[j - 1];
    fits[j] = x;
  }
  return fits;
}

// ---- optional blocks ----

void decode_point_results(ByteCursor& in, const ResultModel& m, ResultPointResults& r) {
  // These arrays add up to the PointResults size in result_block_sizes; a change to one needs the
  // same change in the other, or later blocks are placed wrongly.
  read_array(in, r.InitialStress, "InitialStress", m.SublayerRows);
  read_array(in, r.StressTotal, "StressTotal", m.StageCount, m.SublayerRows);
  read_array(in, r.CumStress, "CumStress", m.StageCount, m.SublayerRows);
  read_array(in, r.CumFinalSettlementByStage, "CumFinalSettlementByStage", m.StageCount, m.SublayerRows);
}

void decode_element_results(ByteCursor& in, const ResultModel& m, ResultElementResults& r) {
  const std::int32_t s = m.StageCount;
  const std::int32_t l = m.LayerCount;
  // Two values per layer, three stage-by-layer tables, then the sublayer arrays: the order of
  // write_element_results and the parts of the ElementResults size. The stage index runs fastest
  // in the two-dimensional arrays.
  read_array(in, r.ElementCuBase, "ElementCuBase", l);
  read_array(in, r.ElementPhiFirst, "ElementPhiFirst", l);
  read_array(in, r.ElementCuByStage, "ElementCuByStage", s, l);
  read_array(in, r.ElementPhiByStage, "ElementPhiByStage", s, l);
  read_array(in, r.ElementStageDegree, "ElementStageDegree", s, l);
  read_array(in, r.ElementInitialStress, "ElementInitialStress", m.ElementSublayerRows);
  read_array(in, r.ElementStressTotal, "ElementStressTotal", s, m.ElementSublayerRows);
  read_array(in, r.ElementCumStress, "ElementCumStress", s, m.ElementSublayerRows);
  read_array(in, r.ElementCumFinalSettlementByStage, "ElementCumFinalSettlementByStage", s, m.ElementSublayerRows);
}

void decode_blocks(std::span<const std::uint8_t> bytes, ResultFile& f) {
  const ResultModel& m = f.Model;
  const ResultLayout& layout = f.Layout;
  // Each block gets its own cursor at the offset found by the layout search, so the blocks do not
  // depend on one another's end position and an error names the right block.
  if (layout.Blocks.PointCurves) {
    ByteCursor in(bytes, layout.PointCurvesAt, "point curves");
    // The first extent runs fastest: all time points of one curve lie together, then the three
    // curves of a stage, then the stages, then the sublayer rows.
    read_array(in, f.PointCurves, "curve values", m.TimePointCount, 3, m.StageCount, m.SublayerRows);
  }
  if (layout.Blocks.PointResults) {
    ByteCursor in(bytes, layout.PointResultsAt, "point result block");
    decode_point_results(in, m, f.PointResults);
  }
  if (layout.Blocks.ElementCurves) {
    ByteCursor in(bytes, layout.ElementCurvesAt, "element curves");
    read_array(in, f.ElementCurves, "curve values", m.TimePointCount, 2, m.ElementSublayerRows);
  }
  if (layout.Blocks.ElementResults) {
    ByteCursor in(bytes, layout.ElementResultsAt, "element result block");
    decode_element_results(in, m, f.ElementResults);
  }
  ByteCursor in(bytes, layout.StageBlockAt, "stage block");
  f.Stages = parse_stage_block(in, m);
}

std::string incomplete_message(const ResultFile& f, const ResultReadOptions& options) {
  // Tests whether an option was set, not its value, so an option set to false also counts as
  // given.
  const bool options_given =
      options.PointCurves || options.PointResults || options.ElementCurves || options.ElementResults;
  return "incomplete result file: no stage block followed by the closing tag \"RCHD\" and the bytes "
         "FF FF FF FF 00 00 00 00 was found after the element geometry (which ends at byte " +
         std::to_string(f.ResultFilePosAfterHeader) + " of " + std::to_string(f.FileSize) + ")" +
         (options_given ? " for the blocks given" : "") + "; the run that wrote it did not finish";
}

}  // namespace

ResultBlockSizes result_block_sizes(const ResultModel& m) {
  const std::int64_t s = m.StageCount;
  const std::int64_t t = m.TimePointCount;
  const std::int64_t n = m.SublayerRows;
  const std::int64_t e = m.ElementSublayerRows;
  const std::int64_t l = m.LayerCount;
  ResultBlockSizes sizes;
  // Eight bytes per real. With 10 time points, 2 stages and 5 sublayer rows this is 8 x 10 x 3 x 2
  // x 5 = 2400 bytes.
  sizes.PointCurves = sat_product(8, t, 3, s, n);
  // One real per row plus three per row and stage: for 5 rows and 2 stages, 40 + 240 = 280 bytes.
  sizes.PointResults = sat_add(sat_product(8, n), sat_product(24, s, n));
  sizes.ElementCurves = sat_product(8, t, 2, e);
  // Two reals per layer, three per layer and stage, one per sublayer row and three per row and
  // stage. For 3 layers, 4 rows and 2 stages: 48 + 144 + 32 + 192 = 416 bytes.
  sizes.ElementResults =
      sat_add(sat_add(sat_product(16, l), sat_product(24, s, l)), sat_add(sat_product(8, e), sat_product(24, s, e)));
  return sizes;
}

ResultFile decode_result_file(std::span<const std::uint8_t> bytes, const ResultReadOptions& options) {
  ResultFile f;
  f.FileSize = static_cast<std::int64_t>(bytes.size());
  f.Header = decode_header(bytes);
  ByteCursor in(bytes, kHeaderSize, "model block");
  decode_model_block(in, f.Model);
  // Continues where the model block ended; a new cursor is made so that errors name the geometry
  // block.
  ByteCursor geometry(bytes, in.pos(), "element geometry block");
  decode_element_geometry(geometry, f.Model);
  f.ResultFilePosAfterHeader = geometry.pos();

  f.Candidates = fitting_layouts(bytes, f.Model, f.ResultFilePosAfterHeader, options);
  // Not an exception: the caller still gets the header, model and geometry of an unfinished run,
  // with the reason in Problem.
  if (f.Candidates.empty()) {
    f.Problem = incomplete_message(f, options);
    return f;
  }
  f.Complete = true;
  // The list is sorted by end, so this is the shortest fit. Any other fits stay in Candidates,
  // where a caller can see that the choice was not unique.
  f.Layout = f.Candidates.front();
  // Bytes left after the closing bytes are counted, not treated as an error.
  f.TrailingBytes = f.FileSize - f.Layout.End;
  decode_blocks(bytes, f);
  return f;
}

std::vector<std::uint8_t> read_file_bytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    throw ResultFormatError("cannot open result file " + path + ": " + std::strerror(errno));
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  // fread returns 0 both at the end of the file and on an error, and ferror tells them apart.
  const bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may change errno.
  const int error = errno;
  std::fclose(file);
  if (failed) throw ResultFormatError("cannot read result file " + path + ": " + std::strerror(error));
  return bytes;
}

}  // namespace consol1d
