// A small cross-section for load-distribution tests: calculation points and soil elements whose sublayers,
// body boundaries and stage lists are set directly, with three materials and a deep water table.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "input/stage_materials.hpp"
#include "store/model_store.hpp"

namespace consol1d::testing {

inline constexpr double kPi = 3.141592653589793;

using Point2 = std::pair<double, double>;

// Uniform strip of half-width b under its centre, depth z: (q/pi)(alpha + sin alpha), alpha = 2 atan(b/z).
inline double strip_centre(double q, double b, double z) {
  // alpha is the angle the strip subtends at the point. For q 40, b 10 and z 2 it is 2 atan(5) =
  // 2.7468 with sine 0.3846, giving 39.87, just under the surface value q.
  const double alpha = 2.0 * std::atan(b / z);
  return q / kPi * (alpha + std::sin(alpha));
}

// Tests fill the store through the helpers or directly, and call finish before they run the point
// or element distribution. Stages, points, sublayers, bodies and nodes are numbered from 1, and
// the body helpers share one pool of nodes.
class LoadFixture {
 public:
  // Bounds both the load or embankment numbers and the entries one stage may list of a kind, so
  // each runs from 1 to 6.
  static constexpr int kListCapacity = 6;
  // Must cover the nodes of all bodies together, since chain gives every boundary point a fresh
  // node even where two bodies share an edge.
  static constexpr int kNodeCapacity = 400;

  // Materials: 1 wet 18 / saturated 20, 2 wet 16 / saturated 17, 3 wet 20 / saturated 21; water 10.
  explicit LoadFixture(int stages, int layers = 2, int points = 1) {
    ModelStore& m = store;
    m.StageCount = stages;
    m.LayerCount = layers;
    m.CalcPointCount = points;
    m.CalcOption.allocate_bounds({0}, {CalcOpt::Last + 1});
    m.StageTable.allocate(StageRow::Count, stages + 1);
    // Loading is the default, so a test overrides only the stages that unload (negative) or do
    // neither (0).
    for (int s = 1; s <= stages; ++s) m.StageTable(StageRow::Code, s) = 1;
    // list_in_stage and replacement_in_stage increment these counts without setting them first, so
    // they have to start at zero.
    for (I1* c : {&m.StageEmbCount, &m.StagePointLoadCount, &m.StageLineLoadCount, &m.StageStripLoadCount,
                  &m.StageRectLoadCount, &m.StageLayerCount, &m.StageReplaceCount}) {
      c->allocate(stages);
    }
    for (I2* l : {&m.StageEmbList, &m.StagePointLoadList, &m.StageLineLoadList, &m.StageStripLoadList,
                  &m.StageRectLoadList, &m.StageLayerList, &m.StageReplaceLayer}) {
      l->allocate(kListCapacity, stages);
    }
    m.StageReplaceA.allocate(2, kListCapacity, stages);
    m.StageReplaceB.allocate(2, kListCapacity, stages);
    m.StageLayerValue.allocate(kListCapacity, stages);

    m.MaterialCount = 3;
    m.MaterialTable.allocate(MaterialRow::Count, 3);
    const double weights[3][2] = {{18, 20}, {16, 17}, {20, 21}};
    for (int i = 1; i <= 3; ++i) {
      m.MaterialTable(MaterialRow::UnitWeightMoist, i) = weights[i - 1][0];
      m.MaterialTable(MaterialRow::UnitWeightSaturated, i) = weights[i - 1][1];
    }
    m.WaterUnitWeight = 10.0;
    m.WaterTablePointCount = 1;
    // The water table sets the wet and buoyant parts of embankment slices, while WaterLevelAtPoint
    // sets those of the initial stress. A test that moves the water has to change the one its
    // result depends on.
    m.WaterTable.allocate(2, 1);
    m.WaterTable(1, 1) = 0.0;
    m.WaterTable(2, 1) = -100.0;
    // 1 takes the stress at the middle of a sublayer, 2 applies Simpson's rule to its top, middle
    // and bottom.
    m.IntegrationRule = 1;
    m.MethodSwitch = 1;

    m.LayerMaterial.allocate(layers);
    // Layers past the third take material 1, since the table has only three.
    for (int l = 1; l <= layers; ++l) m.LayerMaterial(l) = l <= 3 ? l : 1;
    m.CalcPointX.allocate(points);
    m.WaterLevelAtPoint.allocate(points);
    m.WaterLevelAtPoint.fill(-100.0);
    m.SublayerCount.allocate(points);
    m.SublayerElevation.allocate(2, layers, points);
    m.SublayerLayer.allocate(layers, points);
    m.SublayerMaterial.allocate(layers, points);
    m.LayerX.allocate(layers);
    m.WaterLevelAtLayer.allocate(layers);
    m.WaterLevelAtLayer.fill(-100.0);
    m.ElementSublayerCount.allocate(layers);
    // Element numbers share the range of layer numbers, so element 2 of history_fixture needs at
    // least two layers.
    m.ElementSublayerElevation.allocate(2, layers, layers);
    m.ElementSublayerLayer.allocate(layers, layers);
    m.ElementSublayerMaterial.allocate(layers, layers);

    m.NodeX.allocate(kNodeCapacity);
    m.NodeY.allocate(kNodeCapacity);
    for (I1* c : {&m.EmbankmentId, &m.EmbankmentUpperCount, &m.EmbankmentLowerCount, &m.EmbankmentMaterial})
      c->allocate(kListCapacity);
    for (I2* n : {&m.EmbankmentUpperNodes, &m.EmbankmentLowerNodes}) n->allocate(kNodeCapacity, kListCapacity);
    m.LayerId.allocate(layers);
    m.LayerUpperCount.allocate(layers);
    m.LayerLowerCount.allocate(layers);
    m.LayerUpperNodes.allocate(kNodeCapacity, layers);
    m.LayerLowerNodes.allocate(kNodeCapacity, layers);

    m.PointLoadGeom.allocate(3, kListCapacity);
    m.PointLoadValue.allocate(kListCapacity);
    m.LineLoadGeom.allocate(2, kListCapacity);
    m.LineLoadValue.allocate(kListCapacity);
    // Rows 1 and 2 hold x and elevation of the left edge, rows 3 and 4 those of the right edge.
    m.StripLoadGeom.allocate(4, kListCapacity);
    m.StripLoadValue.allocate(2, kListCapacity);
    m.RectLoadGeom.allocate(5, kListCapacity);
    m.RectLoadValue.allocate(kListCapacity);
  }

