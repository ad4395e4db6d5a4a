/*
 * Implements the command-line tool that builds, shows, checks and draws models. The entry point
 * parses the arguments into small structs, runs the one chosen command and turns a ModelError into
 * a message and an exit status. JSON input is checked with its layers whole, then split, encoded
 * to bytes and handed to the solver's reader; binary input is decoded for the same checks.
 * Commands that write a file prepare its whole content in memory first, so a model that fails on
 * the way leaves an existing output file as it was.
 */
#include "commands.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "binary_codec.hpp"
#include "code_names.hpp"
#include "engineering_checks.hpp"
#include "json_codec.hpp"
#include "model_checks.hpp"
#include "section_view.hpp"

namespace consol1d::model {

namespace {

// Users' scripts rely on these exit statuses, so the text has to stay in step with what the
// commands below return through kToolOk, kToolModelError and kToolUsage.
constexpr const char* kFooter =
    "\nThe JSON model format is described in docs/model-format.md. Inside the model, references (a stage's\n"
    "embankments, options.control_point) are positions in their lists, from 1; the `id` members are what every\n"
    "other tool names calculation points, soil elements and stages by (--point 101 is the point with id 101).\n"
    "Exit status: 0 done (warnings allowed unless --strict), 1 the model or input file is invalid or\n"
    "fails a check (or a file cannot be read or written), 2 the command line is wrong.";

std::vector<unsigned char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ModelError(path + ": cannot open the file");
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ModelError(path + ": read failure");
  return bytes;
}

// Replaces an existing file. Failures are thrown as ModelError, so they end in the same message
// and exit status as a bad model.
void write_bytes(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw ModelError(path + ": cannot create the file");
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffered bytes, so a full disk may show up only here; testing the stream
  // before the close would miss it.
  out.close();
  if (!out) throw ModelError(path + ": write failure");
}

// The input check's console lines, each without its leading blank, joined by "; ".
std::string input_check_lines(const std::string& console) {
  std::istringstream in(console);
  std::string line, joined;
  while (std::getline(in, line)) {
    // Blank lines are dropped, so " A", an empty line and " B" come out as "A; B".
    const auto first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    if (!joined.empty()) joined += "; ";
    joined += line.substr(first);
  }
  return joined;
}

// The parser stores into these members directly; the initial values are what an option left off
// the command line means.
struct BuildArgs {
  std::string model_path;
  std::string output_path;
  bool no_check = false;
  bool strict = false;
};

// Reports the reference problems and the engineering checks of a model; true when it may go on (no
// reference problem, no error, and no warning when strict).
bool report_checks(const Model& m, const std::string& path, bool strict, std::ostream& err) {
  // Broken references end the report here, so engineering_checks only sees models whose references
  // hold.
  const auto problems = reference_problems(m);
  for (const auto& p : problems) err << "consol1d-model: " << path << ": " << p << "\n";
  if (!problems.empty()) return false;
  bool fine = true;
  for (const auto& f : engineering_checks(m)) {
    const bool error = f.severity == Finding::Error;
    err << "consol1d-model: " << path << ": " << (error ? "error: " : "warning: ") << f.text << "\n";
    // The loop carries on after a failure so that the user sees the full list of findings in one
    // run. With strict a warning also fails the model, though its line still says "warning: ".
    if (error || strict) fine = false;
  }
  return fine;
}

// Reads a JSON model with its layers whole, so that the checks speak of the layers as written.
Model read_json_model(const std::string& path, std::vector<LayerSplitRequest>& splits) {
  // The requested layer splits come back through splits, and the caller has to apply them with
  // split_model before encoding.
  const auto text = read_bytes(path);
  const ojson doc = parse_json_text(std::string(text.begin(), text.end()), path);
  try {
    return model_from_json(doc, &splits);
  } catch (const ModelError& e) {
    // The model reader's message does not get the path from its arguments, so it is put in front
    // here; parse_json_text is given the path itself.
    throw ModelError(path + ": " + e.what());
  }
}

Model split_model(const Model& m, const std::vector<LayerSplitRequest>& splits, const std::string& path) {
  try {
    return split_layers(m, splits);
  } catch (const ModelError& e) {
    throw ModelError(path + ": " + e.what());
  }
}

// The order matters: checks on the layers as written, then the split, the encoding, the solver's
// reader and last the file. --no-check skips both the checks and the solver's reader, but a
// ModelError from reading, splitting or encoding still stops the build.
int build(const BuildArgs& a, std::ostream& err) {
  std::vector<LayerSplitRequest> splits;
  Model m = read_json_model(a.model_path, splits);
  if (!a.no_check && !report_checks(m, a.model_path, a.strict, err)) return kToolModelError;
  m = split_model(m, splits, a.model_path);
  const auto bytes = encode_input(m);
  if (!a.no_check) {
    // Judges the encoded bytes before anything is written; the output path is passed although that
    // file may not exist yet.
    const auto verdict = read_with_solver(bytes, a.output_path);
    if (verdict.kind == SolverVerdict::Invalid) {
      err << "consol1d-model: the solver's reader rejects the file built from " << a.model_path << ": "
          << verdict.message << "\n";
      return kToolModelError;
    }
    // Only a warning here, even with --strict, and the file is still written. The check command
    // treats the same verdict as a failure.
    if (verdict.kind == SolverVerdict::InputCheckFailed) {
      err << "consol1d-model: warning: the solver's input check will stop the run: "
          << input_check_lines(verdict.message) << "\n";
    }
  }
  write_bytes(a.output_path, bytes.data(), bytes.size());
  return kToolOk;
}

struct ShowArgs {
  std::string input_path;
  std::string output_path;
  bool brief = false;
  bool numeric = false;
};

int show(const ShowArgs& a, std::ostream& out) {
  const Model m = decode_input(read_bytes(a.input_path), a.input_path);
  const ojson doc = model_to_json(m, a.brief ? JsonDetail::Brief : JsonDetail::Full);
  // Names are put in as a last step on the finished document, so --numeric only has to leave that
  // step out. Numbers without a name stay numbers either way.
  const std::string text = pretty_json(a.numeric ? doc : codes_to_names(doc));
  if (a.output_path.empty()) {
    out << text;
  } else {
    write_bytes(a.output_path, text.data(), text.size());
  }
  return kToolOk;
}

// A file whose first non-blank byte is '{' is a JSON model; anything else is read as an input file.
bool looks_like_json(const std::vector<unsigned char>& bytes) {
  // An empty or all-blank file falls through to false and is then decoded as an input file.
  for (const unsigned char c : bytes) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c == '{';
  }
  return false;
}

