#include "settings/data_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/sjis.h"
#include "screen/key_reader.h"
#include "store/config.h"
#include "store/index_file.h"
#include "support/forwarding_files.h"
#include "support/full_disk.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

namespace fs = std::filesystem;

// The whole configuration file as the command writes it, CRLF line ends and closing blank line
// included. Tests compare it byte for byte, so a change of layout in the writer has to be made
// here too.
std::string ConfigWith(std::string_view data_directory) {
  return "[Veln_T]\r\nDATA=" + std::string(data_directory) + "\r\n\r\n";
}

// An index file without any text: 64 cards of 6 fields, one line per field, gives 384 empty lines
// or 768 bytes.
std::string EmptyCards() {
  std::string out;
  for (int i = 0; i < 384; ++i) out += "\r\n";
  return out;
}

// The host files, with every write and read logged ("write D:\ADRS_J2.DAT")
// and any of them made to fail.
class SpyFiles : public ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;

  // Entries are UTF-8 and stand in call order. A failed operation is logged as well, because the
  // entry is added before the fault is asked for.
  std::vector<std::string> log;
  // Called before each write or read with the log entry; a non-zero result
  // makes the operation fail with that errno.
  std::function<int(const std::string&)> fault;

  // Text and binary reads share the word "read", so the expected logs do not depend on which of
  // the two the store uses. Operations that are not overridden in this class leave no entry.
  std::string ReadText(std::string_view p, std::size_t limit) override {
    Note("read", p, FileError::Op::kRead);
    return ForwardingFiles::ReadText(p, limit);
  }
  std::string ReadBinary(std::string_view p, std::size_t limit) override {
    Note("read", p, FileError::Op::kRead);
    return ForwardingFiles::ReadBinary(p, limit);
  }
  void Replace(std::string_view p, std::string_view bytes,
               const ReplaceOptions& options) override {
    Note("write", p, FileError::Op::kWrite);
    ForwardingFiles::Replace(p, bytes, options);
  }
  void AppendText(std::string_view p, std::string_view bytes,
                  std::string_view from) override {
    Note("append", p, FileError::Op::kWrite);
    ForwardingFiles::AppendText(p, bytes, from);
  }
  void Delete(std::string_view p) override {
    Note("delete", p, FileError::Op::kDelete);
    ForwardingFiles::Delete(p);
  }

 private:
  // Runs ahead of the forwarded call, so a fault throws before the host file is touched. The path
  // is converted to UTF-8 for the log only; the FileError carries the bytes as they were passed.
  void Note(const char* what, std::string_view p, FileError::Op op) {
    std::string entry = std::string(what) + " " + sjis::ToUtf8(p);
    log.push_back(entry);
    if (fault) {
      if (int error = fault(entry)) throw FileError(op, std::string(p), error);
    }
  }
};

// An address book on drive D: with index file 0 loaded and its first card
// edited but not saved; drive B: holds the directories "ADR", "  ADR" and
// "表" and a file "FILE.TXT"; the configuration file is on drive P:.
class DataDirectoryTest : public ::testing::Test {
 protected:
  DataDirectoryTest()
      : hm({{'D', d.path()}, {'B', b.path()}, {'P', prog.path()}}),
        spy(hm.files),
        s(WithFiles(hm, spy)) {
    for (const char* dir : {"ADR", "  ADR", "表"}) fs::create_directory(b.path() / dir);
    Spit(b.path() / "FILE.TXT", "x\r\n");
    Spit(prog.path() / "VELN_T.INI", ConfigWith("D:\\"));
    Spit(d.path() / "ADRS_J2.DAT", TestProgram::NumberedIndexFile());
    s.ConfigPath = "P:\\VELN_T.INI";
    s.DataDirectory = "D:\\";
    SetIndexFilePath(s, 0);
    LoadIndexFile(s, s.files());
    s.CardTable[0][0] = kEdit;
    spy.log.clear();
  }

