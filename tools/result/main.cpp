/*
 * Passes the command line and the standard streams to run_result_tool and returns its result as
 * exit status.
 */
#include <iostream>

#include "result_tool.hpp"

int main(int argc, char** argv) { return consol1d::result_tool::run_result_tool(argc, argv, std::cout, std::cerr); }
