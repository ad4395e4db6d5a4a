/*
 * Moves the binary input records into the model store, one reader per section, called in file
 * order. A typical reader takes a count, tests it against the rest of the file and the memory
 * budget, sizes its arrays, then reads one record per entity between begin and end, with the
 * entity's own number as array index. Outlines, layers and stage replacements name edges,
 * materials and improvement sets before those are counted, so the numbers are stored as read and
 * checked once the count is known. Later sections depend on counts and switches left in the store
 * by earlier ones, so the call order is fixed.
 */
#include "input/input_sections.hpp"

#include <cmath>
#include <string>

#include "input/input_reader.hpp"
#include "input/input_validation.hpp"
#include "store/errors.hpp"

namespace consol1d {

namespace {

// Smallest size of each repeated record, frame included, to check a count against the file.
constexpr std::int64_t kNodeRecordBytes = kRecordFrameBytes + 4 + 8 + 8;
// The four integers are k, the id, the edge count and the material. With no edges counted this is
// a lower bound, so a file that passes the count check can still run out while its outlines are
// being read.
constexpr std::int64_t kEmbankmentRecordBytes = kRecordFrameBytes + 4 * 4;  // without outline edges
constexpr std::int64_t kCalcPointRecordBytes = kRecordFrameBytes + 4 + 4 + 8;
constexpr std::int64_t kLayerRecordBytes = kRecordFrameBytes + 6 * 4;  // without outline edges
constexpr std::int64_t kEdgeRecordBytes = kRecordFrameBytes + 3 * 4;
constexpr std::int64_t kPointLoadRecordBytes = kRecordFrameBytes + 4 + 4 * 8;
constexpr std::int64_t kLineLoadRecordBytes = kRecordFrameBytes + 4 + 3 * 8;
constexpr std::int64_t kStripLoadRecordBytes = kRecordFrameBytes + 4 + 6 * 8;
constexpr std::int64_t kRectLoadRecordBytes = kRecordFrameBytes + 4 + 6 * 8;
// Eight integers (k, the id and the integer rows of the table) and fifteen reals. A field added to
// read_materials has to be added here as well, or the count check works with the wrong size.
constexpr std::int64_t kMaterialRecordBytes = kRecordFrameBytes + 8 * 4 + 15 * 8;
// The 6.5 records of all sets come before the first 6.7 record, but each set needs one of both, so
// the count is tested against their combined size.
constexpr std::int64_t kImprovementRecordsBytes =  // records 6.5 and 6.7 of one set
    kRecordFrameBytes + 6 * 4 + 6 * 8 + kRecordFrameBytes + 4 + 10 * 8;
constexpr std::int64_t kWaterTableRecordBytes = kRecordFrameBytes + 2 * 8;

// Capacities of the outline edge lists (rows of EmbankmentEdges and LayerEdges).
constexpr std::int32_t kEmbankmentEdgeCapacity = 100;
// An outline that uses all 1000 rows has no closing zero, so a loop over the list must stop at the
// array extent as well as at a zero, as outline_on_line does.
constexpr std::int32_t kLayerEdgeCapacity = 1000;

// Reads a run of n reals into rows first.. of column k.
void read_reals(RecordReader& in, R2& a, std::int32_t first, std::int32_t n, std::int32_t k, std::string_view item) {
  // Fills rows first to first + n - 1: with first = 3 and n = 2 it takes two reals from the record
  // into rows 3 and 4. The values come from the record's current position, so the order of calls
  // has to follow the order of fields.
  for (std::int32_t r = first; r < first + n; ++r) a(r, k) = in.r64(item);
}

void read_reals(RecordReader& in, R1& a, std::int32_t n, std::string_view item) {
  for (std::int32_t r = 1; r <= n; ++r) a(r) = in.r64(item);
}

// One outline: its edge count m, checked against the column's capacity, then m edge numbers.
void read_outline(RecordReader& in, I1& edgeCount, I2& edges, std::int32_t k, std::int32_t capacity,
                  std::string_view countName, std::string_view capacityText) {
  const std::int32_t m = in.i32(countName);
  // Tested before the loop because row capacity + 1 would already lie outside column k.
  check_capacity(in.where(), countName, m, capacity, capacityText);
  edgeCount(k) = m;
  // The numbers go in unchecked, since the edges have not been counted yet; check_outline_edges
  // looks at them after read_edges.
  for (std::int32_t r = 1; r <= m; ++r) edges(r, k) = in.i32("edge number");
}

// Only the first edgeCount(k) rows are checked; the zeros behind them are padding, not references.
// The geometry code uses these numbers directly as indices into EdgeNodes and EdgeCrosses, so this
// has to run before any column is cut.
void check_outline_edges(const ModelStore& s, std::string_view label, std::string_view entity, std::int32_t count,
                         const I1& edgeCount, const I2& edges) {
  for (std::int32_t k = 1; k <= count; ++k) {
    for (std::int32_t r = 1; r <= edgeCount(k); ++r) {
      check_reference(record_name(label, entity, k), "edge", edges(r, k), s.EdgeCount, "edges");
    }
  }
}

void read_calc_points(ModelStore& s, RecordReader& in) {
  for (std::int32_t i = 1; i <= s.CalcPointCount; ++i) {
    in.begin(record_name("2.7", "calculation point", i));
    const std::int32_t k = in.i32("k");
    // k is compared with the record's position before it serves as an index, here and in the other
    // entity loops.
    check_entity_number(in.where(), k, i);
    s.CalcPointId(k) = in.i32("CalcPointId");
    s.CalcPointX(k) = in.r64("CalcPointX");
    in.end();
  }
}

void read_layers(ModelStore& s, RecordReader& in) {
  for (std::int32_t i = 1; i <= s.LayerCount; ++i) {
    // The column is cleared by position so that its tail reads as the end of the list.
    for (std::int32_t r = 1; r <= kLayerEdgeCapacity; ++r) s.LayerEdges(r, i) = 0;
    in.begin(record_name("2.9", "soil layer", i));
    const std::int32_t k = in.i32("k");
    check_entity_number(in.where(), k, i);
    s.LayerId(k) = in.i32("LayerId");
    read_outline(in, s.LayerEdgeCount, s.LayerEdges, k, kLayerEdgeCapacity, "LayerEdgeCount",
                 "a soil-layer outline can hold");
    // Neither number can be checked yet: read_materials tests the material and read_improvements
    // the improvement set, each after reading its own count.
    s.LayerMaterial(k) = in.i32("LayerMaterial");
    s.LayerImprovement(k) = in.i32("LayerImprovement");
    s.LayerKind(k) = in.i32("LayerKind");
    in.end();
  }
}

// Has to run after read_nodes, because the end nodes are checked against NodeCount on the spot.
// The two ends keep their file order; compute_edge_crossings finds the left one itself.
void read_edges(ModelStore& s, RecordReader& in) {
  s.EdgeCount = read_count(in, "record 2.11 (EdgeCount)", "EdgeCount", kEdgeRecordBytes);
  check_memory_budget(s, in.where(), "EdgeCount " + std::to_string(s.EdgeCount));
  s.EdgeNodes.allocate(2, s.EdgeCount);
  for (std::int32_t i = 1; i <= s.EdgeCount; ++i) {
    in.begin(record_name("2.12", "edge", i));
    const std::int32_t k = in.i32("k");
    check_entity_number(in.where(), k, i);
    for (std::int32_t end = 1; end <= 2; ++end) {
      const std::int32_t node = in.i32("edge node");
      check_reference(in.where(), "node", node, s.NodeCount, "nodes");
      s.EdgeNodes(end, k) = node;
    }
    in.end();
  }
}

// One kind of surface load: its count record, the arrays it sizes, then one record per load with k,
// the geometry run(s) and the magnitude(s).
template <typename Allocate, typename ReadOne>
void read_load_block(ModelStore& s, RecordReader& in, std::string_view countLabel, std::string_view loadLabel,
                     std::string_view countName, std::string_view entity, std::int32_t& count, std::int64_t recordBytes,
                     Allocate allocate, ReadOne readOne) {
  // count refers to the store's own field, so the new number is already in s when the memory
  // budget is checked on the next line.
  count = read_count(in, record_name(countLabel) + " (" + std::string(countName) + ")", countName, recordBytes);
  check_memory_budget(s, in.where(), std::string(countName) + " " + std::to_string(count));
  // With a count of 0 the arrays still get allocated, without columns, and no load record is read.
  allocate(count);
  for (std::int32_t i = 1; i <= count; ++i) {
    in.begin(record_name(loadLabel, entity, i));
    const std::int32_t k = in.i32("k");
    check_entity_number(in.where(), k, i);
    // k has already been taken from the record, so readOne must consume exactly the remaining
    // fields, in file order, before the record is closed.
    readOne(k);
    in.end();
  }
}

}  // namespace

// Drops the fraction toward zero. The open limits lie one beyond the int32 range because a value
// such as 2147483647.9 still truncates to a valid 2147483647. NaN fails both comparisons and gives
// INT32_MIN, like any value out of range, so that result alone does not tell an error from a true
// -2147483648.
std::int32_t truncate_to_int32(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return static_cast<std::int32_t>(v);
}

// The tag is stored without being compared with the section expected here. Tags are appended, so
// their order in Extras is the order of the calls.
void read_section_tag(ModelStore& s, RecordReader& in, std::string_view label) {
  in.begin(record_name(label) + " (section tag)");
  s.Extras.SectionTags.push_back(in.i32("SectionTag"));
  in.end();
}

void read_section_name(ModelStore& s, RecordReader& in, std::string_view label) {
  in.begin(record_name(label) + " (section name)");
  // SectionName holds just the latest name and is overwritten by the next section; the full
  // sequence stays in Extras.SectionNames.
  s.SectionName = in.text<9>("SectionName");
  s.Extras.SectionNames.push_back(s.SectionName);
  in.end();
}

void read_block_tag(ModelStore& s, RecordReader& in, std::string_view label) {
  in.begin(record_name(label) + " (block tag)");
  s.Extras.BlockTags.push_back(in.i32("BlockTag"));
  in.end();
}

void read_head(ModelStore& s, RecordReader& in) {
  // H1 has the layout of a section name, so the head also adds an entry to SectionNames, ahead of
  // those of the numbered sections.
  read_section_name(s, in, "H1");
  in.begin("record H2 (header number and code)");
  s.HeaderNumber = in.i32("HeaderNumber");
  s.HeaderCode = in.text<5>("HeaderCode");
  in.end();
  in.begin("record H3 (result base name)");
  s.ResultBaseName = in.text<256>("ResultBaseName");
  s.HeaderInts.allocate(3);
  for (std::int32_t i = 1; i <= 3; ++i) s.HeaderInts(i) = in.i32("HeaderInts");
  in.end();
}

void read_nodes(ModelStore& s, RecordReader& in) {
  read_section_tag(s, in, "1.1");
  read_section_name(s, in, "1.2");
  read_block_tag(s, in, "1.3");
  s.NodeCount = read_count(in, "record 1.4 (NodeCount)", "NodeCount", kNodeRecordBytes);
  // Both tests of the count stand before the allocations, so a rejected count sizes no array.
  check_memory_budget(s, in.where(), "NodeCount " + std::to_string(s.NodeCount));
  s.NodeX.allocate(s.NodeCount);
  s.NodeY.allocate(s.NodeCount);
  for (std::int32_t i = 1; i <= s.NodeCount; ++i) {
    in.begin(record_name("1.5", "node", i));
    const std::int32_t k = in.i32("k");
    check_entity_number(in.where(), k, i);
    s.NodeX(k) = in.r64("NodeX");
    s.NodeY(k) = in.r64("NodeY");
    in.end();
  }
}

// Stops after block tag 2.6, although the counts of points and layers are known by then. This lets
// read_input end the run on a CalcPointCount of 0 before it asks for any point record.
void read_embankments(ModelStore& s, RecordReader& in) {
  read_section_tag(s, in, "2.1");
  read_section_name(s, in, "2.2");
  read_block_tag(s, in, "2.3");

  in.begin("record 2.4 (EmbankmentCount, CalcPointCount, LayerCount)");
  s.EmbankmentCount = in.i32("EmbankmentCount");
  s.CalcPointCount = in.i32("CalcPointCount");
  s.LayerCount = in.i32("LayerCount");
  // The signs are checked before the sizes are added up: a negative count would lower the sum
  // below and could hide another count that is too large for the file.
  check_not_negative(in.where(), "EmbankmentCount", s.EmbankmentCount);
  check_not_negative(in.where(), "CalcPointCount", s.CalcPointCount);
  check_not_negative(in.where(), "LayerCount", s.LayerCount);
  // The three groups share what is left of the file, so their sizes are tested as one sum; each
  // could fit alone while together they do not. The size constants are 64-bit, which keeps the
  // products from overflowing 32 bits.
  check_records_fit(in,
                    "EmbankmentCount " + std::to_string(s.EmbankmentCount) + ", CalcPointCount " +
                        std::to_string(s.CalcPointCount) + " and LayerCount " + std::to_string(s.LayerCount),
                    s.EmbankmentCount * kEmbankmentRecordBytes + s.CalcPointCount * kCalcPointRecordBytes +
                        s.LayerCount * kLayerRecordBytes);
  // The edge tables have a fixed number of rows, so the count of entities decides their size, not
  // the length of the outlines: 2000 layers take 2,000,000 edge entries even if each outline has
  // four edges.
  check_memory_budget(s, in.where(), "these counts");
  in.end();

  // The point and layer arrays are sized here with the embankment arrays because one record gives
  // all three counts; read_points_layers_edges fills them.
  const std::int32_t E = s.EmbankmentCount, P = s.CalcPointCount, L = s.LayerCount;
  s.EmbankmentId.allocate(E);
  s.EmbankmentEdgeCount.allocate(E);
  s.EmbankmentEdges.allocate(kEmbankmentEdgeCapacity, E);
  s.EmbankmentMaterial.allocate(E);
  s.CalcPointId.allocate(P);
  s.CalcPointX.allocate(P);
  s.LayerId.allocate(L);
  s.LayerEdgeCount.allocate(L);
  s.LayerEdges.allocate(kLayerEdgeCapacity, L);
  s.LayerMaterial.allocate(L);
  s.LayerImprovement.allocate(L);
  s.LayerKind.allocate(L);

  for (std::int32_t i = 1; i <= E; ++i) {
    // The column is cleared by position so that its tail reads as the end of the list.
    for (std::int32_t r = 1; r <= kEmbankmentEdgeCapacity; ++r) s.EmbankmentEdges(r, i) = 0;
    in.begin(record_name("2.5", "embankment", i));
    const std::int32_t k = in.i32("k");
    check_entity_number(in.where(), k, i);
    s.EmbankmentId(k) = in.i32("EmbankmentId");
    read_outline(in, s.EmbankmentEdgeCount, s.EmbankmentEdges, k, kEmbankmentEdgeCapacity, "EmbankmentEdgeCount",
                 "an embankment outline can hold");
    // Stored as read; read_materials checks it once MaterialCount is known.
    s.EmbankmentMaterial(k) = in.i32("EmbankmentMaterial");
    in.end();
  }
  read_block_tag(s, in, "2.6");
}

// Relies on the counts and arrays left by read_embankments. Outlines of both kinds can be checked
// only at the end, after read_edges has set EdgeCount.
void read_points_layers_edges(ModelStore& s, RecordReader& in) {
  read_calc_points(s, in);
  read_block_tag(s, in, "2.8");
  read_layers(s, in);
  read_block_tag(s, in, "2.10");
  read_edges(s, in);
  // The outlines came before the edge count: check their edges now, before anything follows them.
  check_outline_edges(s, "2.5", "embankment", s.EmbankmentCount, s.EmbankmentEdgeCount, s.EmbankmentEdges);
  check_outline_edges(s, "2.9", "soil layer", s.LayerCount, s.LayerEdgeCount, s.LayerEdges);
}

// Load magnitudes are kept with their sign reversed: the file gives a downward load as negative, the
// stress calculation works with compression positive.
void read_surface_loads(ModelStore& s, RecordReader& in) {
  read_section_tag(s, in, "3.1");
  read_section_name(s, in, "3.2");
  read_load_block(
      s, in, "3.3", "3.4", "PointLoadCount", "point load", s.PointLoadCount, kPointLoadRecordBytes,
      [&](std::int32_t n) {
        // Row 1 is the x that list_surface_loads compares for exact equality with the x of a
        // calculation point, so it is kept exactly as read. Row 1 of the line loads is used in the
        // same way.
        s.PointLoadGeom.allocate(3, n);
        s.PointLoadValue.allocate(n);
      },
      [&](std::int32_t k) {
        read_reals(in, s.PointLoadGeom, 1, 3, k, "PointLoadGeom");
        s.PointLoadValue(k) = -in.r64("point load magnitude");
      });
  read_load_block(
      s, in, "3.5", "3.6", "LineLoadCount", "line load", s.LineLoadCount, kLineLoadRecordBytes,
      [&](std::int32_t n) {
        s.LineLoadGeom.allocate(2, n);
        s.LineLoadValue.allocate(n);
      },
      [&](std::int32_t k) {
        read_reals(in, s.LineLoadGeom, 1, 2, k, "LineLoadGeom");
        s.LineLoadValue(k) = -in.r64("line load magnitude");
      });
  read_load_block(
      s, in, "3.7", "3.8", "StripLoadCount", "strip load", s.StripLoadCount, kStripLoadRecordBytes,
      [&](std::int32_t n) {
        // Rows 1 and 3 are the x of the left and right ends, and value rows 1 and 2 belong to them
        // in that order. File magnitudes of -10 and -20 are stored as 10 and 20, so a point
        // halfway along the strip gets 10 + (20 - 10) * 0.5 = 15.
        s.StripLoadGeom.allocate(4, n);
        s.StripLoadValue.allocate(2, n);
      },
      [&](std::int32_t k) {
        read_reals(in, s.StripLoadGeom, 1, 2, k, "StripLoadGeom");
        // The first magnitude sits in the middle of the geometry, so the record is read in four
        // steps; reading all four geometry values first would take qa for a coordinate.
        s.StripLoadValue(1, k) = -in.r64("strip load magnitude qa");
        read_reals(in, s.StripLoadGeom, 3, 2, k, "StripLoadGeom");
        s.StripLoadValue(2, k) = -in.r64("strip load magnitude qb");
      });
  read_load_block(
      s, in, "3.9", "3.10", "RectLoadCount", "rectangular load", s.RectLoadCount, kRectLoadRecordBytes,
      [&](std::int32_t n) {
        // Row 4 is an extent, not a coordinate: list_surface_loads takes row 1 + row 4 as the
        // right end, unlike the strip loads, whose row 3 is the right end itself.
        s.RectLoadGeom.allocate(5, n);
        s.RectLoadValue.allocate(n);
      },
      [&](std::int32_t k) {
        read_reals(in, s.RectLoadGeom, 1, 5, k, "RectLoadGeom");
        s.RectLoadValue(k) = -in.r64("rectangular load magnitude");
      });
}

// Must follow read_stages, since the last loop goes through the replacements of every stage.
void read_materials(ModelStore& s, RecordReader& in) {
  read_section_tag(s, in, "5.1");
  read_section_name(s, in, "5.2");
  read_block_tag(s, in, "5.3");
  s.MaterialCount = read_count(in, "record 5.4 (MaterialCount)", "MaterialCount", kMaterialRecordBytes);
  check_memory_budget(s, in.where(), "MaterialCount " + std::to_string(s.MaterialCount));
  s.MaterialId.allocate(s.MaterialCount);
  s.MaterialTable.allocate(MaterialRow::Count, s.MaterialCount);
  for (std::int32_t i = 1; i <= s.MaterialCount; ++i) {
    in.begin(record_name("5.5", "material", i));
    const std::int32_t k = in.i32("k");
    check_entity_number(in.where(), k, i);
    s.MaterialId(k) = in.i32("MaterialId");
    // Integer properties (soil type, method, curve numbers, ...) are kept in the real table.
    using R = MaterialRow;
    // The record alternates integer and real runs, and each run fills consecutive table rows. The
    // row constants must therefore keep the order of the fields in the file; a row inserted inside
    // a run makes the reader expect one more value. A double holds any 32-bit integer exactly, so
    // casting an entry back later returns the number read.
    for (std::int32_t r = R::SoilType; r <= R::SettlementMethod; ++r)
      s.MaterialTable(r, k) = in.i32("MaterialTable integer");
    read_reals(in, s.MaterialTable, R::Cc, R::Ocr - R::Cc + 1, k, "MaterialTable");
    for (std::int32_t r = R::Drainage; r <= R::CurveC; ++r) s.MaterialTable(r, k) = in.i32("MaterialTable integer");
    // Rows count from 1, so MaterialRow::Count is both the table height and the last row; hence
    // the + 1 in the length of the run.
    read_reals(in, s.MaterialTable, R::Cs, R::Count - R::Cs + 1, k, "MaterialTable");
    in.end();
  }
  // Materials are referenced before their count: check every reference now.
  for (std::int32_t k = 1; k <= s.EmbankmentCount; ++k) {
    check_reference(record_name("2.5", "embankment", k), "material", s.EmbankmentMaterial(k), s.MaterialCount,
                    "materials");
  }
  for (std::int32_t k = 1; k <= s.LayerCount; ++k) {
    check_reference(record_name("2.9", "soil layer", k), "material", s.LayerMaterial(k), s.MaterialCount, "materials");
  }
  for (std::int32_t st = 1; st <= s.StageCount; ++st) {
    for (std::int32_t i = 1; i <= s.StageReplaceCount(st); ++i) {
      // Row 2 of a replacement is the new material. Zero is a permitted value here, with the
      // meaning given in the last argument, while embankments and layers must name a real
      // material.
      check_reference("record 4.7b (stage " + std::to_string(st) + ", replacement " + std::to_string(i) + ")",
                      "new material", s.StageReplaceA(2, i, st), s.MaterialCount, "materials", "empties the layer");
    }
  }
}

// Reads the sets in two passes, as the file lists every 6.5 record before the first 6.7 record.
// Must follow read_stages, because ImprovementStageWork has one row per stage, and
// read_embankments and the layer records, because the layers' references are checked at the end.
void read_improvements(ModelStore& s, RecordReader& in) {
  read_section_tag(s, in, "6.1");
  read_section_name(s, in, "6.2");
  read_block_tag(s, in, "6.3");
  s.ImprovementCount = read_count(in, "record 6.4 (ImprovementCount)", "ImprovementCount", kImprovementRecordsBytes);
  check_memory_budget(s, in.where(), "ImprovementCount " + std::to_string(s.ImprovementCount));
  const std::int32_t n = s.ImprovementCount;
  s.ImprovementId.allocate(n);
  s.ImprovementTable.allocate(ImprovementRow::Count, n);
  s.ImprovementExtraA.allocate(PileRow::CountA, n);
  s.ImprovementExtraB.allocate(PileRow::CountB, n);
  s.ImprovementExtraC.allocate(n);
  s.ImprovementStageWork.allocate(s.StageCount, n);
  for (std::int32_t i = 1; i <= n; ++i) {
    in.begin(record_name("6.5", "improvement set", i));
    const std::int32_t k = in.i32("k");
    check_entity_number(in.where(), k, i);
    s.ImprovementId(k) = in.i32("ImprovementId");
    using R = ImprovementRow;
    for (std::int32_t r = R::Kind; r <= R::Pattern; ++r) s.ImprovementTable(r, k) = in.i32("ImprovementTable integer");
    read_reals(in, s.ImprovementTable, R::Spacing, R::Count - R::Spacing + 1, k, "ImprovementTable");
    in.end();
  }
  read_block_tag(s, in, "6.6");
  for (std::int32_t i = 1; i <= n; ++i) {
    in.begin(record_name("6.7", "improvement set", i));
    const std::int32_t k = in.i32("k");
    check_entity_number(in.where(), k, i);
    read_reals(in, s.ImprovementExtraA, 1, PileRow::CountA, k, "ImprovementExtraA");
    read_reals(in, s.ImprovementExtraB, 1, PileRow::CountB, k, "ImprovementExtraB");
    s.ImprovementExtraC(k) = in.r64("ImprovementExtraC");
    // The composite strength of a compaction-pile set needs the area each pile serves, which only the
    // square (1) and triangular (2) patterns define.
    const auto kind = static_cast<std::int32_t>(s.ImprovementTable(ImprovementRow::Kind, k));
    const auto pattern = static_cast<std::int32_t>(s.ImprovementTable(ImprovementRow::Pattern, k));
    if (is_compaction_pile_kind(kind) && s.ImprovementExtraA(PileRow::CompositeStrength, k) == 1.0 && pattern != 1 &&
        pattern != 2) {
      throw InputError(record_name("6.5", "improvement set", k) + ": pattern " + std::to_string(pattern) +
                       " of a compaction-pile set with composite strength (kind " + std::to_string(kind) +
                       ", record 6.7 item 5 = 1) must be 1 (square) or 2 (triangular)");
    }
    in.end();
  }
  // All references are checked before the next loop, which uses them as column numbers of
  // ImprovementTable. Zero is accepted and means that the layer has no improvement.
  for (std::int32_t k = 1; k <= s.LayerCount; ++k) {
    check_reference(record_name("2.9", "soil layer", k), "improvement set", s.LayerImprovement(k), n,
                    "improvement sets", "means none");
  }
  // A drain needs a zone of influence wider than itself: Barron's factor of the spacing ratio n = De/dw is
  // undefined for n = 0, n = 1 or an infinite n, so a drain set a layer uses must have spacing > 0,
  // diameter > 0 and De != dw.
  for (std::int32_t k = 1; k <= s.LayerCount; ++k) {
    const std::int32_t i = s.LayerImprovement(k);
    if (i == 0) continue;
    const auto method = static_cast<std::int32_t>(s.ImprovementTable(ImprovementRow::DrainMethod, i));
    // Sets with a method outside 1 to 4 are passed over, so their spacing and diameter may be
    // zero.
    if (method < 1 || method > 4) continue;
    const double spacing = s.ImprovementTable(ImprovementRow::Spacing, i);
    const double dw = s.ImprovementTable(ImprovementRow::Diameter, i);
    const double De = equivalent_diameter(s.ImprovementTable(ImprovementRow::Pattern, i), spacing);
    // Written as the condition for going on, so a spacing or diameter that is NaN fails its
    // comparison and reaches the throw. The loop runs over layers, so a set that no layer uses is
    // not tested, and the message names the first layer that uses the faulty one.
    if (spacing > 0.0 && dw > 0.0 && De != dw) continue;
    throw InputError(record_name("6.5", "improvement set", i) + ": drain spacing " + format_real(spacing) +
                     " and diameter " + format_real(dw) + " (equivalent diameter " + format_real(De) +
                     ") give no drain factor: spacing and diameter must be > 0 and the equivalent diameter "
                     "differ from the diameter; " +
                     record_name("2.9", "soil layer", k) + " uses it with drain-factor method " +
                     std::to_string(method));
  }
}

void read_options(ModelStore& s, RecordReader& in) {
  read_section_tag(s, in, "8.1");
  read_section_name(s, in, "8.2");
  read_block_tag(s, in, "8.3");
  in.begin("record 8.4 (model title)");
  s.ModelTitle = in.text<100>("ModelTitle");
  in.end();
  in.begin("record 8.5 (analysis switches)");
  s.PointAnalysisOn = in.i32("PointAnalysisOn");
  s.ElementAnalysisOn = in.i32("ElementAnalysisOn");
  // Decides later whether read_constants expects traffic records, so section 8 has to be read
  // before section 10.
  s.TrafficOn = in.i32("TrafficOn");
  in.end();

  in.begin("record 8.6 (method and analysis duration)");
  s.MethodSwitch = in.i32("MethodSwitch");
  s.AnalysisDuration = in.r64("AnalysisDuration");
  s.ControlPoint = in.i32("ControlPoint");
  s.OptionRealA = in.r64("OptionRealA");
  s.OptionRealB = in.r64("OptionRealB");
  s.DepthReference = in.i32("DepthReference");
  s.IntegrationRule = in.i32("IntegrationRule");
  const double d = s.AnalysisDuration;
  // The negated form also rejects NaN. It stands before the time points are counted, so the count
  // is worked out from a finite duration within the limit.
  if (!(std::isfinite(d) && d >= 0.0 && d <= kMaxAnalysisDuration)) {
    throw InputError(in.where() + ": AnalysisDuration " + format_real(d) + " is not a number of days from 0 to " +
                     format_real(kMaxAnalysisDuration));
  }
  // One time point a day, from day 0 to the last whole day of the analysis.
  s.TimeStep = 1.0;
  // Takes the whole store, so the duration and the time step must be set before this call. The
  // memory check follows it because the number of time points is known only now.
  s.TimePointCount = time_point_count(s);
  check_memory_budget(s, in.where(), "AnalysisDuration " + format_real(d));
  in.end();
}

// Points keep their file order and are not sorted. water_level_at walks neighbouring pairs and
// takes the first whose x values enclose the line, which works only for pairs with ascending or
// equal x. With no points the table is allocated without columns and the level is taken as 0.0.
void read_water_table(ModelStore& s, RecordReader& in) {
  read_section_tag(s, in, "9.1");
  read_section_name(s, in, "9.2");
  read_block_tag(s, in, "9.3");
  s.WaterTablePointCount =
      read_count(in, "record 9.4 (WaterTablePointCount)", "WaterTablePointCount", kWaterTableRecordBytes);
  check_memory_budget(s, in.where(), "WaterTablePointCount " + std::to_string(s.WaterTablePointCount));
  s.WaterTable.allocate(2, s.WaterTablePointCount);
  for (std::int32_t i = 1; i <= s.WaterTablePointCount; ++i) {
    in.begin(record_name("9.5", "water-table point", i));
    s.WaterTable(1, i) = in.r64("water-table x");
    s.WaterTable(2, i) = in.r64("water-table elevation");
    in.end();
  }
}

namespace {

// extent is the array length and n the number of values in the record, so n must not exceed
// extent. TrafficK1B, for example, reads 10 values into elements 1 to 10 of 15.
void read_traffic_record(RecordReader& in, R1& a, std::int32_t extent, std::int32_t n, std::string where) {
  a.allocate(extent);
  in.begin(std::move(where));
  read_reals(in, a, n, "traffic parameter");
  in.end();
}

// Traffic parameters: kept for the pre/post-processor, used by no computation. Elements beyond those
// read stay zero.
void read_traffic(ModelStore& s, RecordReader& in) {
  read_block_tag(s, in, "10.8");
  in.begin("record 10.9 (TrafficKind)");
  s.TrafficKind = in.i32("TrafficKind");
  in.end();
  // Each array has a record of its own, so the three reads of a kind must keep this order. Only
  // the arrays of the kind found are allocated.
  switch (s.TrafficKind) {
    case 1:
      read_traffic_record(in, s.TrafficK1A, 4, 4, "record 10.10 (traffic kind 1, TrafficK1A)");
      read_traffic_record(in, s.TrafficK1B, 15, 10, "record 10.10 (traffic kind 1, TrafficK1B)");
      read_traffic_record(in, s.TrafficK1C, 5, 5, "record 10.10 (traffic kind 1, TrafficK1C)");
      break;
    case 2:
      read_traffic_record(in, s.TrafficK2A, 4, 4, "record 10.10 (traffic kind 2, TrafficK2A)");
      read_traffic_record(in, s.TrafficK2B, 15, 11, "record 10.10 (traffic kind 2, TrafficK2B)");
      read_traffic_record(in, s.TrafficK2C, 5, 5, "record 10.10 (traffic kind 2, TrafficK2C)");
      break;
    case 3:
      read_traffic_record(in, s.TrafficK3, 6, 6, "record 10.10 (traffic kind 3, TrafficK3)");
      break;
    default:
      break;  // no parameters follow an unknown kind
  }
}

}  // namespace

// Starts at record 10.2 because read_input takes tag 10.1 itself and interpolates the water levels
// in between.
void read_constants(ModelStore& s, RecordReader& in) {
  read_section_name(s, in, "10.2");
  read_block_tag(s, in, "10.3");
  in.begin("record 10.4 (constants)");
  s.MiscRealA = in.r64("MiscRealA");
  s.MiscIntA = in.i32("MiscIntA");
  s.WaterUnitWeight = in.r64("WaterUnitWeight");
  in.end();
  in.begin("record 10.5 (unit codes)");
  s.UnitCodeA = in.i32("UnitCodeA");
  s.UnitCodeB = in.i32("UnitCodeB");
  s.TimeUnitCode = in.i32("TimeUnitCode");
  // convert_time_units uses the code after the last record, and time_unit_factor throws for a code
  // outside 1 to 5. Testing it here reports the error with the record it came from. Code 3, for
  // example, later gives 3600 / 86400 = 1/24 as the factor to days.
  if (s.TimeUnitCode < 1 || s.TimeUnitCode > 5) {
    throw InputError(in.where() + ": TimeUnitCode " + std::to_string(s.TimeUnitCode) +
                     " is not a time unit (1 second, 2 minute, 3 hour, 4 day, 5 year)");
  }
  in.end();
  read_block_tag(s, in, "10.6");
  // Indexed from 0, unlike the other arrays sized in these readers, so options 0 to Last need Last
  // + 1 elements.
  s.CalcOption.allocate_bounds({0}, {CalcOpt::Last + 1});
  in.begin("record 10.7 (CalcOption)");
  for (std::int32_t i = 0; i <= CalcOpt::Last; ++i) s.CalcOption(i) = in.i32("CalcOption");
  in.end();
  // With any other value of the switch the next record is taken as tag 11.1, so traffic records
  // must be absent from the file.
  if (s.TrafficOn == 1) read_traffic(s, in);
}

// The two closing records carry no model data, but reading them makes a file that ends too early
// fail before the time units are converted.
void read_end(ModelStore& s, RecordReader& in) {
  read_section_tag(s, in, "11.1");
  read_section_name(s, in, "11.2");
}

}  // namespace consol1d
