// The packed tables are read by row name: a row or slot number appears only where the name is defined
// (src/store/table_rows.hpp). This scans the C++ sources of the solver, its tools, tests and benchmarks for a table
// indexed by a literal number, under its own name or a short name a file binds to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// Every packed table and record whose rows or slots have names.
const std::string kPackedTables =
    "(MaterialTable|ImprovementTable|ImprovementExtra[AB]|StageTable|InputStageTimes|PileSummary|CalcOption|"
    "DrainFactorStore|ElementDrainFactorStore|DrainParams|DrainParamsZoned|DrainReport)";

const std::regex& numbered_read() {
  static const std::regex re("\\b" + kPackedTables + "\\s*\\(\\s*[0-9]");
  return re;
}

// A reference bound to a packed table under a short name: `const R2& it = store.ImprovementTable;`.
const std::regex& table_alias() {
  static const std::regex re("&\\s*([A-Za-z_][A-Za-z_0-9]*)\\s*=\\s*[A-Za-z_0-9.>-]*\\b" + kPackedTables + "\\s*;");
  return re;
}

// The code of one line, without its // comment (comments may quote a row number).
std::string code_of(const std::string& line) {
  const auto c = line.find("//");
  return c == std::string::npos ? line : line.substr(0, c);
}

// Numbered reads of one file's lines, through the tables' own names or the short names bound to them in the
// file; the line numbers (1-based) of the reads found.
std::vector<int> numbered_reads(const std::vector<std::string>& lines) {
  std::vector<std::string> aliases;
  for (const std::string& line : lines) {
    const std::string code = code_of(line);
    for (std::sregex_iterator m(code.begin(), code.end(), table_alias()), end; m != end; ++m)
      aliases.push_back((*m)[1].str());
  }
  std::vector<std::regex> alias_reads;
  for (const std::string& a : aliases) alias_reads.emplace_back("\\b" + a + "\\s*\\(\\s*[0-9]");
  std::vector<int> found;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string code = code_of(lines[n]);
    bool hit = std::regex_search(code, numbered_read());
    for (const std::regex& r : alias_reads) hit = hit || std::regex_search(code, r);
    if (hit) found.push_back(static_cast<int>(n) + 1);
  }
  return found;
}

TEST(NamedTableRows, TheScanFindsNumberedReadsAndPassesNamedOnes) {
  const struct {
    const char* line;
    bool numbered;
  } cases[] = {
      {"  const double kh = store.MaterialTable(17, m);", true},
      {"if (s.CalcOption(3) == 1) {", true},
      {"x = f.Model.StageTable( 1, s);", true},
      {"column.DrainFactorStore(7, j, p) = 0.0;", true},
      {"  const double kh = store.MaterialTable(MaterialRow::Kh, m);", false},
      {"  for (int k = 1; k <= n; ++k) put(s.StageTable(k, st));", false},
      {"  s.MaterialTable.allocate(MaterialRow::Count, n);", false},
      {"  // CalcOption(3) = 1 is composite ground", false},
  };
  for (const auto& c : cases) EXPECT_EQ(numbered_reads({c.line}).size(), c.numbered ? 1u : 0u) << c.line;
}

TEST(NamedTableRows, TheScanFollowsShortNamesBoundToATable) {
  const std::vector<std::string> file = {
      "  const I2& in = s.InputStageTimes;",
      "  const R2& it = store.ImprovementTable;",
      "  const auto d = it(ImprovementRow::DrainMethod, imp);",
      "  const std::int64_t period = in(2, k + 1) - in(StageRow::Start, k + 1);",
      "  const double s = it( 5, imp);",
      "  const double x = index(2, k);",
  };
  EXPECT_EQ(numbered_reads(file), (std::vector<int>{4, 5}));
}

TEST(NamedTableRows, NoNumberedReadOutsideTheNames) {
  namespace fs = std::filesystem;
  const fs::path root = CONSOL1D_SOURCE_DIR;
  const fs::path names = root / "src" / "store" / "table_rows.hpp";
  const fs::path self = root / "tests" / "store" / "table_rows_test.cpp";  // its cases quote numbered reads
  std::vector<std::string> found;
  std::size_t scanned = 0;
  for (const char* folder : {"src", "tools", "tests", "bench"}) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder)) {
      const fs::path& p = e.path();
      if (!e.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".hpp") || p == names || p == self)
        continue;
      if (p.string().find("node_modules") != std::string::npos) continue;
      ++scanned;
      std::ifstream in(p);
      std::vector<std::string> lines;
      for (std::string line; std::getline(in, line);) lines.push_back(line);
      for (const int n : numbered_reads(lines))
        found.push_back(fs::relative(p, root).string() + ":" + std::to_string(n) + ": " + lines[n - 1]);
    }
  }
  EXPECT_GT(scanned, 50u);
  for (const std::string& f : found) ADD_FAILURE() << "numbered read of a packed table: " << f;
}

}  // namespace
