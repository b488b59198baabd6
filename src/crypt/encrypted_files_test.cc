/*
 * Runs the two password commands on a simulated machine and compares the screen rows, the exit
 * code and the files left in the data directory. Most tests queue the password and closing key
 * first, start the program through TestProgram, then look at what it left; a few call the
 * directory runs or the cipher functions directly. The layout is also checked byte by byte against
 * known key bytes, so an encryption and a decryption that changed together would still be caught.
 * The later tests make single operations fail, or fill the disk, and check that each index file
 * survives as source or target.
 */
#include "crypt/encrypted_files.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "crypt/key_stream.h"
#include "screen/key_reader.h"
#include "shell/startup.h"
#include "store/index_file.h"
#include "support/forwarding_files.h"
#include "support/full_disk.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

namespace fs = std::filesystem;

// Rows come back filled with blanks to 80 columns, so they are trimmed before a comparison; an
// untouched row becomes an empty string.
std::string TrimRight(std::string row) {
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

// n runs from 0 to 8 and is not checked here.
std::string Dat(int n) { return std::string(IndexFileNames()[static_cast<std::size_t>(n)]); }
// Made with EncryptedPath itself, so a wrong extension would move along with it; the literal names
// in the first test and in the messages pin the result.
std::string Cod(int n) { return EncryptedPath(Dat(n)); }

// Spelled out apart from kEncryptedHeader, so that a change to the constant fails the comparison.
// It is 24 bytes: 22 characters, then CR LF.
const std::string kHeader = "Veln Address Data File\r\n";

// A small address book: three index files, one ending with an end-of-text byte.
struct Book {
  // The first byte must be '0': the body check in the round-trip test XORs that character with the
  // ninth key byte.
  std::string j2 = TestProgram::NumberedIndexFile();
  std::string a2 = Sj("青木\r\n03-1234-5678\r\n\r\n\r\n東京都\r\n\r\n");
  std::string k2 = Sj("加藤\r\n\r\n\r\n123-4567\r\n大阪府\r\nﾒﾓ\r\n");

  void WriteTo(const TestProgram& p) const {
    p.WriteData("ADRS_J2.DAT", j2);
    // The literal is split because a hex escape takes in every hex digit that follows: joined, the
    // "af" of "after" would become part of the escape.
    p.WriteData("ADRS_A2.DAT", a2 + "\x1A"
                                    "after the end");
    p.WriteData("ADRS_K2.DAT", k2);
  }
  // The plain bytes each index file must have after a decryption.
  std::string Restored(int n) const {
    // Index 1 comes back without the 0x1A and the text behind it, since the encryption encodes
    // only what comes before that byte. Indexes 3 to 8 were not written by WriteTo, and the
    // encryption takes a missing file as an empty index.
    if (n == 0) return j2;
    if (n == 1) return a2;
    if (n == 2) return k2;
    return EmptyIndexFile();
  }
};

// The keys are queued before the run starts: the password, Return, then one "x" for the final
// wait. A run that stops on an error takes that same "x" after its message, so the queue ends
// empty either way and only the exit code differs.
int Encrypt(TestProgram& p, std::string_view password) {
  p.Type(password).Keys({keys::kReturn, "x"});
  return p.Run("/E");
}

int Decrypt(TestProgram& p, std::string_view password) {
  p.Type(password).Keys({keys::kReturn, "x"});
  return p.Run("/D");
}

TEST(EncryptedPath, ReplacesTheLastThreeCharacters) {
  EXPECT_EQ(EncryptedPath("D:\\ADRS_J2.DAT"), "D:\\ADRS_J2.COD");
  EXPECT_EQ(EncryptedPath(".\\ADRS_Y2.DAT"), ".\\ADRS_Y2.COD");
}

TEST(EncryptionRun, EncryptsEveryIndexAndDecryptionRestoresThem) {
  TestProgram p;
  Book book;
  book.WriteTo(p);
  ASSERT_EQ(Encrypt(p, "12345678"), 0);

  // The screen: announcement, masked password, a line per file, the end.
  EXPECT_EQ(TrimRight(p.Row(3)), "  ﾃﾞｰﾀﾃﾞｨﾚｸﾄﾘの住所録ﾃﾞｰﾀを一括して暗号化します。");
  EXPECT_EQ(TrimRight(p.Row(5)), "  ﾊﾟｽﾜｰﾄﾞを入力して下さい(半角英数8桁まで) = ********");
  // The prompt is on row 5, so files 0 to 8 take rows 6 to 14 and the closing message falls on row
  // 15.
  for (int n = 0; n < kIndexFileCount; ++n)
    EXPECT_EQ(TrimRight(p.Row(6 + n)), "  D:\\" + Dat(n) + " --> D:\\" + Cod(n));
  EXPECT_EQ(TrimRight(p.Row(15)), "  暗号化を終了しました。何かｷｰを押して下さい。");
  EXPECT_EQ(p.hm.keyboard.Pending(), 0u);

  // The key bytes of "12345678" (see the known answers of the key stream).
  const std::array<std::uint8_t, 8> key = {0xA0, 0x71, 0xEA, 0xC1, 0x4C, 0x6D, 0xF5, 0xC5};
  // The check bytes are the password XOR the first eight key bytes: '1' is 0x31, and 0x31 ^ 0xA0
  // gives 0x91; '2' is 0x32, and 0x32 ^ 0x71 gives 0x43.
  std::string check;
  for (std::size_t i = 0; i < 8; ++i) check += static_cast<char>("12345678"[i] ^ key[i]);
  for (int n = 0; n < kIndexFileCount; ++n) {
    SCOPED_TRACE(Cod(n));
    EXPECT_FALSE(p.DataExists(Dat(n)));
    ASSERT_TRUE(p.DataExists(Cod(n)));
    std::string coded = p.ReadData(Cod(n));
    EXPECT_EQ(coded.substr(0, 24), kHeader);
    EXPECT_EQ(coded.substr(24, 8), check);  // the same in every file
    // The sizes add up exactly because the format has no length field, terminator or padding.
    EXPECT_EQ(coded.size(), 24 + 8 + book.Restored(n).size());
  }
  // The body's first bytes follow on from the check bytes' key.
  KeyStream stream;
  (void)stream.Reseed(-12345678.0f);
  // The password used up eight key bytes, so the body starts at offset 24 + 8 = 32 with the ninth.
  // The seed written above is exact as a float, being below 2^24.
  for (int i = 0; i < 8; ++i) (void)stream.NextKeyByte();
  // The cast keeps a byte of 0x80 or more from turning negative where char is signed, which could
  // never equal the XOR on the right.
  EXPECT_EQ(static_cast<std::uint8_t>(p.ReadData(Cod(0))[32]), ('0' ^ stream.NextKeyByte()));
  // The normal start is refused now.
  p.Keys({"x"});
  // This start must leave the encrypted files alone, since the decryption below works on them.
  EXPECT_EQ(p.Run(), 0);
  EXPECT_EQ(TrimRight(p.Row(3)),
            "          住所録ﾃﾞｰﾀが暗号化されています。解読してから起動して下さい。");

  ASSERT_EQ(Decrypt(p, "12345678"), 0);
  EXPECT_EQ(TrimRight(p.Row(3)), "  ﾃﾞｰﾀﾃﾞｨﾚｸﾄﾘの住所録ﾃﾞｰﾀを一括して解読します。");
  for (int n = 0; n < kIndexFileCount; ++n) {
    SCOPED_TRACE(Dat(n));
    EXPECT_EQ(TrimRight(p.Row(6 + n)), "  D:\\" + Cod(n) + " --> D:\\" + Dat(n));
    EXPECT_FALSE(p.DataExists(Cod(n)));
    EXPECT_EQ(p.ReadData(Dat(n)), book.Restored(n));
  }
  EXPECT_EQ(TrimRight(p.Row(15)), "  解読を終了しました。何かｷｰを押して下さい。");
}

// The runs make the nine files' names without writing them into the store:
// the table's file stays the one it names, whatever the run did.
TEST(EncryptedRuns, NameTheFilesWithoutChangingTheStore) {
  for (bool encrypt : {true, false}) {
    SCOPED_TRACE(encrypt ? "encryption" : "decryption");
    TestProgram p;
    Book().WriteTo(p);
    if (!encrypt) {
      ASSERT_EQ(Encrypt(p, "35"), 0);
    }
    // A second program whose drive D is the first one's directory: it works on those files with a
    // state that has been through no startup, so DataDirectory is set by hand.
    TestProgram q;
    q.hm.drive_map['D'] = p.data.path();
    q.state.DataDirectory = "D:\\";
    SetIndexFilePath(q.state, 2);
    if (encrypt) {
      // No keys are queued: on success the directory runs return without waiting, as the closing
      // key belongs to their caller.
      EncryptDirectory(q.state, "35");
    } else {
      DecryptDirectory(q.state, "35");
    }
    EXPECT_EQ(q.state.IndexFilePath, "D:\\ADRS_K2.DAT");
    EXPECT_EQ(q.state.IndexFileLoaded.path, "");
    // Index 8 is converted last, so its target shows that the loop reached the end.
    EXPECT_TRUE(p.DataExists(encrypt ? "ADRS_Y2.COD" : "ADRS_Y2.DAT")) << "the run went through";
  }
}

TEST(EncryptionRun, ProgressLinesScrollAndUseTheDataDirectoryAsWritten) {
  TestProgram p;
  p.WriteConfigFile("[Veln_T]\r\nDATA=d:\\\r\n\r\n");
  // Enough refused lines to push the prompt to the bottom of the screen.
  for (int i = 0; i < 7; ++i) p.Type("a,b").Keys({keys::kReturn});
  ASSERT_EQ(Encrypt(p, "Q"), 0);
  // The closing message ends with a new line that leaves the cursor on blank row 25, so the
  // message stands on row 24 and the last progress line on 23.
  EXPECT_EQ(TrimRight(p.Row(23)), "  d:\\ADRS_Y2.DAT --> d:\\ADRS_Y2.COD");
  EXPECT_EQ(TrimRight(p.Row(24)), "  暗号化を終了しました。何かｷｰを押して下さい。");
  EXPECT_EQ(TrimRight(p.Row(25)), "");
  for (int n = 0; n < kIndexFileCount; ++n) EXPECT_TRUE(p.DataExists(Cod(n)));
}

TEST(DecryptionRun, AMissingEncryptedFileIsNamedAndSkipped) {
  TestProgram p;
  // The directory is empty here, yet nine encrypted files come out, each holding an empty index.
  ASSERT_EQ(Encrypt(p, "k"), 0);
  fs::remove(p.DataPath(Cod(1)));
  // An encrypted file with an empty body gives an empty index file.
  p.WriteData(Cod(2), p.ReadData(Cod(2)).substr(0, 25));
  // The 25 bytes kept above are the 24-byte header and the single check byte of "k", so both
  // checks pass with nothing left for the body. The missing file does not change the exit code.
  ASSERT_EQ(Decrypt(p, "k"), 0);
  EXPECT_EQ(TrimRight(p.Row(7)), "  D:\\ADRS_A2.CODがありません。");
  EXPECT_FALSE(p.DataExists(Dat(1)));
  EXPECT_EQ(p.ReadData(Dat(2)), "");
  EXPECT_EQ(p.ReadData(Dat(8)), EmptyIndexFile());
}

// A decryption that meets a bad file at index 3: the message on the row
// after the three converted files, a key, and the end.
TEST(DecryptionRun, StopsAtAFileThatFailsItsChecks) {
  struct Case {
    const char* name;
    // A plain function pointer: the lambdas below convert to it because they capture nothing.
    std::string (*corrupt)(const std::string& coded);
    std::string message;
  };
  const std::string bad_header = "  Veln の暗号化ファイルではありません！";
  const std::string bad_password = "  パスワードが違います！";
  // The first three fail on the header, which is reported before the password. With 24 + 3 bytes
  // only three of the five check bytes are there, and the shorter candidate cannot equal "Dove5".
  // The last two use seed 0, as "Dove5" itself does, so the key stream agrees and only the
  // compared password bytes differ.
  const Case cases[] = {
      {"shorter than the header", [](const std::string& c) { return c.substr(0, 20); }, bad_header},
      {"an empty file", [](const std::string&) { return std::string(); }, bad_header},
      {"a wrong header",
       [](const std::string& c) {
         std::string out = c;
         out[5] = 'a';
         return out;
       },
       bad_header},
      {"check bytes cut short", [](const std::string& c) { return c.substr(0, 24 + 3); },
       bad_password},
      {"another password",
       [](const std::string&) { return EncipherIndexFile(EmptyIndexFile(), "Dove7", 0.0f); },
       bad_password},
      {"the password in other letter case",
       [](const std::string&) { return EncipherIndexFile(EmptyIndexFile(), "DOVE5", 0.0f); },
       bad_password},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestProgram p;
    Book book;
    book.WriteTo(p);
    ASSERT_EQ(Encrypt(p, "Dove5"), 0);
    std::array<std::string, kIndexFileCount> before;
    // Corrupted before the snapshot below, so `before` holds the bad file as the decryption will
    // meet it.
    p.WriteData(Cod(3), c.corrupt(p.ReadData(Cod(3))));
    // The checks come before the replacement, so this file must survive the stop.
    p.WriteData(Dat(3), "an older plain file");
    for (int n = 0; n < kIndexFileCount; ++n)
      before[static_cast<std::size_t>(n)] = p.ReadData(Cod(n));

    EXPECT_EQ(Decrypt(p, "Dove5"), 1);
    EXPECT_EQ(p.hm.keyboard.Pending(), 0u);  // the key after the message was taken
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(TrimRight(p.Row(6 + n)), "  D:\\" + Cod(n) + " --> D:\\" + Dat(n));
      EXPECT_EQ(p.ReadData(Dat(n)), book.Restored(n));
      EXPECT_FALSE(p.DataExists(Cod(n)));
    }
    // Compared untrimmed, because the message is padded to a full row.
    EXPECT_EQ(p.Row(9), c.message + std::string(80 - Sj(c.message).size(), ' '));
    EXPECT_EQ(TrimRight(p.Row(10)), "");  // no completion message
    EXPECT_EQ(p.ReadData(Dat(3)), "an older plain file");
    // The run ends at index 3, so the encrypted files from there on keep their bytes. Index 3 is
    // left out of the check for new plain files because one was put there above.
    for (int n = 3; n < kIndexFileCount; ++n) {
      EXPECT_EQ(p.ReadData(Cod(n)), before[static_cast<std::size_t>(n)]);
      if (n > 3) {
        EXPECT_FALSE(p.DataExists(Dat(n)));
      }
    }
  }
}

