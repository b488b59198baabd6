/*
 * Drives the address book with scripted keys on a simulated machine, then checks the selection,
 * screen, port log and data files left behind. A test queues its keys first and then runs. The run
 * stops when the program ends or the queue is empty. The before_key hook fires ahead of each key,
 * so it can photograph the screen or throw ConsoleClosed to act as a terminal that went away. The
 * close tests call RunVeln directly because they need its report as well as the exit code.
 */
#include "shell/card_view_loop.h"

#include <gtest/gtest.h>

#include <fstream>

#include "screen/key_reader.h"
#include "shell/startup.h"
#include "store/index_file.h"
#include "support/card_fixtures.h"
#include "support/forwarding_files.h"
#include "support/full_disk.h"
#include "support/test_program.h"

namespace veln {
namespace {

using test::Sj;
using test::TestProgram;

// The selected card is TopCard + SelectedSlot, and the view has slots 0 to 2. A down key moves the
// slot until it is 2 and only then scrolls: three downs give slots 1 and 2, then top 1, so card
// index 3 is selected. Up mirrors this from slot 0.
TEST(CardViewLoop, Scrolling) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    int top, slot;
  } cases[] = {
      {"start", {}, 0, 0},
      {"up at the top only redraws", {keys::kUp, keys::kLeft}, 0, 0},
      {"down twice stays in the screen", {keys::kDown, keys::kRight}, 0, 2},
      {"up from slot 1 moves the selection, not the view",
       {keys::kDown, keys::kUp, keys::kUp},
       0,
       0},
      {"down three times scrolls", {keys::kDown, keys::kDown, keys::kDown}, 1, 2},
      {"CTRL+X and CTRL+E are down and up", {"\x18", "\x18", "\x18", "\x05", "\x05", "\x05"}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram p;
    for (const auto& k : c.keys) p.hm.keyboard.Push(k);
    p.Run();
    EXPECT_EQ(p.state.TopCard, c.top);
    EXPECT_EQ(p.state.SelectedSlot, c.slot);
  }
}

TEST(CardViewLoop, SixtyThreeDownsSelectCard64AndASixtyFourthChangesNothing) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  for (int i = 0; i < 63; ++i) p.Keys({keys::kDown});
  p.Run();
  // Two of the 63 downs take the slot to 2 and the other 61 scroll. 61 + 2 = 63 is the zero-based
  // index of card 64, the last one.
  EXPECT_EQ(p.state.TopCard, 61);
  EXPECT_EQ(p.state.SelectedSlot, 2);
  EXPECT_EQ(p.hm.screen.RowBytes(17).substr(5, 2), "64");
  TextScreen before = p.hm.screen;

  TestProgram q;
  q.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  // The right arrow stands in for down here, so equal screens also show that both keys move alike
  // at the end of the table.
  for (int i = 0; i < 64; ++i) q.Keys({keys::kRight});
  q.Run();
  EXPECT_EQ(q.state.TopCard, 61);
  EXPECT_EQ(q.state.SelectedSlot, 2);
  EXPECT_TRUE(test::SameCells(q.hm.screen, before));
}

TEST(CardViewLoop, QuitQuestion) {
  struct Case {
    std::string answer;
    bool ends;
  } cases[] = {{"y", true},         {"Y", true},        {"n", false},
               {keys::kEsc, false}, {keys::kF1, false}, {"N", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answer));
    TestProgram p;
    std::string question;
    // The hook runs before the key is taken, so one pending key means that only the answer is left
    // and row 24 shows the question.
    p.hm.keyboard.before_key = [&] {
      if (p.hm.keyboard.Pending() == 1) question = p.Row(24);
    };
    p.Keys({keys::kEsc, c.answer});
    // Run gives -1 when the keys run out with the program still waiting, which is how an answer
    // that does not quit shows up.
    EXPECT_EQ(p.Run(), c.ends ? 0 : -1);
    EXPECT_NE(question.find("Ｖelnを終了します。"), std::string::npos);
    if (!c.ends) {
      EXPECT_NE(p.Row(24).find("ｺﾏﾝﾄﾞ"), std::string::npos);
      // The answer ran no command of its own: "n" is not the port key.
      EXPECT_TRUE(p.hm.ports.Log().empty());
    }
  }
}

