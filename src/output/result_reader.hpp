// Reader of the binary result file: decodes every block from the file's bytes alone.
//
// The file records neither which analyses ran nor where the optional blocks (point curves, point results,
// element curves, element results) begin, and a run does not shorten an older, longer file it overwrites.
// The reader therefore tries every consistent set of optional blocks, parses the variable-size stage block
// where each set puts it, and accepts a set when the closing tag and bytes follow exactly where that parse
// ends. docs/result-format.md describes the layout and the inference.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/array.hpp"

namespace consol1d {

// The bytes are not a result file, or a count or item does not fit the file.
class ResultFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fixed header at offsets 0..443.
struct ResultHeader {
  std::int32_t LeadValue = 0;  // 115
  std::string LeadTag;         // "DPBM"
  std::int32_t Reserved8 = 0;
  std::int32_t UnitCodeB = 0;
  std::int32_t UnitCodeA = 0;
  std::int32_t Reserved20 = 0;
  std::int32_t TimeUnitCode = 0;
  bool ReservedAreaZero = true;  // the 400 bytes at 28..427
  std::int32_t TagLength = 0;    // 8
  std::string HeaderTag;         // "RCHD"
  std::int64_t HeaderEnd = 0;    // 107
};

// Model block and element geometry block. Sublayers of all points are numbered in file order by a "row":
// row(p, j) = n(1) + ... + n(p-1) + j; element sublayers the same way by row(l, i).
struct ResultModel {
  std::int32_t StageCount = 0;
  std::int32_t TimePointCount = 0;
  std::int32_t CalcPointCount = 0;
  std::int32_t LayerCount = 0;
  std::int32_t EmbankmentCount = 0;
  std::int32_t MaterialCount = 0;
  std::int32_t ImprovementCount = 0;

  Array<std::int32_t, 2> StageTable;  // (3, S): start day, end day, stage code as read
  Array<std::int32_t, 1> StageId, CalcPointId, LayerId, EmbankmentId, MaterialId, ImprovementId;
  Array<std::int32_t, 1> LayerImprovementId;  // (L): improvement id of the layer, 0 = none
  Array<double, 1> MaterialCuInitial;         // (M): material row 20, initial undrained strength cu0
  Array<double, 1> MaterialPhiInitial;        // (M): material row 21, initial friction angle in degrees

  Array<std::int32_t, 1> SublayerCount;         // (P)
  Array<double, 2> SublayerElevation;           // (2, sublayer rows): top, bottom
  Array<std::int32_t, 1> SublayerLayer;         // (sublayer rows)
  Array<std::int32_t, 1> ElementSublayerCount;  // (L)
  Array<double, 2> ElementSublayerElevation;    // (2, element sublayer rows)
  Array<std::int32_t, 1> ElementSublayerLayer;  // (element sublayer rows)

  std::int64_t SublayerRows = 0;                     // n(1) + ... + n(P)
  std::int64_t ElementSublayerRows = 0;              // m(1) + ... + m(L)
  Array<std::int64_t, 1> SublayerRowsBefore;         // (P): n(1) + ... + n(p-1)
  Array<std::int64_t, 1> ElementSublayerRowsBefore;  // (L)