TEST(DecryptionRun, LetterCaseOfThePasswordMatters) {
  TestProgram p;
  ASSERT_EQ(Encrypt(p, "Secret"), 0);
  // Both spellings begin with a letter and give the same key stream, so the check bytes decipher
  // to "Secret" and fail on 'S' against 's'. That happens at index 0, before any file is
  // converted.
  EXPECT_EQ(Decrypt(p, "secret"), 1);
  EXPECT_EQ(TrimRight(p.Row(6)), "  パスワードが違います！");
  for (int n = 0; n < kIndexFileCount; ++n) EXPECT_TRUE(p.DataExists(Cod(n)));
}

TEST(EncryptionRun, RefusesADirectoryThatHoldsEncryptedFiles) {
  TestProgram p;
  Book book;
  book.WriteTo(p);
  p.WriteData("adrs_m2.cod", "an encrypted file");  // found whatever its case
  p.WriteData(Cod(8), "another");
  EXPECT_EQ(Encrypt(p, "abc"), 1);
  // The whole directory is searched before the run stops, so both files are listed, in index order
  // 7 and 8. The line shows the name the program builds, not the host's lower-case spelling.
  EXPECT_EQ(TrimRight(p.Row(6)), "  D:\\ADRS_M2.CODが既にあります。");
  EXPECT_EQ(TrimRight(p.Row(7)), "  D:\\ADRS_Y2.CODが既にあります。");
  EXPECT_EQ(TrimRight(p.Row(8)),
            "  暗号化ﾌｧｲﾙを解読してから暗号化して下さい。何も変えていません。");
  EXPECT_EQ(TrimRight(p.Row(9)), "  何かｷｰを押してください。");
  EXPECT_EQ(p.ReadData("ADRS_J2.DAT"), book.j2);
  EXPECT_EQ(p.ReadData("adrs_m2.cod"), "an encrypted file");
  EXPECT_EQ(p.ReadData(Cod(8)), "another");
  for (int n : {0, 1, 2, 3, 4, 5, 6}) EXPECT_FALSE(p.DataExists(Cod(n)));
  EXPECT_FALSE(p.DataExists(Dat(7)));
}

