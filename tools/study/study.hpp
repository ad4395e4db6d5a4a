// Studies: many variants of one JSON model (docs/study-format.md). The study file names the base model,
// the parameters (JSON pointers with a distribution), the design that samples them and the outputs read
// back from each variant's result file.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/result_reader.hpp"

namespace consol1d::study {

using ojson = nlohmann::ordered_json;

// A study file, manifest or folder that cannot be used: what() names the place and the fault.
class StudyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Distribution {
  enum Kind { List, Uniform, Normal, Lognormal } kind = Uniform;
  std::vector<double> values;          // List
  double a = 0, b = 0;                 // Uniform: min, max; Normal: mean, sd; Lognormal: mu, sigma of ln x
  std::optional<double> lower, upper;  // truncation (continuous kinds)
  int levels = 0;                      // grid levels of a continuous kind
};

// The value at cumulative probability u in (0, 1) (List: value floor(u * n) + 1 of the list).
double quantile(const Distribution& d, double u);

struct Parameter {
  enum Op { Set, Scale, Shift } op = Set;
  std::string name;
  // "/a/0/b"; with scale, "*" matches every element or member; with shift, "/stages/K". One value writes
  // every pointer of the list.
  std::vector<std::string> pointers;
  Distribution dist;
};
const char* op_name(Parameter::Op op);

struct RankCorrelation {
  std::size_t first = 0, second = 0;  // parameter positions
  double rho = 0;                     // target Spearman rank correlation
};

struct Output {
  enum Kind { Settlement, FinalSettlement, DegreeDay, SettlementBetween, StageStart } kind = Settlement;
  std::string name;
  int point = 1;             // calculation point id, as in the JSON model
  int stage = 1;             // StageStart: stage id
  double day = 0, day2 = 0;  // Settlement: day; SettlementBetween: from, to
  double degree = 0;         // DegreeDay: U in %
  // The definition without the name ("settlement point 1 day 150"): a recorded value belongs to an output
  // only while its definition is the same.
  std::string key() const;
  bool uses_point() const { return kind != StageStart; }
};

struct Design {
  enum Kind { Grid, LatinHypercube, MonteCarlo } kind = LatinHypercube;
  int samples = 0;
  std::uint64_t seed = 1;
};

struct Study {
  std::string model_path;  // as resolved against the study file's folder
  ojson model;             // the base model with every default filled in
  std::vector<Parameter> parameters;
  std::vector<RankCorrelation> correlations;
  Design design;
  std::vector<Output> outputs;
  bool keep_all = false;  // "keep": "all" keeps every variant's result file; "outputs" (the default) deletes it
};

// One entry of the study's "outputs"; where is its JSON pointer for messages.
Output parse_output(const ojson& j, const std::string& where);
Study parse_study(const ojson& doc, const std::string& study_dir);
Study read_study(const std::string& path);

// The design's values: one row per variant, one column per parameter.
std::vector<std::vector<double>> sample_design(const Study& s);

// The base model with the row's parameter values applied.
ojson apply_parameters(const Study& s, const std::vector<double>& row);
// Sets (scale = false) or multiplies every number matched by pointer; returns how many were changed.
std::size_t apply_pointer(ojson& doc, const std::string& pointer, bool scale, double value);
// Adds value to the start and end of the stage "/stages/K" names; throws StudyError for any other pointer.
void shift_stage(ojson& doc, const std::string& pointer, double value);

// Statistics of gather.
double percentile7(std::vector<double> v, double p);  // linear interpolation between order statistics
std::vector<double> average_ranks(const std::vector<double>& v);
std::optional<double> spearman(const std::vector<double>& x, const std::vector<double>& y);
double mean_of(const std::vector<double>& v);
double sample_sd(const std::vector<double>& v);

// The summary of one output over the variants: the statistics rest on the variants where it is defined.
struct OutputSummary {
  std::size_t variants = 0;   // done, with a value
  std::size_t undefined = 0;  // done, but the output has no value (a degree never reached)
  std::size_t failed = 0;     // not done
  std::optional<double> mean, sd, p5, p50, p95;
  std::vector<std::optional<double>> rank_correlation;  // with each parameter
};
// x: parameter values by variant; y: output values by variant (nullopt when undefined); done by variant.
OutputSummary summarise(const std::vector<std::vector<double>>& x, const std::vector<std::optional<double>>& y,
                        const std::vector<bool>& done);

// One output of a complete result file; empty when undefined (a degree never reached).
std::optional<double> evaluate_output(const Output& o, const ResultFile& r);

// What a variant keeps besides its result file: the total-settlement curves of the points the outputs name,
// on at most kExtractDays days (every day when the curves are that short, else evenly spread days from the
// first to the last), with the final settlement of each point and every stage's start day.
inline constexpr int kExtractDays = 2000;
struct Extract {
  std::vector<int> points;                        // point ids, one column each
  std::vector<int> days;                          // ascending; the first is 0 and the last the curves' last day
  std::vector<std::vector<double>> settlement;    // [point column][day index], m
  std::vector<std::optional<double>> finals;      // by point column; empty when the run had no such point
  std::vector<std::pair<int, int>> stage_starts;  // (stage id, start day)
};
// Point ids the outputs name, in the order they are first named.
std::vector<int> output_points(const std::vector<Output>& outputs);
std::vector<int> extract_days(int last_day);
// A result file's curves of the points on every day, read without decoding the whole file; nullopt, with
// problem set, when the file is not complete (it must end in the closing tag after its stage block).
std::optional<Extract> probe_result(const std::string& path, const std::vector<int>& point_ids, std::string& problem);
// The kept days (extract_days) of an extract that holds every day.
Extract decimated(const Extract& full);
// The curves as CSV: "day,point_<id>,..." and one row per kept day, values in shortest round-trip form.
std::string extract_csv(const Extract& e);
// Reads extract_csv's text back (the finals and stage starts travel in status.json); throws StudyError.
Extract parse_extract_csv(const std::string& text, const std::string& where);

// An output read from a result file or from an extract: a value, undefined (why says why), or, from an
// extract, missing: the extract does not hold what the output needs.
struct Evaluated {
  enum State { Value, Undefined, Missing } state = Undefined;
  double value = 0;
  std::string why;
  std::optional<double> get() const { return state == Value ? std::optional<double>(value) : std::nullopt; }
};
Evaluated evaluate_on_result(const Output& o, const ResultFile& r);
Evaluated evaluate_on_extract(const Output& o, const Extract& e);

// The study page (study.html), written by gather when the charting library was built in.
bool can_write_study_page();
void write_study_page(std::ostream& out, const ojson& data);

std::uint64_t fnv1a64(const std::vector<unsigned char>& bytes);
std::string hex64(std::uint64_t h);

// Claims. A variant is claimed before its solver runs by creating claim.lock in its folder with
// O_CREAT | O_EXCL, which only one process can do, on a local disk and on the shared file systems of a
// cluster alike. The file holds the claimer's host, process id and start time.
struct ClaimHolder {
  std::string host;
  long pid = 0;
  double started = 0;  // seconds since the epoch
};
struct Claim {
  enum Result { Claimed, TakenOver, Held } result = Held;
  ClaimHolder holder;  // Held, TakenOver: the other claim
  std::string why;     // TakenOver: why the other claim was stale
};
inline constexpr const char* kClaimFile = "claim.lock";
// Claims the variant folder; a claim whose process is gone on this host, or older than stale_after seconds,
// is taken over.
// stale_after is only asked for when the folder already holds a claim.
Claim claim_variant(const std::string& folder, const std::function<double()>& stale_after);
void release_claim(const std::string& folder);
// The claim of the folder, when there is one and it is not stale (a run or task is at work on it).
std::optional<ClaimHolder> live_claim(const std::string& folder, double stale_after);
std::string describe(const ClaimHolder& h);

// Commands. Each returns the tool's exit status and writes messages to err.
struct RunOptions {
  int jobs = 0;  // 0: all cores
  std::string solver;
  bool progress = false;
  double stale_after = 0;  // seconds after which another run's claim is taken over; 0: from the finished variants
};
int plan_command(const std::string& study_path, const std::string& dir, std::ostream& out);
int run_command(const std::string& dir, const RunOptions& o, std::ostream& out, std::ostream& err);
int task_command(const std::string& dir, int first, int count, const RunOptions& o, std::ostream& err);
int status_command(const std::string& dir, std::ostream& out);
struct SlurmOptions {
  int chunk = 10;
  std::string partition;
  std::string solver;
  std::string self;    // this tool's path, called by the array tasks
  double timeout = 0;  // seconds; 0 = wait for ever
  double poll = 2;     // seconds between squeue calls
  double stale_after = 0;
};
int slurm_command(const std::string& dir, const SlurmOptions& o, std::ostream& out, std::ostream& err);
int gather_command(const std::string& dir, std::ostream& out, std::ostream& err);

// Exit statuses of the tool.
enum ToolStatus : int {
  kToolOk = 0,
  kToolStudyError = 1,      // the study, manifest or a file cannot be used
  kToolUsage = 2,           // the command line is wrong
  kToolVariantsFailed = 3,  // the command finished, but some variants are not done
};

}  // namespace consol1d::study
