// consol1d-study: plan, run and gather studies of many variants of one model (docs/study-format.md).
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "study.hpp"

namespace fs = std::filesystem;
using namespace consol1d::study;

namespace {

// Linux keeps the running binary's path behind this link, so the result holds whatever name the
// tool was started by. If the link cannot be read, argv[0] resolved against the current directory
// takes its place.
std::string self_path(const char* argv0) {
  std::error_code ec;
  const auto p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::absolute(argv0).string() : p.string();
}

// The solver: --solver, else a consol1d beside this tool, else the one of the build tree this tool was
// built with, else consol1d on the PATH.
std::string find_solver(const std::string& given, const std::string& self) {
  // A bare name such as "consol1d" stays as typed so that it can still be looked up on the PATH;
  // with a slash it is a file path and is made absolute, so "bin/consol1d" given in /work becomes
  // /work/bin/consol1d and holds from any working directory.
  if (!given.empty()) return given.find('/') == std::string::npos ? given : fs::absolute(given).string();
  const auto beside = fs::path(self).parent_path() / "consol1d";
  if (fs::exists(beside)) return beside.string();
#ifdef CONSOL1D_BUILD_SOLVER
  // The path is fixed when the tool is built, so it is checked again here: an installed or copied
  // tool may run where that build tree does not exist.
  if (fs::exists(CONSOL1D_BUILD_SOLVER)) return CONSOL1D_BUILD_SOLVER;
#endif
  return "consol1d";
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app("consol1d-study: many variants of one model, on this machine or on a Slurm cluster", "consol1d-study");
  app.footer(
      "\nThe study file is described in docs/study-format.md. Its outputs name calculation points and stages by\n"
      "their ids, as in the JSON model; a stage shift names the stage by its JSON pointer (/stages/K, K from 0).\n"
      "Exit status: 0 done, 1 the study or a file cannot be used, 2 the command line is wrong,\n"
      "3 the command finished but some variants are not done (see failures.csv).");
  // With exactly one subcommand demanded, parse() rejects a line without one, and just one test in
  // the dispatch below can hold.
  app.require_subcommand(1);
  // The subcommands share these variables: dir is plan's --output and the positional folder of the
  // others. Only the chosen subcommand writes to them.
  std::string study_path, dir, solver, partition;
  int jobs = 0, chunk = 10, first = 0, count = 1;
  // A stale_after of 0, like a jobs of 0, means the option was not given: PositiveNumber rejects a
  // typed 0, so the two cannot be confused.
  double timeout = 0, poll = 2, stale_after = 0;

  auto* plan = app.add_subcommand("plan", "Write every variant's input file and the manifest");
  plan->add_option("study", study_path, "study file (JSON)")->required();
  plan->add_option("-o,--output", dir, "study folder to write")->required();

  auto* run = app.add_subcommand("run", "Run the missing variants on a local pool of processes");
  run->add_option("dir", dir, "study folder")->required();
  run->add_option("--jobs", jobs, "processes at a time (default: all cores)")->check(CLI::PositiveNumber);

  auto* slurm = app.add_subcommand("slurm", "Run the missing variants as a Slurm array job and wait for it");
  slurm->add_option("dir", dir, "study folder")->required();
  slurm->add_option("--chunk", chunk, "variants per array task (default 10)")->check(CLI::PositiveNumber);
  slurm->add_option("--partition", partition, "Slurm partition");
  slurm->add_option("--timeout", timeout, "give up (and cancel the job) after this many seconds");
  slurm->add_option("--poll", poll, "seconds between squeue calls (default 2)")->check(CLI::PositiveNumber);

  auto* task = app.add_subcommand("task", "Run the missing variants among COUNT from FIRST (one array task)");
  task->add_option("dir", dir, "study folder")->required();
  task->add_option("first", first, "first variant, from 1")->required();
  task->add_option("--count", count, "variants of the task (default 1)");

  auto* gather = app.add_subcommand("gather", "Write variants.csv, summary.csv, failures.csv and study.html");
  gather->add_option("dir", dir, "study folder")->required();

  auto* status = app.add_subcommand("status", "Print how many variants are done, failed, running and not run");
  status->add_option("dir", dir, "study folder")->required();

  for (auto* c : {run, slurm, task}) {
    c->add_option("--solver", solver, "the consol1d solver to run");
    c->add_option("--stale-after", stale_after,
                  "seconds after which another run's claim of a variant is taken over (default: 10 x the longest "
                  "finished variant, at least 60)")
        ->check(CLI::PositiveNumber);
  }

  try {
    // Help arrives as an exception too, and CallForHelp derives from ParseError. Its handler must
    // come first, or --help would be reported as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return kToolOk;
  } catch (const CLI::ParseError& e) {
    std::cerr << "consol1d-study: " << e.what() << "\nrun 'consol1d-study --help' for the commands\n";
    return kToolUsage;
  }
  const std::string self = self_path(argv[0]);
  // An empty solver means --solver was not given; from here on it holds a path or a name.
  solver = find_solver(solver, self);
  // The variants already run one per core: each solver stays on one thread unless the caller set a count.
  ::setenv("CONSOL1D_THREADS", "1", 0);
  try {
    if (*plan) return plan_command(study_path, dir, std::cout);
    if (*run) return run_command(dir, {jobs, solver, isatty(2) == 1, stale_after}, std::cout, std::cerr);
    if (*slurm)
      return slurm_command(dir, {chunk, partition, solver, self, timeout, poll, stale_after}, std::cout, std::cerr);
    // A task has no --jobs option: it passes a fixed 1 and false where run passes its job count
    // and its test for a terminal on stderr.
    if (*task) return task_command(dir, first, count, {1, solver, false, stale_after}, std::cerr);
    if (*gather) return gather_command(dir, std::cout, std::cerr);
    if (*status) return status_command(dir, std::cout);
  } catch (const StudyError& e) {
    std::cerr << "consol1d-study: " << e.what() << "\n";
    return kToolStudyError;
  } catch (const std::exception& e) {
    // Other failures, such as filesystem errors, end with the same status as a StudyError instead
    // of terminating the program.
    std::cerr << "consol1d-study: " << e.what() << "\n";
    return kToolStudyError;
  }
  return kToolUsage;
}
