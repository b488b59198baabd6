// Every write path of the address book against the faults of a real disk:
// full, its directory taken away while the program runs, the file made
// read-only, the file replaced by a directory. Each failure must show a
// message naming the file, keep every byte that was on disk and every card
// that was in memory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "screen/key_reader.h"
#include "shell/startup.h"
#include "store/index_file.h"
#include "support/card_fixtures.h"
#include "support/forwarding_files.h"
#include "support/full_disk.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

namespace fs = std::filesystem;

enum class Fault { kFullDisk, kDirectoryRemoved, kReadOnly, kDirectoryInPlace };

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::kFullDisk:
      return "full disk";
    case Fault::kDirectoryRemoved:
      return "directory removed";
    case Fault::kReadOnly:
      return "read-only file";
    case Fault::kDirectoryInPlace:
      return "directory in place of the file";
  }
  return "";
}

enum class Drive { kData, kProgram };

struct WritePath {
  const char* name;
  const char* command_tail;
  std::vector<std::string> before;   // keys up to the one that writes
  std::vector<std::string> trigger;  // the fault strikes as the last of these is read
  std::vector<std::string> after;    // keys that answer the failure
  Drive drive;
  const char* target;                // the file that cannot be written
  std::vector<const char*> written;  // files the path writes before the target
  bool crypt;                        // a whole-directory run: checked by decrypting again
};

std::vector<std::string> Chars(std::string_view text) {
  std::vector<std::string> out;
  for (char c : text) out.push_back(std::string(1, c));
  return out;
}

std::vector<std::string> Join(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const std::string kPassword = "w0rd";

std::vector<WritePath> WritePaths() {
  using namespace keys;
  const std::vector<std::string> cut = {kF7};  // card 1 cut: a change only memory holds
  const std::vector<std::string> entry = Join({Repeat(kDel, 8), Chars("D:\\SUB")});
  std::vector<WritePath> paths = {
      {"Q saves", "", cut, {"q"}, {"x"}, Drive::kData, "ADRS_J2.DAT", {}, false},
      {"ESC Y saves",
       "",
       Join({cut, {kEsc}}),
       {"y"},
       {"x"},
       Drive::kData,
       "ADRS_J2.DAT",
       {},
       false},
      {"F saves before switching",
       "",
       Join({cut, {"f", kDown}}),
       {kReturn},
       {"x"},
       Drive::kData,
       "ADRS_J2.DAT",
       {},
       false},
      {"F in the list view saves before switching",
       "",
       Join({cut, {"l", "f", kDown}}),
       {kReturn},
       {"x"},
       Drive::kData,
       "ADRS_J2.DAT",
       {},
       false},
      {"P saves the cards",
       "",
       Join({cut, {"p"}, entry}),
       {kReturn},
       {"x"},
       Drive::kData,
       "ADRS_J2.DAT",
       {},
       false},
      {"P writes the configuration",
       "",
       Join({cut, {"p"}, entry}),
       {kReturn},
       {"x"},
       Drive::kProgram,
       "VELN_T.INI",
       {"ADRS_J2.DAT"},
       false},
      {"T 1 list-format text",
       "",
       Join({cut, {"t"}}),
       {"1"},
       {"x"},
       Drive::kData,
       "ADRS_J2.TXT",
       {},
       false},
      {"T 2 CSV", "", Join({cut, {"t"}}), {"2"}, {"x"}, Drive::kData, "ADRS_J2.CSV", {}, false},
      {"T 3 address text",
       "",
       Join({cut, {"t"}}),
       {"3"},
       {"x"},
       Drive::kData,
       "JYUSHO.TXT",
       {},
       false},
      {"/E encryption",
       "/E",
       Chars(kPassword),
       {kReturn},
       {"x"},
       Drive::kData,
       "ADRS_J2.COD",
       {},
       true},
      {"/D decryption",
       "/D",
       Chars(kPassword),
       {kReturn},
       {"x"},
       Drive::kData,
       "ADRS_J2.DAT",
       {},
       true},
  };
  // The search saves the current file before it loads the others.
  paths.push_back({"S saves before searching",
                   "",
                   Join({cut, {"s"}, Chars("9-0")}),
                   {kReturn},
                   {"x"},
                   Drive::kData,
                   "ADRS_J2.DAT",
                   {},
                   false});
  return paths;
}

// Every ordinary file under a directory, by relative path.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), dir).string();
    // The filler of a full disk, and the lock file of a program still running.
    if (rel == ".filler" || rel == ".veln.lock") continue;
    out[rel] = Slurp(e.path());
  }
  return out;
}

