// The console closes at every key: for each key script below and each key
// k the script asks for, the program is run on fresh directories and the
// console closes instead of giving key k (as SIGHUP or a closed window
// does). The close-save must then find everything settled.
//
// The model: the disk as it is when the console closes, plus the two
// writes of the close-save, both into the data directory that the
// configuration names: the table into the index file it belongs to, and a
// card cut and not pasted into VELN_CUT.DAT there. Nothing else may change
// anywhere, and the store must name that directory and that file.
//
// VELN_CLOSE_EVERY sets the step between the keys closed at (default 1:
// every key; 5 closes at every fifth).
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "screen/key_reader.h"
#include "shell/startup.h"
#include "store/config.h"
#include "store/index_file.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>;  // relative path -> bytes

// Every file under `root` but the hidden lock files of held directories.
Tree Disk(const fs::path& root) {
  Tree tree;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    if (e.path().filename() == ".veln.lock") continue;
    tree[fs::relative(e.path(), root).generic_string()] = Slurp(e.path());
  }
  return tree;
}

std::string CardBytes(const Card& card) {
  std::string bytes;
  for (const auto& field : card) bytes += field + "\r\n";
  return bytes;
}

// Cards whose fields say where they came from: "<tag><card>-<field>".
std::string TaggedIndexFile(const std::string& tag) {
  std::string out;
  for (int c = 0; c < kCardCount; ++c)
    for (int f = 0; f < kFieldCount; ++f)
      out += tag + std::to_string(c) + "-" + std::to_string(f) + "\r\n";
  return out;
}

// Four directories under one root: D: the data directory the configuration
// names at first, E: another one free to move to, H: one that another
// program holds, P: the program's with VELN_T.INI.
class Directories {
 public:
  Directories() {
    for (const char* d : {"d", "e", "held", "prog"}) fs::create_directories(root() / d);
    Spit(root() / "prog" / "VELN_T.INI", "[Veln_T]\r\nDATA=D:\\\r\n\r\n");
    Spit(root() / "d" / "ADRS_J2.DAT", TaggedIndexFile("dj"));
    Spit(root() / "d" / "ADRS_A2.DAT", TaggedIndexFile("da"));
    Spit(root() / "e" / "ADRS_J2.DAT", TaggedIndexFile("ej"));
    Spit(root() / "held" / "ADRS_J2.DAT", TaggedIndexFile("hj"));
    held_ = holder_.files.LockDirectory("H:\\", "veln");
    if (!held_.lock) std::abort();
  }

  const fs::path& root() const { return dir_.path(); }
  std::map<char, fs::path> Drives() const {
    return {{'D', root() / "d"}, {'E', root() / "e"}, {'H', root() / "held"}, {'P', root() / "prog"}};
  }

 private:
  ScratchDir dir_;
  HeadlessMachine holder_{{{'H', dir_.path() / "held"}}};
  LockOutcome held_;
};

// What the program holds when the console closes, and the disk then.
struct AtClose {
  bool taken = false;
  bool card_view = false;
  std::string table;  // rows 0-63 as an index file
  std::string index_file_path;
  std::string loaded_path;
  bool unread = false;
  std::string data_directory;
  bool cut_unpasted = false;
  std::string cut_card;
  Tree disk;
};

struct Script {
  const char* name;
  const char* command_tail;
  std::vector<std::string> keys;
  // Where the configuration names the data directory after the whole script.
  const char* data_directory_after;
  // A run before the script's, whole, on the same directories (the
  // encryption before a decryption).
  const char* before_tail = nullptr;
  std::vector<std::string> before_keys = {};
};

void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

std::vector<std::string> Cat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::vector<std::string> Repeat(std::string_view key, int n) {
  return std::vector<std::string>(static_cast<std::size_t>(n), std::string(key));
}

// P, the entry cleared (the old value is at most three characters), `dir`, RETURN.
std::vector<std::string> MoveTo(const char* dir) {
  return Cat({{"P"}, Repeat(keys::kDel, 3), TypeKeys(dir), {keys::kReturn}});
}

// RETURN on the selected card, RETURN into its name, `text` typed in front
// of it, RETURN, then ESC.
std::vector<std::string> EditName(const char* text) {
  return Cat({{keys::kReturn, keys::kReturn}, TypeKeys(text), {keys::kReturn, keys::kEsc}});
}

