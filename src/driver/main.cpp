/*
 * Hands the arguments and standard streams to run_solver, returning its result.
 */
#include <iostream>

#include "driver/run.hpp"

int main(int argc, char** argv) { return consol1d::run_solver(argc, argv, std::cout, std::cerr); }
