// A small hand-drawn cross-section built straight into a fresh ModelStore: nodes, edges, soil
// layers and embankments as outlines over those edges, and calculation points.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "store/model_store.hpp"

namespace consol1d::testing {

class Section {
 public:
  std::int32_t node(double x, double y) {
    nodes_.emplace_back(x, y);
    return static_cast<std::int32_t>(nodes_.size());
  }
  std::int32_t edge(std::int32_t a, std::int32_t b) {
    edges_.emplace_back(a, b);
    return static_cast<std::int32_t>(edges_.size());
  }
  // Edges joining consecutive nodes of a closed ring a-b-...-a; returns their numbers in ring order.
  std::vector<std::int32_t> ring(std::initializer_list<std::int32_t> ns) {
    std::vector<std::int32_t> v(ns), out;
    for (std::size_t k = 0; k < v.size(); ++k) out.push_back(edge(v[k], v[(k + 1) % v.size()]));
    return out;
  }
  // Closed rectangle x0..x1, bottom..top, ringed top-left, top-right, bottom-right, bottom-left.
  std::vector<std::int32_t> box(double x0, double x1, double top, double bottom) {
    const std::int32_t tl = node(x0, top), tr = node(x1, top), br = node(x1, bottom), bl = node(x0, bottom);
    return ring({tl, tr, br, bl});
  }
  // Soil layer with the given outline; material 10 + l and improvement set l unless given.
  std::int32_t layer(std::vector<std::int32_t> outline, std::int32_t material = -1, std::int32_t improvement = -1) {
    layers_.push_back({std::move(outline), material, improvement});
    return static_cast<std::int32_t>(layers_.size());
  }
  std::int32_t embankment(std::vector<std::int32_t> outline) {
    embankments_.push_back(std::move(outline));
    return static_cast<std::int32_t>(embankments_.size());
  }
  void point(double x) { points_.push_back(x); }

  // Counts and arrays as the input reader leaves them (edge-list columns of 1000 and 100 entries).
  void build(ModelStore& s) const {
    s.NodeCount = static_cast<std::int32_t>(nodes_.size());
    s.NodeX.allocate(s.NodeCount);
    s.NodeY.allocate(s.NodeCount);
    std::int32_t n = 0;
    for (const auto& [x, y] : nodes_) {
      s.NodeX(++n) = x;
      s.NodeY(n) = y;
    }
    s.EdgeCount = static_cast<std::int32_t>(edges_.size());
    s.EdgeNodes.allocate(2, s.EdgeCount);
    std::int32_t e = 0;
    for (const auto& [a, b] : edges_) {
      s.EdgeNodes(1, ++e) = a;
      s.EdgeNodes(2, e) = b;
    }
    s.LayerCount = static_cast<std::int32_t>(layers_.size());
    s.LayerEdgeCount.allocate(s.LayerCount);
    s.LayerEdges.allocate(1000, s.LayerCount);
    s.LayerMaterial.allocate(s.LayerCount);
    s.LayerImprovement.allocate(s.LayerCount);
    std::int32_t l = 0;
    for (const LayerRecipe& layer_recipe : layers_) {
      ++l;
      fill_outline(layer_recipe.outline, s.LayerEdges, s.LayerEdgeCount, l);
      s.LayerMaterial(l) = layer_recipe.material >= 0 ? layer_recipe.material : 10 + l;
      s.LayerImprovement(l) = layer_recipe.improvement >= 0 ? layer_recipe.improvement : l;
    }
    s.EmbankmentCount = static_cast<std::int32_t>(embankments_.size());
    s.EmbankmentEdgeCount.allocate(s.EmbankmentCount);
    s.EmbankmentEdges.allocate(100, s.EmbankmentCount);
    std::int32_t i = 0;
    for (const auto& outline : embankments_) fill_outline(outline, s.EmbankmentEdges, s.EmbankmentEdgeCount, ++i);
    s.CalcPointCount = static_cast<std::int32_t>(points_.size());
    s.CalcPointX.allocate(s.CalcPointCount);
    std::int32_t p = 0;
    for (const double x : points_) s.CalcPointX(++p) = x;
  }

 private:
  struct LayerRecipe {
    std::vector<std::int32_t> outline;
    std::int32_t material, improvement;
  };

  static void fill_outline(const std::vector<std::int32_t>& outline, I2& edges, I1& count, std::int32_t i) {
    count(i) = static_cast<std::int32_t>(outline.size());
    std::int32_t k = 0;
    for (const std::int32_t e : outline) edges(++k, i) = e;
  }

  std::vector<std::pair<double, double>> nodes_;
  std::vector<std::pair<std::int32_t, std::int32_t>> edges_;
  std::vector<LayerRecipe> layers_;
  std::vector<std::vector<std::int32_t>> embankments_;
  std::vector<double> points_;
};

// Column of sublayer layer numbers under calculation point p.
inline std::vector<std::int32_t> point_layers(const ModelStore& s, std::int32_t p) {
  std::vector<std::int32_t> v;
  for (std::int32_t j = 1; j <= s.SublayerCount(p); ++j) v.push_back(s.SublayerLayer(j, p));
  return v;
}

}  // namespace consol1d::testing