TEST(EncryptedRuns, RefuseAPasswordBeyondSinglePrecision) {
  for (const char* command : {"/E", "/D"}) {
    SCOPED_TRACE(command);
    TestProgram p;
    Book book;
    book.WriteTo(p);
    // For "/E" this file would itself be a reason to refuse; the message about the number shows
    // that the seed is checked first.
    p.WriteData(Cod(5), "untouched");
    p.Type("1E39").Keys({keys::kReturn, "x"});
    EXPECT_EQ(p.Run(command), 1);
    // Eight asterisks for a four-character password: the mask does not give away the length.
    EXPECT_EQ(TrimRight(p.Row(5)), "  ﾊﾟｽﾜｰﾄﾞを入力して下さい(半角英数8桁まで) = ********");
    EXPECT_EQ(TrimRight(p.Row(6)),
              "  ﾊﾟｽﾜｰﾄﾞが数値として大きすぎます。数字にEかDと数字が続いています。");
    EXPECT_EQ(TrimRight(p.Row(7)), "  別のﾊﾟｽﾜｰﾄﾞにしてください。何かｷｰを押してください。");
    EXPECT_EQ(p.ReadData("ADRS_J2.DAT"), book.j2);
    EXPECT_EQ(p.ReadData(Cod(5)), "untouched");
    EXPECT_FALSE(p.DataExists(Cod(0)));
  }
}

