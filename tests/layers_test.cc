// The layers of src/ and the one way their includes may run. A new include
// against them fails here, naming the file, the include and the rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/test_program.h"

namespace veln {
namespace {

namespace fs = std::filesystem;

// The layer a path under src/ belongs to ("" for the programs' mains at
// the top, which may include anything).
std::string LayerOf(const std::string& path) {
  // The layer is the text before the first slash, so "store/index_file.cc" gives "store". A path
  // with no slash, such as "main.cc", gives "", which LayerViolations takes as leave to skip the
  // file.
  std::size_t slash = path.find('/');
  if (slash == std::string::npos) return "";
  std::string first = path.substr(0, slash);
  if (first != "platform") return first;
  // Directories inside platform/ count as layers of their own, while files directly in it form the
  // layer "platform". For "platform/host/host_files.h" the slashes are at 8 and 13, so the four
  // characters from 9 on give "host"; "platform/sjis.h" has no second slash and stays "platform".
  std::size_t next = path.find('/', slash + 1);
  if (next == std::string::npos) return "platform";
  return path.substr(slash + 1, next - slash - 1);  // host, headless, terminal, window
}

// The store's pure half (the index file's format, the data directory's
// file names, the line reader) and the card types beneath it: they include
// nothing of the State, and the interchange may include nothing else of
// the address book.
const std::set<std::string>& FormatHalf() {
  static const std::set<std::string> files = {"book/card.h", "store/index_format.h",
                                              "store/data_files.h", "store/text_lines.h"};
  return files;
}

// Whether a file (path under src/) is one of the format half or its source.
bool InFormatHalf(const std::string& rel) {
  std::string header = rel;
  if (header.ends_with(".cc")) header.replace(header.size() - 3, 3, ".h");
  return FormatHalf().contains(header);
}

// What each layer may include besides itself, all the way down.
const std::map<std::string, std::set<std::string>>& Allowed() {
  static const std::map<std::string, std::set<std::string>> allowed = [] {
    const std::set<std::string> book_below = {"book", "platform"};
    const std::set<std::string> store_below = {"store", "book", "platform"};
    const std::set<std::string> screen_below = {"screen", "store", "book", "platform"};
    std::map<std::string, std::set<std::string>> m = {
        {"platform", {}},
        {"host", {"platform"}},
        {"headless", {"host", "platform"}},
        {"terminal", {"host", "platform"}},
        {"window", {"host", "platform"}},
        {"book", {"platform"}},
        {"store", book_below},
        {"screen", store_below},
        {"interchange", {"platform"}},  // and the format half (FormatHalf)
        {"shell", {"listview", "search", "export", "crypt", "settings", "screen", "store", "book",
                   "platform"}},
    };
    for (const char* feature : {"listview", "search", "export", "crypt", "settings"})
      m[feature] = screen_below;
    return m;
  }();
  return allowed;
}

// Every include under `root` that runs against the layers, as
// "file: #include "x" (a may not include b)".
std::vector<std::string> LayerViolations(const fs::path& root) {
  static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string rel = fs::relative(entry.path(), root).generic_string();
    std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cc" && ext != ".inc") continue;
    if (rel.ends_with("_test.cc")) continue;  // tests may reach anything
    std::string from = LayerOf(rel);
    if (from.empty()) continue;
    auto rules = Allowed().find(from);
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      std::string target = m[1];
      if (target.find('/') == std::string::npos) continue;  // beside the file
      std::string to = LayerOf(target);
      // The format half stays pure: only itself and the machine's models.
      if (InFormatHalf(rel)) {
        if (to != "platform" && !FormatHalf().contains(target))
          found.push_back(rel + ": #include \"" + target +
                          "\" (the format half may include only itself and platform)");
        continue;
      }
      if (from == "interchange" && FormatHalf().contains(target)) continue;
      if (to == from) continue;
      if (rules == Allowed().end()) {
        found.push_back(rel + ": " + from + " is not a layer");
        break;
      }
      if (!rules->second.contains(to))
        found.push_back(rel + ": #include \"" + target + "\" (" + from + " may not include " +
                        (to.empty() ? "a program's main" : to) + ")");
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(Layers, EveryIncludeUnderSrcRunsDownTheLayers) {
  std::vector<std::string> violations = LayerViolations(fs::path(VELN_SOURCE_DIR) / "src");
  EXPECT_TRUE(violations.empty()) << Joined(violations);
}

TEST(Layers, APlantedBackEdgeIsNamed) {
  test::ScratchDir dir;
  auto plant = [&](const std::string& rel, const std::string& text) {
    fs::create_directories((dir.path() / rel).parent_path());
    test::Spit(dir.path() / rel, text);
  };
  plant("store/index_file.cc", "#include \"store/index_file.h\"\n#include \"screen/guide.h\"\n");
  plant("platform/terminal/console.cc", "#include \"platform/sjis.h\"\n#include \"book/state.h\"\n");
  plant("platform/sjis.cc", "  #  include \"platform/host/host_files.h\"\n");
  plant("search/search.cc", "#include \"listview/list_view.h\"\n#include <string>\n");
  plant("shell/startup.cc", "#include \"crypt/crypt.h\"\n#include \"platform/terminal/console.h\"\n");
  plant("store/clipboard_test.cc", "#include \"shell/startup.h\"\n");
  plant("main.cc", "#include \"shell/startup.h\"\n#include \"platform/terminal/console.h\"\n");
  plant("gadget/thing.cc", "#include \"store/card.h\"\n");
  plant("interchange/book.cc",
        "#include \"store/index_format.h\"\n#include \"book/card.h\"\n#include \"store/index_file.h\"\n");
  plant("store/index_format.cc", "#include \"store/text_lines.h\"\n#include \"book/state.h\"\n");
  EXPECT_EQ(Joined(LayerViolations(dir.path())),
            "gadget/thing.cc: gadget is not a layer\n"
            "interchange/book.cc: #include \"store/index_file.h\" (interchange may not include "
            "store)\n"
            "platform/sjis.cc: #include \"platform/host/host_files.h\" (platform may not include "
            "host)\n"
            "platform/terminal/console.cc: #include \"book/state.h\" (terminal may not include "
            "book)\n"
            "search/search.cc: #include \"listview/list_view.h\" (search may not include "
            "listview)\n"
            "shell/startup.cc: #include \"platform/terminal/console.h\" (shell may not include "
            "terminal)\n"
            "store/index_file.cc: #include \"screen/guide.h\" (store may not include screen)\n"
            "store/index_format.cc: #include \"book/state.h\" (the format half may include only "
            "itself and platform)\n");
}

}  // namespace
}  // namespace veln
