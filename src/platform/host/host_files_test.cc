/*
 * Checks HostFiles on real directories, mostly a scratch directory mapped to drive B:, by
 * preparing files with plain host calls, acting through DOS paths and looking at the result on the
 * host again. The fixture serves the tests that need only that one drive; the others build a
 * HostFiles with their own drive map. Failures are expected as FileError, with the operation,
 * errno or DOS path compared. The cases run from name lookup and reading to appending, replacing
 * and locking, the last two areas including a full disk and a second holder.
 */
#include "platform/host/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "platform/sjis.h"
#include "support/full_disk.h"
#include "support/test_program.h"

namespace veln {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;
using test::Slurp;
using test::Spit;

class FilesTest : public ::testing::Test {
 protected:
  // The map is only asked when a path is resolved, so it reads b's path at that time. It compares
  // with 'B' alone, yet "b:" paths work in the tests below: the letter reaches the map in upper
  // case.
  FilesTest()
      : files([this](char d) -> std::optional<fs::path> {
          if (d == 'B') return b.path();
          return std::nullopt;
        }) {}
  ScratchDir b;
  HostFiles files;
};

TEST_F(FilesTest, DosPathsMapToHostPaths) {
  fs::create_directories(b.path() / "ADR");
  fs::create_directories(b.path() / "表");
  Spit(b.path() / "ADR" / "Ab", "");
  // Two names differing only in case need a case-sensitive host directory. "Ab" comes before "ab"
  // in byte order (0x41 before 0x61), in line with "AB" giving "Ab" below.
  Spit(b.path() / "ADR" / "ab", "");
  // A host path is expected even where no file exists, as for ADRS_J2.DAT; nullopt stands for a
  // missing drive. "B:ADR\x" has no leading separator and is still taken from the drive's root.
  struct Case {
    std::string dos;
    std::optional<fs::path> host;
  } cases[] = {
      {"B:\\ADR\\ADRS_J2.DAT", b.path() / "ADR" / "ADRS_J2.DAT"},
      {"b:\\adr\\x", b.path() / "ADR" / "x"},  // existing names found whatever their case
      {"B:ADR\\x", b.path() / "ADR" / "x"},
      // A name spelt exactly is that file; another spelling, the first whose case differs.
      {"B:\\ADR\\ab", b.path() / "ADR" / "ab"},
      {"B:\\ADR\\Ab", b.path() / "ADR" / "Ab"},
      {"B:\\adr\\AB", b.path() / "ADR" / "Ab"},
      {"b:\\adr\\..\\ADR\\ab", b.path() / "ADR" / "ab"},
      {"B:\\", b.path()},
      // The trail byte 0x5C of 表 is not a separator.
      {"B:\\\x95\x5C\\f", b.path() / "表" / "f"},
      {"\\tmp\\x", fs::path("/tmp/x")},
      {".\\x", fs::path("./x")},
      {"C:\\x", std::nullopt},  // no such drive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    EXPECT_EQ(files.HostPath(c.dos), c.host);
  }
}

TEST(HostFilesTest, ADotDotAtTheDrivesRootStaysThereThoughTheHostHasTheName) {
  ScratchDir root;
  // The file "top" lies beside the drive's directory, not in it. If ".." were handed to the host,
  // "C:\..\top" would find it; instead the ".." at the root is dropped and the path becomes
  // drive/top, which does not exist.
  fs::create_directories(root.path() / "drive");
  Spit(root.path() / "top", "");
  HostFiles files([&](char d) -> std::optional<fs::path> {
    if (d == 'C') return root.path() / "drive";
    return std::nullopt;
  });
  EXPECT_EQ(files.HostPath("C:\\..\\top"), root.path() / "drive" / "top");
  EXPECT_FALSE(files.FileExists("C:\\..\\top"));
}

TEST_F(FilesTest, WildcardSearchFindsOrdinaryFilesWhateverTheirCase) {
  EXPECT_FALSE(files.AnyFileMatches("B:\\*.cod"));
  fs::create_directories(b.path() / "DIR.COD");  // a directory never counts
  Spit(b.path() / ".hidden.cod", "");            // nor a hidden file
  EXPECT_FALSE(files.AnyFileMatches("B:\\*.cod"));
  Spit(b.path() / "adrs_j2.cod", "x");
  EXPECT_TRUE(files.AnyFileMatches("B:\\*.cod"));
  EXPECT_TRUE(files.AnyFileMatches("B:\\*.COD"));
  EXPECT_FALSE(files.AnyFileMatches("B:\\*.dat"));
  fs::remove(b.path() / "adrs_j2.cod");
  Spit(b.path() / "ADRS_J2.COD", "x");
  EXPECT_TRUE(files.AnyFileMatches("B:\\*.cod"));
  // A drive that does not exist gives a plain false, not an exception.
  EXPECT_FALSE(files.AnyFileMatches("C:\\*.cod"));
}

TEST_F(FilesTest, TextReadsStopAtEndOfTextMark) {
  // The literal is split because "\x1A" followed by "cd" would be read as one long hex escape. The
  // length 7 counts a, b, CR, LF, the mark, c and d: ReadText gives the first four, ReadBinary all
  // seven.
  Spit(b.path() / "T.TXT", std::string("ab\r\n\x1A"
                                       "cd",
                                       7));
  EXPECT_EQ(files.ReadText("B:\\T.TXT"), "ab\r\n");
  EXPECT_EQ(files.ReadBinary("B:\\T.TXT").size(), 7u);
  try {
    files.ReadText("B:\\NONE.TXT");
    FAIL();
  } catch (const FileError& e) {
    EXPECT_EQ(e.op, FileError::Op::kRead);
    EXPECT_EQ(e.dos_path, "B:\\NONE.TXT");
  }
}

// The host reads the identity off the open file: the same bytes and
// identity as ReadText and Stamp give, by any spelling of the name, and the
// same errors for what cannot be read.
TEST_F(FilesTest, AStampedReadGivesTheBytesAndTheIdentityOfTheFileRead) {
  Spit(b.path() / "T.TXT", std::string("ab\r\n\x1A" "cd", 7));
  for (const char* name : {"B:\\T.TXT", "B:\\t.txt"}) {
    Files::StampedText read = files.ReadStampedText(name, kWholeFile);
    EXPECT_EQ(read.bytes, files.ReadText(name)) << name;
    EXPECT_EQ(read.stamp, files.Stamp(name)) << name;
    // The base's reading by the name agrees.
    Files::StampedText by_name = files.Files::ReadStampedText(name, kWholeFile);
    EXPECT_EQ(by_name.bytes, read.bytes);
    EXPECT_EQ(by_name.stamp, read.stamp);
  }
  // The limit counts bytes, so 3 cuts between the CR and the LF.
  EXPECT_EQ(files.ReadStampedText("B:\\T.TXT", 3).bytes, "ab\r");
  fs::create_directory(b.path() / "DIR");
  for (const auto& [name, error] : {std::pair{"B:\\NONE.TXT", ENOENT}, {"B:\\DIR", EISDIR}}) {
    try {
      files.ReadStampedText(name, kWholeFile);
      ADD_FAILURE() << name;
    } catch (const FileError& e) {
      EXPECT_EQ(e.op, FileError::Op::kRead);
      // The error carries the path as the caller spelt it, not the host path.
      EXPECT_EQ(e.dos_path, name);
      EXPECT_EQ(e.error, error) << name;
    }
  }
}

TEST_F(FilesTest, AppendOverwritesAMarkOnlyWithinTheLast128Bytes) {
  // The third file has 202 bytes, so its last 128 start at offset 74; the mark at offset 1 lies
  // before them and stays, and the text goes at the end. The fourth has 212 bytes, so they start
  // at 84; the first mark there, at 200, is where the new text begins, and the ten y and the
  // second mark are lost.
  struct Case {
    std::string before, after;
  } cases[] = {
      {"", "new"},
      {"old\x1A", "oldnew"},
      {std::string("a\x1A", 2) + std::string(200, 'x'),
       std::string("a\x1A", 2) + std::string(200, 'x') + "new"},
      {std::string(200, 'x') + "\x1A" + std::string(10, 'y') + "\x1A",
       std::string(200, 'x') + "new"},
  };
  for (const auto& c : cases) {
    if (c.before.empty()) {
      // The empty case means no file at all, so the append has to create it.
      fs::remove(b.path() / "J.TXT");
    } else {
      Spit(b.path() / "J.TXT", c.before);
    }
    files.AppendText("B:\\J.TXT", "new");
    EXPECT_EQ(Slurp(b.path() / "J.TXT"), c.after);
  }
}

TEST_F(FilesTest, ReplaceKeepsPermissionsAndLeavesNoTemporaryFile) {
  Spit(b.path() / "F.DAT", "old");
  // 0640 differs from the usual modes of new files, 0600 and 0644, so finding it afterwards shows
  // that it was taken from the old file.
  chmod((b.path() / "F.DAT").c_str(), 0640);
  files.Replace("B:\\f.dat", "new");  // found case-insensitively: the old name stays
  EXPECT_EQ(Slurp(b.path() / "F.DAT"), "new");
  EXPECT_FALSE(fs::exists(b.path() / "f.dat"));
  struct stat st;
  ASSERT_EQ(stat((b.path() / "F.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The iterator leaves out "." and "..", so a count of 1 means that only F.DAT is there; a
  // temporary file left behind would make it 2.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(b.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(FilesTest, ReplaceRefusesReadOnlyFilesAndDirectories) {
  Spit(b.path() / "RO.DAT", "old");
  chmod((b.path() / "RO.DAT").c_str(), 0444);
  fs::create_directories(b.path() / "D.DAT");
  struct Case {
    const char* dos;
    int error;
  } cases[] = {{"B:\\RO.DAT", kReadOnlyFile}, {"B:\\D.DAT", EISDIR}, {"B:\\NODIR\\X.DAT", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dos);
    try {
      files.Replace(c.dos, "new");
      FAIL() << "no error";
    } catch (const FileError& e) {
      EXPECT_EQ(e.op, FileError::Op::kWrite);
      EXPECT_EQ(e.error, c.error);
      EXPECT_EQ(e.dos_path, c.dos);
    }
  }
  EXPECT_EQ(Slurp(b.path() / "RO.DAT"), "old");
}

TEST(FilesFullDisk, AFailedReplaceLeavesTheOldFileByteForByte) {
  test::FullDisk disk;
  VELN_REQUIRE_FULL_DISK(disk);
  HostFiles files([&](char d) -> std::optional<fs::path> {
    if (d == 'B') return disk.path();
    return std::nullopt;
  });
  std::string old(5000, 'o');
  files.Replace("B:\\ADRS_J2.DAT", old);
  // The disk is filled only after the first Replace, which needs room to create the file. The
  // second one asks for 20000 bytes against the old 5000, so it has to fail with ENOSPC.
  disk.Fill();
  try {
    files.Replace("B:\\ADRS_J2.DAT", std::string(20000, 'n'));
    FAIL() << "a full disk took the write";
  } catch (const FileError& e) {
    EXPECT_EQ(e.error, ENOSPC);
  }
  EXPECT_EQ(files.ReadBinary("B:\\ADRS_J2.DAT"), old);
  // Besides the data file only the filler may remain: a failed write must also remove its
  // temporary file.
  for (const auto& e : fs::directory_iterator(disk.path()))
    EXPECT_TRUE(e.path().filename() == "ADRS_J2.DAT" || e.path().filename() == ".filler")
        << e.path();
}

TEST_F(FilesTest, ANameThatMatchesTwoHostNamesIsNeverWritten) {
  Spit(b.path() / "ADRS_J2.DAT", "upper");
  Spit(b.path() / "adrs_j2.dat", "lower");
  // Even an exact spelling is refused here, though HostPath accepts one when two names differ in
  // case. Replace, AppendText and Delete each have to stop with ENOTUNIQ before touching either
  // file.
  const std::function<void()> writes[] = {
      [&] { files.Replace("B:\\ADRS_J2.DAT", "new"); },
      [&] { files.Replace("B:\\Adrs_J2.Dat", "new"); },
      [&] { files.AppendText("B:\\ADRS_J2.DAT", "new"); },
      [&] { files.Delete("B:\\adrs_j2.dat"); },
  };
  for (const auto& write : writes) {
    try {
      write();
      ADD_FAILURE() << "written";
    } catch (const FileError& e) {
      EXPECT_EQ(e.error, ENOTUNIQ);
    }
  }
  EXPECT_EQ(Slurp(b.path() / "ADRS_J2.DAT"), "upper");
  EXPECT_EQ(Slurp(b.path() / "adrs_j2.dat"), "lower");
}

TEST_F(FilesTest, ADirectoryIsHeldByOneAtATimeAndFreedAtTheEnd) {
  // A second object in the same process can stand for another program, because flock locks belong
  // to the open file description: a directory opened again conflicts even within one process.
  HostFiles other([this](char d) -> std::optional<fs::path> {
    if (d == 'B') return b.path();
    return std::nullopt;
  });
  {
    LockOutcome held = files.LockDirectory("B:\\", "veln /E");
    ASSERT_TRUE(held.lock);
    // The lock knows its directory by another spelling too, here with a trailing ".".
    EXPECT_TRUE(held.lock->Holds("B:\\."));
    LockOutcome second = other.LockDirectory("B:\\", "veln");
    EXPECT_TRUE(second.held_elsewhere);
    EXPECT_FALSE(second.lock);
    EXPECT_EQ(second.holder, std::to_string(getpid()) + " veln /E");
    // A note that is not the holder's own (left by a program that died) is
    // not believed: the kernel's word on who holds the lock is.
    Spit(b.path() / ".veln.lock", "99999 veln /D\n");
    const std::string holder = other.LockDirectory("B:\\", "veln").holder;
    if (fs::exists("/proc/locks")) {
      EXPECT_TRUE(holder.starts_with(std::to_string(getpid()) + " ")) << holder;
    }
  }
  // Leaving the block destroyed the held lock, which removes the lock file and lets the other
  // object take the directory.
  EXPECT_FALSE(fs::exists(b.path() / ".veln.lock"));
  EXPECT_TRUE(other.LockDirectory("B:\\", "veln").lock);
  // A directory that does not exist holds nothing and is held by nobody.
  LockOutcome none = files.LockDirectory("B:\\NONE\\", "veln");
  EXPECT_FALSE(none.lock);
  EXPECT_FALSE(none.held_elsewhere);
}

TEST_F(FilesTest, TheLockFileIsNeverWrittenThroughALinkOrAnotherName) {
  Spit(b.path() / "ADRS_J2.DAT", "cards");
  // The lock file's name is now a second name of the data file, so writing the holder's note there
  // would overwrite the cards. The hold is still granted.
  fs::create_hard_link(b.path() / "ADRS_J2.DAT", b.path() / ".veln.lock");
  // The returned lock is a temporary and ends with this statement, so the next LockDirectory call
  // finds the directory free.
  EXPECT_TRUE(files.LockDirectory("B:\\", "veln").lock);
  EXPECT_EQ(Slurp(b.path() / "ADRS_J2.DAT"), "cards");
  fs::remove(b.path() / ".veln.lock");
  ScratchDir elsewhere;
  Spit(elsewhere.path() / "victim", "victim");
  fs::create_symlink(elsewhere.path() / "victim", b.path() / ".veln.lock");
  EXPECT_TRUE(files.LockDirectory("B:\\", "veln").lock);  // the directory itself is held
  EXPECT_EQ(Slurp(elsewhere.path() / "victim"), "victim");
  // Ending the hold must not remove the link either, as it is not the lock file's own.
  EXPECT_TRUE(fs::is_symlink(b.path() / ".veln.lock"));
}

// Appends from several processes at once: every block arrives whole.
TEST(FilesFromTwoProcesses, AppendsAreNeverLost) {
  ScratchDir dir;
  constexpr int kProcesses = 2, kEach = 30;
  const std::string padding(2000, '.');
  pid_t kids[kProcesses];
  for (int k = 0; k < kProcesses; ++k) {
    kids[k] = fork();
    ASSERT_GE(kids[k], 0);
    if (kids[k] == 0) {
      // Each child builds its own HostFiles after the fork, so the processes share no state of the
      // object and can only take turns through the file.
      HostFiles files([&](char d) -> std::optional<fs::path> {
        if (d == 'B') return dir.path();
        return std::nullopt;
      });
      for (int i = 0; i < kEach; ++i) {
        try {
          files.AppendText("B:\\JYUSHO.TXT", "<" + std::to_string(k) + "-" + std::to_string(i) +
                                                 ">" + padding + "\r\n");
        } catch (...) {
          // _exit runs no destructors or exit handlers, so a child neither destroys its copy of
          // the scratch directory object nor goes on with the remaining tests. Status 1 tells the
          // parent that an append threw.
          _exit(1);
        }
      }
      _exit(0);
    }
  }
  // Both children must have ended before the file is read, or blocks could still be on their way.
  for (pid_t kid : kids) {
    int status = 0;
    ASSERT_EQ(waitpid(kid, &status, 0), kid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string text = Slurp(dir.path() / "JYUSHO.TXT");
  int found = 0;
  std::size_t expected_size = 0;
  for (int k = 0; k < kProcesses; ++k) {
    for (int i = 0; i < kEach; ++i) {
      const std::string block =
          "<" + std::to_string(k) + "-" + std::to_string(i) + ">" + padding + "\r\n";
      expected_size += block.size();
      // The closing ">" keeps "<0-1>" from being found inside "<0-10>".
      found += text.find(block) != std::string::npos;
    }
  }
  EXPECT_EQ(found, kProcesses * kEach);
  // The search alone would miss a block written twice or a stray fragment; the exact size does
  // not. A block has 2007 bytes for a one-digit number and 2008 for two digits, 120460 for all 60.
  EXPECT_EQ(text.size(), expected_size) << "blocks were cut or doubled";
}

}  // namespace
}  // namespace veln
