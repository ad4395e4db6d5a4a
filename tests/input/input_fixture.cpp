/*
 * Builds complete binary input files in memory from a plain model description and runs the input
 * reader on them. write_input walks a Model section by section and appends labelled records to an
 * InputBytes. A caller may then overwrite a number or cut the file short by label before bytes()
 * frames the payloads into one byte stream for read_bytes. Labels exist only in memory, for
 * finding records, and are not part of the stream. The order in which records are appended is the
 * order in the file, so the section writers must be called in sequence.
 */
#include "input_fixture.hpp"

#include <cstring>
#include <stdexcept>

namespace fixture {

// Opens a new empty record, to which the following i32, r64 and text calls append. Adding a record
// can move the others in memory, so a reference obtained from at() must not be kept across this
// call.
InputBytes& InputBytes::rec(std::string label) {
  records.push_back({std::move(label), {}});
  return *this;
}

// Appends the low n bytes of u, lowest byte first whatever the host's byte order: 1002 (hex 3EA)
// with n = 4 becomes EA 03 00 00. A record must already have been opened with rec(), and n may not
// exceed 8, the width of u.
void InputBytes::put(std::uint64_t u, int n) {
  for (int i = 0; i < n; ++i) records.back().payload.push_back(static_cast<unsigned char>((u >> (8 * i)) & 0xFF));
}

InputBytes& InputBytes::i32(std::int32_t v) {
  put(static_cast<std::uint32_t>(v), 4);
  return *this;
}

InputBytes& InputBytes::r64(double v) {
  std::uint64_t u;
  // Copying the bit pattern keeps the double exact, so a test can compare what was read with ==.
  std::memcpy(&u, &v, 8);
  put(u, 8);
  return *this;
}

// Gives a field of exactly width characters: shorter text is padded with blanks and longer text is
// cut. "SECTION2" in width 9 gets one trailing blank.
InputBytes& InputBytes::text(std::string_view s, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) records.back().payload.push_back(i < s.size() ? s[i] : ' ');
  return *this;
}

// Finds the first record with this label. An unknown label throws, so a mistyped one cannot pass
// unnoticed as an edit that did nothing.
Record& InputBytes::at(std::string_view label) {
  for (auto& r : records) {
    if (r.label == label) return r;
  }
  throw std::logic_error("no record " + std::string(label) + " in the fixture");
}

// Overwrites four payload bytes in place, so the record's length and the offsets of later records
// stay the same. The offset counts from 0 within the payload: in "4.5a#1" the stage code follows
// two integers and two reals, 4 + 4 + 8 + 8, and so sits at 24. An offset too near the end throws
// from the checked p.at.
void InputBytes::set_i32(std::string_view label, std::size_t offset, std::int32_t v) {
  auto& p = at(label).payload;
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p.at(offset + i) = static_cast<unsigned char>((u >> (8 * i)) & 0xFF);
}

// Drops the named record and everything after it, leaving a file that ends cleanly between two
// records rather than inside one.
void InputBytes::cut_before(std::string_view label) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].label == label) {
      records.resize(i);
      return;
    }
  }
  throw std::logic_error("no record " + std::string(label) + " in the fixture");
}

std::vector<unsigned char> InputBytes::bytes() const {
  consol1d::RecordWriter w;
  for (const auto& r : records) w.raw(r.payload.data(), r.payload.size()).end_record();
  return w.take();
}

// Position in the output of bytes() where the named record's framing begins. Each earlier record
// counts its payload plus 8 bytes of framing: "H1" holds 9 bytes, so "H2" starts at 17, and "H2"
// holds 4 + 5, so "H3" starts at 34. The 8 must agree with what RecordWriter adds.
std::size_t InputBytes::byte_offset(std::string_view label) const {
  std::size_t at = 0;
  for (const auto& r : records) {
    if (r.label == label) return at;
    at += r.payload.size() + 8;
  }
  throw std::logic_error("no record " + std::string(label) + " in the fixture");
}

