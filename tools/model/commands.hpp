// The consol1d-model command line: build, show and check.
#pragma once

#include <ostream>

namespace consol1d::model {

// Exit statuses of the tool.
enum ToolStatus : int {
  kToolOk = 0,
  kToolModelError = 1,  // the model or input file is invalid, or a file cannot be read or written
  kToolUsage = 2,       // the command line is wrong
};

int model_tool_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace consol1d::model
