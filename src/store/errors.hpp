// Error types and the process exit statuses they map to.
#pragma once

#include <stdexcept>
#include <string>

namespace consol1d {

// Exit statuses of the solver and the tools.
enum ExitStatus : int {
  kExitOk = 0,
  kExitUsage = 2,         // no input path on the command line
  kExitInputRead = 3,     // input file missing, unreadable (a folder), truncated or a record too short
  kExitInputInvalid = 4,  // a value of the input file breaks a rule (count, reference, code)
  kExitOutputIo = 5,      // creating, writing or reading the result or scratch data failed
  kExitStopMarker = 60,   // the input file ends with the marker record "STOP_PROG"
  kExitInternal = 70,     // an unexpected internal failure
};

// A value of the input file breaks a rule. what() names the record, the entity and the value.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The input file could not be opened or ends before a record or item the format requires.
class InputReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of the result file or the scratch data (create, write, seek, read).
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace consol1d
