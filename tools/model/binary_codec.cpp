/*
 * Converts a binary input file to a Model and back through one shared description of the record
 * sequence. The section templates call begin, item functions and end on an IO object. BinaryIn
 * fills the fields they pass by reference, and BinaryOut writes those same fields, so both
 * directions keep one order. Counts come before the entities they size, and some values read early
 * decide which later records exist. Bytes beyond a record's known items are kept in the model
 * under the record's label, and the writer appends them when it reaches that label again.
 */
#include "binary_codec.hpp"

#include <limits>
#include <set>
#include <type_traits>

#include "input/record_reader.hpp"
#include "store/errors.hpp"

namespace consol1d::model {

// Section tags are 1-based while the array is 0-based, so index 3 gets tag 4. The block tag list
// gets its length here, and block_tag later indexes it directly, so block_count must cover the
// highest index a section uses, for example 3 in elements_section.
Model::Model() {
  for (std::size_t s = 0; s < kSections.size(); ++s) {
    sections[s].tag = static_cast<i32>(s + 1);
    sections[s].name = kSections[s].default_name;
    sections[s].block_tags.assign(kSections[s].block_count, 0);
  }
}

// Gives the number of doubles in each of up to three traffic records. A 0 means that the record is
// absent, so kind 3 has a single record of 6 values and an unlisted kind has none.
std::array<std::size_t, 3> traffic_run_lengths(i32 kind) {
  switch (kind) {
    case 1:
      return {4, 10, 5};
    case 2:
      return {4, 11, 5};
    case 3:
      return {6, 0, 0};
    default:
      return {0, 0, 0};
  }
}

namespace {

// Builds labels such as "2.5 embankment 3". The position is 1-based and the text is also the key
// of a kept record tail, so changing the format breaks the match with tails already stored in a
// model.
std::string numbered(const char* record, const char* entity, std::size_t position) {
  return std::string(record) + " " + entity + " " + std::to_string(position);
}

// Removes trailing spaces only. Leading spaces and other characters stay, and a text of nothing
// but spaces becomes empty.
std::string trim_blanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Reads record items into a model. Every record's label names it in messages and keys its tail.
class BinaryIn {
 public:
  // Lets the shared templates choose at compile time the steps that only a reader needs, such as
  // sizing a list before its items arrive.
  static constexpr bool kReading = true;

  // The model is held by reference and must outlive this object. It is used here only to store
  // record tails; the fields are reached through the references that the record functions pass in.
  BinaryIn(const std::vector<unsigned char>& bytes, const std::string& name, Model& model)
      : in_(bytes, name), model_(model) {}

  void begin(const std::string& label) { in_.begin(label); }
  void end() {
    // The unread rest has to be fetched while the record is still open. A record read to its last
    // byte leaves no entry in record_tails.
    const std::int64_t left = in_.record_bytes_left();
    if (left > 0) {
      std::vector<unsigned char> tail(static_cast<std::size_t>(left));
      in_.text(reinterpret_cast<char*>(tail.data()), tail.size(), "record tail");
      model_.record_tails[in_.where()] = std::move(tail);
    }
    in_.end();
  }
  bool at_end() const { return in_.at_end(); }
  std::int64_t offset() const { return in_.offset(); }

