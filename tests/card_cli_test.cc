// veln-card as a user runs it: the round trip through vCard and CSV, the
// exit codes and messages, nothing written on failure, and real readers
// (python3-vobject, khard, abook, Python's csv) taking what it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/index_file.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

namespace fs = std::filesystem;

// What a finished command left behind. `code` is the exit status, 0 to 255, or -1 if the shell did
// not exit normally, so -1 never equals a status the tests expect.
struct Result {
  int code;
  std::string out, err;
};

// Makes `s` one word for the shell. Inside single quotes only the quote itself is special, so each
// one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An
// empty string becomes '' and still counts as an argument.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell command line in `dir`, output and errors kept apart.
Result Sh(const fs::path& dir, const std::string& line) {
  // Both captures lie in `dir` itself, where the command under test also works, so they exist
  // while it runs. They are read and then removed before the return, so a test that lists the
  // directory afterwards does not meet them.
  const fs::path out = dir / ".out", err = dir / ".err";
  // `line` goes in unquoted, so callers may pass options and prefixes such as prlimit, but must
  // quote paths themselves. Input comes from /dev/null: a program that asks a question gets end of
  // file instead of hanging the test.
  const std::string cmd = "cd " + Quote(dir.string()) + " && " + line + " >" + Quote(out.string()) +
                          " 2>" + Quote(err.string()) + " </dev/null";
  int status = std::system(cmd.c_str());
  Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
  fs::remove(out);
  fs::remove(err);
  return r;
}

// Only the path of the binary is quoted here. `args` stays shell text and is split at blanks, and
// an empty `args` runs the program with no arguments at all.
std::string Card(const std::string& args) { return Quote(VELN_CARD_BINARY) + " " + args; }

// The shell looks the command up, so both a bare name found through PATH and a full path work. The
// name is not quoted and must be a plain word.
bool Have(const std::string& command) {
  return std::system(("command -v " + command + " >/dev/null 2>&1").c_str()) == 0;
}

// Index file bytes of cards given in UTF-8, packed from card 1.
std::string IndexFile(const std::vector<std::array<const char*, 6>>& cards) {
  // Entry i of `cards` becomes row i, which the program's messages call card i + 1. Rows not given
  // stay as CardRows makes them. Callers pass at most kCardCount cards.
  CardRows rows;
  for (std::size_t i = 0; i < cards.size(); ++i)
    for (int f = 0; f < kFieldCount; ++f)
      rows[i][static_cast<std::size_t>(f)] = Sj(cards[i][static_cast<std::size_t>(f)]);
  return FormatIndexFile(rows);
}