  // Runs the command on keys that clear the entry (unless told not to), type
  // `utf8` and end with `end`, then `extra` keys for any failure shown.
  // Every key must be used up, and no more asked for.
  void Enter(std::string_view utf8, const std::string& end = keys::kReturn, int extra = 0,
             bool clear = true) {
    // The cursor starts on the first character of the entry, so one DEL for each character empties
    // it: three for "D:\". The count is in characters, not bytes, since one DEL removes a whole
    // two-byte character.
    if (clear)
      for (std::size_t i = 0; i < sjis::CharCount(s.DataDirectory); ++i)
        hm.keyboard.Push(keys::kDel);
    for (auto& k : TypeKeys(utf8)) hm.keyboard.Push(k);
    hm.keyboard.Push(end);
    for (int i = 0; i < extra; ++i) hm.keyboard.Push("x");
    try {
      SetDataDirectory(s);
    } catch (const ScriptEnded&) {
      ADD_FAILURE() << "the command asked for more keys than the test gave";
    }
    // Catches a command that returned early, for instance one that did not wait for a key after
    // showing a failure.
    EXPECT_EQ(hm.keyboard.Pending(), 0u) << "keys left over";
  }

  std::string Config() const { return Slurp(prog.path() / "VELN_T.INI"); }
  std::string DFile() const { return Slurp(d.path() / "ADRS_J2.DAT"); }
  std::string Row(int r) const { return RowText(hm.screen, r); }
  // The command summary is back on the guide lines (from column 3: column 2
  // still holds the first byte of the label's "［").
  void ExpectCommandSummary() const {
    EXPECT_NE(Row(24).find("< ｺﾏﾝﾄﾞ >> ↑↓:ｽｸﾛｰﾙ"), std::string::npos) << Row(24);
    EXPECT_NE(Row(25).find("P:設定"), std::string::npos) << Row(25);
  }

  // Declared ahead of the other members, and used by the constructor body to make the unsaved
  // edit.
  const std::string kEdit = Sj("編集した名前");
  ScratchDir d, b, prog;
  HeadlessMachine hm;
  SpyFiles spy;
  State s;
};

// The label takes 21 bytes: 11 for the half-width name, 4 for the two full-width brackets and 6
// for the blanks and the equals sign. The entry therefore begins at column 22.
TEST_F(DataDirectoryTest, DrawsTheLabelAndThePromptAndEditsAtColumn22) {
  std::string row24, row25;
  Colour label{}, entry{};
  int cursor_row = 0, cursor_column = 0;
  hm.keyboard.before_key = [&] {
    // Only the first key takes the snapshot; later ones would show the screen after editing had
    // begun.
    if (!row24.empty()) return;
    row24 = hm.screen.RowBytes(24);
    row25 = hm.screen.RowBytes(25);
    label = hm.screen.At(24, 1).colour;
    entry = hm.screen.At(24, 22).colour;
    cursor_row = hm.screen.CursorRow();
    cursor_column = hm.screen.CursorColumn();
  };
  hm.kanji.mode = 2;
  Enter("", keys::kEsc, 0, false);

  EXPECT_EQ(row24, sjis::Fit(Sj(" ［ ﾃﾞｰﾀﾃﾞｨﾚｸﾄﾘ ］ = D:\\"), 80));
  EXPECT_EQ(row25,
            sjis::Fit(Sj("   ﾃﾞｰﾀを置くﾃﾞｨﾚｸﾄﾘ名を入力して[RET]ｷｰを押して下さい。            "
                         "[ESC]:ｷｬﾝｾﾙ"),
                      80));
  EXPECT_EQ(label, (Colour{6, 0}));
  EXPECT_EQ(entry, (Colour{7, 0}));
  EXPECT_EQ(cursor_row, 24);
  EXPECT_EQ(cursor_column, 22);
  EXPECT_EQ(hm.kanji.set_calls, (std::vector<int>{0x8001}));
}

// Of the 60 letters typed, 56 fit and the other four ring the bell once each. The entry fills
// columns 22 to 77, which leaves three blanks up to column 80.
TEST_F(DataDirectoryTest, TheEntryIsLimitedTo56Bytes) {
  std::string row24;
  hm.keyboard.before_key = [&] {
    // The hook runs before the key is taken, so one pending key means that all the letters are in
    // and only ESC is left.
    if (hm.keyboard.Pending() == 1) row24 = hm.screen.RowBytes(24);
  };
  Enter(std::string(60, 'A'), keys::kEsc);
  EXPECT_EQ(row24.substr(21), std::string(56, 'A') + "   ");
  EXPECT_EQ(hm.bell.rings, 4);
}