  void i32(const char* name, model::i32& v, Def<model::i32>) { v = in_.i32(name); }
  void r64(const char* name, double& v, Def<double>) { v = in_.r64(name); }
  // The length comes from the span and not from the file, so the caller must have sized the list
  // already, either as a fixed array or through an earlier count.
  void i32s(const char* name, std::span<model::i32> v, Def<model::i32>) {
    for (auto& x : v) x = in_.i32(name);
  }
  void r64s(const char* name, std::span<double> v) {
    for (auto& x : v) x = in_.r64(name);
  }
  void text(const char* name, std::string& v, std::size_t width, const char*) {
    // The full field width is read first, which keeps the following items at their right offset
    // however short the text is.
    std::string raw(width, ' ');
    in_.text(raw.data(), width, name);
    v = trim_blanks(std::move(raw));
  }
  // A count followed by that many int32 items in the same record.
  void i32_list(const char* name, std::vector<model::i32>& v, bool) {
    const model::i32 n = in_.i32(name);
    // The division rounds down to whole items: with 10 bytes left, a count of 2 passes and 3
    // fails. Testing before the resize keeps a damaged count from causing a huge allocation.
    if (n < 0 || n > in_.record_bytes_left() / 4) {
      fail(std::string("count of ") + name + " is " + std::to_string(n) + ", the record holds " +
           std::to_string(in_.record_bytes_left() / 4) + " more items");
    }
    v.resize(static_cast<std::size_t>(n));
    for (auto& x : v) x = in_.i32(name);
  }
  // A count that sizes the entities of the records that follow (each at least one record), or, with
  // items_in_next_record, the int32 items of the one record that follows.
  template <typename T>
  void count(const char* what, std::vector<T>& v, bool items_in_next_record = false) {
    const model::i32 n = in_.i32(what);
    // Entities need at least one record each, so the records that could still fit are their limit.
    // Items packed into one record take 4 bytes each, so that limit would be too strict for them
    // and the bytes after this record are used instead.
    check_count(what, n, items_in_next_record ? in_.file_bytes_after_record() / 4 : in_.max_records_left());
    v.resize(static_cast<std::size_t>(n));
  }
  // The lengths of a curve set, all in one record; every point is a record of its own.
  void curve_lengths(std::vector<Curve>& set) {
    // Lengths are collected and checked first, and the curves are resized only once all of them
    // have passed.
    std::vector<model::i32> lengths(set.size());
    std::int64_t points = 0;
    for (auto& n : lengths) {
      n = in_.i32("curve length");
      // The limit shrinks by the points already claimed, because all curves share the rest of the
      // file. With room for 10 records, lengths 6 and 5 fail at the second, since only 4 remain.
      check_count("curve length", n, in_.max_records_left() - points);
      points += n;
    }
    for (std::size_t c = 0; c < set.size(); ++c) set[c].points.resize(static_cast<std::size_t>(lengths[c]));
  }
  // Always throws. Callers resize directly after their checks and depend on not coming back from
  // here.
  void fail(const std::string& what) const { throw ModelError(in_.name() + ": record " + in_.where() + ": " + what); }

 private:
  void check_count(const char* what, model::i32 n, std::int64_t room) const {
    if (n < 0) fail(std::string("the ") + what + " is negative (" + std::to_string(n) + ")");
    if (n > room) {
      fail(std::string("the ") + what + " is " + std::to_string(n) + ", more than the rest of the file can hold");
    }
  }

  RecordReader in_;
  Model& model_;
};

// Writes a model's items as records, appending each record's kept tail.
class BinaryOut {
 public:
  static constexpr bool kReading = false;

  // Keeps a reference to the model for its tails and closing bytes, so the model must stay alive
  // until finish has returned.
  explicit BinaryOut(const Model& model) : model_(model) {}

  // Only remembers the label; end uses it to find the tail that belongs to this record.
  void begin(const std::string& label) { label_ = label; }
  void end() {
    // The tail goes in after the known items and before the record is closed, so it becomes part
    // of the same record. Noting the label as used lets finish detect tails that were never
    // written.
    const auto tail = model_.record_tails.find(label_);
    if (tail != model_.record_tails.end()) {
      out_.raw(tail->second.data(), tail->second.size());
      used_tails_.insert(label_);
    }
    out_.end_record();
  }

  void i32(const char*, const model::i32& v, Def<model::i32>) { out_.i32(v); }
  void r64(const char*, const double& v, Def<double>) { out_.r64(v); }
  void i32s(const char*, std::span<const model::i32> v, Def<model::i32>) {
    for (auto x : v) out_.i32(x);
  }
  void r64s(const char*, std::span<const double> v) {
    for (auto x : v) out_.r64(x);
  }
  void text(const char*, const std::string& v, std::size_t width, const char*) { out_.text(v, width); }
  void i32_list(const char*, const std::vector<model::i32>& v, bool) {
    out_.i32(checked_size(v.size()));
    for (auto x : v) out_.i32(x);
  }
  template <typename T>
  void count(const char*, const std::vector<T>& v, bool = false) {
    // The count is taken from the list itself, so it agrees with the number of entities the walk
    // writes afterwards.
    out_.i32(checked_size(v.size()));
  }
  // The bytes after the last record are appended unframed.
  std::vector<unsigned char> finish() {
    // A tail whose label was never written is an error and is not dropped silently. For example, a
    // tail kept for "2.5 embankment 3" fails once the model has only two embankments.
    for (const auto& [label, bytes] : model_.record_tails) {
      if (!used_tails_.contains(label)) {
        throw ModelError("/record_tails/" + label + ": the model has no record with this label");
      }
    }
    std::vector<unsigned char> bytes = out_.take();
    bytes.insert(bytes.end(), model_.after_end.begin(), model_.after_end.end());
    return bytes;
  }