// A book in all nine files: texts that need escaping and quoting, half-width
// katakana, blanks at the ends, texts as long as their fields, a full file.
void WriteBook(const fs::path& dir) {
  // The order of IndexFileNames() matters here: the tests expect the cards of names[0] under 常用
  // and those of names[2] under か・が. The book holds 4 + 2 + 64 + 1 + 5 = 76 cards, a number
  // several tests check, so a card added here changes them too.
  const auto& names = IndexFileNames();
  Spit(dir / std::string(names[0]),
       IndexFile({{"山田 太郎", "03-1234-5678", "03-1234-5679", "100-0001",
                   "東京都千代田区千代田1-1 ﾃｽﾄﾋﾞﾙ 3F", "カンマ, セミコロン; 円記号\\ と \"引用\""},
                  {"John Smith", "555-0100", "", "", "1 Main St, Springfield", ""},
                  {"名前だけ", "", "", "", "", ""},
                  {"  前に空白", "", "", "", "", "後ろに空白　 "}}));
  Spit(dir / std::string(names[1]),
       IndexFile({{"あべ ひろし", "0120-11-2222", "", "", "", "ﾊﾝｶｸｶﾅ ｱｲｳｴｵ"},
                  {"ｱｵｷ ｹﾝ", "", "", "", "", ""}}));
  // `full` holds bare pointers, so the strings they point to must live elsewhere, in `keep`, until
  // IndexFile has converted them.
  std::vector<std::array<const char*, 6>> full;
  static std::vector<std::string> keep;
  // `keep` is static and outlives the call. Without the clear, a second WriteBook would append
  // after the old strings.
  keep.clear();
  // Room for a name and a number per card. The strings are then never moved by a growing vector,
  // which could leave the pointers in `full` dangling.
  keep.reserve(kCardCount * 2);
  for (int k = 0; k < kCardCount; ++k) {
    keep.push_back("加藤" + std::to_string(k));
    keep.push_back("045-000-" + std::to_string(1000 + k));
  }
  // Card k takes its name from keep[2k] and its number from keep[2k + 1]: k = 63 gives 加藤63 and
  // 045-000-1063, the last card of the file, which the reader tests look for.
  for (int k = 0; k < kCardCount; ++k)
    full.push_back({keep[2 * k].c_str(), keep[2 * k + 1].c_str(), "", "222-0033",
                    "神奈川県横浜市港北区新横浜二丁目三番四号　新横浜ビル十階", "x"});
  Spit(dir / std::string(names[2]), IndexFile(full));
  Spit(dir / std::string(names[3]),
       IndexFile(
           {{"佐々木一二三四五", "0123456789012345", "0123456789012345", "123456789012",
             "１２３４５６７８９０１２３４５６７８９０１２３４５６７８",
             "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ０１２３４５６７８９ＡＢ"}}));
  // 田中 stands in four different index files, so a round trip cannot place these cards by their
  // names. It has to use the index that the export writes with each contact. The string from
  // to_string lives until the whole statement ends, so its pointer is still good inside IndexFile.
  for (int n = 4; n < 9; ++n)
    Spit(dir / std::string(names[static_cast<std::size_t>(n)]),
         IndexFile({{n == 8 ? "わだ" : "田中", std::to_string(n).c_str(), "", "", "", ""}}));
}

// Compares bytes, not parsed cards, so a difference in padding or line ends fails too. The
// separate existence check reports a file that was never created, whatever reading it gives.
void ExpectSameBook(const fs::path& a, const fs::path& b) {
  for (auto name : IndexFileNames()) {
    EXPECT_EQ(Slurp(a / std::string(name)), Slurp(b / std::string(name))) << name;
    EXPECT_TRUE(fs::exists(b / std::string(name))) << name;
  }
}

TEST(CardCli, RoundTripGivesTheSameNineFiles) {
  ScratchDir book, work;
  WriteBook(book.path());
  for (const std::string format :
       {"--format vcard", "--format vcard --vcard-version 4.0", "--format csv"}) {
    SCOPED_TRACE(format);
    // A new target for each format, since contacts left by the format before would be counted as
    // already there.
    ScratchDir empty;
    // The name has no extension and the import below is given no format, so the import must tell
    // vCard from CSV by the content. From the second format on, the export also replaces the file
    // of the pass before.
    const fs::path file = work.path() / "out";
    Result e =
        Sh(work.path(), Card("export --data " + Quote(book.path()) + " " + format + " -o out"));
    ASSERT_EQ(e.code, 0) << e.err;
    EXPECT_EQ(e.err, "");
    Result i = Sh(work.path(), Card("import out --data " + Quote(empty.path())));
    ASSERT_EQ(i.code, 0) << i.err;
    EXPECT_EQ(i.err, "");
    // All 76 cards of WriteBook, those with nothing but a name included.
    EXPECT_NE(i.out.find("imported 76 contacts"), std::string::npos) << i.out;
    ExpectSameBook(book.path(), empty.path());
    // Again: every contact is already there and nothing changes.
    Result again = Sh(work.path(), Card("import out --data " + Quote(empty.path())));
    EXPECT_EQ(again.code, 0);
    EXPECT_NE(again.out.find("imported 0 contacts, 76 already there"), std::string::npos)
        << again.out;
    ExpectSameBook(book.path(), empty.path());
  }
}