// The old bytes of every file a path writes, so that "kept" means something.
void WriteOldFiles(const fs::path& data) {
  for (const char* name : {"ADRS_J2.TXT", "ADRS_J2.CSV", "JYUSHO.TXT"})
    std::ofstream(data / name, std::ios::binary) << "old " << name << "\r\n";
}

class Case {
 public:
  Case(const WritePath& path, Fault fault) : path_(path), fault_(fault) {}

  void Run() {
    std::unique_ptr<FullDisk> disk;
    fs::path data = p_.data.path();
    fs::path program = p_.program.path();
    if (fault_ == Fault::kFullDisk) {
      disk = std::make_unique<FullDisk>();
      if (!disk->available()) {
        skipped_ = disk->why_not();
        return;
      }
      if (path_.drive == Drive::kData) {
        data = disk->path();
        p_.hm.drive_map['D'] = data;
      } else {
        fs::copy_file(program / "VELN_T.INI", disk->path() / "VELN_T.INI");
        program = disk->path();
        p_.hm.drive_map['P'] = program;
      }
    }
    std::ofstream(data / "ADRS_J2.DAT", std::ios::binary) << TestProgram::NumberedIndexFile();
    std::ofstream(data / "ADRS_A2.DAT", std::ios::binary) << IndexFileOf(Seq(100, 163));
    fs::create_directories(data / "SUB");
    WriteOldFiles(data);
    if (path_.crypt) {
      originals_ = Snapshot(data);
      if (std::string_view(path_.command_tail) == "/D") {
        TestProgram e;
        e.hm.drive_map = p_.hm.drive_map;
        e.hm.drive_map['D'] = data;
        e.hm.drive_map['P'] = program;
        e.Type(kPassword).Keys({keys::kReturn, "x"});
        ASSERT_EQ(e.Run("/E"), 0);
      }
    }
    const fs::path dir = path_.drive == Drive::kData ? data : program;
    const fs::path target = dir / path_.target;
    if (fault_ == Fault::kReadOnly && !fs::exists(target))
      std::ofstream(target, std::ios::binary) << "old bytes of the target\r\n";

    std::vector<std::string> keys = Join({path_.before, path_.trigger, path_.after});
    for (const auto& k : keys) p_.hm.keyboard.Push(k);
    const std::size_t strike = path_.before.size() + path_.trigger.size();
    std::size_t handed = 0;
    std::string screens;
    fs::path kept_dir = dir;  // where the earlier files are to be found afterwards
    std::map<std::string, std::string> before;
    p_.hm.keyboard.before_key = [&] {
      if (handed >= strike) screens += p_.Rows(1, 25);
      if (++handed != strike) return;
      if (!path_.crypt) cards_ = CardsOf(p_.state.CardTable);
      if (fault_ == Fault::kDirectoryInPlace) {
        fs::remove(target);
        fs::create_directory(target);
      }
      before = Snapshot(dir);
      switch (fault_) {
        case Fault::kFullDisk:
          disk->Fill();
          break;
        case Fault::kDirectoryRemoved:
          kept_dir = dir.string() + ".gone";
          fs::rename(dir, kept_dir);
          break;
        case Fault::kReadOnly:
          chmod(target.c_str(), 0444);
          break;
        case Fault::kDirectoryInPlace:
          break;
      }
    };
    const int code = p_.Run(path_.command_tail);
    p_.hm.keyboard.before_key = nullptr;
    screens += p_.Rows(1, 25);
    ASSERT_GE(handed, strike) << "the path ended before its write";

    // A message names the file (the data directory and the file name).
    const std::string dos =
        std::string(path_.drive == Drive::kData ? "D:\\" : "P:\\") + path_.target;
    // With its directory gone the decryption finds nothing to decrypt and
    // names each encrypted file as missing.
    const std::string shown =
        fault_ == Fault::kDirectoryRemoved && path_.command_tail == std::string("/D")
            ? "D:\\ADRS_J2.COD"
            : dos;
    EXPECT_NE(screens.find(shown), std::string::npos) << "no message names " << shown << "\n"
                                                      << screens;

    // Every earlier byte is still on disk.
    auto after = Snapshot(kept_dir);
    for (const auto& [name, bytes] : before) {
      bool may_change = name == path_.target && fault_ == Fault::kDirectoryInPlace;
      for (const char* w : path_.written) may_change |= name == w;
      if (path_.crypt) may_change = true;  // checked below by decrypting
      if (may_change) continue;
      ASSERT_TRUE(after.count(name)) << name << " is gone";
      EXPECT_EQ(after[name], bytes) << name << " changed";
    }
    ExpectNoTemporaryFiles(kept_dir);

    if (path_.crypt) {
      EXPECT_EQ(code, fault_ == Fault::kDirectoryRemoved && path_.command_tail == std::string("/D")
                          ? 0
                          : 1);
      // With the fault cleared, decrypting gives back every index file.
      if (fault_ == Fault::kDirectoryRemoved) fs::rename(kept_dir, dir);
      if (fault_ == Fault::kFullDisk) fs::remove(dir / ".filler");
      if (fault_ == Fault::kReadOnly) chmod(target.c_str(), 0644);
      if (fault_ == Fault::kDirectoryInPlace) fs::remove(target);
      TestProgram d;
      d.hm.drive_map = p_.hm.drive_map;
      d.Type(kPassword).Keys({keys::kReturn, "x"});
      d.Run("/D");
      auto restored = Snapshot(dir);
      for (const auto& [name, bytes] : originals_) {
        if (!name.ends_with(".DAT")) continue;
        EXPECT_EQ(restored[name], bytes) << name << " not restored";
      }
      return;
    }
    // Every card is still in memory and the program still runs.
    EXPECT_EQ(code, -1) << "the program ended";
    EXPECT_EQ(CardsOf(p_.state.CardTable), cards_);
    EXPECT_EQ(p_.state.CurrentIndex, 0);
    EXPECT_EQ(p_.state.DataDirectory, "D:\\");
  }