TEST(EncryptedRuns, ARejectedPasswordTouchesNoFile) {
  TestProgram p;
  Book book;
  book.WriteTo(p);
  p.Type("pass-word").Keys({keys::kReturn, "x"});
  // The nine-character password is refused and asked for again. Only an "x" without Return is
  // left, so no password is completed and the run ends as a stopped one, with code 1.
  EXPECT_EQ(p.Run("/E"), 1);
  EXPECT_EQ(TrimRight(p.Row(6)), "  ﾊﾟｽﾜｰﾄﾞは 8字以内にしてください。");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(p.data.path())) names.insert(e.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"ADRS_A2.DAT", "ADRS_J2.DAT", "ADRS_K2.DAT"}));
}

// The format's two weaknesses, kept for compatibility: every password that
// begins with a letter has the same key stream, and the check bytes carry
// no length, so a prefix with the same leading number passes.
TEST(EncryptedFormat, KnownWeaknessesStayAsDocumented) {
  const std::string plain = TestProgram::NumberedIndexFile();
  std::string a = EncipherIndexFile(plain, "abc", *SeedValue("abc"));
  std::string b = EncipherIndexFile(plain, "xyz", *SeedValue("xyz"));
  // Bytes 24 to 26 are two different passwords under the same key bytes; from 24 + 3 = 27 on, the
  // same text meets the same key bytes.
  EXPECT_NE(a.substr(24, 3), b.substr(24, 3));
  EXPECT_EQ(a.substr(27), b.substr(27));

  TestProgram p;
  p.WriteData("ADRS_J2.DAT", plain);
  ASSERT_EQ(Encrypt(p, "12ab"), 0);
  // Both passwords give the seed 12. Decryption takes three check bytes for "12a", so the fourth,
  // 'b', is deciphered as the first byte of the body.
  ASSERT_EQ(Decrypt(p, "12a"), 0);
  EXPECT_EQ(p.ReadData("ADRS_J2.DAT"), "b" + plain);
}

