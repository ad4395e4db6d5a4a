/*
 * Hands the arguments and standard streams to the tool, returning its status.
 */
#include <iostream>

#include "commands.hpp"

int main(int argc, char** argv) { return consol1d::model::model_tool_main(argc, argv, std::cout, std::cerr); }