TEST(CardCli, ExportChoosesIndexFilesAndWritesStdout) {
  ScratchDir book;
  WriteBook(book.path());
  // Covers the ways to choose at once: the option repeated, its value after a blank or an equals
  // sign, a list with commas, and a letter in lower case.
  Result r = Sh(book.path(), Card("export --index A --index=Y,t"));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("FN:あべ ひろし\r\n"), std::string::npos);
  EXPECT_NE(r.out.find("CATEGORIES:や・ら・わ\r\n"), std::string::npos);
  EXPECT_NE(r.out.find("CATEGORIES:た・だ\r\n"), std::string::npos);
  // 山田 is in the first index file and な is an index of its own. Neither was asked for, so neither
  // may show up.
  EXPECT_EQ(r.out.find("山田"), std::string::npos);
  EXPECT_EQ(r.out.find("CATEGORIES:な"), std::string::npos);
  // The data directory defaults to the current one; the card without a name is left out.
  Spit(book.path() / "ADRS_M2.DAT", IndexFile({{"", "03", "", "", "", ""}}));
  // With its only card left out, the CSV is still a valid table: the header line and no rows.
  r = Sh(book.path(), Card("export --index M --format csv"));
  EXPECT_EQ(r.out, "Name,Tel,Fax,PostalCode,Address,FreeLine,Index\r\n");
}