namespace {

// Label of the k-th record of a repeated kind, counted from 1, for example "2.5#1".
std::string numbered(std::string_view label, std::size_t k) { return std::string(label) + "#" + std::to_string(k); }

void write_ints(InputBytes& b, const std::vector<std::int32_t>& v) {
  for (auto x : v) b.i32(x);
}

void write_framing(InputBytes& b, int section, bool blockTag) {
  const std::string s = std::to_string(section);
  b.rec(s + ".1").i32(1000 + section);
  b.rec(s + ".2").text("SECTION" + s, 9);
  // Section 3 has no such third record; its ".3" label is the point load count instead.
  if (blockTag) b.rec(s + ".3").i32(2000 + section);
}

void write_section2(InputBytes& b, const Model& m) {
  write_framing(b, 2, true);
  b.rec("2.4")
      .i32(static_cast<std::int32_t>(m.embankments.size()))
      .i32(static_cast<std::int32_t>(m.calcPoints.size()))
      .i32(static_cast<std::int32_t>(m.layers.size()));
  for (std::size_t k = 1; k <= m.embankments.size(); ++k) {
    const auto& e = m.embankments[k - 1];
    // The edge list makes this record's length vary, so the material sits at byte 12 + 4n for n
    // edges, at 28 for the four edges of the small model. The layer records below are laid out the
    // same way up to their material.
    b.rec(numbered("2.5", k))
        .i32(static_cast<std::int32_t>(k))
        .i32(e.id)
        .i32(static_cast<std::int32_t>(e.edges.size()));
    write_ints(b, e.edges);
    b.i32(e.material);
  }
  b.rec("2.6").i32(2026);
  for (std::size_t k = 1; k <= m.calcPoints.size(); ++k) {
    b.rec(numbered("2.7", k))
        .i32(static_cast<std::int32_t>(k))
        .i32(m.calcPoints[k - 1].first)
        .r64(m.calcPoints[k - 1].second);
  }
  b.rec("2.8").i32(2028);
  for (std::size_t k = 1; k <= m.layers.size(); ++k) {
    const auto& l = m.layers[k - 1];
    b.rec(numbered("2.9", k))
        .i32(static_cast<std::int32_t>(k))
        .i32(l.id)
        .i32(static_cast<std::int32_t>(l.edges.size()));
    write_ints(b, l.edges);
    b.i32(l.material).i32(l.improvement).i32(l.kind);
  }
  b.rec("2.10").i32(2210);
  b.rec("2.11").i32(static_cast<std::int32_t>(m.edges.size()));
  for (std::size_t k = 1; k <= m.edges.size(); ++k) {
    b.rec(numbered("2.12", k)).i32(static_cast<std::int32_t>(k)).i32(m.edges[k - 1][0]).i32(m.edges[k - 1][1]);
  }
}

void write_section3(InputBytes& b, const Model& m) {
  write_framing(b, 3, false);
  b.rec("3.3").i32(static_cast<std::int32_t>(m.pointLoads.size()));
  for (std::size_t k = 1; k <= m.pointLoads.size(); ++k) {
    const auto& p = m.pointLoads[k - 1];
    b.rec(numbered("3.4", k)).i32(static_cast<std::int32_t>(k)).r64(p[0]).r64(p[1]).r64(p[2]).r64(p[3]);
  }
  b.rec("3.5").i32(static_cast<std::int32_t>(m.lineLoads.size()));
  for (std::size_t k = 1; k <= m.lineLoads.size(); ++k) {
    const auto& p = m.lineLoads[k - 1];
    b.rec(numbered("3.6", k)).i32(static_cast<std::int32_t>(k)).r64(p[0]).r64(p[1]).r64(p[2]);
  }
  b.rec("3.7").i32(static_cast<std::int32_t>(m.stripLoads.size()));
  for (std::size_t k = 1; k <= m.stripLoads.size(); ++k) {
    const auto& p = m.stripLoads[k - 1];
    b.rec(numbered("3.8", k)).i32(static_cast<std::int32_t>(k));
    for (double v : p) b.r64(v);
  }
  b.rec("3.9").i32(static_cast<std::int32_t>(m.rectLoads.size()));
  for (std::size_t k = 1; k <= m.rectLoads.size(); ++k) {
    const auto& p = m.rectLoads[k - 1];
    b.rec(numbered("3.10", k)).i32(static_cast<std::int32_t>(k));
    for (double v : p) b.r64(v);
  }
}

// The count is written even when it is 0, but the list record is left out for an empty list.
// Looking up such a list's label, say "4.5n#1" when stage 1 lists no layers, therefore throws.
void write_stage_list(InputBytes& b, std::size_t k, const char* countLabel, const char* listLabel,
                      const std::vector<std::int32_t>& list) {
  b.rec(numbered(countLabel, k)).i32(static_cast<std::int32_t>(list.size()));
  if (!list.empty()) {
    b.rec(numbered(listLabel, k));
    write_ints(b, list);
  }
}

void write_section4(InputBytes& b, const Model& m) {
  write_framing(b, 4, true);
  b.rec("4.4").i32(static_cast<std::int32_t>(m.stages.size()));
  for (std::size_t k = 1; k <= m.stages.size(); ++k) {
    const auto& s = m.stages[k - 1];
    b.rec(numbered("4.5a", k)).i32(static_cast<std::int32_t>(k)).i32(s.id).r64(s.t1).r64(s.t2).i32(s.code);
    b.rec(numbered("4.5b", k)).r64(s.target);
    write_stage_list(b, k, "4.5c", "4.5d", s.emb);
    write_stage_list(b, k, "4.5e", "4.5f", s.pointLoads);
    write_stage_list(b, k, "4.5g", "4.5h", s.lineLoads);
    write_stage_list(b, k, "4.5i", "4.5j", s.stripLoads);
    write_stage_list(b, k, "4.5k", "4.5l", s.rectLoads);
    write_stage_list(b, k, "4.5m", "4.5n", s.layers);
  }
  b.rec("4.6").i32(2046);
  // A second pass over the stages: all 4.5 records come first, then the tag 4.6, then the
  // replacements of every stage.
  for (std::size_t k = 1; k <= m.stages.size(); ++k) {
    const auto& s = m.stages[k - 1];
    b.rec(numbered("4.7a", k)).i32(s.discarded).i32(static_cast<std::int32_t>(s.replacements.size()));
    for (std::size_t i = 1; i <= s.replacements.size(); ++i) {
      const auto& r = s.replacements[i - 1];
      b.rec(numbered("4.7b", k) + "." + std::to_string(i)).i32(r.layer).i32(r.a1).i32(r.a2).i32(r.b1).i32(r.b2);
    }
  }
}

void write_sections5and6(InputBytes& b, const Model& m) {
  write_framing(b, 5, true);
  b.rec("5.4").i32(static_cast<std::int32_t>(m.materials.size()));
  for (std::size_t k = 1; k <= m.materials.size(); ++k) {
    const auto& t = m.materials[k - 1];
    b.rec(numbered("5.5", k)).i32(static_cast<std::int32_t>(k)).i32(t.id).i32(t.i1).i32(t.i2);
    for (double v : t.rows3to7) b.r64(v);
    for (auto v : t.rows8to11) b.i32(v);
    for (double v : t.rows12to21) b.r64(v);
  }
  write_framing(b, 6, true);
  b.rec("6.4").i32(static_cast<std::int32_t>(m.improvements.size()));
  for (std::size_t k = 1; k <= m.improvements.size(); ++k) {
    const auto& t = m.improvements[k - 1];
    b.rec(numbered("6.5", k)).i32(static_cast<std::int32_t>(k)).i32(t.id);
    for (auto v : t.rows1to4) b.i32(v);
    for (double v : t.rows5to10) b.r64(v);
  }
  // Each improvement is split over two records, and the second halves follow only after all the
  // first halves.
  b.rec("6.6").i32(2066);
  for (std::size_t k = 1; k <= m.improvements.size(); ++k) {
    const auto& t = m.improvements[k - 1];
    b.rec(numbered("6.7", k)).i32(static_cast<std::int32_t>(k));
    for (double v : t.extraA) b.r64(v);
    for (double v : t.extraB) b.r64(v);
    b.r64(t.extraC);
  }
}

void write_curve_set(InputBytes& b, const char* countLabel, const char* lengthLabel, const char* pointLabel,
                     const std::vector<Curve>& set) {
  b.rec(countLabel).i32(static_cast<std::int32_t>(set.size()));
  // An empty set ends with its count; neither the lengths nor any points are written.
  if (set.empty()) return;
  b.rec(lengthLabel);
  // The lengths of all curves share one record ahead of the points. Two curves of 3 and 2 points
  // give the lengths 3, 2 and then five point records, numbered from 1 again in the second curve,
  // whose first point is labelled "7.6#2.1".
  for (const auto& c : set) b.i32(static_cast<std::int32_t>(c.size()));
  for (std::size_t c = 1; c <= set.size(); ++c) {
    for (std::size_t n = 1; n <= set[c - 1].size(); ++n) {
      b.rec(numbered(pointLabel, c) + "." + std::to_string(n))
          .i32(static_cast<std::int32_t>(n))
          .r64(set[c - 1][n - 1].first)
          .r64(set[c - 1][n - 1].second);
    }
  }
}

void write_sections7to11(InputBytes& b, const Model& m) {
  write_framing(b, 7, true);
  write_curve_set(b, "7.4", "7.5", "7.6", m.curvesA);
  write_curve_set(b, "7.7", "7.8", "7.9", m.curvesB);
  write_curve_set(b, "7.10", "7.11", "7.12", m.curvesC);

  write_framing(b, 8, true);
  b.rec("8.4").text(m.title, 100);
  b.rec("8.5").i32(m.pointOn).i32(m.elementOn).i32(m.trafficOn);
  b.rec("8.6")
      .i32(m.method)
      .r64(m.duration)
      .i32(m.controlPoint)
      .r64(m.optionA)
      .r64(m.optionB)
      .i32(m.depthReference)
      .i32(m.integrationRule);

  write_framing(b, 9, true);
  b.rec("9.4").i32(static_cast<std::int32_t>(m.waterTable.size()));
  for (std::size_t i = 1; i <= m.waterTable.size(); ++i) {
    b.rec(numbered("9.5", i)).r64(m.waterTable[i - 1].first).r64(m.waterTable[i - 1].second);
  }

  b.rec("10.1").i32(1010);
  b.rec("10.2").text("SECTION10", 9);
  b.rec("10.3").i32(2010);
  b.rec("10.4").r64(m.miscRealA).i32(m.miscIntA).r64(m.waterUnitWeight);
  b.rec("10.5").i32(m.unitA).i32(m.unitB).i32(m.timeUnit);
  b.rec("10.6").i32(2106);
  b.rec("10.7");
  for (auto v : m.calcOptions) b.i32(v);
  // The traffic records exist only when the switch written in 8.5 is 1; with another value the
  // model's traffic kind and rows are ignored.
  if (m.trafficOn == 1) {
    b.rec("10.8").i32(2108);
    b.rec("10.9").i32(m.trafficKind);
    for (std::size_t i = 1; i <= m.trafficRecords.size(); ++i) {
      b.rec(numbered("10.10", i));
      // These records have no count of their own, and their lengths follow the rows: 4, 10 and 5
      // reals in the small model.
      for (double v : m.trafficRecords[i - 1]) b.r64(v);
    }
  }
  b.rec("11.1").i32(1011);
  b.rec("11.2").text("END", 9);
  b.rec("marker").text("STOP_PROG", 9);
}

// Fills the rows with values that name their own place, k * 100 + row plus a fraction: material 2
// has 203.5 in row 3, 208 in row 8 and 212.25 in row 12. A value landing in the wrong row or
// material is thus easy to recognise. The halves and quarters are exact in binary.
Material material(std::int32_t k, std::int32_t soil, std::int32_t a, std::int32_t b, std::int32_t c) {
  Material t{};
  t.id = 500 + k;
  t.i1 = soil;
  t.i2 = k;  // settlement method
  for (int r = 3; r <= 7; ++r) t.rows3to7[r - 3] = k * 100 + r + 0.5;
  t.rows8to11 = {k * 100 + 8, a, b, c};
  for (int r = 12; r <= 21; ++r) t.rows12to21[r - 12] = k * 100 + r + 0.25;
  return t;
}

}  // namespace

