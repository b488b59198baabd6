// What the program says when a file cannot be had, and files of hostile
// size: every failure names what really happened, and no file is read
// further than the part that counts.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>

#include "platform/sjis.h"
#include "platform/host/host_process.h"
#include "screen/guide.h"
#include "screen/key_reader.h"
#include "shell/startup.h"
#include "store/index_file.h"
#include "support/full_disk.h"
#include "support/other_user.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t npos = std::string::npos;

// Rows 24 and 25 at every key the program waits for, and at its end.
std::string GuideRowsOf(TestProgram& p, const std::function<void()>& run) {
  // The rows are gathered before each key because a message may be overwritten by the time the
  // program ends, and the last screen alone would then miss it.
  std::string screens;
  p.hm.keyboard.before_key = [&] { screens += p.Rows(24, 25); };
  run();
  return screens + p.Rows(1, 25);
}

TEST(HonestReasons, LoadingAFileThatIsNoRegularFile) {
  // Each case puts something other than a regular file at the index file's path and gives the
  // reason the guide rows must show. Opening a FIFO with no writer can block and /dev/zero never
  // ends, so a program that simply read them would hang here.
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* reason;
  } cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0666), 0); },
       "ADRS_J2.DAT を読み込めません（通常のﾌｧｲﾙではありません）"},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
       "ADRS_J2.DAT を読み込めません（通常のﾌｧｲﾙではありません）"},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); },
       "ADRS_J2.DAT を読み込めません（ﾌｧｲﾙではなくﾃﾞｨﾚｸﾄﾘです）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram p;
    c.make(p.DataPath("ADRS_J2.DAT"));
    p.Keys({"x", "q"});
    // A file that cannot be loaded is reported but is no failure of the run: the exit code stays
    // 0.
    std::string shown = GuideRowsOf(p, [&] { EXPECT_EQ(p.Run(), 0); });
    EXPECT_NE(shown.find(c.reason), npos) << shown;
  }
}

TEST(HonestReasons, AFileThatMayNotBeReadSaysSo) {
  // Root is not held back by permission bits, so the refusal can be seen only when the program
  // runs as another user.
  VELN_REQUIRE_OTHER_USER(nobody);
  TestProgram p;
  // The other user must be able to get into both directories, so that the index file's mode 0600
  // is what refuses the read.
  for (const fs::path& dir : {p.data.path(), p.program.path()}) chmod(dir.c_str(), 0777);
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  chmod(p.DataPath("ADRS_J2.DAT").c_str(), 0600);
  ScratchDir out;
  chmod(out.path().c_str(), 0777);
  p.Keys({"x", "q"});
  const int code = RunAs(*nobody, [&] {
    std::string shown = GuideRowsOf(p, [&] { p.Run(); });
    // RunAs hands back just a number, so the screen text travels through a file in a directory the
    // other user may write to.
    Spit(out.path() / "shown", shown);
    return 0;
  });
  ASSERT_EQ(code, 0);
  const std::string shown = Slurp(out.path() / "shown");
  EXPECT_NE(shown.find("ADRS_J2.DAT を読み込めません（読むことが許されていません）"), npos)
      << shown;
}

