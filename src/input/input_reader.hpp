// The input reader: reads every record of the input file into the model store, validating while it
// reads, and runs the derived set-up (sublayers, stage materials, boundary chains, water levels) at
// the points of the reading sequence where their data is complete.
#pragma once

#include <cstdint>
#include <ostream>

#include "input/record_reader.hpp"
#include "store/model_store.hpp"

namespace consol1d {

enum class ReadOutcome {
  Completed,         // the whole model was read
  InputCheckFailed,  // the input check printed its messages; the run ends normally (status 0)
};

// Reads the head and sections 1 to 11. Console lines of the input check go to console.
// Throws InputReadError (missing or short record) or InputError (a value breaks a rule).
ReadOutcome read_input(ModelStore& store, RecordReader& in, std::ostream& console);

// Prints the input-check lines for a model without calculation points.
void input_check(const ModelStore& store, std::ostream& console);

// Time-unit factor: seconds in unit u over seconds in unit t (kind 3 = time); codes 1..5.
double time_unit_factor(std::int32_t kind, std::int32_t unitCode, std::int32_t targetCode);

// Memory budget for the arrays the store sizes from the file's counts, in bytes.
inline constexpr std::int64_t kInputMemoryBudget = std::int64_t{4} << 30;  // 4 GiB
// Largest analysis duration accepted, in days: 1.0e5 days is about 274 years, far beyond any
// consolidation history of interest, and keeps the one-point-a-day time grid and every curve of the
// result file at a size a run can hold and write.
inline constexpr double kMaxAnalysisDuration = 1.0e5;

}  // namespace consol1d
