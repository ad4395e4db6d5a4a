// A hand-assembled input file for the reader tests. Items are encoded here byte by byte (little-endian,
// as the format defines them), record after record in file order, each record labelled by its number
// in the format ("2.9#3" = the third soil-layer record) so that a test can damage one record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/input_reader.hpp"
#include "input/record_reader.hpp"
#include "store/model_store.hpp"

namespace fixture {

struct Record {
  std::string label;
  std::vector<unsigned char> payload;
};

class InputBytes {
 public:
  InputBytes& rec(std::string label);
  InputBytes& i32(std::int32_t v);
  InputBytes& r64(double v);
  InputBytes& text(std::string_view s, std::size_t width);

  Record& at(std::string_view label);
  // Overwrites the int32 item at byte offset within the record's data.
  void set_i32(std::string_view label, std::size_t offset, std::int32_t v);
  // Drops the record and everything after it.
  void cut_before(std::string_view label);
  // The framed file; framing by the solver's RecordWriter, item bytes from here.
  std::vector<unsigned char> bytes() const;
  // Position of the record's leading length in bytes().
  std::size_t byte_offset(std::string_view label) const;

  std::vector<Record> records;

 private:
  void put(std::uint64_t u, int n);
};

struct Embankment {
  std::int32_t id;
  std::vector<std::int32_t> edges;
  std::int32_t material;
};
struct Layer {
  std::int32_t id;
  std::vector<std::int32_t> edges;
  std::int32_t material, improvement, kind;
};
struct Replacement {
  std::int32_t layer, a1, a2, b1, b2;
};
struct Stage {
  std::int32_t id;
  double t1, t2;
  std::int32_t code;
  double target;
  std::vector<std::int32_t> emb, pointLoads, lineLoads, stripLoads, rectLoads, layers;
  std::int32_t discarded;
  std::vector<Replacement> replacements;
};
struct Material {
  std::int32_t id, i1, i2;
  std::array<double, 5> rows3to7;
  std::array<std::int32_t, 4> rows8to11;
  std::array<double, 10> rows12to21;
};
struct Improvement {
  std::int32_t id;
  std::array<std::int32_t, 4> rows1to4;
  std::array<double, 6> rows5to10;
  std::array<double, 5> extraA;
  std::array<double, 4> extraB;
  double extraC;
};
using Curve = std::vector<std::pair<double, double>>;

struct Model {
  std::vector<std::array<double, 2>> nodes;
  std::vector<std::array<std::int32_t, 2>> edges;
  std::vector<Embankment> embankments;
  std::vector<std::pair<std::int32_t, double>> calcPoints;
  std::vector<Layer> layers;
  std::vector<std::array<double, 4>> pointLoads;  // x, z, y, v
  std::vector<std::array<double, 3>> lineLoads;   // x, z, v
  std::vector<std::array<double, 6>> stripLoads;  // x1, z1, qa, x2, z2, qb
  std::vector<std::array<double, 6>> rectLoads;   // x0, z, y0, Bx, Ly, v
  std::vector<Stage> stages;
  std::vector<Material> materials;
  std::vector<Improvement> improvements;
  std::vector<Curve> curvesA, curvesB, curvesC;
  std::string title;
  std::int32_t pointOn, elementOn, trafficOn, method;
  double duration;
  std::int32_t controlPoint;
  double optionA, optionB;
  std::int32_t depthReference, integrationRule;
  std::vector<std::pair<double, double>> waterTable;
  double miscRealA;
  std::int32_t miscIntA;
  double waterUnitWeight;
  std::int32_t unitA, unitB, timeUnit;
  std::array<std::int32_t, 9> calcOptions;
  std::int32_t trafficKind;
  std::vector<std::vector<double>> trafficRecords;  // written as given, one record each
};

// Two soil layers (0..-5 m and -5..-10 m, 20 m wide) under a 2 m embankment, two calculation points,
// one load of each kind, three stages, three materials, one drain set, curves in all three sets.
Model small_model();
InputBytes write_input(const Model& m);

struct ReadResult {
  std::unique_ptr<consol1d::ModelStore> store;
  consol1d::ReadOutcome outcome;
  std::string console;
  std::unique_ptr<consol1d::RecordReader> in;  // positioned after the last record the reader took
};
ReadResult read_bytes(std::vector<unsigned char> bytes);

}  // namespace fixture