TEST(CardCli, UsageErrorsExitTwo) {
  ScratchDir dir;
  // One case for each kind of mistake: no command, an unknown one, bad option values, a value left
  // out, an extra argument, no input file, and a shortened option name. x.vcf does not exist, yet
  // the status must be 2 and not the 1 of an unreadable file, so the arguments have to be judged
  // before any input is opened.
  for (const char* args : {"", "frobnicate", "export --format xml", "export --vcard-version 2.1",
                           "export --index Q", "export --data", "export stray", "import",
                           "import --on-problem maybe x.vcf", "import --dry x.vcf"}) {
    Result r = Sh(dir.path(), Card(args));
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_NE(r.err.find("veln-card: "), std::string::npos) << args;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << args;
  }
  Result help = Sh(dir.path(), Card("--help"));
  EXPECT_EQ(help.code, 0);
  for (const char* word : {"export", "import", "--data", "--format", "--vcard-version", "--index",
                           "-o FILE", "--dry-run", "--on-problem", "*.COD", "Exit status"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  Result version = Sh(dir.path(), Card("--version"));
  EXPECT_EQ(version.code, 0);
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // the program's name.
  EXPECT_EQ(version.out.rfind("veln-card ", 0), 0u);
}

TEST(CardCli, RefusesEncryptedFiles) {
  ScratchDir book;
  WriteBook(book.path());
  // One encrypted file is enough to refuse, even with all nine plain files present. Its name is in
  // lower case while the message gives it in capitals, so the search must ignore case.
  Spit(book.path() / "adrs_j2.cod", "x");
  const std::string before = Slurp(book.path() / "ADRS_A2.DAT");
  Spit(book.path() / "in.vcf", "BEGIN:VCARD\r\nFN:あ\r\nEND:VCARD\r\n");
  for (const char* args : {"export", "import in.vcf"}) {
    Result r = Sh(book.path(), Card(args));
    EXPECT_EQ(r.code, 1) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_NE(r.err.find("encrypted files (ADRS_J2.COD)"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Slurp(book.path() / "ADRS_A2.DAT"), before);
}

TEST(CardCli, BadInputWritesNothingAndNamesFileAndLine) {
  ScratchDir book;
  // The good file comes first in each command below. An import that wrote file by file would have
  // stored あ before it met the bad one.
  Spit(book.path() / "good.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:あ\r\nEND:VCARD\r\n");
  // `says` is a part of the message, with the file name and, where there is one, the line number.
  // For a card that never ends, that is the line of its BEGIN, not the place where the input
  // stops.
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {
      {"truncated.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:い\r\nTEL:03-",
       "truncated.vcf:1: the vCard begun here has no END:VCARD"},
      {"noend.vcf", "BEGIN:VCARD\r\nFN:い\r\nBEGIN:VCARD\r\nFN:う\r\nEND:VCARD\r\n",
       "noend.vcf:1: "},
      {"long.vcf",
       "BEGIN:VCARD\r\nFN:い\r\nNOTE:" + std::string(10u << 20, 'a') + "\r\nEND:VCARD\r\n",
       "long.vcf:3: a line longer than 4 MiB"},
      {"charset.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=X-NONE:a\r\nEND:VCARD\r\n",
       "charset.vcf:3: the charset \"X-NONE\" is unknown"},
      {"utf8.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:\x82\xA0\r\nEND:VCARD\r\n",
       "utf8.vcf:3: FN is not valid UTF-8"},
      {"soft.vcf", "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;QUOTED-PRINTABLE:=82=A0=\r\n",
       "soft.vcf:3: the quoted-printable value ends in a soft line break"},
      {"missing.vcf", "", "missing.vcf: cannot read"},
  };
  for (const auto& c : cases) {
    // missing.vcf must not exist, so it alone is not created.
    if (std::string(c.name) != "missing.vcf") Spit(book.path() / c.name, c.bytes);
    Result r = Sh(book.path(), Card(std::string("import good.vcf ") + c.name));
    EXPECT_EQ(r.code, 1) << c.name;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err.substr(0, 300);
    // long.vcf holds a line of 10 MiB, so this also proves that the message does not quote the
    // line it complains about.
    EXPECT_LT(r.err.size(), 300u);
    // The directory started without index files, so one found here can only come from the import.
    for (auto name : IndexFileNames()) EXPECT_FALSE(fs::exists(book.path() / std::string(name)));
  }
}

TEST(CardCli, ProblemsStopSkipOrCut) {
  ScratchDir book;
  Spit(book.path() / "in.vcf",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:かとう\r\nEND:VCARD\r\n"
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:きむら\r\nNOTE:" +
           std::string(80, 'n') + "\r\nEND:VCARD\r\n");
  Result stop = Sh(book.path(), Card("import in.vcf"));
  EXPECT_EQ(stop.code, 1);
  EXPECT_NE(
      stop.err.find("in.vcf:5: きむら: the free line is 80 bytes in Shift-JIS, its field holds 76"),
      std::string::npos)
      << stop.err;
  EXPECT_NE(stop.err.find("nothing written: 1 problem"), std::string::npos) << stop.err;
  // Under the default, one problem holds back the whole import: かとう has none of its own and is
  // still not stored.
  EXPECT_FALSE(fs::exists(book.path() / "ADRS_K2.DAT"));

  Result dry = Sh(book.path(), Card("import in.vcf --dry-run --on-problem cut"));
  EXPECT_EQ(dry.code, 0) << dry.err;
  EXPECT_NE(dry.out.find("in.vcf:1: かとう: → ADRS_K2.DAT (か・が) card 1\n"), std::string::npos)
      << dry.out;
  EXPECT_NE(dry.out.find("in.vcf:5: きむら: → ADRS_K2.DAT (か・が) card 2\n"), std::string::npos);
  // The dry run named the places of both cards, but the directory must be as empty as before. The
  // skip run below depends on that.
  EXPECT_FALSE(fs::exists(book.path() / "ADRS_K2.DAT"));

  Result skip = Sh(book.path(), Card("import in.vcf --on-problem skip"));
  EXPECT_EQ(skip.code, 0) << skip.err;
  EXPECT_NE(skip.err.find("(left out)"), std::string::npos);
  // Row 1 is card 2, where きむら would have gone. Only かとう was stored, as card 1.
  EXPECT_EQ(ParseIndexFile(Slurp(book.path() / "ADRS_K2.DAT"))[1][kName], "");

  Result cut = Sh(book.path(), Card("import in.vcf --on-problem=cut"));
  EXPECT_EQ(cut.code, 0) << cut.err;
  // かとう is already there from the skip run, so only きむら is new and takes card 2.
  EXPECT_NE(cut.out.find("1 contact (1 into ADRS_K2.DAT (か・が)), 1 already there"),
            std::string::npos)
      << cut.out;
  auto cards = ParseIndexFile(Slurp(book.path() / "ADRS_K2.DAT"));
  EXPECT_EQ(cards[1][kFreeLine], std::string(76, 'n'));
}

TEST(CardCli, ExportFailureLeavesNoFile) {
  ScratchDir book;
  WriteBook(book.path());
  Result r = Sh(book.path(), Card("export -o no/such/dir/out.vcf"));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("no/such/dir/out.vcf: cannot write"), std::string::npos) << r.err;
  // The command line is well formed and only the directory is absent, so the status is 1 and not
  // the 2 of a usage error.
  Result missing = Sh(book.path(), Card("export --data no-such-dir"));
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("no-such-dir: no such directory"), std::string::npos);
}

// A file size limit below what is written: the write fails and is told (no
// death by SIGXFSZ), the old file stays, no temporary file is left.
TEST(CardCli, AFileSizeLimitIsAFailedWriteAndLeavesNoTemporaryFile) {
  if (!Have("prlimit")) GTEST_SKIP() << "prlimit (util-linux) is not installed";
  ScratchDir book;
  WriteBook(book.path());
  // An old file under the target name shows whether a failed export truncates or replaces it.
  Spit(book.path() / "out.vcf", "old");
  // The 76 cards need far more than 512 bytes, as their BEGIN and END lines alone take 76 x 24 =
  // 1824. The limit also holds for the captured error output, so the message itself must stay
  // under 512 bytes.
  Result r = Sh(book.path(), "prlimit --fsize=512 -- " + Card("export -o out.vcf"));
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("out.vcf: cannot write"), std::string::npos) << r.err;
  EXPECT_EQ(Slurp(book.path() / "out.vcf"), "old");
  for (const auto& e : fs::directory_iterator(book.path()))
    EXPECT_EQ(e.path().filename().string().find(".out.vcf."), std::string::npos) << e.path();
}

// ---- real readers ---------------------------------------------------------

class CardReaders : public ::testing::Test {
 protected:
  // Each test gets its own book and all three exports. A failed ASSERT here keeps the test body
  // from running, so no reader is blamed for an export that failed.
  void SetUp() override {
    WriteBook(book.path());
    ASSERT_EQ(Sh(work.path(), Card("export --data " + Quote(book.path()) + " -o out.vcf")).code, 0);
    ASSERT_EQ(Sh(work.path(),
                 Card("export --data " + Quote(book.path()) + " --vcard-version 4.0 -o out4.vcf"))
                  .code,
              0);
    ASSERT_EQ(
        Sh(work.path(), Card("export --data " + Quote(book.path()) + " --format csv -o out.csv"))
            .code,
        0);
  }
  // Asks the same interpreter that runs the script later. Another python3 on the PATH may have
  // other modules installed.
  bool HavePython(const std::string& module) {
    return std::system(("/usr/bin/python3 -c 'import " + module + "' >/dev/null 2>&1").c_str()) ==
           0;
  }
  ScratchDir book, work;
};

TEST_F(CardReaders, PythonVobjectReadsEveryField) {
  if (!HavePython("vobject")) GTEST_SKIP() << "python3-vobject is not installed";
  // Prints one line per card with ten fields between bars. Of the UID only the first nine
  // characters are printed, the length of urn:uuid:, since the rest differs from card to card.
  Spit(work.path() / "read.py", R"(
import sys, vobject
for path in sys.argv[1:]:
    for c in vobject.readComponents(open(path, encoding='utf-8').read()):
        tel = [t.value for t in c.contents.get('tel', []) if 'FAX' not in [x.upper() for x in t.params.get('TYPE', [])]]
        fax = [t.value for t in c.contents.get('tel', []) if 'FAX' in [x.upper() for x in t.params.get('TYPE', [])]]
        adr = c.contents.get('adr', [None])[0]
        note = c.contents.get('note', [None])[0]
        print('|'.join([c.fn.value, c.n.value.family, c.n.value.given, ','.join(tel), ','.join(fax),
                        adr.value.code if adr else '', adr.value.street if adr else '',
                        note.value if note else '', ','.join(c.categories.value), c.uid.value[:9]]))
)");
  Result r = Sh(work.path(), "/usr/bin/python3 read.py out.vcf out4.vcf");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string yamada =
      "山田 太郎|山田|太郎|03-1234-5678|03-1234-5679|100-0001|東京都千代田区千代田1-1 ﾃｽﾄﾋﾞﾙ 3F|"
      "カンマ, セミコロン; 円記号\\ と \"引用\"|常用|urn:uuid:\n";
  // The output holds the same cards twice, once for each vCard version. If both halves are alike,
  // the last match lies exactly half the output after the first. A line found only once, or halves
  // of different length, break the equation.
  EXPECT_EQ(r.out.find(yamada), r.out.rfind(yamada) - r.out.size() / 2) << r.out.substr(0, 600);
  EXPECT_NE(r.out.find("John Smith|Smith|John|555-0100|||1 Main St, Springfield||常用|"),
            std::string::npos);
  // The blanks in front stay in the full name but not in the family name, and the ordinary and
  // full-width blanks at the end of the note must survive.
  EXPECT_NE(r.out.find("  前に空白|前に空白||||||後ろに空白　 |常用|"), std::string::npos);
  EXPECT_NE(r.out.find("加藤63|加藤63||045-000-1063||222-0033|"), std::string::npos);
}

TEST_F(CardReaders, KhardListsTheExportInAVdir) {
  if (!Have("khard")) GTEST_SKIP() << "khard is not installed";
  fs::create_directories(work.path() / "vdir");
  // A vdir holds one card per file.
  const std::string all = Slurp(work.path() / "out.vcf");
  int n = 0;
  for (std::size_t start = 0; start < all.size();) {
    // The end mark is 11 bytes long with its CR LF, so `end` is the start of the next card. The
    // loop stops because the export closes with that line.
    std::size_t end = all.find("END:VCARD\r\n", start) + 11;
    Spit(work.path() / "vdir" / (std::to_string(n++) + ".vcf"), all.substr(start, end - start));
    start = end;
  }
  Spit(work.path() / "khard.conf",
       "[addressbooks]\n[[book]]\npath = " + (work.path() / "vdir").string() +
           "\n[general]\ndefault_action = list\neditor = true\nmerge_editor = true\n");
  Result list = Sh(work.path(), "khard -c khard.conf list");
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.err, "");
  EXPECT_NE(list.out.find("加藤63"), std::string::npos);
  EXPECT_NE(list.out.find("John Smith"), std::string::npos);
  Result phone = Sh(work.path(), "khard -c khard.conf phone");
  EXPECT_NE(phone.out.find("03-1234-5678"), std::string::npos) << phone.out;
  EXPECT_NE(phone.out.find("03-1234-5679"), std::string::npos);
  // 山田 occurs in one card of the book only, so khard has a single match to show.
  Result show = Sh(work.path(), "khard -c khard.conf show --format yaml 山田");
  EXPECT_NE(show.out.find("東京都千代田区千代田1-1 ﾃｽﾄﾋﾞﾙ 3F"), std::string::npos)
      << show.out << show.err;
  EXPECT_NE(show.out.find("100-0001"), std::string::npos);
  EXPECT_NE(show.out.find("カンマ, セミコロン; 円記号\\ と \"引用\""), std::string::npos);
  Result parsable = Sh(work.path(), "khard -c khard.conf list --parsable");
  // This listing has no heading, so its lines are the contacts.
  EXPECT_EQ(std::count(parsable.out.begin(), parsable.out.end(), '\n'), 76) << parsable.err;
}