  std::int64_t point_row(std::int32_t p, std::int32_t j) const { return SublayerRowsBefore(p) + j; }
  std::int64_t element_row(std::int32_t l, std::int32_t i) const { return ElementSublayerRowsBefore(l) + i; }
};

// Optional blocks a run may have written between the element geometry and the stage block.
struct ResultBlockSet {
  bool PointCurves = false;
  bool PointResults = false;
  bool ElementCurves = false;
  bool ElementResults = false;
  bool operator==(const ResultBlockSet&) const = default;
};

// Byte offsets of the blocks for one set of optional blocks; -1 for an absent block.
struct ResultLayout {
  ResultBlockSet Blocks;
  std::int64_t PointCurvesAt = -1;
  std::int64_t PointResultsAt = -1;
  std::int64_t ElementCurvesAt = -1;
  std::int64_t ElementResultsAt = -1;
  std::int64_t StageBlockAt = -1;
  std::int64_t ClosingTagAt = -1;  // found only when the stage block parses there
  std::int64_t End = -1;           // one past the 8 closing bytes
};

struct ResultPointResults {
  Array<double, 1> InitialStress;              // (sublayer rows)
  Array<double, 2> StressTotal;                // (S, sublayer rows)
  Array<double, 2> CumStress;                  // (S, sublayer rows)
  Array<double, 2> CumFinalSettlementByStage;  // (S, sublayer rows)
};

struct ResultElementResults {
  Array<double, 1> ElementCuBase;                     // (L)
  Array<double, 1> ElementPhiFirst;                   // (L)
  Array<double, 2> ElementCuByStage;                  // (S, L)
  Array<double, 2> ElementPhiByStage;                 // (S, L)
  Array<double, 2> ElementStageDegree;                // (S, L)
  Array<double, 1> ElementInitialStress;              // (element sublayer rows)
  Array<double, 2> ElementStressTotal;                // (S, element sublayer rows)
  Array<double, 2> ElementCumStress;                  // (S, element sublayer rows)
  Array<double, 2> ElementCumFinalSettlementByStage;  // (S, element sublayer rows)
};

// One per-point, per-stage list of the embankments or loads acting on a point: entity numbers and sizes
// (thickness for embankments, magnitude for loads).
struct ResultStageList {
  Array<std::int32_t, 2> Count;            // (S, P)
  Array<std::vector<std::int32_t>, 2> Id;  // (S, P)
  Array<std::vector<double>, 2> Value;     // (S, P)
};

struct ResultStageBlock {
  Array<std::int32_t, 1> StageStartDay;      // (S): after any schedule adjustment
  Array<double, 2> DrainFactorStore;         // (7, sublayer rows)
  Array<double, 2> ElementDrainFactorStore;  // (7, element sublayer rows)
  Array<double, 2> PileSummary;              // (3, I): area ratio, stress factors of clay and sand
  Array<double, 1> SecondarySettlement;      // (sublayer rows)
  ResultStageList Embankments, PointLoads, LineLoads, StripLoads, RectLoads;
};

struct ResultFile {
  std::int64_t FileSize = 0;
  ResultHeader Header;
  ResultModel Model;
  std::int64_t ResultFilePosAfterHeader = 0;  // H: end of the element geometry block

  // False when no set of optional blocks ends in the closing tag; then only the header, model and element
  // geometry are decoded and Problem says why.
  bool Complete = false;
  std::string Problem;
  ResultLayout Layout;                   // the accepted layout (when complete)
  std::vector<ResultLayout> Candidates;  // every distinct layout that fits, the accepted one first
  std::int64_t TrailingBytes = 0;        // bytes after the closing bytes (an older file's tail)

  Array<double, 4> PointCurves;    // (T, 3, S, sublayer rows): settlement, ratio to the active stage, to the last
  Array<double, 3> ElementCurves;  // (T, 2, element sublayer rows): settlement, ratio
  ResultPointResults PointResults;
  ResultElementResults ElementResults;
  ResultStageBlock Stages;

  bool ambiguous() const { return Candidates.size() > 1; }
};

// Settles the inference: a block named here is taken as present (true) or absent (false).
struct ResultReadOptions {
  std::optional<bool> PointCurves;
  std::optional<bool> PointResults;
  std::optional<bool> ElementCurves;
  std::optional<bool> ElementResults;
};

// Decodes a result file. Throws ResultFormatError when the bytes are not a result file or the header,
// model or geometry block does not fit them, std::invalid_argument for contradictory options. A file whose
// closing tag cannot be found is returned with Complete = false.
ResultFile decode_result_file(std::span<const std::uint8_t> bytes, const ResultReadOptions& options = {});

// The whole content of a file; throws ResultFormatError naming the path when it cannot be read.
std::vector<std::uint8_t> read_file_bytes(const std::string& path);

// Sizes in bytes of the blocks, from the counts of the model block (saturating at INT64_MAX).
struct ResultBlockSizes {
  std::int64_t PointCurves = 0;
  std::int64_t PointResults = 0;
  std::int64_t ElementCurves = 0;
  std::int64_t ElementResults = 0;
};
ResultBlockSizes result_block_sizes(const ResultModel& model);

}  // namespace consol1d
