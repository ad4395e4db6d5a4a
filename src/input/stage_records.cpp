// Section 4 of the input file: the construction stages, each with its timing, the embankments, loads
// and layers it places or removes, and the layer replacements of every stage.
#include <string>

#include "input/input_sections.hpp"
#include "input/input_validation.hpp"

namespace consol1d {

namespace {

// Smallest size of one stage in the file: records 4.5a, 4.5b, the six list counts and 4.7a.
constexpr std::int64_t kStageRecordsBytes = (kRecordFrameBytes + 4 + 4 + 8 + 8 + 4) + (kRecordFrameBytes + 8) +
                                            6 * (kRecordFrameBytes + 4) + (kRecordFrameBytes + 4 + 4);
constexpr std::int64_t kReplacementRecordBytes = kRecordFrameBytes + 5 * 4;

// One list of a stage: what it lists, the record labels of its count and entries, and the entity
// count that bounds both its length and its entries.
struct StageList {
  const char* countLabel;
  const char* listLabel;
  const char* countName;
  const char* noun;
  const char* pluralNoun;
  std::int32_t entities;
  I1& count;
  I2& list;
};

void allocate_stage_arrays(ModelStore& s) {
  const std::int32_t S = s.StageCount, L = s.LayerCount;
  s.StageId.allocate(S);
  // Column S + 1 stays zero: the stage after the last has no times and no code.
  s.StageTable.allocate(StageRow::Count, S + 1);
  s.StageTable.fill(0);
  s.StageTargetDegree.allocate(S);
  s.StageEmbCount.allocate(S);
  s.StageEmbList.allocate(s.EmbankmentCount, S);
  s.StagePointLoadCount.allocate(S);
  s.StagePointLoadList.allocate(s.PointLoadCount, S);
  s.StageLineLoadCount.allocate(S);
  s.StageLineLoadList.allocate(s.LineLoadCount, S);
  s.StageStripLoadCount.allocate(S);
  s.StageStripLoadList.allocate(s.StripLoadCount, S);
  s.StageRectLoadCount.allocate(S);
  s.StageRectLoadList.allocate(s.RectLoadCount, S);
  s.StageLayerCount.allocate(S);
  s.StageLayerList.allocate(L, S);
  s.StageReplaceCount.allocate(S);
  s.StageReplaceLayer.allocate(L, S);
  s.StageReplaceA.allocate(2, L, S);
  s.StageReplaceB.allocate(2, L, S);
  s.ReplaceDiscarded.clear();
}

// A list count record, then (only when the count is not 0) one record with the entries.
void read_stage_list(RecordReader& in, std::int32_t k, const StageList& l) {
  in.begin(record_name(l.countLabel, "stage", k));
  const std::int32_t n = in.i32(l.countName);
  check_capacity(in.where(), l.countName, n, l.entities, std::string("the ") + l.pluralNoun + " of the model");
  in.end();
  l.count(k) = n;
  if (n == 0) return;
  in.begin(record_name(l.listLabel, "stage", k));
  for (std::int32_t i = 1; i <= n; ++i) {
    const std::int32_t v = in.i32(l.noun);
    check_reference(in.where(), l.noun, v, l.entities, l.pluralNoun);
    l.list(i, k) = v;
  }
  in.end();
}

void read_stage_group(ModelStore& s, RecordReader& in, std::int32_t position) {
  in.begin(record_name("4.5a", "stage", position));
  const std::int32_t k = in.i32("k");
  check_entity_number(in.where(), k, position);
  s.StageId(k) = in.i32("StageId");
  // Stage start and end are whole days.
  s.StageTable(StageRow::Start, k) = truncate_to_int32(in.r64("stage start"));
  s.StageTable(StageRow::End, k) = truncate_to_int32(in.r64("stage end"));
  s.StageTable(StageRow::Code, k) = in.i32("stage code");
  in.end();

  in.begin(record_name("4.5b", "stage", k));
  s.StageTargetDegree(k) = in.r64("StageTargetDegree");
  in.end();

  const StageList lists[] = {
      {"4.5c", "4.5d", "StageEmbCount", "embankment", "embankments", s.EmbankmentCount, s.StageEmbCount,
       s.StageEmbList},
      {"4.5e", "4.5f", "StagePointLoadCount", "point load", "point loads", s.PointLoadCount, s.StagePointLoadCount,
       s.StagePointLoadList},
      {"4.5g", "4.5h", "StageLineLoadCount", "line load", "line loads", s.LineLoadCount, s.StageLineLoadCount,
       s.StageLineLoadList},
      {"4.5i", "4.5j", "StageStripLoadCount", "strip load", "strip loads", s.StripLoadCount, s.StageStripLoadCount,
       s.StageStripLoadList},
      {"4.5k", "4.5l", "StageRectLoadCount", "rectangular load", "rectangular loads", s.RectLoadCount,
       s.StageRectLoadCount, s.StageRectLoadList},
      {"4.5m", "4.5n", "StageLayerCount", "soil layer", "soil layers", s.LayerCount, s.StageLayerCount,
       s.StageLayerList},
  };
  for (const StageList& l : lists) read_stage_list(in, k, l);
}

// Replacement entries of stage st. An entry's number names the body whose outline the new material
// fills: an embankment when its geometry flag is 0, otherwise a soil layer.
void read_replacements(ModelStore& s, RecordReader& in, std::int32_t st) {
  in.begin(record_name("4.7a", "stage", st));
  s.ReplaceDiscarded.push_back(in.i32("discarded"));  // stages come in order 1, 2, ...
  const std::int32_t n = in.i32("StageReplaceCount");
  check_capacity(in.where(), "StageReplaceCount", n, s.LayerCount,
                 "the replacement entries a stage can hold (one per soil layer)");
  check_count(in, "StageReplaceCount", n, kReplacementRecordBytes);
  in.end();
  s.StageReplaceCount(st) = n;
  for (std::int32_t i = 1; i <= n; ++i) {
    in.begin("record 4.7b (stage " + std::to_string(st) + ", replacement " + std::to_string(i) + ")");
    s.StageReplaceLayer(i, st) = in.i32("StageReplaceLayer");
    for (std::int32_t r = 1; r <= 2; ++r) s.StageReplaceA(r, i, st) = in.i32("StageReplaceA");
    for (std::int32_t r = 1; r <= 2; ++r) s.StageReplaceB(r, i, st) = in.i32("StageReplaceB");
    const std::int32_t body = s.StageReplaceLayer(i, st);
    if (s.StageReplaceB(1, i, st) == 0) {
      check_reference(in.where(), "embankment", body, s.EmbankmentCount, "embankments");
    } else {
      check_reference(in.where(), "soil layer", body, s.LayerCount, "soil layers");
    }
    in.end();
  }
}

}  // namespace

void read_stages(ModelStore& s, RecordReader& in) {
  read_section_tag(s, in, "4.1");
  read_section_name(s, in, "4.2");
  read_block_tag(s, in, "4.3");
  s.StageCount = read_count(in, "record 4.4 (StageCount)", "StageCount", kStageRecordsBytes);
  check_memory_budget(s, in.where(), "StageCount " + std::to_string(s.StageCount));
  allocate_stage_arrays(s);
  for (std::int32_t position = 1; position <= s.StageCount; ++position) read_stage_group(s, in, position);
  read_block_tag(s, in, "4.6");
  for (std::int32_t st = 1; st <= s.StageCount; ++st) read_replacements(s, in, st);
  // Work store of the load distribution, zero until it pairs layer and replacement stresses.
  s.StageLayerValue.allocate(s.LayerCount, s.StageCount);
  s.StageLayerValue.fill(0.0);
}

}  // namespace consol1d