 private:
  static model::i32 checked_size(std::size_t n) {
    // Without this test a size above 2147483647 would not fit the int32 count and the cast would
    // change its value.
    if (n > static_cast<std::size_t>(std::numeric_limits<model::i32>::max())) {
      throw ModelError("a list has more entries than a count can hold");
    }
    return static_cast<model::i32>(n);
  }

  const Model& model_;
  RecordWriter out_;
  std::string label_;
  std::set<std::string> used_tails_;
};

// The record sequence of the input file, walked once by the reader and once by the writer.
// Records n.1 (section tag) and n.2 (section name) of section n.
template <class IO>
void section_head(IO& io, Model& m, Section s) {
  // The enumeration is 0-based and the record labels are 1-based, so a section with value 3 gets
  // records 4.1 and 4.2.
  const std::string n = std::to_string(static_cast<int>(s) + 1);
  auto& f = m.sections[s];
  io.begin(n + ".1");
  io.i32("section tag", f.tag, kRequired);
  io.end();
  io.begin(n + ".2");
  io.text("section name", f.name, kNameWidth, "");
  io.end();
}

template <class IO>
void block_tag(IO& io, Model& m, Section s, std::size_t index, const std::string& label) {
  io.begin(label);
  io.i32("block tag", m.sections[s].block_tags[index], kRequired);
  io.end();
}

// Records of one entity kind: each carries its number k first, then the entity's fields.
template <class IO, class T>
void entity_records(IO& io, std::vector<T>& list, const char* record, const char* entity) {
  // Relies on the list having its final size already: when reading, an earlier count record must
  // have resized it, otherwise no entity record would be consumed.
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The label uses the position and not the stored number k, so labels stay unique even when two
    // entities carry the same k.
    io.begin(numbered(record, entity, i + 1));
    io.i32("entity number", list[i].k, kRequired);
    fields(io, list[i], static_cast<i32>(i + 1));
    io.end();
  }
}

// When reading, this resizes the list, so it has to run before the loop over the entities.
template <class IO, class T>
void count_record(IO& io, const std::string& label, const char* what, std::vector<T>& list) {
  io.begin(label);
  io.count(what, list);
  io.end();
}

template <class IO>
void head(IO& io, Model& m) {
  io.begin("H1");
  io.text("head section name", m.head.section_name, kNameWidth, "");
  io.end();
  io.begin("H2");
  io.i32("header number", m.head.number, kRequired);
  io.text("header code", m.head.code, kCodeWidth, "");
  io.end();
  io.begin("H3");
  io.text("result base name", m.result_base_name, kPathWidth, "");
  io.i32s("header ints", std::span(m.head.ints), kRequired);
  io.end();
}

template <class IO>
void nodes_section(IO& io, Model& m) {
  section_head(io, m, kNodesSection);
  block_tag(io, m, kNodesSection, 0, "1.3");
  count_record(io, "1.4", "node count", m.nodes);
  entity_records(io, m.nodes, "1.5", "node");
}

template <class IO>
void elements_section(IO& io, Model& m) {
  section_head(io, m, kElementsSection);
  block_tag(io, m, kElementsSection, 0, "2.3");
  // One record carries the counts of three lists whose entity records follow in separate blocks.
  // All three lists are therefore sized here, before the first embankment is read.
  io.begin("2.4");
  io.count("embankment count", m.embankments);
  io.count("calculation point count", m.calc_points);
  io.count("soil layer count", m.layers);
  io.end();
  entity_records(io, m.embankments, "2.5", "embankment");
  block_tag(io, m, kElementsSection, 1, "2.6");
  entity_records(io, m.calc_points, "2.7", "point");
  block_tag(io, m, kElementsSection, 2, "2.8");
  entity_records(io, m.layers, "2.9", "layer");
  block_tag(io, m, kElementsSection, 3, "2.10");
  count_record(io, "2.11", "edge count", m.edges);
  entity_records(io, m.edges, "2.12", "edge");
}

template <class IO>
void loads_section(IO& io, Model& m) {
  section_head(io, m, kLoadsSection);
  count_record(io, "3.3", "point load count", m.point_loads);
  entity_records(io, m.point_loads, "3.4", "point load");
  count_record(io, "3.5", "line load count", m.line_loads);
  entity_records(io, m.line_loads, "3.6", "line load");
  count_record(io, "3.7", "strip load count", m.strip_loads);
  entity_records(io, m.strip_loads, "3.8", "strip load");
  count_record(io, "3.9", "rectangular load count", m.rect_loads);
  entity_records(io, m.rect_loads, "3.10", "rect load");
}

// A stage's list of entity numbers: a count record, and the list record only when the count is not 0.
template <class IO>
void stage_list(IO& io, std::vector<i32>& list, const char* count_record_id, const char* list_record_id,
                std::size_t stage, const char* what) {
  io.begin(numbered(count_record_id, "stage", stage));
  // The flag selects the limit by bytes, because the numbers follow together in one record. When
  // reading, the list is now sized but holds zeros until the list record fills it.
  io.count(what, list, true);
  io.end();
  // Works in both directions, since a reader has just sized the list from the count. Going on with
  // an empty list would expect or write a record that the format does not have.
  if (list.empty()) return;
  io.begin(numbered(list_record_id, "stage", stage));
  io.i32s(what, std::span(list), kRequired);
  io.end();
}

template <class IO>
void stage_group(IO& io, Stage& st, std::size_t s) {
  io.begin(numbered("4.5a", "stage", s));
  io.i32("stage number", st.k, kRequired);
  io.i32("stage id", st.id, kRequired);
  io.r64("start", st.start, kRequired);
  io.r64("end", st.end, kRequired);
  io.i32("stage code", st.code, kRequired);
  io.end();
  io.begin(numbered("4.5b", "stage", s));
  io.r64("target degree", st.target_degree, kRequired);
  io.end();
  // Each kind of load takes a pair of record letters, the first for the count and the second for
  // the numbers. With an empty list the second letter is skipped and the next kind still keeps its
  // own letters.
  stage_list(io, st.embankments, "4.5c", "4.5d", s, "embankment count");
  stage_list(io, st.point_loads, "4.5e", "4.5f", s, "point load count");
  stage_list(io, st.line_loads, "4.5g", "4.5h", s, "line load count");
  stage_list(io, st.strip_loads, "4.5i", "4.5j", s, "strip load count");
  stage_list(io, st.rect_loads, "4.5k", "4.5l", s, "rectangular load count");
  stage_list(io, st.layers, "4.5m", "4.5n", s, "layer count");
}

template <class IO>
void replacement_records(IO& io, Stage& st, std::size_t s) {
  io.begin(numbered("4.7a", "stage", s));
  io.i32("replacement tag", st.replacement_tag, kRequired);
  // The replacements are sized from a count in the same record as the tag; their own records
  // follow directly, labelled by stage and entry.
  io.count("replacement count", st.replacements);
  io.end();
  for (std::size_t i = 0; i < st.replacements.size(); ++i) {
    io.begin(numbered("4.7b", "stage", s) + " entry " + std::to_string(i + 1));
    fields(io, st.replacements[i], static_cast<i32>(i + 1));
    io.end();
  }
}

template <class IO>
void stages_section(IO& io, Model& m) {
  section_head(io, m, kStagesSection);
  block_tag(io, m, kStagesSection, 0, "4.3");
  count_record(io, "4.4", "stage count", m.stages);
  for (std::size_t s = 0; s < m.stages.size(); ++s) stage_group(io, m.stages[s], s + 1);
  block_tag(io, m, kStagesSection, 1, "4.6");
  // A second pass over the stages, because the replacement records of all stages come after the
  // last stage group and block tag 4.6. Merging the two loops would change the record order.
  for (std::size_t s = 0; s < m.stages.size(); ++s) replacement_records(io, m.stages[s], s + 1);
}

template <class IO>
void materials_section(IO& io, Model& m) {
  section_head(io, m, kMaterialsSection);
  block_tag(io, m, kMaterialsSection, 0, "5.3");
  count_record(io, "5.4", "material count", m.materials);
  entity_records(io, m.materials, "5.5", "material");
}

template <class IO>
void improvements_section(IO& io, Model& m) {
  section_head(io, m, kImprovementsSection);
  block_tag(io, m, kImprovementsSection, 0, "6.3");
  count_record(io, "6.4", "improvement count", m.improvements);
  for (std::size_t i = 0; i < m.improvements.size(); ++i) {
    io.begin(numbered("6.5", "improvement", i + 1));
    io.i32("entity number", m.improvements[i].k, kRequired);
    main_fields(io, m.improvements[i], static_cast<i32>(i + 1));
    io.end();
  }
  block_tag(io, m, kImprovementsSection, 1, "6.6");
  // The second block has no count of its own and reuses the list sized by record 6.4. Its entity
  // number goes to extra_k, so a number that differs from the one in the first block is preserved.
  for (std::size_t i = 0; i < m.improvements.size(); ++i) {
    io.begin(numbered("6.7", "improvement", i + 1));
    io.i32("entity number", m.improvements[i].extra_k, kRequired);
    extra_fields(io, m.improvements[i], static_cast<i32>(i + 1));
    io.end();
  }
}

// One curve set: its count, the lengths (only when there are curves), then one record per point.
template <class IO>
void curve_set(IO& io, std::vector<Curve>& set, int first_record) {
  // Records are numbered from the set's first record: count, lengths, points. Starting at 4 gives
  // 7.4, 7.5 and 7.6, so the next set starts at 7.
  const auto label = [](int r) { return "7." + std::to_string(r); };
  count_record(io, label(first_record), "curve count", set);
  if (set.empty()) return;
  io.begin(label(first_record + 1));
  // The reader needs all lengths together, because they must fit the rest of the file as a sum;
  // count would test each curve alone. The writer has no such limit and just writes the sizes.
  if constexpr (IO::kReading) {
    io.curve_lengths(set);
  } else {
    for (auto& c : set) io.count("curve length", c.points);
  }
  io.end();
  for (std::size_t c = 0; c < set.size(); ++c) {
    for (std::size_t j = 0; j < set[c].points.size(); ++j) {
      auto& p = set[c].points[j];
      io.begin(label(first_record + 2) + " curve " + std::to_string(c + 1) + " point " + std::to_string(j + 1));
      io.i32("point tag", p.tag, kRequired);
      io.r64("x", p.x, kRequired);
      io.r64("y", p.y, kRequired);
      io.end();
    }
  }
}

template <class IO>
void curves_section(IO& io, Model& m) {
  section_head(io, m, kCurvesSection);
  block_tag(io, m, kCurvesSection, 0, "7.3");
  curve_set(io, m.curves[0], 4);
  curve_set(io, m.curves[1], 7);
  curve_set(io, m.curves[2], 10);
}

template <class IO>
void options_section(IO& io, Model& m) {
  section_head(io, m, kOptionsSection);
  block_tag(io, m, kOptionsSection, 0, "8.3");
  io.begin("8.4");
  io.text("model title", m.title, kTitleWidth, "");
  io.end();
  auto& o = m.options;
  io.begin("8.5");
  io.i32("point analysis switch", o.point_analysis_on, kRequired);
  io.i32("element analysis switch", o.element_analysis_on, kRequired);
  // Read here but used in constants_section, where it decides whether traffic records follow. The
  // options must therefore be walked before the constants.
  io.i32("traffic switch", o.traffic_on, kRequired);
  io.end();
  io.begin("8.6");
  io.i32("method switch", o.method_switch, kRequired);
  io.r64("analysis duration", o.analysis_duration, kRequired);
  io.i32("control point", o.control_point, kRequired);
  io.r64("option real A", o.option_real_a, kRequired);
  io.r64("option real B", o.option_real_b, kRequired);
  io.i32("depth reference", o.depth_reference, kRequired);
  io.i32("integration rule", o.integration_rule, kRequired);
  io.end();
}

template <class IO>
void water_section(IO& io, Model& m) {
  section_head(io, m, kWaterSection);
  block_tag(io, m, kWaterSection, 0, "9.3");
  count_record(io, "9.4", "water-table point count", m.water_table);
  // These points carry no entity number, which is why entity_records cannot be used for them.
  for (std::size_t i = 0; i < m.water_table.size(); ++i) {
    io.begin(numbered("9.5", "point", i + 1));
    io.r64("x", m.water_table[i].x, kRequired);
    io.r64("elevation", m.water_table[i].y, kRequired);
    io.end();
  }
}

template <class IO>
void traffic_records(IO& io, Traffic& t) {
  io.begin("10.8");
  io.i32("traffic block tag", t.block_tag, kRequired);
  io.end();
  io.begin("10.9");
  io.i32("traffic kind", t.kind, kRequired);
  io.end();
  // Depends on the kind having been read just above; from here on it fixes how many records follow
  // and how long they are.
  const auto lengths = traffic_run_lengths(t.kind);
  std::vector<double>* runs[3] = {&t.a, &t.b, &t.c};
  for (std::size_t r = 0; r < 3; ++r) {
    if (lengths[r] == 0) continue;
    if constexpr (IO::kReading) runs[r]->resize(lengths[r]);
    // Can fail only when writing, since a reader has just set the size. A model of kind 2 with 10
    // values in its second run is refused, because that kind needs 11.
    if (runs[r]->size() != lengths[r]) {
      throw ModelError("/traffic/" + std::string(kCurveSetNames[r]) + ": traffic kind " + std::to_string(t.kind) +
                       " needs " + std::to_string(lengths[r]) + " values");
    }
    io.begin("10.10 record " + std::to_string(r + 1));
    io.r64s("traffic values", std::span(*runs[r]));
    io.end();
  }
}

template <class IO>
void constants_section(IO& io, Model& m) {
  section_head(io, m, kConstantsSection);
  block_tag(io, m, kConstantsSection, 0, "10.3");
  auto& c = m.constants;
  io.begin("10.4");
  io.r64("misc real A", c.misc_real_a, kRequired);
  io.i32("misc int A", c.misc_int_a, kRequired);
  io.r64("water unit weight", c.water_unit_weight, kRequired);
  io.end();
  io.begin("10.5");
  io.i32("unit code A", c.unit_code_a, kRequired);
  io.i32("unit code B", c.unit_code_b, kRequired);
  io.i32("time unit code", c.time_unit_code, kRequired);
  io.end();
  block_tag(io, m, kConstantsSection, 1, "10.6");
  io.begin("10.7");
  io.i32s("calculation options", std::span(m.calc_options), kRequired);
  io.end();
  // Only the value 1 brings traffic records. With any other value a writer leaves them out, even
  // if the model holds traffic data.
  if (m.options.traffic_on != 1) return;
  // The reader creates the traffic object before its fields are filled, so the test below can fail
  // only for a model being written.
  if constexpr (IO::kReading) m.traffic.emplace();
  if (!m.traffic) throw ModelError("/traffic: traffic_on is 1, so the traffic records must be given");
  traffic_records(io, *m.traffic);
}

template <class IO>
void end_section(IO& io, Model& m) {
  section_head(io, m, kEndSection);
}

// This order is the file layout. It also satisfies the dependencies between sections, such as the
// options coming before the constants.
template <class IO>
void all_records(IO& io, Model& m) {
  head(io, m);
  nodes_section(io, m);
  elements_section(io, m);
  loads_section(io, m);
  stages_section(io, m);
  materials_section(io, m);
  improvements_section(io, m);
  curves_section(io, m);
  options_section(io, m);
  water_section(io, m);
  constants_section(io, m);
  end_section(io, m);
}

}  // namespace