Model small_model() {
  Model m{};
  m.nodes = {{0, 0}, {20, 0}, {20, -5}, {0, -5}, {20, -10}, {0, -10}, {5, 0}, {15, 0}, {8, 2}, {12, 2}};
  // Edges name nodes, and outlines name edges, by position counted from 1. Edges 2, 10, 11 and 12
  // close the embankment 7-8-10-9, with its base from x = 5 to 15 and its crest from 8 to 12 at y
  // = 2. Edge 5 is shared by both layers, so renumbering edges or nodes means updating every
  // outline.
  m.edges = {{1, 7}, {7, 8}, {8, 2}, {2, 3}, {3, 4}, {4, 1}, {3, 5}, {5, 6}, {6, 4}, {7, 9}, {9, 10}, {10, 8}};
  m.embankments = {{101, {2, 10, 11, 12}, 3}};
  m.calcPoints = {{201, 10.0}, {202, 3.0}};
  m.layers = {{301, {1, 2, 3, 4, 5, 6}, 1, 1, 1}, {302, {5, 7, 8, 9}, 2, 0, 0}};
  m.pointLoads = {{2.5, 0.0, 1.5, 50.0}};
  m.lineLoads = {{4.0, 0.0, 12.5}};
  m.stripLoads = {{1.0, 0.0, 10.0, 3.0, 0.0, 20.0}};
  m.rectLoads = {{16.0, 0.0, -1.0, 2.0, 3.0, 7.5}};
  // The ids 401 to 403 differ from the positions 1 to 3, so the two cannot be mistaken for each
  // other. Stage 3 has six empty lists and thus writes only zero counts, yet it has two
  // replacements, while stage 1 has none.
  m.stages = {
      {401, -0.7, 30.9, 1, 0.0, {1}, {1}, {}, {1}, {}, {}, 77, {}},
      {402, 60.99, 90.5, -1, 90.0, {}, {}, {1}, {}, {1}, {2}, 78, {{1, 5, 0, 1, 2}}},
      {403, 120.0, 150.7, 1, 0.0, {}, {}, {}, {}, {}, {}, 79, {{1, 6, 3, 0, 1}, {2, 7, 1, 1, 2}}},
  };
  m.materials = {material(1, 1, 1, 1, 1), material(2, 1, 2, 0, 1), material(3, 2, 0, 0, 0)};
  m.improvements = {
      {601, {1, 2, 3, 4}, {5.5, 6.5, 7.5, 8.5, 9.5, 10.5}, {1.1, 1.2, 1.3, 1.4, 1.5}, {2.1, 2.2, 2.3, 2.4}, 3.1}};
  m.curvesA = {{{0.0, 1.2}, {10.0, 1.1}, {100.0, 1.0}}, {{5.0, 0.9}, {50.0, 0.8}}};
  m.curvesB = {{{0.0, 0.0}}};
  // The first coordinates are deliberately kept in this unsorted order, 10, 20, 0, 40, when
  // written; nothing here sorts them.
  m.curvesC = {{{10.0, 2.0}, {20.0, -1.0}, {0.0, 5.0}, {40.0, 1.5}}};
  m.title = "Test embankment on soft clay";
  m.pointOn = 1;
  m.elementOn = 1;
  m.trafficOn = 1;
  m.method = 2;
  m.duration = 365.7;
  m.controlPoint = 1;
  m.optionA = 0.25;
  m.optionB = 0.75;
  m.depthReference = 1;
  m.integrationRule = 2;
  m.waterTable = {{0.0, -1.0}, {20.0, -2.0}};
  m.miscRealA = 9.5;
  m.miscIntA = 3;
  m.waterUnitWeight = 9.81;
  m.unitA = 2;
  m.unitB = 3;
  m.timeUnit = 4;
  m.calcOptions = {10, 11, 12, 13, 14, 15, 16, 17, 18};
  m.trafficKind = 1;
  m.trafficRecords = {{1, 2, 3, 4}, {11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, {21, 22, 23, 24, 25}};
  return m;
}

// Header records first, then sections 1 to 11. The result is returned unframed so that a test can
// still edit it by label before calling bytes().
InputBytes write_input(const Model& m) {
  InputBytes b;
  b.rec("H1").text("HEAD", 9);
  b.rec("H2").i32(42).text("V1.0", 5);
  b.rec("H3").text("C:\\results\\base", 256).i32(7).i32(8).i32(9);
  write_framing(b, 1, true);
  b.rec("1.4").i32(static_cast<std::int32_t>(m.nodes.size()));
  for (std::size_t k = 1; k <= m.nodes.size(); ++k) {
    b.rec(numbered("1.5", k)).i32(static_cast<std::int32_t>(k)).r64(m.nodes[k - 1][0]).r64(m.nodes[k - 1][1]);
  }
  write_section2(b, m);
  write_section3(b, m);
  write_section4(b, m);
  write_sections5and6(b, m);
  write_sections7to11(b, m);
  return b;
}

// The store and reader are held by pointer, so they outlive this call and keep their addresses
// when the result is moved. An exception from the reader passes straight to the caller, and the
// console text gathered so far is then lost.
ReadResult read_bytes(std::vector<unsigned char> bytes) {
  ReadResult r;
  r.store = std::make_unique<consol1d::ModelStore>();
  r.in = std::make_unique<consol1d::RecordReader>(std::move(bytes), "test.in");
  std::ostringstream console;
  r.outcome = consol1d::read_input(*r.store, *r.in, console);
  r.console = console.str();
  return r;
}

}  // namespace fixture