TEST_F(CardReaders, AbookConvertsNamesAndNumbers) {
  if (!Have("abook")) GTEST_SKIP() << "abook is not installed";
  Result r = Sh(work.path(), "abook --convert --informat vcard --infile out.vcf --outformat csv");
  ASSERT_EQ(r.code, 0) << r.err;
  // The abook format writes each field as key=value, so the numbers and the postal code can be
  // checked by key.
  Result full =
      Sh(work.path(), "abook --convert --informat vcard --infile out.vcf --outformat abook");
  EXPECT_NE(r.out.find("\"山田 太郎\""), std::string::npos) << r.out.substr(0, 400);
  EXPECT_NE(full.out.find("name=山田 太郎\n"), std::string::npos) << full.out.substr(0, 600);
  EXPECT_NE(full.out.find("phone=03-1234-5678\n"), std::string::npos);
  EXPECT_NE(full.out.find("fax=03-1234-5679"), std::string::npos);
  // This address is 55 bytes in UTF-8, short enough for the postal code to stand on the same
  // unfolded line. The address of the 加藤 cards is 28 x 3 = 84 bytes and must be folded.
  EXPECT_NE(full.out.find("zip=100-0001"), std::string::npos);
  // abook 0.6.1 does not unfold lines: of an address folded at 75 octets it
  // keeps the first line, and loses the postal code after it.
  EXPECT_NE(full.out.find("name=加藤63\naddress=神奈川県横浜市港北区新横浜二丁目三番四号　新横\n"
                          "phone=045-000-1063\n"),
            std::string::npos)
      << full.out.substr(std::min(full.out.size(), full.out.find("加藤63")), 200);
  EXPECT_NE(full.out.find("name=ｱｵｷ ｹﾝ"), std::string::npos);
}

