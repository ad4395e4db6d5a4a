// The columns of a run, set up for the rigorous model as the solver set them up: the one place that reads the
// solver's own model store and consolidation helpers.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/result_reader.hpp"
#include "rigorous_model.hpp"

namespace consol1d::rigorous {

// The result file was not written for this input file.
class ModelMismatch : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The input file cannot be read or used.
class InputProblem : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One calculation point or soil element.
struct ColumnSetup {
  bool element = false;
  std::int32_t number = 0;  // 1-based point or element number
  std::int32_t id = 0;      // CalcPointId or LayerId
  ColumnModel model;
  std::vector<double> solver_curve;  // the solver's total settlement per day
  double final_settlement = 0.0;     // the solver's final settlement after the last stage
  std::vector<std::string> notes;    // what of the run's set-up the rigorous model could not take over
};

// An input file read as the solver reads it.
class InputModel {
 public:
  // Throws InputProblem when the file cannot be read, breaks a rule, has no calculation points or a
  // consolidation method without curves.
  explicit InputModel(const std::string& path);
  ~InputModel();
  InputModel(const InputModel&) = delete;
  InputModel& operator=(const InputModel&) = delete;
  // Name of the result file the solver writes for it, relative to the input's folder.
  std::string result_name() const;

  // Checks that `result` was written for this input (ModelMismatch otherwise) and records every calculation
  // point (and soil element) in the order of the run: sublayers, stage materials, each sublayer's own cv and
  // ch by stage (the group's carried values where the sublayer has none), drain data by stage, the stage times
  // after re-timing (`periods`, one per stage) and the final settlements by stage. Call once.
  std::vector<ColumnSetup> set_up_columns(const ResultFile& result, bool elements,
                                          const std::vector<StagePeriod>& periods);

 private:
  struct Store;
  std::unique_ptr<Store> store_;
  std::string path_;
};

}  // namespace consol1d::rigorous
