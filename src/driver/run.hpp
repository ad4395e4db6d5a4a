// The solver's run: start-up from the command line, the fixed sequence of phases, the end summary.
#pragma once

#include <ostream>
#include <string>

#include "input/record_reader.hpp"
#include "store/model_store.hpp"

namespace consol1d {

// Runs the solver as the command line asks; returns the process exit status.
int run_solver(int argc, char** argv, std::ostream& out, std::ostream& err);

// The main sequence after start-up, on an opened input. Returns the exit status. Progress is drawn on
// progress_out when it is given (the driver gives standard error when that is a terminal).
int run_sequence(ModelStore& store, RecordReader& in, std::ostream& console, std::ostream* progress_out = nullptr);

// Process CPU time (user + system), seconds.
float process_cpu_time();
// " TOTAL ELAPSED TIME IS" + seconds in a 10-character field with 2 decimals + " SECONDS".
std::string elapsed_time_line(float seconds);
// Position (1-based) of the last '\' or '/' in the first 256 characters, or 0.
int last_separator_position(const FixedText<256>& path);

}  // namespace consol1d