TEST(CardViewLoop, QuittingSavesTheCurrentFile) {
  for (const char* way : {"q", "Q", "esc-y"}) {
    SCOPED_TRACE(way);
    TestProgram p;
    p.Keys({keys::kReturn, keys::kReturn}).Type("山田").Keys({keys::kReturn, keys::kEsc});
    if (std::string(way) == "esc-y") {
      p.Keys({keys::kEsc, "y"});
    } else {
      p.Keys({way});
    }
    EXPECT_EQ(p.Run(), 0);
    std::string saved = p.ReadData("ADRS_J2.DAT");
    // Two double-byte characters make 4 bytes, and CR LF brings the first field to 6.
    EXPECT_EQ(saved.substr(0, 6), Sj("山田") + "\r\n");
    // An empty book is 64 cards of 6 fields, each a bare CR LF: 64 * 6 * 2 = 768 bytes. The name
    // adds its 4.
    EXPECT_EQ(saved.size(), 768u + 4);
  }
}

TEST(CardViewLoop, KeysWithoutACommandDoNothing) {
  TestProgram p;
  p.Run();
  TextScreen before = p.hm.screen;
  TestProgram q;
  // The plain "x" is a different key from CTRL+X, which arrives as 0x18 and does scroll.
  q.Keys({keys::kF1, keys::kTab, keys::kRollUp, keys::kHelp, "1", "x", "Z", "\x82\x73" /* Ｔ */,
          "\x01"});
  q.Run();
  EXPECT_TRUE(test::SameCells(q.hm.screen, before));
  EXPECT_EQ(q.Beeps(), 0);
}

TEST(CardViewLoop, CommandInterpreterRebuildsTheView) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  p.hm.process.on_interpreter = [&] {
    // Whatever the interpreter left on the screen is cleared afterwards.
    p.hm.screen.Locate(10, 1);
    p.hm.screen.Write("C:\\>dir");
  };
  // Three downs reach top 1, slot 2, and the up then leaves top 1, slot 1. Both values are
  // nonzero, so a view rebuilt from the start of the book would be noticed.
  p.Keys({keys::kDown, keys::kDown, keys::kDown, keys::kUp, "h"});
  p.Run();
  EXPECT_EQ(p.hm.process.interpreter_runs, 1);
  EXPECT_EQ(p.state.TopCard, 1);
  EXPECT_EQ(p.state.SelectedSlot, 1);
  // The second program presses the same keys without "h", and its screen is what the first must
  // look like after the rebuild.
  TestProgram q;
  q.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  q.Keys({keys::kDown, keys::kDown, keys::kDown, keys::kUp});
  q.Run();
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(p.Row(r), q.Row(r)) << r;
  // ASSERT_EQ leaves the test at the first wrong cell, so a wrong colour does not print up to 21 *
  // 80 failures.
  for (int r = 3; r <= 23; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(p.ColourAt(r, c), q.ColourAt(r, c)) << r << "," << c;
}

