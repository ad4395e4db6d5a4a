// Placeholder until the reader lands.
#include "input/input_reader.hpp"

namespace consol1d {
ReadOutcome read_input(ModelStore&, RecordReader&, std::ostream&) { return ReadOutcome::Completed; }
void input_check(const ModelStore&, std::ostream&) {}
double time_unit_factor(std::int32_t, std::int32_t, std::int32_t) { return 1.0; }
}  // namespace consol1d