TEST_F(CardReaders, PythonCsvReadsTheCsv) {
  // The csv module belongs to Python itself, so any python3 will do and no module is looked for.
  if (!Have("/usr/bin/python3") && !Have("python3")) GTEST_SKIP() << "python3 is not installed";
  Spit(work.path() / "read.py", R"(
import csv, sys
rows = list(csv.reader(open('out.csv', encoding='utf-8', newline='')))
print(len(rows))
for r in rows:
    if r[0] in ('山田 太郎', '  前に空白', '加藤0'): print('|'.join(r))
print(rows[0] == ['Name', 'Tel', 'Fax', 'PostalCode', 'Address', 'FreeLine', 'Index'])
)");
  Result r = Sh(work.path(), (Have("/usr/bin/python3") ? "/usr/bin/python3" : "python3") +
                                 std::string(" read.py"));
  ASSERT_EQ(r.code, 0) << r.err;
  // 77 rows are the header and the 76 cards. The exact comparison shows that commas, doubled
  // quotes and blanks at either end come back as they were, and that the rows keep the order of
  // the book.
  EXPECT_EQ(r.out,
            "77\n"
            "山田 太郎|03-1234-5678|03-1234-5679|100-0001|東京都千代田区千代田1-1 ﾃｽﾄﾋﾞﾙ 3F|"
            "カンマ, セミコロン; 円記号\\ と \"引用\"|常用\n"
            "  前に空白|||||後ろに空白　 |常用\n"
            "加藤0|045-000-1000||222-0033|神奈川県横浜市港北区新横浜二丁目三番四号　新横浜ビル十階|"
            "x|か・が\n"
            "True\n");
}

}  // namespace
}  // namespace veln::test