TEST(PortKeys, AccessSequences) {
  using A = PortBank::Access;
  // An access is {is a write, port, value}. The select write must come before the read and again
  // before the write to 0x871E.
  const A select{true, 0xF6, 0xA0};
  struct Case {
    const char* key;
    std::uint8_t start;
    // "n" acts only when bit 0 is set and bit 7 is clear, and swaps the two: 0x5B (0101 1011)
    // becomes 0xDA (1101 1010), the other six bits untouched. "r" does the reverse. From any other
    // pair of bits the key reads the port and writes nothing back.
    std::vector<A> log;
  } cases[] = {
      {"n", 0x01, {select, {false, 0x871E, 0x01}, select, {true, 0x871E, 0x80}}},
      {"N", 0x5B, {select, {false, 0x871E, 0x5B}, select, {true, 0x871E, 0xDA}}},
      {"n", 0x00, {select, {false, 0x871E, 0x00}}},
      {"n", 0x80, {select, {false, 0x871E, 0x80}}},
      {"n", 0x81, {select, {false, 0x871E, 0x81}}},
      {"r", 0x80, {select, {false, 0x871E, 0x80}, select, {true, 0x871E, 0x01}}},
      {"R", 0xDA, {select, {false, 0x871E, 0xDA}, select, {true, 0x871E, 0x5B}}},
      {"r", 0x00, {select, {false, 0x871E, 0x00}}},
      {"r", 0x01, {select, {false, 0x871E, 0x01}}},
      {"r", 0x81, {select, {false, 0x871E, 0x81}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " from " + std::to_string(c.start));
    TestProgram p;
    p.hm.ports.Preset(0x871E, c.start);
    p.Keys({c.key});
    p.Run();
    EXPECT_EQ(p.hm.ports.Log(), c.log);
    EXPECT_EQ(p.Beeps(), 0);
  }
}

TEST(CardViewLoop, AFailedSaveOnQuitKeepsTheProgramAndTheCards) {
  test::FullDisk disk;
  VELN_REQUIRE_FULL_DISK(disk);
  TestProgram p;
  p.hm.drive_map['F'] = disk.path();
  // The configuration points the data directory at drive F, so the program loads from and saves to
  // the small disk.
  p.WriteConfigFile("[Veln_T]\r\nDATA=F:\\\r\n\r\n");
  std::string old = TestProgram::NumberedIndexFile();
  {
    std::ofstream out(disk.path() / "ADRS_J2.DAT", std::ios::binary);
    out << old;
  }
  // The disk is filled only after the old index file is on it, since that file has to be there to
  // load and to survive the failed save.
  disk.Fill();
  std::vector<std::string> screens;
  // One snapshot is taken per key, so counting back from the end of the list finds the screen a
  // late key was answering.
  p.hm.keyboard.before_key = [&] { screens.push_back(p.Row(24) + "|" + p.Row(25)); };
  // Edit card 1's name to something longer than it was, then quit: the save
  // cannot be written. Another key goes back; Q at the question quits unsaved.
  p.Keys({keys::kReturn, keys::kReturn, keys::kDel, keys::kDel, keys::kDel})
      .Type("NNNNNNNNNNNNNNNN")
      .Keys({keys::kReturn, keys::kEsc, "q", "x", keys::kDown, "q", "Q"});
  EXPECT_EQ(p.Run(), 1);
  // The last four keys are "x", down, "q" and "Q". Their snapshots are the last four, so size - 4
  // is the screen before "x", where the failed save is being reported.
  const std::string& failed = screens[screens.size() - 4];  // before "x"
  EXPECT_NE(failed.find("F:\\ADRS_J2.DAT を書き込めません（ﾃﾞｨｽｸがいっぱいです）"),
            std::string::npos)
      << failed;
  EXPECT_NE(failed.find("保存せずに終了"), std::string::npos);
  EXPECT_NE(screens[screens.size() - 3].find("ｺﾏﾝﾄﾞ"), std::string::npos);  // back, before ↓
  EXPECT_EQ(p.state.SelectedSlot, 1);  // the ↓ worked: the program went on
  EXPECT_EQ(p.state.CardTable[0][0], "NNNNNNNNNNNNNNNN");
  std::ifstream in(disk.path() / "ADRS_J2.DAT", std::ios::binary);
  std::string on_disk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A save that fails must leave the earlier file whole, byte for byte, not cut short.
  EXPECT_EQ(on_disk, old);
}

// The console closes after `keys` (at the next wait for a key).
int RunThenClose(TestProgram& p, const std::vector<std::string>& keys) {
  for (const auto& k : keys) p.hm.keyboard.Push(k);
  p.hm.keyboard.Push("x");  // never handed: the console closes first
  std::size_t handed = 0;
  p.hm.keyboard.before_key = [&] {
    // The hook lets keys.size() keys through and throws at the next wait: with four keys, the
    // fifth call throws. The extra "x" keeps the queue from running empty first, which would end
    // the script instead of closing the console.
    if (++handed > keys.size()) throw ConsoleClosed{};
  };
  std::string report;
  int code = RunVeln(p.state, report);
  // The hook refers to locals of this function, and callers may start the program again on the
  // same machine, so it must not outlive the call.
  p.hm.keyboard.before_key = nullptr;
  EXPECT_EQ(report.empty(), code == 0) << report;
  return code;
}

// A card cut and not pasted when the console closes is kept in
// VELN_CUT.DAT in the data directory; the next start takes it back onto
// the clipboard (F9 pastes it), says so, and deletes the file. A card that
// is in the table anyway (pasted, or only copied) leaves no file.
TEST(CardViewLoop, ACutCardOutlivesAClosedConsole) {
  using test::CardsOf;
  using test::Cat;
  using test::IndexFileOf;
  using test::Seq;
  const std::string kept = "3-0\r\n3-1\r\n3-2\r\n3-3\r\n3-4\r\n3-5\r\n";
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    const char* recovery;  // VELN_CUT.DAT afterwards, or nullptr for none
  } const cases[] = {
      {"cut", {keys::kDown, keys::kDown, keys::kDown, keys::kF7}, kept.c_str()},
      {"cut in the list view",
       {"l", keys::kDown, keys::kDown, keys::kDown, keys::kF7},
       kept.c_str()},
      {"cut, then pasted", {keys::kDown, keys::kDown, keys::kDown, keys::kF7, keys::kF9}, nullptr},
      {"cut, then another copied",
       {keys::kDown, keys::kDown, keys::kDown, keys::kF7, keys::kF8},
       nullptr},
      {"copied", {keys::kDown, keys::kDown, keys::kDown, keys::kF8}, nullptr},
      {"an empty card cut",
       {keys::kDown, keys::kDown, keys::kDown, keys::kDown, keys::kF7},
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram p;
    // Cards 0 to 3 are filled. Three downs therefore select the last filled card, and a fourth
    // selects an empty one, which is not worth a recovery file.
    p.WriteData("ADRS_J2.DAT", IndexFileOf(Seq(0, 3)));
    EXPECT_EQ(RunThenClose(p, c.keys), 0);
    EXPECT_EQ(p.DataExists("VELN_CUT.DAT"), c.recovery != nullptr);
    if (!c.recovery) continue;
    EXPECT_EQ(p.ReadData("VELN_CUT.DAT"), c.recovery);
    // The cut has reached the index file too: cards 0 to 2 remain and 3 + 61 makes the full 64.
    EXPECT_EQ(CardsOf(p.ReadData("ADRS_J2.DAT")),
              Cat({Seq(0, 2), std::vector<int>(61, test::kEmpty)}));

    // The next start: the notice, then F9 on card 1 and Q.
    State next(p.hm.machine());
    ConnectViews(next);
    std::string notice;
    p.hm.keyboard.before_key = [&] {
      // Only the first text seen is kept, because later keys redraw these rows.
      if (notice.empty()) notice = p.Rows(24, 25);
    };
    for (const auto& k : {std::string("x"), std::string(keys::kF9), std::string("q")})
      p.hm.keyboard.Push(k);
    EXPECT_EQ(test::RunScript(next), 0);
    EXPECT_NE(notice.find("切り取ったままのｶｰﾄﾞをｸﾘｯﾌﾟﾎﾞｰﾄﾞに戻しました"), std::string::npos)
        << notice;
    EXPECT_FALSE(p.DataExists("VELN_CUT.DAT"));
    // F9 inserts at the selected first row and moves the others down: 1 + 3 + 60 = 64 cards, with
    // the cut card back in the book.
    EXPECT_EQ(CardsOf(p.ReadData("ADRS_J2.DAT")),
              Cat({{3}, Seq(0, 2), std::vector<int>(60, test::kEmpty)}));
  }
}

// Host files on which writing one file fails (a full disk).
class UnwritableFile : public test::ForwardingFiles {
 public:
  UnwritableFile(Files& inner, std::string dos_path)
      : ForwardingFiles(inner), path_(std::move(dos_path)) {}
  using ForwardingFiles::Replace;
  void Replace(std::string_view p, std::string_view bytes, const ReplaceOptions& options) override {
    // The path must match exactly as the program spells it. ENOSPC is what makes the message say
    // that the disk is full.
    if (p == path_) throw FileError(FileError::Op::kWrite, std::string(p), ENOSPC);
    ForwardingFiles::Replace(p, bytes, options);
  }

 private:
  std::string path_;
};

// What a closed console could not keep is reported, file by file, and the
// program ends with status 1.
TEST(CardViewLoop, WhatAClosedConsoleCouldNotKeepIsReported) {
  for (const char* unwritable : {"D:\\VELN_CUT.DAT", "D:\\ADRS_J2.DAT"}) {
    SCOPED_TRACE(unwritable);
    TestProgram p;
    p.WriteData("ADRS_J2.DAT", test::IndexFileOf(test::Seq(0, 3)));
    UnwritableFile files(p.hm.files, unwritable);
    // This State works through the failing files, so p.state plays no part here. Reads and the
    // other writes still reach the same directory.
    State s(test::WithFiles(p.hm, files));
    ConnectViews(s);
    p.hm.keyboard.Push(keys::kF7);
    p.hm.keyboard.Push("x");  // never handed: the console closes first
    std::size_t handed = 0;
    p.hm.keyboard.before_key = [&] {
      if (++handed > 1) throw ConsoleClosed{};
    };
    std::string report;
    EXPECT_EQ(RunVeln(s, report), 1);
    EXPECT_NE(report.find(std::string(unwritable) + Sj(" を書き込めません（ﾃﾞｨｽｸがいっぱいです）")),
              std::string::npos)
        << report;
    const bool card_lost = std::string(unwritable).ends_with("VELN_CUT.DAT");
    EXPECT_NE(
        report.find(Sj(card_lost ? "切り取ったｶｰﾄﾞは失われました" : "編集した内容は失われました")),
        std::string::npos)
        << report;
    // The two saves do not depend on each other: when the index file cannot be written, the cut
    // card is still kept.
    EXPECT_EQ(p.DataExists("VELN_CUT.DAT"), !card_lost);
  }
}

}  // namespace
}  // namespace veln