// The typed text and the value differ where the command adds a backslash or drops blanks. The host
// directory is given apart because the typed case may differ from the name on disk, as in "b:\adr"
// for "ADR".
struct Accepted {
  const char* typed;     // UTF-8
  const char* value;     // the DataDirectory it gives
  const char* host_dir;  // under drive B's directory
};

class AcceptedEntry : public DataDirectoryTest, public ::testing::WithParamInterface<Accepted> {};

// The order in the log is the point: the old file is saved first, while the table still holds its
// cards, then the configuration is written, and only then is the table replaced. The new file is
// read twice because it does not exist at first: the first read finds nothing, the write creates
// it empty, and the second read loads it.
TEST_P(AcceptedEntry, SavesTheCardsThenStoresTheValueAndLoadsTheFileFromIt) {
  const Accepted& c = GetParam();
  const std::string value = Sj(c.value);
  const fs::path new_file = b.path() / c.host_dir / "ADRS_J2.DAT";
  Enter(c.typed);

  EXPECT_EQ(s.DataDirectory, value);
  EXPECT_EQ(Config(), ConfigWith(value));
  EXPECT_EQ(s.IndexFilePath, value + "ADRS_J2.DAT");
  EXPECT_EQ(Slurp(new_file), EmptyCards()) << "created empty where it was missing";
  EXPECT_EQ(s.CardTable[0][0], "");
  // The edit went to the file it was made in before the table was replaced.
  EXPECT_EQ(DFile().substr(0, kEdit.size() + 2), kEdit + "\r\n");
  // Built from the UTF-8 form and not from the converted value above, because the log holds UTF-8
  // paths.
  const std::string in_new = std::string(c.value) + "ADRS_J2.DAT";
  // The new file is looked for, made where it is missing, and read.
  EXPECT_EQ(spy.log, (std::vector<std::string>{"write D:\\ADRS_J2.DAT", "write P:\\VELN_T.INI",
                                               "read " + in_new, "write " + in_new,
                                               "read " + in_new}));
  ExpectCommandSummary();
}

// An empty host directory stands for the root of drive B. "B:" gets its backslash and becomes the
// root "B:\", which is tested as it is and so is accepted.
INSTANTIATE_TEST_SUITE_P(
    Entries, AcceptedEntry,
    ::testing::Values(Accepted{"B:\\ADR", "B:\\ADR\\", "ADR"},
                      Accepted{"B:\\ADR\\", "B:\\ADR\\", "ADR"},
                      Accepted{"b:\\adr", "b:\\adr\\", "ADR"}, Accepted{"B:", "B:\\", ""},
                      Accepted{"B:\\", "B:\\", ""},
                      // Trailing blanks, half- and full-width, go; blanks before the name stay.
                      Accepted{"B:\\ADR  　 ", "B:\\ADR\\", "ADR"},
                      Accepted{"B:\\  ADR  ", "B:\\  ADR\\", "  ADR"},
                      // The second byte of 表 is 0x5C: it does not end the name.
                      Accepted{"B:\\表", "B:\\表\\", "表"}));

TEST_F(DataDirectoryTest, LoadsTheCurrentFileAsItIsThere) {
  Spit(d.path() / "ADRS_S2.DAT", EmptyCards());
  Spit(b.path() / "ADR" / "ADRS_S2.DAT", TestProgram::NumberedIndexFile());
  s.CurrentIndex = 3;
  s.TopCard = 20;
  s.SelectedSlot = 2;
  SetIndexFilePath(s, 3);
  LoadIndexFile(s, s.files());
  s.CardTable[5][1] = kEdit;
  Enter("B:\\ADR");

  EXPECT_EQ(s.IndexFilePath, "B:\\ADR\\ADRS_S2.DAT");
  EXPECT_EQ(s.CardTable[5][1], "5-1");
  EXPECT_EQ(Slurp(b.path() / "ADR" / "ADRS_S2.DAT"), TestProgram::NumberedIndexFile());
  EXPECT_EQ(Slurp(d.path() / "ADRS_S2.DAT").find(kEdit), 31u * 2) << "line 32: card 6, field 1";
  EXPECT_EQ(s.CurrentIndex, 3);
  EXPECT_EQ(s.TopCard, 20);
  EXPECT_EQ(s.SelectedSlot, 2);
  // The redrawn cards are those of the new file: card 23 in the last slot.
  EXPECT_NE(Row(18).find("22-0"), std::string::npos) << Row(18);
}

