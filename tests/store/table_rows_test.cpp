// The packed tables are read by row name: a row or slot number appears only where the name is defined
// (src/store/table_rows.hpp). This scans the C++ sources of the solver and
// its tools for a table indexed by a literal number.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::regex& numbered_read() {
  static const std::regex re(
      R"(\b(MaterialTable|ImprovementTable|ImprovementExtra[AB]|StageTable|InputStageTimes|PileSummary|CalcOption|)"
      R"(DrainFactorStore|ElementDrainFactorStore|DrainParams|DrainParamsZoned|DrainReport)\s*\(\s*[0-9])");
  return re;
}

// The code of one line, without its // comment (comments may quote a row number).
std::string code_of(const std::string& line) {
  const auto c = line.find("//");
  return c == std::string::npos ? line : line.substr(0, c);
}

bool has_numbered_read(const std::string& line) { return std::regex_search(code_of(line), numbered_read()); }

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
  for (const auto& c : cases) EXPECT_EQ(has_numbered_read(c.line), c.numbered) << c.line;
}

TEST(NamedTableRows, NoNumberedReadOutsideTheNames) {
  namespace fs = std::filesystem;
  const fs::path root = CONSOL1D_SOURCE_DIR;
  const fs::path names = root / "src" / "store" / "table_rows.hpp";
  std::vector<std::string> found;
  std::size_t scanned = 0;
  for (const char* folder : {"src", "tools"}) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root / folder)) {
      const fs::path& p = e.path();
      if (!e.is_regular_file() || (p.extension() != ".cpp" && p.extension() != ".hpp") || p == names) continue;
      if (p.string().find("node_modules") != std::string::npos) continue;
      ++scanned;
      std::ifstream in(p);
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        if (has_numbered_read(line))
          found.push_back(fs::relative(p, root).string() + ":" + std::to_string(n) + ": " + line);
      }
    }
  }
  EXPECT_GT(scanned, 50u);
  for (const std::string& f : found) ADD_FAILURE() << "numbered read of a packed table: " << f;
}

}  // namespace
