// The README's promises about the environment: every variable the program
// reads is in its table, and every variable the scripts a new user runs
// read is explained.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/test_program.h"

namespace veln {
namespace {

namespace fs = std::filesystem;

const fs::path kSource = VELN_SOURCE_DIR;

// The names matched by `pattern` (its first group) in the files under `dir`
// whose names end in `suffix`, tests left out.
std::set<std::string> NamesIn(const fs::path& dir, const std::string& suffix,
                              const std::regex& pattern) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !name.ends_with(suffix) || name.ends_with("_test.cc")) continue;
    std::string text = test::Slurp(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
      names.insert((*it)[1]);
  }
  return names;
}

// The rows of the README's "## Environment" table.
std::string EnvironmentTable(const std::string& readme) {
  std::size_t start = readme.find("\n## Environment\n");
  if (start == std::string::npos) return {};
  std::size_t end = readme.find("\n## ", start + 1);
  return readme.substr(start, end - start);
}

TEST(Readme, TheEnvironmentTableNamesEveryVariableTheProgramReads) {
  std::string readme = test::Slurp(kSource / "README.md");
  std::string table = EnvironmentTable(readme);
  ASSERT_FALSE(table.empty());
  // A variable's name as a whole string literal ("VELN_DRIVE_" is a prefix
  // the drive letter completes); "VELN_T.INI" is a file.
  std::set<std::string> read =
      NamesIn(kSource / "src", ".cc", std::regex(R"re("(VELN_[A-Z_]+)")re"));
  EXPECT_TRUE(read.count("VELN_CHARSET") && read.count("VELN_AMBIGUOUS_WIDTH")) << "found none";
  for (const std::string& name : read)
    EXPECT_NE(table.find("`" + name), std::string::npos) << name << " is not in the table";
}

TEST(Readme, SaysWhatTheDemoScriptReads) {
  std::string readme = test::Slurp(kSource / "README.md");
  std::set<std::string> read =
      NamesIn(kSource / "scripts", "demo", std::regex(R"re(\$\{?(VELN_[A-Z_]+))re"));
  EXPECT_TRUE(read.count("VELN_DEMO_DIR"));
  for (const std::string& name : read)
    EXPECT_NE(readme.find("`" + name), std::string::npos) << name << " is not in the README";
}

}  // namespace
}  // namespace veln
