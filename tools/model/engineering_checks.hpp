// Engineering checks of a model whose references are sound: what the solver would run without complaint
// but an engineer would not mean (a stage ending before it starts, a point beside the section, an outline
// that does not close). Errors make build refuse the model and check fail; warnings are reported.
#pragma once

#include <string>
#include <vector>

#include "model.hpp"

namespace consol1d::model {

struct Finding {
  enum Severity { Error, Warning };
  Severity severity = Error;
  std::string text;  // starts with the JSON Pointer of the entity, names it, its id and the values
};

// Every finding, errors first. Expects a model without reference problems (model_checks.hpp); entities whose
// references are out of range are skipped.
std::vector<Finding> engineering_checks(const Model& m);

}  // namespace consol1d::model