Model decode_input(const std::vector<unsigned char>& bytes, const std::string& name) {
  Model m;
  BinaryIn io(bytes, name, m);
  try {
    all_records(io, m);
    // A file without an end marker must give a model without one, whatever a new Model starts
    // with.
    m.end_marker.reset();
    // The marker is optional: a file that stops after the end section is complete and has no
    // closing bytes to keep.
    if (io.at_end()) return m;
    io.begin("end marker");
    m.end_marker.emplace();
    io.text("end-of-run marker", *m.end_marker, kNameWidth, "");
    io.end();
  } catch (const InputReadError& e) {
    // Errors of the record reader are passed on as ModelError with their text unchanged, the same
    // type that failed counts raise.
    throw ModelError(e.what());
  }
  // Whatever follows the marker record is kept as raw bytes, and finish appends it again without
  // record framing.
  m.after_end.assign(bytes.begin() + io.offset(), bytes.end());
  return m;
}

std::vector<unsigned char> encode_input(const Model& model) {
  // The writer walks the same sequence as the reader over a copy; it changes nothing in it.
  Model m = model;
  // The writer refers to the local copy, which the walk also uses, so tails and fields come from
  // the same object.
  BinaryOut io(m);
  all_records(io, m);
  // Written under the label the reader uses, so a tail kept for the marker record is found again.
  // Without a marker the output ends with the end section, plus any closing bytes the model holds.
  if (m.end_marker) {
    io.begin("end marker");
    io.text("end-of-run marker", *m.end_marker, kNameWidth, "");
    io.end();
  }
  return io.finish();
}

}  // namespace consol1d::model