const std::vector<Script>& Scripts() {
  static const std::vector<Script> scripts = {
      {"FieldEditing",
       "",
       Cat({EditName("山田"), {keys::kDown}, {keys::kReturn, keys::kDown, keys::kReturn},
            TypeKeys("03"), {keys::kReturn, keys::kEsc, "q"}}),
       "D:\\"},
      {"CutCopyPaste",
       "",
       Cat({{keys::kF7, keys::kDown, keys::kF8, keys::kF9, keys::kF7}, EditName("x"), {"q"}}),
       "D:\\"},
      {"ListViewCutAndSwitch",
       "",
       Cat({{"L", keys::kDown, keys::kDown, keys::kF7, "F", keys::kDown, keys::kReturn, keys::kF9,
             keys::kF7, keys::kEsc},
            EditName("z"), {"q"}}),
       "D:\\"},
      {"IndexFiles",
       "",
       Cat({EditName("甲"), {"F", keys::kDown, keys::kReturn}, EditName("乙"),
            {"f", keys::kUp, keys::kEsc, "F", keys::kUp, keys::kReturn, "q"}}),
       "D:\\"},
      // A card cut, the move to a held directory refused (the message waits
      // for a key), then a move to a free one with the card still cut.
      {"DataDirectoryHeldThenFree",
       "",
       Cat({{keys::kF7}, MoveTo("H:\\"), {"x"}, EditName("移"), MoveTo("E:\\"), {keys::kF7},
            MoveTo("NONE:\\"), {"x", keys::kF9, "q"}}),
       "E:\\"},
      {"Search",
       "",
       Cat({EditName("探"), {"S"}, TypeKeys("1-0"), {keys::kReturn, "y", "y", "n"}, {"s"},
            Repeat(keys::kDel, 3), TypeKeys("探"), {keys::kReturn, "y", "x", "q"}}),
       "D:\\"},
      {"Exports",
       "",
       Cat({EditName("出"), {keys::kF7, "T", "1", "x", "T", "2", "x", "T", "3", "x", "t", keys::kEsc,
                              "q"}}),
       "D:\\"},
      {"QuitAsked", "", Cat({{keys::kF7, keys::kEsc, "n", keys::kEsc, "y"}}), "D:\\"},
      {"Encryption", "/E", Cat({TypeKeys("35"), {keys::kReturn, "x"}}), "D:\\"},
      {"Decryption", "/D", Cat({TypeKeys("35"), {keys::kReturn, "x"}}), "D:\\", "/E",
       Cat({TypeKeys("35"), {keys::kReturn, "x"}})},
  };
  return scripts;
}

class ClosedConsole : public ::testing::TestWithParam<Script> {
 protected:
  // Runs the script on fresh directories; the console closes at key
  // `close_at` (counted from 0), or never. Returns the exit code (-1: the
  // script ran out) and fills `at` when it closed.
  int Run(const Directories& dirs, std::optional<int> close_at, AtClose& at, int* keys_asked) {
    if (GetParam().before_tail) {
      HeadlessMachine before(dirs.Drives());
      before.process.program_path = "P:\\VELN";
      before.process.command_tail = GetParam().before_tail;
      for (const auto& k : GetParam().before_keys) before.keyboard.Push(k);
      State s(before.machine());
      EXPECT_EQ(RunScript(s), 0) << "the run before the script";
    }
    HeadlessMachine hm(dirs.Drives());
    hm.process.program_path = "P:\\VELN";
    hm.process.command_tail = GetParam().command_tail;
    for (const auto& k : GetParam().keys) hm.keyboard.Push(k);
    State s(hm.machine());
    int asked = 0;
    hm.keyboard.before_key = [&] {
      if (close_at && asked == *close_at) {
        at.taken = true;
        at.card_view = s.CardViewRunning;
        at.table = FormatIndexFile(s.CardTable);
        at.index_file_path = s.IndexFilePath;
        at.loaded_path = s.IndexFileLoaded.path;
        at.unread = s.IndexFileUnread;
        at.data_directory = s.DataDirectory;
        at.cut_unpasted = s.ClipboardUnpasted;
        at.cut_card = CardBytes(s.CardClipboard);
        at.disk = Disk(dirs.root());
        throw ConsoleClosed{};
      }
      ++asked;
    };
    std::string report;
    int code;
    try {
      code = RunVeln(s, report);
    } catch (const ScriptEnded&) {
      code = -1;
    }
    EXPECT_EQ(report, "") << "the close-save failed";
    if (keys_asked) *keys_asked = asked;
    return code;
  }
};

