// The cross-section of a model as the page renderer (tools/page/section.js) draws it, and the view page.
//
// section_view_data(model) is one JSON object. Entities are referred to by their number n (their position in
// their list, from 1), as in the model; "name" is the model's name of the entity ("" when it has none, as
// always for an input file); coordinates are metres, x horizontal and y (elevation) up. Members:
//
//   title        the model title
//   extent       {x_min, x_max, y_min, y_max}: the box around every outline, the water table and the loads
//   materials    [{n, id, name, soil_type, soil ("clay", "sand" or "soil type N"), settlement_method,
//                  method (its meaning), numbers: [{key, label, value, unit}]}]: the material's key numbers
//                  (unit weights always; the others when not 0), value as the file holds it, permeabilities
//                  in m per the model's time unit (m/day with time_unit_code 4)
//   improvements [{n, id, name, kind, type ("vertical drains", "zoned drains", "sand compaction piles",
//                  "gravel compaction piles"), piles (bool), pattern, pattern_name ("square", "triangular",
//                  "pattern N"), spacing, spacing2, diameter, numbers: [{key, label, value, unit}]}]
//   layers       [{n, id, name, material, improvement (0 none), kind, outline, closed,
//                  element: {x, water_level, top, bottom, sublayers}}]: each layer is also a soil element;
//                  element.x is the solver's x of the element's vertical line, top and bottom the element's
//                  own sublayer there (null when its own layer is not met on that line)
//   embankments  [{n, id, name, material, outline, closed, placed_in (first stage that places it, 0 none)}]
//   water_table  [[x, y], ...] as in the model
//   calc_points  [{n, id, name, x, water_level, sublayers}]
//   loads        [{kind ("point", "line", "strip", "rect"), n (number within its kind), name, and the kind's
//                  members as the model holds them: point x, z, y, value; line x, z, value; strip x1, z1, q1,
//                  x2, z2, q2; rect x0, z, y0, bx, ly, value}]: a negative value presses down
//   stages       [{n, id, name, start, end, code, target_degree, embankments, loads, layer_materials,
//                  placed: {embankments, loads}, removed: {embankments, loads, layers}, replaced: [{layer,
//                  material}]}]: the section at the end of the stage. embankments lists the embankments
//                  standing then, loads the positions (from 0) in `loads` of the loads acting then,
//                  layer_materials the material of every layer then (0 = removed or emptied); placed, removed
//                  and replaced say what this stage changed.
//
// outline is a list of rings, each [[x, y], ...] in walking order without repeating its first point, built by
// joining the outline's edges end to end; closed is false when a ring does not come back to its start (the
// ring is then the open chain). sublayers are the columns of the solver's own geometry, from the top down:
// [{layer, material, improvement, top, bottom}]; water_level is the solver's ground-water elevation on the line
// (null when the model has no water table).
//
// Stage rule: a stage whose code is 0 or more places the embankments and loads it lists (the load distribution
// adds them unless the code is negative), a stage with a negative code removes them; a layer takes the new
// material of the first replacement entry that names it, and a stage with code -1 removes the layers it lists
// (removal wins over a replacement in the same stage). Each state carries on to later stages.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "model.hpp"

namespace consol1d::model {

// Throws ModelError when the solver's reader rejects the model (the view draws only what the solver reads).
nlohmann::ordered_json section_view_data(const Model& model);

struct ViewOptions {
  std::string source;       // the model's file name, shown on the page
  double exaggeration = 0;  // vertical exaggeration; 0 = chosen so that the section fills the page
};

// The view page: the drawing with its stage selector, legend and hover, and tables of the calculation points
// and stages. Throws ModelError as above.
void write_view_page(std::ostream& out, const Model& model, const ViewOptions& options);

}  // namespace consol1d::model