  // Sublayer j of point p (and, when element > 0, of that soil element too) lies in layer `layer`.
  void sublayer(int p, int j, double top, double bottom, int layer, int element = 0) {
    ModelStore& m = store;
    m.SublayerElevation(1, j, p) = top;
    m.SublayerElevation(2, j, p) = bottom;
    m.SublayerLayer(j, p) = layer;
    // The material is copied now, so a changed LayerMaterial must be set before this call.
    m.SublayerMaterial(j, p) = m.LayerMaterial(layer);
    // The count only grows to the highest j seen, so setting a sublayer again moves it without
    // adding one; leave no gaps below j.
    if (j > m.SublayerCount(p)) m.SublayerCount(p) = j;
    if (element > 0) {
      m.ElementSublayerElevation(1, j, element) = top;
      m.ElementSublayerElevation(2, j, element) = bottom;
      m.ElementSublayerLayer(j, element) = layer;
      m.ElementSublayerMaterial(j, element) = m.LayerMaterial(layer);
      if (j > m.ElementSublayerCount(element)) m.ElementSublayerCount(element) = j;
    }
  }

  // A single sublayer of unit thickness whose middle lies at elevation zm.
  void sublayer_centred_at(double zm, int p = 1) { sublayer(p, 1, zm + 0.5, zm - 0.5, 1); }

  void embankment(int c, const std::vector<Point2>& upper, const std::vector<Point2>& lower, int material) {
    chain(store.EmbankmentUpperNodes, store.EmbankmentUpperCount, c, upper);
    chain(store.EmbankmentLowerNodes, store.EmbankmentLowerCount, c, lower);
    store.EmbankmentMaterial(c) = material;
    store.EmbankmentId(c) = 100 + c;  // ids other than the numbers, as a model's may be
  }

  void layer_body(int l, const std::vector<Point2>& upper, const std::vector<Point2>& lower) {
    chain(store.LayerUpperNodes, store.LayerUpperCount, l, upper);
    chain(store.LayerLowerNodes, store.LayerLowerCount, l, lower);
  }

  // Appends load number n to the stage list of one kind.
  static void list_in_stage(I1& count, I2& list, int s, int n) { list(++count(s), s) = n; }

  // A material of 0 replaces the layer by nothing.
  void replacement_in_stage(int s, int layer, int material, int outline) {
    const int v = ++store.StageReplaceCount(s);
    store.StageReplaceLayer(v, s) = layer;
    store.StageReplaceA(2, v, s) = material;
    store.StageReplaceB(1, v, s) = outline;
  }

  void line_load(int n, double x, double z, double q) {
    store.LineLoadGeom(1, n) = x;
    store.LineLoadGeom(2, n) = z;
    store.LineLoadValue(n) = q;
  }

  // Stage materials are derived from the sublayers and stage lists; call once they are complete.
  void finish() { write_scratch_files(store); }

  ModelStore store;

 private:
  // Copies the points into new nodes in the order given and lists their numbers for the body.
  // Calling it again for a body replaces the list but leaves the old nodes in use.
  void chain(I2& nodes, I1& count, int body, const std::vector<Point2>& pts) {
    count(body) = static_cast<std::int32_t>(pts.size());
    int i = 0;
    for (const auto& [x, y] : pts) {
      ++nodeCount_;
      store.NodeX(nodeCount_) = x;
      store.NodeY(nodeCount_) = y;
      nodes(++i, body) = nodeCount_;
    }
    store.NodeCount = nodeCount_;
  }

  int nodeCount_ = 0;
};

}  // namespace consol1d::testing