int check(const std::string& path, bool strict, std::ostream& out, std::ostream& err) {
  auto bytes = read_bytes(path);
  bool fine = true;
  if (looks_like_json(bytes)) {
    std::vector<LayerSplitRequest> splits;
    const Model m = read_json_model(path, splits);
    fine = report_checks(m, path, strict, err);
    // A false result may mean broken references or only findings, so the references are asked
    // again. Broken ones stop a JSON model before it is split and encoded; with mere findings the
    // solver's reader still gets its say.
    if (!fine && !reference_problems(m).empty()) return kToolModelError;
    // Replaces the JSON text with the encoded model, so the byte count printed at the end is that
    // of the input file, not of the JSON.
    bytes = encode_input(split_model(m, splits, path));
  } else {
    // Binary input goes on to the solver's reader even with broken references, since its bytes
    // already exist and need no encoding.
    fine = report_checks(decode_input(bytes, path), path, strict, err);
  }
  const auto verdict = read_with_solver(bytes, path);
  switch (verdict.kind) {
    case SolverVerdict::Invalid:
      err << "consol1d-model: the solver's reader rejects " << path << ": " << verdict.message << "\n";
      return kToolModelError;
    case SolverVerdict::InputCheckFailed:
      err << "consol1d-model: the solver's input check stops the run: " << input_check_lines(verdict.message) << "\n";
      return kToolModelError;
    case SolverVerdict::Valid:
      break;
  }
  // Findings from the earlier report fail the command only now, after the solver's verdict has
  // been given.
  if (!fine) return kToolModelError;
  out << path << ": the solver reads the model (" << bytes.size() << " bytes)\n";
  write_summary(*verdict.store, out);
  return kToolOk;
}

// A model file is JSON when its first non-blank byte is '{', otherwise an input file.
Model read_model_file(const std::string& path) {
  const auto bytes = read_bytes(path);
  const auto first = std::find_if(bytes.begin(), bytes.end(), [](unsigned char c) { return !std::isspace(c); });
  // The end test has to come first, because an empty or all-blank file has no byte to look at.
  if (first == bytes.end() || *first != '{') return decode_input(bytes, path);
  const ojson doc = parse_json_text(std::string(bytes.begin(), bytes.end()), path);
  try {
    return model_from_json(doc);
  } catch (const ModelError& e) {
    throw ModelError(path + ": " + e.what());
  }
}