// A Files that fails one operation on one file, as a broken disk would.
class FaultyFiles : public ForwardingFiles {
 public:
  FaultyFiles(Files& real, FileError::Op op, std::string name)
      : ForwardingFiles(real), op_(op), name_(std::move(name)) {}
  std::string ReadText(std::string_view p, std::size_t limit) override {
    Check(FileError::Op::kRead, p);
    return ForwardingFiles::ReadText(p, limit);
  }
  // Counts as a read like ReadText: the encryption reads its sources with that one, the decryption
  // with this one.
  std::string ReadBinary(std::string_view p, std::size_t limit) override {
    Check(FileError::Op::kRead, p);
    return ForwardingFiles::ReadBinary(p, limit);
  }
  void Replace(std::string_view p, std::string_view bytes,
               const ReplaceOptions& options) override {
    Check(FileError::Op::kWrite, p);
    ForwardingFiles::Replace(p, bytes, options);
  }
  void Delete(std::string_view p) override {
    Check(FileError::Op::kDelete, p);
    ForwardingFiles::Delete(p);
  }

 private:
  void Check(FileError::Op op, std::string_view p) {
    // Matched by ending, because the runs pass the path with its directory. The error carries the
    // full path, which the message on the screen repeats.
    if (op == op_ && p.ends_with(name_)) throw FileError(op, std::string(p), EIO);
  }
  FileError::Op op_;
  std::string name_;
};