 private:
  const WritePath& path_;
  Fault fault_;
  TestProgram p_;
  std::vector<int> cards_;
  std::map<std::string, std::string> originals_;

 public:
  std::string skipped_;  // why the case could not run
};

TEST(Faults, EveryWritePathKeepsTheDiskAndTheCards) {
  const auto paths = WritePaths();
  std::string skipped;
  for (const auto& path : paths) {
    for (Fault fault :
         {Fault::kFullDisk, Fault::kDirectoryRemoved, Fault::kReadOnly, Fault::kDirectoryInPlace}) {
      // The encryption creates its files: none can be read-only beforehand
      // (an encrypted file already there stops the run before any write).
      if (std::string_view(path.command_tail) == "/E" && fault == Fault::kReadOnly) continue;
      SCOPED_TRACE(std::string(path.name) + ", " + FaultName(fault));
      Case c(path, fault);
      c.Run();
      if (!c.skipped_.empty()) skipped = c.skipped_;
      if (HasFatalFailure()) return;
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << "full-disk cases not run: " << skipped;
}

}  // namespace
}  // namespace veln::test

namespace veln::test {
namespace {

// Start-up creates a missing configuration file; when it cannot, the
// program stops at once with the failure naming the file (the console
// reports it) and has written nothing anywhere.
TEST(Faults, AConfigurationThatCannotBeCreatedStopsTheStartNamingIt) {
  for (Fault fault : {Fault::kFullDisk, Fault::kDirectoryRemoved, Fault::kDirectoryInPlace}) {
    SCOPED_TRACE(FaultName(fault));
    TestProgram p;
    std::unique_ptr<FullDisk> disk;
    fs::path program = p.program.path();
    fs::remove(program / "VELN_T.INI");
    if (fault == Fault::kFullDisk) {
      disk = std::make_unique<FullDisk>();
      if (!disk->available()) continue;
      program = disk->path();
      p.hm.drive_map['P'] = program;
      disk->Fill();
    }
    if (fault == Fault::kDirectoryRemoved) fs::remove_all(program);
    if (fault == Fault::kDirectoryInPlace) fs::create_directory(program / "VELN_T.INI");
    p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
    try {
      p.Run();
      ADD_FAILURE() << "the start went on";
    } catch (const FileError& e) {
      EXPECT_EQ(e.dos_path, "P:\\VELN_T.INI");
      EXPECT_EQ(e.op, FileError::Op::kWrite);
    }
    EXPECT_FALSE(p.state.CardViewRunning);
    EXPECT_EQ(Snapshot(p.data.path()).size(), 1u);
    EXPECT_EQ(p.ReadData("ADRS_J2.DAT"), TestProgram::NumberedIndexFile());
    if (fs::exists(program)) ExpectNoTemporaryFiles(program);
  }
}

}  // namespace
}  // namespace veln::test

namespace veln::test {
namespace {

// Host files where reading one file fails with an input/output error.
class UnreadableFile : public ForwardingFiles {
 public:
  UnreadableFile(Files& real, std::string dos_path)
      : ForwardingFiles(real), path_(std::move(dos_path)) {}
  std::string ReadText(std::string_view p, std::size_t limit) override {
    if (p == path_) throw FileError(FileError::Op::kRead, std::string(p), EIO);
    return ForwardingFiles::ReadText(p, limit);
  }