struct ViewArgs {
  std::string model_path;
  std::string output_path;
  // 0 means not given. The option accepts 0.01 to 1000 only, so a user cannot enter the 0.
  double exaggeration = 0;
};

int view(const ViewArgs& a) {
  const Model m = read_model_file(a.model_path);
  std::ostringstream page;
  try {
    // The page gets the file name without its folders, with either kind of slash: "jobs/a.json"
    // becomes "a.json".
    const auto slash = a.model_path.find_last_of("/\\");
    write_view_page(page, m,
                    {slash == std::string::npos ? a.model_path : a.model_path.substr(slash + 1), a.exaggeration});
  } catch (const ModelError& e) {
    throw ModelError(a.model_path + ": " + e.what());
  }
  const std::string text = page.str();
  write_bytes(a.output_path, text.data(), text.size());
  return kToolOk;
}

}  // namespace

int model_tool_main(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app("consol1d-model: the readable JSON model <-> the solver's binary input file", "consol1d-model");
  app.footer(kFooter);
  // Exactly one command is required, so a bare call ends as a usage error.
  app.require_subcommand(1);

  // The parser keeps references to these structs and fills them during parse, so they must outlive
  // it.
  BuildArgs build_args;
  auto* build_cmd = app.add_subcommand("build", "Build the binary input file from a JSON model");
  build_cmd->add_option("model", build_args.model_path, "JSON model")->required();
  build_cmd->add_option("-o,--output", build_args.output_path, "input file to write")->required();
  build_cmd->add_flag("--no-check", build_args.no_check,
                      "write the file without checking references and engineering sense or reading it with the "
                      "solver's reader");
  build_cmd->add_flag("--strict", build_args.strict, "refuse the model on warnings too");

  ShowArgs show_args;
  auto* show_cmd = app.add_subcommand("show", "Print every record of an input file as a JSON model");
  show_cmd->add_option("input", show_args.input_path, "binary input file")->required();
  show_cmd->add_option("-o,--output", show_args.output_path, "write the JSON here instead of standard output");
  show_cmd->add_flag("--brief", show_args.brief, "leave out items equal to their default");
  show_cmd->add_flag("--numeric", show_args.numeric, "write codes as numbers instead of their names");

  std::string check_path;
  bool check_strict = false;
  auto* check_cmd = app.add_subcommand(
      "check", "Check a JSON model or an input file, read it with the solver's reader, summarise it");
  check_cmd->add_option("model", check_path, "JSON model or binary input file")->required();
  check_cmd->add_flag("--strict", check_strict, "fail on warnings too");

  ViewArgs view_args;
  auto* view_cmd = app.add_subcommand("view", "Draw the cross-section of a model (JSON or input file) as an HTML page");
  view_cmd->add_option("model", view_args.model_path, "JSON model or binary input file")->required();
  view_cmd->add_option("-o,--output", view_args.output_path, "HTML page to write")->required();
  view_cmd
      ->add_option("--exaggeration", view_args.exaggeration,
                   "vertical exaggeration (default: chosen so that the section fills the page)")
      ->check(CLI::Range(0.01, 1000.0));

  try {
    // Help requests also arrive as exceptions derived from ParseError. Their handlers have to
    // stand before the general one, or --help would end as a usage error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return kToolOk;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return kToolOk;
  } catch (const CLI::ParseError& e) {
    err << "consol1d-model: " << e.what() << "\n"
        << "run 'consol1d-model --help' for the commands\n";
    return kToolUsage;
  }

  try {
    // A subcommand converts to true when it was given on the command line.
    if (*view_cmd) return view(view_args);
    if (*build_cmd) return build(build_args, err);
    if (*show_cmd) return show(show_args, out);
    if (*check_cmd) return check(check_path, check_strict, out, err);
  } catch (const ModelError& e) {
    err << "consol1d-model: " << e.what() << "\n";
    return kToolModelError;
  }
  // Since one command is required, a test above has already returned; this line gives the function
  // a defined result if a new subcommand is added without its own test.
  return kToolUsage;
}

}  // namespace consol1d::model
