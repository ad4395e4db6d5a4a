// Checks of a model before and after it becomes an input file: references between entities (named by
// JSON Pointer), then the solver's own reader on the bytes, and the summary the check command prints.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "model.hpp"
#include "store/model_store.hpp"

namespace consol1d::model {

// Every reference out of range, capacity exceeded, entity number out of place and code the solver
// cannot use, one message each, starting with the JSON Pointer of the member.
std::vector<std::string> reference_problems(const Model& m);

struct SolverVerdict {
  enum Kind {
    Valid,             // the solver reads the whole model
    InputCheckFailed,  // the solver's input check stops the run (no calculation points)
    Invalid,           // the solver rejects the file
  };
  Kind kind = Valid;
  std::string message;                // the reader's error, or the input check's console lines
  std::unique_ptr<ModelStore> store;  // the store as the reader left it
};

// Reads the bytes with the solver's input reader into a fresh store.
SolverVerdict read_with_solver(const std::vector<unsigned char>& bytes, const std::string& name);

// Counts, stages, materials and options of a model as the solver has read it.
void write_summary(const ModelStore& s, std::ostream& out);

}  // namespace consol1d::model