 private:
  std::string path_;
};

// P to a directory whose index file cannot be read: the cards stay with
// their own file. When the console closes while that failure is shown,
// the cards are saved to their own file too, never over the unreadable one.
TEST(Faults, AFailedReloadAfterPKeepsTheCardsWithTheirOwnFile) {
  for (bool console_closes : {false, true}) {
    SCOPED_TRACE(console_closes ? "the console closes at the message"
                                : "a key answers the message");
    TestProgram p;
    p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
    fs::create_directory(p.DataPath("SUB"));
    const std::string other = IndexFileOf(Seq(100, 163));
    std::ofstream(p.DataPath("SUB") / "ADRS_J2.DAT", std::ios::binary) << other;
    UnreadableFile files(p.hm.files, "D:\\SUB\\ADRS_J2.DAT");
    State s(WithFiles(p.hm, files));
    std::vector<std::string> keys =
        Join({{keys::kF7, "p"}, Repeat(keys::kDel, 8), Chars("D:\\SUB"), {keys::kReturn}});
    for (const auto& k : keys) p.hm.keyboard.Push(k);
    p.hm.keyboard.Push("x");
    std::size_t handed = 0;
    std::string shown;
    p.hm.keyboard.before_key = [&] {
      if (++handed <= keys.size()) return;
      shown = p.Rows(24, 25);
      if (console_closes) throw ConsoleClosed{};
    };
    const int code = RunScript(s);
    EXPECT_NE(shown.find("D:\\SUB\\ADRS_J2.DAT を読み込めません"), std::string::npos) << shown;
    EXPECT_EQ(code, console_closes ? 0 : -1);
    const std::vector<int> cut = Cat({Seq(1, 63), {kEmpty}});
    EXPECT_EQ(CardsOf(p.ReadData("ADRS_J2.DAT")), cut);
    EXPECT_EQ(CardsOf(s.CardTable), cut);
    EXPECT_EQ(Snapshot(p.DataPath("SUB"))["ADRS_J2.DAT"], other);
    EXPECT_EQ(s.DataDirectory, "D:\\");
    EXPECT_EQ(s.IndexFilePath, "D:\\ADRS_J2.DAT");
    EXPECT_EQ(p.ReadConfigFile(), "[Veln_T]\r\nDATA=D:\\\r\n\r\n");
  }
}

}  // namespace
}  // namespace veln::test

namespace veln::test {
namespace {

// The first file cannot be read when the card view starts. The empty table
// the view starts with is never written over it, and the user can still
// go to another file or directory.
TEST(Faults, AFileThatCouldNotBeReadAtTheStartIsNeverOverwritten) {
  struct StartCase {
    const char* name;
    std::vector<std::string> keys;
    bool typed_card;  // a card is in the table when Q is pressed
    int code;
    int current_index;
    std::vector<int> cards;  // the table at the end
  };
  const std::vector<int> empty(kCardCount, kEmpty);
  const StartCase cases[] = {
      {"Q with the table untouched", {"x", "q"}, false, 0, 0, empty},
      {"Q with a card typed in: refused, then Q quits unsaved", {"x", "q", "q"}, true, 1, 0, {}},
      {"F to the next file", {"x", "f", keys::kDown, keys::kReturn}, false, -1, 1, Seq(100, 163)},
      {"P to another directory",
       Join({{"x", "p"}, Repeat(keys::kDel, 12), Chars("D:\\SUB"), {keys::kReturn}}), false, -1, 0,
       Seq(200, 263)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestProgram p;
    const std::string unread = TestProgram::NumberedIndexFile();
    p.WriteData("ADRS_J2.DAT", unread);
    p.WriteData("ADRS_A2.DAT", IndexFileOf(Seq(100, 163)));
    fs::create_directory(p.DataPath("SUB"));
    std::ofstream(p.DataPath("SUB") / "ADRS_J2.DAT", std::ios::binary)
        << IndexFileOf(Seq(200, 263));
    UnreadableFile files(p.hm.files, "D:\\ADRS_J2.DAT");
    State s(WithFiles(p.hm, files));
    for (const auto& k : c.keys) p.hm.keyboard.Push(k);
    std::size_t handed = 0;
    std::string shown;
    p.hm.keyboard.before_key = [&] {
      shown += p.Rows(24, 25);
      if (++handed == 2 && c.typed_card) s.CardTable[5][kName] = "typed";
    };
    const int code = RunScript(s);
    EXPECT_NE(shown.find("D:\\ADRS_J2.DAT を読み込めません"), std::string::npos);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(p.ReadData("ADRS_J2.DAT"), unread);
    EXPECT_EQ(s.CurrentIndex, c.current_index);
    if (!c.cards.empty()) {
      EXPECT_EQ(CardsOf(s.CardTable), c.cards);
    }
    if (c.typed_card) {
      EXPECT_NE(shown.find("D:\\ADRS_J2.DAT を書き込めません"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace veln::test