// With clear set to false and nothing typed, RETURN is pressed on the old value as it stands in
// the entry. The name becomes the suffix of the test name.
struct Kept {
  const char* name;
  const char* typed;
  bool clear;
};

class KeptValue : public DataDirectoryTest, public ::testing::WithParamInterface<Kept> {};

// A blank or unchanged entry does not return early: it goes through the same save, configuration
// write and reload as a new directory. The file is written anew with the DATA line only, so the
// comment and the OTHER key put in beforehand are gone afterwards.
TEST_P(KeptValue, RewritesTheConfigurationAndReloadsAfterSaving) {
  Spit(prog.path() / "VELN_T.INI", "; mine\r\n[Veln_T]\r\nDATA=D:\\\r\nOTHER=1\r\n");
  Enter(GetParam().typed, keys::kReturn, 0, GetParam().clear);

  EXPECT_EQ(s.DataDirectory, "D:\\");
  EXPECT_EQ(Config(), ConfigWith("D:\\"));
  EXPECT_EQ(s.CardTable[0][0], kEdit) << "saved, then read back";
  EXPECT_EQ(spy.log, (std::vector<std::string>{"write D:\\ADRS_J2.DAT", "write P:\\VELN_T.INI",
                                               "read D:\\ADRS_J2.DAT"}));
  ExpectCommandSummary();
}