// The host path (relative to the root) of a DOS path on the drives above.
std::optional<std::string> Relative(std::string_view dos) {
  static const std::map<std::string, std::string> drives = {
      {"D:\\", "d/"}, {"E:\\", "e/"}, {"H:\\", "held/"}, {"P:\\", "prog/"}};
  for (const auto& [prefix, dir] : drives)
    if (dos.starts_with(prefix)) return dir + std::string(dos.substr(prefix.size()));
  return std::nullopt;
}

TEST_P(ClosedConsole, AtEveryKeyTheCloseSaveFindsEverythingSettled) {
  const Script& script = GetParam();
  int total = 0;
  {
    // The whole script first: it must be used up by a program that ends,
    // with the configuration naming the directory it moved to.
    Directories dirs;
    AtClose unused;
    const int code = Run(dirs, std::nullopt, unused, &total);
    EXPECT_EQ(code, 0) << "the script did not end the program";
    EXPECT_EQ(total, static_cast<int>(script.keys.size())) << "keys left over or asked for";
    EXPECT_EQ(DataDirectoryFromConfig(Slurp(dirs.root() / "prog" / "VELN_T.INI")),
              script.data_directory_after);
  }
  const int step = static_cast<int>(std::max(1L, EnvLong("VELN_CLOSE_EVERY", 1)));
  for (int k = 0; k < total; k += step) {
    SCOPED_TRACE("closed at key " + std::to_string(k));
    Directories dirs;
    AtClose at;
    Run(dirs, k, at, nullptr);
    ASSERT_TRUE(at.taken);
    ExpectNoTemporaryFiles(dirs.root());
    Tree after = Disk(dirs.root());
    Tree expected = at.disk;
    if (at.card_view) {
      // The directory the configuration names when the console closes is
      // the store's, and the table belongs to a file there.
      const std::string configured =
          DataDirectoryFromConfig(at.disk.at("prog/VELN_T.INI"));
      EXPECT_EQ(at.data_directory, configured) << "the store names another directory";
      EXPECT_EQ(at.loaded_path, at.index_file_path) << "the table is not the file's";
      const std::string name = at.index_file_path.substr(
          std::min(at.index_file_path.size(), configured.size()));
      EXPECT_EQ(at.index_file_path, DataFilePath(configured, name));
      EXPECT_NE(std::find(IndexFileNames().begin(), IndexFileNames().end(), name),
                IndexFileNames().end())
          << at.index_file_path << " is no index file";
      auto table_file = Relative(at.index_file_path);
      ASSERT_TRUE(table_file);
      if (!at.unread) {
        // A table unchanged since its load is not written: the file may
        // hold more than the table shows, so it is compared as cards.
        auto it = after.find(*table_file);
        ASSERT_NE(it, after.end()) << "no " << *table_file;
        CardRows on_disk{};
        ParseIndexFileInto(it->second, on_disk);
        EXPECT_EQ(FormatIndexFile(on_disk), at.table) << "the table is not in " << *table_file;
        expected[*table_file] = it->second;
      }
      auto cut_file = Relative(DataFilePath(configured, kCutCardFile));
      ASSERT_TRUE(cut_file);
      if (at.cut_unpasted) expected[*cut_file] = at.cut_card;
    }
    // Nothing else changed, anywhere.
    for (const auto& [path, bytes] : after) {
      auto it = expected.find(path);
      if (it == expected.end()) {
        ADD_FAILURE() << path << " was written by the close";
      } else if (it->second != bytes) {
        ADD_FAILURE() << path << " is not what the model says";
      }
    }
    for (const auto& [path, bytes] : expected)
      if (!after.contains(path)) ADD_FAILURE() << path << " is missing";
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ClosedConsole, ::testing::ValuesIn(Scripts()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace veln::test