TEST(HonestReasons, AReadOnlyMountIsNamedAsSuch) {
  FullDisk disk;
  VELN_REQUIRE_FULL_DISK(disk);
  TestProgram p;
  p.hm.drive_map['D'] = disk.path();
  // The index file has to be written before the remount below, after which nothing can be written
  // to the disk.
  Spit(disk.path() / "ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  ASSERT_EQ(mount(nullptr, disk.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << strerror(errno);
  // Typing into a field leaves a change to be saved, so the run tries to write the index file as
  // well as the CSV export asked for by the next keys. Both writes must name the read-only disk,
  // and the run ends with code 1.
  p.Keys({keys::kReturn, keys::kReturn}).Type("typed").Keys({keys::kReturn, keys::kEsc});
  p.Keys({"t", "2", "x", "q", "Q"});
  std::string shown = GuideRowsOf(p, [&] { EXPECT_EQ(p.Run(), 1); });
  mount(nullptr, disk.path().c_str(), nullptr, MS_REMOUNT, nullptr);
  EXPECT_NE(shown.find("ADRS_J2.CSV を書き込めません（書き込み禁止のﾃﾞｨｽｸです）"), npos) << shown;
  EXPECT_NE(shown.find("ADRS_J2.DAT を書き込めません（書き込み禁止のﾃﾞｨｽｸです）"), npos) << shown;
}

TEST(HonestReasons, AReadOnlyFileIsNamedAsSuch) {
  TestProgram p;
  p.WriteData("ADRS_J2.DAT", TestProgram::NumberedIndexFile());
  // No other user is asked for here, so the refusal is expected whoever runs the test, even root,
  // whom mode 0444 alone would not stop.
  chmod(p.DataPath("ADRS_J2.DAT").c_str(), 0444);
  p.Keys({keys::kReturn, keys::kReturn}).Type("typed").Keys({keys::kReturn, keys::kEsc});
  p.Keys({"q", "Q"});
  std::string shown = GuideRowsOf(p, [&] { EXPECT_EQ(p.Run(), 1); });
  EXPECT_NE(shown.find("ADRS_J2.DAT を書き込めません（読み取り専用のﾌｧｲﾙです）"), npos) << shown;
}

TEST(HonestReasons, AProgramDirectoryThatCannotBeSpelledIsNotCalledMissing) {
  TestProgram p;
  // 0xFF is no Shift-JIS character: the name cannot be had on the host.
  p.hm.process.program_path = "P:\\\xFF\\VELN";
  // The callback does nothing, so the report has to come from the program path itself. It is in
  // Shift-JIS and is converted before being compared with the UTF-8 text.
  RunOutcome out = RunVelnCaught(p.state, [] {});
  const std::string report = sjis::ToUtf8(out.report);
  EXPECT_NE(report.find("使えない文字を含む名前です"), npos) << report;
}

TEST(HonestReasons, AHostNameShiftJisCannotSpellIsNotTakenForAnother) {
  // "é" is no Shift-JIS character; its UTF-8 bytes read as Shift-JIS would be ﾃｩ.
  TestProgram p;
  p.hm.process.program_path = DosPathOf("/tmp/caf\xC3\xA9/veln");
  RunOutcome out = RunVelnCaught(p.state, [] {});
  const std::string report = sjis::ToUtf8(out.report);
  EXPECT_NE(report.find("使えない文字を含む名前です"), npos) << report;
}

TEST(HostileSizes, OutOfMemoryIsReportedInWords) {
  TestProgram p;
  // The exception stands in for real exhaustion. RunVelnCaught must turn it into exit code 1 and a
  // readable message, without the C++ type name showing through.
  RunOutcome out = RunVelnCaught(p.state, [] { throw std::bad_alloc(); });
  EXPECT_EQ(out.code, 1);
  EXPECT_EQ(out.report.find("bad_alloc"), npos) << out.report;
  EXPECT_NE(sjis::ToUtf8(out.report).find("ﾒﾓﾘが足りません"), npos) << out.report;
}

// Bytes this process has read from files since the last call.
class ReadCounter {
 public:
  // The starting count is taken once and never moved, so Since() gives the total from construction
  // on, however often it is called.
  ReadCounter() : start_(Now()) {}
  long long Since() const { return Now() - start_; }

 private:
  // The file holds pairs of a name and a number; rchar counts the bytes returned by read calls,
  // cached or not. Without the file this gives 0, and any bound would seem to be kept, which is
  // why the test using it skips in that case.
  static long long Now() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
      if (key == "rchar:") return value;
    return 0;
  }
  long long start_;
};

// Writes the meaningful start, then extends the file to `size`; the added part reads as zero
// bytes. A failed ASSERT leaves this helper but not the test that called it.
void MakeHuge(const fs::path& p, std::string_view start, off_t size) {
  Spit(p, start);
  ASSERT_EQ(truncate(p.c_str(), size), 0);
}

TEST(HostileSizes, OnlyWhatCountsIsRead) {
  if (!fs::exists("/proc/self/io")) GTEST_SKIP() << "no /proc/self/io to count the bytes read";
  constexpr off_t kHuge = off_t{1} << 30;  // sparse: it takes no room on the disk
  // 4 MiB, or 1/256 of the huge file: ample room for the run's other reads, yet far below reading
  // the file through.
  constexpr long long kBound = 4 << 20;
  {
    SCOPED_TRACE("an index file");
    TestProgram p;
    MakeHuge(p.DataPath("ADRS_J2.DAT"), TestProgram::NumberedIndexFile(), kHuge);
    p.Keys({"q"});
    // Created last before the run, so that reads made while setting up are not counted.
    ReadCounter read;
    EXPECT_EQ(p.Run(), 0);
    EXPECT_LT(read.Since(), kBound);
    // The last field of the last card shows that the bound did not cut off the part that counts.
    EXPECT_EQ(p.state.CardTable[63][5], "63-5");
  }
  {
    SCOPED_TRACE("the configuration file");
    TestProgram p;
    MakeHuge(p.program.path() / "VELN_T.INI", "[Veln_T]\r\nDATA=D:\\\r\n\r\n", kHuge);
    p.Keys({"q"});
    ReadCounter read;
    EXPECT_EQ(p.Run(), 0);
    EXPECT_LT(read.Since(), kBound);
    EXPECT_EQ(p.state.DataDirectory, "D:\\");
  }
}

TEST(HostileSizes, LongLinesAreKeptOnlyUpToABound) {
  TestProgram p;
  // The first line is far over the limit and the others are short, numbered by their place in the
  // file. The program must drop the excess without letting it spill into the next field.
  std::string bytes = std::string(100000, 'A') + "\r\n";
  for (int i = 1; i < kIndexLines; ++i) bytes += "f" + std::to_string(i) + "\r\n";
  p.WriteData("ADRS_J2.DAT", bytes);
  p.Keys({"q"});
  EXPECT_EQ(p.Run(), 0);
  EXPECT_LE(p.state.CardTable[0][0].size(), 1024u);
  EXPECT_EQ(p.state.CardTable[0][1], "f1");
  EXPECT_EQ(p.state.CardTable[63][5], "f383");
}

}  // namespace
}  // namespace veln::test