INSTANTIATE_TEST_SUITE_P(Entries, KeptValue,
                         ::testing::Values(Kept{"Cleared", "", true},
                                           Kept{"OnlyBlanks", "  　 ", true},
                                           Kept{"Unchanged", "", false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class RefusedEntry : public DataDirectoryTest, public ::testing::WithParamInterface<const char*> {};

// A refusal still saves the cards, writes the configuration and reloads, all with the previous
// value, and the log shows no read or write in the refused directory. The message is checked
// twice: when the configuration is written, and again when the command waits for a key.
TEST_P(RefusedEntry, ShowsTheMessageAndKeepsThePreviousValue) {
  std::string row25_at_write;
  Colour colour_at_write{};
  // Used as a probe rather than to cause a failure: it looks at the screen just before the
  // configuration is written, and returning 0 lets the write go on.
  spy.fault = [&](const std::string& entry) {
    if (entry == "write P:\\VELN_T.INI") {
      row25_at_write = Row(25);
      colour_at_write = hm.screen.At(25, 3).colour;
    }
    return 0;
  };
  // The refusal is seen: it stands on row 25, over the redrawn cards, with
  // the bell, until a key is pressed.
  std::string row25_at_key, row4_at_key;
  // Starts at -1 so that a hook that never reached the waiting key cannot pass for a count of
  // rings.
  int rings_at_key = -1;
  int keys_asked = 0;
  // The keys that belong to the entry: the DELs, the typed characters and RETURN. For "B:\NONE"
  // that is 3 + 7 + 1 = 11, so the twelfth key asked for is the one that ends the message.
  std::size_t typed = sjis::CharCount(s.DataDirectory) + sjis::CharCount(GetParam()) + 1;
  hm.keyboard.before_key = [&] {
    if (++keys_asked != static_cast<int>(typed) + 1) return;
    row25_at_key = Row(25);
    row4_at_key = Row(4);
    rings_at_key = hm.bell.rings;
  };
  Enter(GetParam(), keys::kReturn, 1);

  EXPECT_TRUE(row25_at_write.starts_with("  指定のﾃﾞｨﾚｸﾄﾘがありません。設定しなおして下さい。"))
      << row25_at_write;
  EXPECT_EQ(colour_at_write, (Colour{7, 0}));
  EXPECT_TRUE(row25_at_key.starts_with("  指定のﾃﾞｨﾚｸﾄﾘがありません。設定しなおして下さい。 "))
      << row25_at_key;
  EXPECT_EQ(row25_at_key.find("P:設定"), std::string::npos) << row25_at_key;
  EXPECT_NE(row4_at_key.find(sjis::ToUtf8(kEdit)), std::string::npos) << "the cards redrawn";
  EXPECT_EQ(rings_at_key, 1);
  EXPECT_EQ(s.DataDirectory, "D:\\");
  EXPECT_EQ(s.IndexFilePath, "D:\\ADRS_J2.DAT");
  EXPECT_EQ(Config(), ConfigWith("D:\\"));
  EXPECT_EQ(s.CardTable[0][0], kEdit) << "no edit lost";
  EXPECT_EQ(DFile().substr(0, kEdit.size()), kEdit);
  EXPECT_EQ(spy.log, (std::vector<std::string>{"write D:\\ADRS_J2.DAT", "write P:\\VELN_T.INI",
                                               "read D:\\ADRS_J2.DAT"}));
  EXPECT_EQ(hm.bell.rings, 1);
  ExpectCommandSummary();
  // The key that ended the message is not used up: the card view gets it.
  EXPECT_EQ(ReadKey(s), "x");
}

// In order: a missing directory, a missing one below an existing one, a drive that is not mapped,
// leading blanks that stay part of the name, a file in place of a directory, and a lone backslash,
// which leaves nothing to test.
INSTANTIATE_TEST_SUITE_P(Entries, RefusedEntry,
                         ::testing::Values("B:\\NONE", "B:\\ADR\\NONE\\", "X:\\ADR", "  B:\\ADR",
                                           "B:\\FILE.TXT", "\\"));

// The last character is dropped, not the last byte: "C:\表" becomes "C:\" because both bytes of 表
// go together.
TEST(DirectoryTestName, DropsTheBackslashExceptAtADriveRoot) {
  struct Case {
    const char* value;
    const char* tested;
  } cases[] = {
      {"B:\\ADR\\", "B:\\ADR"},
      {"B:\\", "B:\\"},
      {".\\", "."},
      {"B:\\表\\", "B:\\表"},
      // A hand-written value without its backslash loses its last character.
      {"C:\\ADR", "C:\\AD"},
      {"C:\\表", "C:\\"},
      // Nothing to test: refused.
      {"", ""},
      {"\\", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryTestName(Sj(c.value)), Sj(c.tested)) << c.value;
  // A blank entry must stay empty and not turn into a lone backslash, so that it can be told from
  // a typed directory.
  EXPECT_EQ(DataDirectoryFromEntry(Sj(" 　 ")), "");
}

// ESC comes before any file work: the edit stays in memory unsaved, and neither the configuration
// nor either index file is touched.
TEST_F(DataDirectoryTest, EscChangesNothing) {
  const std::string config_before = Config();
  const std::string d_before = DFile();
  Enter("B:\\ADR", keys::kEsc);

  // The message may call front() on the log because gtest evaluates it only when the check fails,
  // and then the log has an entry.
  EXPECT_TRUE(spy.log.empty()) << spy.log.front();
  EXPECT_EQ(Config(), config_before);
  EXPECT_EQ(DFile(), d_before);
  EXPECT_FALSE(fs::exists(b.path() / "ADR" / "ADRS_J2.DAT"));
  EXPECT_EQ(s.DataDirectory, "D:\\");
  EXPECT_EQ(s.IndexFilePath, "D:\\ADRS_J2.DAT");
  EXPECT_EQ(s.CardTable[0][0], kEdit);
  EXPECT_NE(Row(4).find("編集した名前"), std::string::npos) << "the cards are redrawn: " << Row(4);
  ExpectCommandSummary();
}

// No key is scripted, so the command has to return before it draws, switches the kanji input or
// asks for input.
TEST_F(DataDirectoryTest, DoesNothingWhileFieldsAreEdited) {
  s.FieldEditActive = true;
  const TextScreen before = hm.screen;
  SetDataDirectory(s);
  EXPECT_TRUE(hm.screen == before);
  EXPECT_TRUE(spy.log.empty());
  EXPECT_TRUE(hm.kanji.set_calls.empty());
  EXPECT_EQ(s.DataDirectory, "D:\\");
}

// The log lists the operations expected up to and after the failure. d_saved tells whether the
// edit had reached D:\ADRS_J2.DAT by the end.
struct Failure {
  const char* name;
  std::vector<std::string> failing;  // log entries that fail, each once, in order
  std::vector<std::string> log;
  const char* config;  // the configuration file's value afterwards
  bool d_saved;
};

class FailingStep : public DataDirectoryTest, public ::testing::WithParamInterface<Failure> {};

// Whichever step fails, the state must end as it was before the command: old directory, old path
// and the full card table with its edit.
TEST_P(FailingStep, IsShownAndKeepsTheOldDirectoryAndTheCards) {
  const Failure& c = GetParam();
  const std::string config_before = Config();
  std::size_t next = 0;
  spy.fault = [&](const std::string& entry) {
    // Faults are used up in list order. In ReloadThenConfig the first configuration write passes,
    // because the write to B:\ADR is next in the list; once that has failed, the second
    // configuration write matches and fails too.
    if (next < c.failing.size() && entry == c.failing[next]) {
      ++next;
      return EROFS;
    }
    return 0;
  };
  std::vector<std::string> shown;
  hm.keyboard.before_key = [&] {
    // Once no more keys are pending than there are failures, the entry is finished and each
    // further key answers one failure message, so row 24 is captured once per message.
    if (hm.keyboard.Pending() <= c.failing.size()) shown.push_back(Row(24));
  };
  Enter("B:\\ADR", keys::kReturn, static_cast<int>(c.failing.size()));

  EXPECT_EQ(next, c.failing.size());
  ASSERT_EQ(shown.size(), c.failing.size());
  for (std::size_t i = 0; i < shown.size(); ++i) {
    // The path is what follows the first blank of the log entry: "write D:\ADRS_J2.DAT" gives
    // "D:\ADRS_J2.DAT".
    std::string file = c.failing[i].substr(c.failing[i].find(' ') + 1);
    EXPECT_NE(shown[i].find(file), std::string::npos) << shown[i];
    EXPECT_NE(shown[i].find("書き込み禁止"), std::string::npos) << shown[i];
  }
  EXPECT_EQ(spy.log, c.log);
  EXPECT_EQ(s.DataDirectory, "D:\\");
  EXPECT_EQ(s.IndexFilePath, "D:\\ADRS_J2.DAT");
  EXPECT_EQ(s.CardTable[0][0], kEdit);
  // A card without an edit is checked too, since a failed load must not leave the table emptied.
  EXPECT_EQ(s.CardTable[1][0], "1-0");
  EXPECT_EQ(Config(), ConfigWith(c.config));
  EXPECT_EQ(DFile().substr(0, kEdit.size()) == kEdit, c.d_saved);
  ExpectCommandSummary();
}

// A failed save ends the command before the configuration is written. A failed reload comes after
// that write, hence the second write of VELN_T.INI, which puts the old value back.
INSTANTIATE_TEST_SUITE_P(
    Steps, FailingStep,
    ::testing::Values(
        Failure{"Save", {"write D:\\ADRS_J2.DAT"}, {"write D:\\ADRS_J2.DAT"}, "D:\\", false},
        Failure{"Config",
                {"write P:\\VELN_T.INI"},
                {"write D:\\ADRS_J2.DAT", "write P:\\VELN_T.INI"},
                "D:\\",
                true},
        Failure{"Reload",
                {"write B:\\ADR\\ADRS_J2.DAT"},
                {"write D:\\ADRS_J2.DAT", "write P:\\VELN_T.INI", "read B:\\ADR\\ADRS_J2.DAT",
                 "write B:\\ADR\\ADRS_J2.DAT", "write P:\\VELN_T.INI"},
                "D:\\",
                true},
        // Putting the configuration back fails too: both are shown, once each,
        // and the file keeps the new value for the next start.
        Failure{"ReloadThenConfig",
                {"write B:\\ADR\\ADRS_J2.DAT", "write P:\\VELN_T.INI"},
                {"write D:\\ADRS_J2.DAT", "write P:\\VELN_T.INI", "read B:\\ADR\\ADRS_J2.DAT",
                 "write B:\\ADR\\ADRS_J2.DAT", "write P:\\VELN_T.INI"},
                "B:\\ADR\\",
                true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The same path as the Reload case, with the failure coming from a real disk instead of the spy.
// The directory is made before the disk is filled, and the failed creation must leave no index
// file behind.
TEST_F(DataDirectoryTest, ANewDirectoryOnAFullDiskKeepsTheOldOne) {
  FullDisk disk;
  VELN_REQUIRE_FULL_DISK(disk);
  fs::create_directory(disk.path() / "ADR");
  disk.Fill();
  hm.drive_map['F'] = disk.path();
  Enter("F:\\ADR", keys::kReturn, 1);

  EXPECT_EQ(s.DataDirectory, "D:\\");
  EXPECT_EQ(s.IndexFilePath, "D:\\ADRS_J2.DAT");
  EXPECT_EQ(Config(), ConfigWith("D:\\"));
  EXPECT_EQ(s.CardTable[0][0], kEdit);
  EXPECT_FALSE(fs::exists(disk.path() / "ADR" / "ADRS_J2.DAT"));
}

// Through the card view: P, a new directory, a card edited there, Q.
TEST(DataDirectoryCommand, MovesTheAddressBookToTheDirectoryTyped) {
  // Twelve keys are read: P, three DELs, six characters, RETURN and q. The hook counts from 0, so
  // 0 is the moment before P, with file 0 already loaded, and 11 the moment before q, with the new
  // file loaded.
  TestProgram p;
  ScratchDir b;
  fs::create_directory(b.path() / "ADR");
  p.hm.drive_map['B'] = b.path();
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  const std::string before = Sj("移る前"), after = Sj("移った後");
  int key = 0;
  p.hm.keyboard.before_key = [&] {
    if (key == 0) p.state.CardTable[0][0] = before;  // edited in D:\ before P
    if (key == 11) p.state.CardTable[1][0] = after;  // edited in B:\ADR\ before Q
    ++key;
  };
  p.Keys({"P", keys::kDel, keys::kDel, keys::kDel}).Type("B:\\ADR").Keys({keys::kReturn, "q"});
  EXPECT_EQ(p.Run(), 0);

  EXPECT_EQ(key, 12);
  EXPECT_EQ(p.ReadConfigFile(), ConfigWith("B:\\ADR\\"));
  std::string moved = Slurp(b.path() / "ADR" / "ADRS_J2.DAT");
  // Six empty lines for card 0, then the edited first field of card 1, then the rest of the empty
  // file without the seven lines (14 bytes) already accounted for.
  EXPECT_EQ(moved, "\r\n\r\n\r\n\r\n\r\n\r\n" + after + "\r\n" + EmptyCards().substr(14));
  std::string old_file = p.ReadData("ADRS_J2.DAT");
  EXPECT_EQ(old_file.substr(0, before.size() + 2), before + "\r\n");
  EXPECT_EQ(old_file.find(after), std::string::npos);
}

// The console closes while P waits for a key, after a card was cut: the
// old directory is still the one in force, so the cut card is kept there,
// where the configuration points and the next start looks for it, and
// never in the directory only tried (which another program may hold).
struct ClosedAtWait {
  const char* name;
  // Makes P wait for a key with E:\ tried: `p` runs on D:, `e` is E:'s directory.
  std::function<void(TestProgram& p, const fs::path& e)> set_up;
};

void PrintTo(const ClosedAtWait& c, std::ostream* os) { *os << c.name; }

class PClosedAtItsWait : public ::testing::TestWithParam<ClosedAtWait> {};

TEST_P(PClosedAtItsWait, KeepsTheCutCardInTheOldDirectory) {
  TestProgram p;
  ScratchDir e;
  p.hm.drive_map['E'] = e.path();
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  HeadlessMachine other({{'E', e.path()}});
  LockOutcome held;
  if (std::string(GetParam().name) == "Held") held = other.files.LockDirectory("E:\\", "veln");
  GetParam().set_up(p, e.path());
  // The key after RETURN is never handed out: the console closes instead.
  p.Keys({keys::kF7, "P", keys::kDel, keys::kDel, keys::kDel}).Type("E:\\").Keys({keys::kReturn, "x"});
  bool closed = false;
  std::string data_directory_at_wait;
  auto before = p.hm.keyboard.before_key;
  p.hm.keyboard.before_key = [&] {
    if (before) before();
    if (p.hm.keyboard.Pending() > 1) return;
    closed = true;
    data_directory_at_wait = p.state.DataDirectory;
    throw ConsoleClosed{};
  };
  p.Run();

  ASSERT_TRUE(closed);
  EXPECT_EQ(data_directory_at_wait, "D:\\");
  EXPECT_EQ(p.ReadData("VELN_CUT.DAT"), "0-0\r\n0-1\r\n0-2\r\n0-3\r\n0-4\r\n0-5\r\n");
  EXPECT_FALSE(fs::exists(e.path() / "VELN_CUT.DAT")) << "kept in the directory only tried";
  EXPECT_EQ(p.ReadConfigFile(), ConfigWith("D:\\"));
}

INSTANTIATE_TEST_SUITE_P(
    Waits, PClosedAtItsWait,
    ::testing::Values(
        // Another program holds E:\ (the hold is taken above): the message.
        ClosedAtWait{"Held", [](TestProgram&, const fs::path&) {}},
        // The cards cannot be saved where they came from: the failure.
        ClosedAtWait{"SaveFails",
                     [](TestProgram& p, const fs::path&) {
                       fs::permissions(p.DataPath("ADRS_J2.DAT"), fs::perms::owner_read);
                     }},
        // Another program wrote the file since: the question before overwriting.
        ClosedAtWait{"ChangedElsewhere",
                     [](TestProgram& p, const fs::path&) {
                       p.hm.keyboard.before_key = [&p, done = false]() mutable {
                         if (done) return;
                         done = true;
                         p.WriteData("ADRS_J2.DAT", EmptyCards());
                       };
                     }},
        // E:\'s file cannot be read: the failure, after the configuration is put back.
        ClosedAtWait{"SwitchFails",
                     [](TestProgram&, const fs::path& e) {
                       fs::create_directory(e / "ADRS_J2.DAT");
                     }}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A refused directory in the card view: the message and the bell, then the
// next key (here ↓) does what it does in the card view.
TEST(DataDirectoryCommand, TheKeyAfterARefusalActsAsUsual) {
  // Two DELs leave only the backslash of "D:\", which is refused. The fifth key, ↓, ends the
  // message and is then handed to the card view loop, which moves the selection to slot 1.
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  std::string row25_before_down;
  int key = 0;
  p.hm.keyboard.before_key = [&] {
    if (++key == 5) row25_before_down = p.Row(25);
  };
  p.Keys({"P", keys::kDel, keys::kDel, keys::kReturn, keys::kDown});
  EXPECT_EQ(p.Run(), -1);

  EXPECT_TRUE(row25_before_down.starts_with("  指定のﾃﾞｨﾚｸﾄﾘがありません。")) << row25_before_down;
  EXPECT_EQ(p.Beeps(), 1);
  EXPECT_EQ(p.state.SelectedSlot, 1) << "the key moved the selection";
  EXPECT_NE(p.Row(25).find("P:設定"), std::string::npos) << p.Row(25);
  EXPECT_EQ(p.ColourAt(10, 1), (Colour{0, 7})) << "the second card is shown selected";
}

// The edit is made before the first key, after the opening load, so it exists only in memory. The
// script ends without Q, so nothing saves it and the index file must still hold its original text.
TEST(DataDirectoryCommand, EscReturnsToTheCardViewWithTheEditsInMemory) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  const std::string config_before = p.ReadConfigFile();
  const std::string edit = Sj("山田");
  bool edited = false;
  p.hm.keyboard.before_key = [&] {
    if (!edited) p.state.CardTable[0][0] = edit;
    edited = true;
  };
  p.Keys({"p", "X", keys::kEsc});
  EXPECT_EQ(p.Run(), -1);

  EXPECT_EQ(p.ReadConfigFile(), config_before);
  EXPECT_EQ(p.ReadData("ADRS_J2.DAT"), TestProgram::NumberedIndexFile());
  EXPECT_EQ(p.state.CardTable[0][0], edit);
  EXPECT_NE(p.Row(4).find("山田"), std::string::npos) << p.Row(4);
  EXPECT_NE(p.Row(24).find("< ｺﾏﾝﾄﾞ >>"), std::string::npos) << p.Row(24);
}

}  // namespace
}  // namespace veln::test