TEST(EncryptedRuns, AFailedFileOperationStopsTheRunAndKeepsTheSource) {
  struct Case {
    const char* name;
    const char* command;
    FileError::Op op;
    int failing;          // the index whose operation fails
    bool target_written;  // the failing index's target is complete, its source kept
    std::string message;
  };
  const Case cases[] = {
      {"encryption: an encrypted file cannot be written", "/E", FileError::Op::kWrite, 3, false,
       "  D:\\ADRS_S2.COD を書き込めません（入出力ｴﾗｰです）"},
      {"encryption: an index file cannot be read", "/E", FileError::Op::kRead, 1, false,
       "  D:\\ADRS_A2.DAT を読み込めません（入出力ｴﾗｰです）"},
      {"encryption: an index file cannot be deleted", "/E", FileError::Op::kDelete, 2, true,
       "  D:\\ADRS_K2.DAT を削除できません（入出力ｴﾗｰです）"},
      {"decryption: an index file cannot be written", "/D", FileError::Op::kWrite, 3, false,
       "  D:\\ADRS_S2.DAT を書き込めません（入出力ｴﾗｰです）"},
      {"decryption: an encrypted file cannot be read", "/D", FileError::Op::kRead, 1, false,
       "  D:\\ADRS_A2.COD を読み込めません（入出力ｴﾗｰです）"},
      {"decryption: an encrypted file cannot be deleted", "/D", FileError::Op::kDelete, 2, true,
       "  D:\\ADRS_K2.COD を削除できません（入出力ｴﾗｰです）"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool encrypting = std::string_view(c.command) == "/E";
    TestProgram p;
    Book book;
    book.WriteTo(p);
    // Every index file present, so that each has a source to lose.
    for (int n = 3; n < kIndexFileCount; ++n) p.WriteData(Dat(n), EmptyIndexFile());
    if (!encrypting) {
      ASSERT_EQ(Encrypt(p, "w0rd"), 0);
    }
    auto source = [&](int n) { return encrypting ? Dat(n) : Cod(n); };
    auto target = [&](int n) { return encrypting ? Cod(n) : Dat(n); };
    std::array<std::string, kIndexFileCount> sources;
    for (int n = 0; n < kIndexFileCount; ++n)
      sources[static_cast<std::size_t>(n)] = p.ReadData(source(n));

    // Reads and deletes act on the source, writes on the target. For "/E" a write fails on the COD
    // name and a read or delete on the DAT name; for "/D" it is the other way round.
    std::string failing_name =
        encrypting == (c.op != FileError::Op::kWrite) ? Dat(c.failing) : Cod(c.failing);
    FaultyFiles faulty(p.hm.files, c.op, failing_name);
    // Shares the keyboard, screen and process of p but goes through the failing files. The
    // encryption that prepares a "/D" case ran before this, on the real ones.
    State s(WithFiles(p.hm, faulty));
    p.hm.process.command_tail = c.command;
    p.Type("w0rd").Keys({keys::kReturn, "x"});
    EXPECT_EQ(RunVeln(s), 1);
    EXPECT_EQ(p.hm.keyboard.Pending(), 0u);

    // One progress line stands above the message for each converted file. The encryption prints
    // its line before deleting the source, so a failed delete at index 2 puts the message on row 6
    // + 2 + 1 = 9; the decryption prints after deleting, which gives row 8.
    const int row = 6 + c.failing + (c.target_written && encrypting ? 1 : 0);
    EXPECT_EQ(TrimRight(p.Row(row)), c.message);
    EXPECT_EQ(TrimRight(p.Row(row + 1)),
              encrypting ? "  暗号化を中止しました。" : "  解読を中止しました。");
    EXPECT_EQ(TrimRight(p.Row(row + 2)), "  何かｷｰを押してください。");
    for (int n = 0; n < kIndexFileCount; ++n) {
      SCOPED_TRACE(n);
      if (n < c.failing) {
        EXPECT_FALSE(p.DataExists(source(n)));
        EXPECT_TRUE(p.DataExists(target(n)));
      } else {
        EXPECT_EQ(p.ReadData(source(n)), sources[static_cast<std::size_t>(n)]);
        // When the delete fails, source and target both exist; after a failed read or write there
        // is no target.
        EXPECT_EQ(p.DataExists(target(n)), n == c.failing && c.target_written);
      }
    }
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(p.data.path()))
      EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
  }
}

