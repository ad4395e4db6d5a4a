// Finer sublayers: a soil layer of the JSON model may ask to be cut into N layers of equal thickness
// ("sublayers": N, or "max_sublayer_thickness": h). The split happens when the model is read, so the input
// file, the drawing and the checks after it all see the parts.
//
// Part p (1 = top) of a layer with id I gets id 100·I + p; its top and bottom are the layer's top and bottom
// edges moved p−1 and p N-ths of the way down at every node x of the layer, with new nodes on its left and
// right boundaries. The parts keep the material, improvement set and kind; a stage that lists the layer
// (removal) or replaces it lists every part instead.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "model.hpp"

namespace consol1d::model {

inline constexpr i32 kMaxSublayers = 50;

struct LayerSplitRequest {
  std::size_t layer = 0;       // position in the layer list, from 0
  i32 parts = 0;               // "sublayers", or 0
  double max_thickness = 0.0;  // "max_sublayer_thickness", or 0
};

// Takes the split members out of the layers of doc and returns them; throws ModelError (JSON Pointer
// first) on a value out of range or both members on one layer.
std::vector<LayerSplitRequest> take_split_requests(nlohmann::ordered_json& doc);

// The number of parts a request gives for the layer's outline in m.
i32 split_parts(const Model& m, const LayerSplitRequest& request);

// The model with every requested layer replaced by its parts. Throws ModelError naming the layer when its
// outline cannot be cut (a vertical line meets it other than twice, a vertical edge inside its width, a
// broken reference) or a derived id is taken.
Model split_layers(const Model& m, const std::vector<LayerSplitRequest>& requests);

}  // namespace consol1d::model