TEST(EncryptionRun, AFullDiskStopsTheRunWithoutLosingAFile) {
  FullDisk disk;
  VELN_REQUIRE_FULL_DISK(disk);
  TestProgram p;
  p.hm.drive_map['F'] = disk.path();
  p.WriteConfigFile("[Veln_T]\r\nDATA=F:\\\r\n\r\n");
  const std::string plain = TestProgram::NumberedIndexFile();
  for (int n = 0; n < kIndexFileCount; ++n) {
    std::ofstream(disk.path() / Dat(n), std::ios::binary) << plain;
  }
  // Filled only after the nine plain files are written, so the first encrypted file is what finds
  // no room.
  disk.Fill();
  p.Type("full").Keys({keys::kReturn, "x"});
  EXPECT_EQ(p.Run("/E"), 1);
  EXPECT_EQ(TrimRight(p.Row(6)), "  F:\\ADRS_J2.COD を書き込めません（ﾃﾞｨｽｸがいっぱいです）");
  EXPECT_EQ(TrimRight(p.Row(7)), "  暗号化を中止しました。");
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(disk.path())) names.insert(e.path().filename());
  std::set<std::string> expected{".filler"};
  for (int n = 0; n < kIndexFileCount; ++n) expected.insert(Dat(n));
  // Comparing the whole set of names also rules out a partly written target or a temporary file.
  EXPECT_EQ(names, expected);
  for (int n = 0; n < kIndexFileCount; ++n) {
    std::ifstream in(disk.path() / Dat(n), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), plain);
  }
}

}  // namespace
}  // namespace veln::test
