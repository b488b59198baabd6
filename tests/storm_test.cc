// The key storm: seeded random keys through every command of the address
// book (the command interpreter aside), over a data directory of awkward
// fixtures. After every key the program's invariants must hold and every
// file it wrote must be a sound index file; a quit starts a fresh program
// on the same directories and the storm goes on.
//
// VELN_STORM_KEYS sets the number of keys (default 100000, split over four
// seeds); VELN_STORM_SEED runs one seed alone, to replay a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>

#include "platform/sjis.h"
#include "screen/key_reader.h"
#include "shell/startup.h"
#include "store/index_file.h"
#include "support/card_fixtures.h"
#include "support/full_disk.h"
#include "support/jailed_files.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

namespace fs = std::filesystem;

bool IsIndexFileName(const fs::path& p) {
  std::string name = p.filename().string();
  for (auto& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (auto n : IndexFileNames())
    if (name == n) return true;
  return false;
}

// A file the program wrote is sound when it reads back to 64 cards that
// write out to exactly the same bytes: 384 lines, each ended by CR LF.
::testing::AssertionResult SoundIndexFile(const fs::path& p) {
  std::string bytes = Slurp(p);
  if (FormatIndexFile(TableOf(bytes)) != bytes)
    return ::testing::AssertionFailure()
           << p << " is not 384 CR LF lines (" << bytes.size() << " bytes)";
  return ::testing::AssertionSuccess();
}

// The keys of the storm, in groups drawn by weight.
struct KeyGroup {
  const char* name;
  int weight;
  std::vector<std::vector<std::string>> tokens;  // a token is one or more keys
};

std::vector<std::vector<std::string>> Singles(std::vector<std::string> keys) {
  std::vector<std::vector<std::string>> out;
  for (auto& k : keys) out.push_back({k});
  return out;
}

std::vector<KeyGroup> StormAlphabet() {
  using namespace keys;
  std::vector<KeyGroup> g;
  g.push_back({"arrows", 20, Singles({kUp, kDown, kLeft, kRight})});
  // Runs of one arrow, so that the far ends (card 64, the last index file,
  // the end of a field) are reached as often as the middle.
  std::vector<std::vector<std::string>> runs;
  for (const auto& k : {kUp, kDown, kLeft, kRight})
    for (int n : {3, 9, 21, 40, 70})
      runs.push_back(std::vector<std::string>(static_cast<std::size_t>(n), k));
  g.push_back({"arrow runs", 6, runs});
  g.push_back({"RETURN", 8, Singles({kReturn})});
  g.push_back({"ESC", 5, Singles({kEsc})});
  g.push_back({"clipboard", 6, Singles({kF7, kF8, kF9})});
  g.push_back({"other named", 6,
               Singles({kF1, kF2, kF3, kF4, kF5, kF6, kF10, kHelp, kRollUp, kRollDown, kHomeClr,
                        kIns, kDel, kBs, kTab})});
  // Every command letter in both cases but Q, and Y for the quit question.
  g.push_back({"commands", 12,
               Singles({"F", "f", "L", "l", "N", "n", "P", "p", "R", "r", "S", "s", "T", "t", "Y",
                        "y", "1", "2", "3"})});
  g.push_back({"quit", 1, Singles({"Q", "q"})});
  std::vector<std::string> letters;
  for (char c = 'A'; c <= 'Z'; ++c)
    if (c != 'H') {
      letters.push_back(std::string(1, c));
      letters.push_back(std::string(1, static_cast<char>(c - 'A' + 'a')));
    }
  for (char c = '0'; c <= '9'; ++c) letters.push_back(std::string(1, c));
  for (char c : std::string(" :\\.-/*?")) letters.push_back(std::string(1, c));
  g.push_back({"letters", 10, Singles(letters)});
  std::vector<std::string> wide;
  for (const char* u :
       {"山", "田", "表", "ソ", "能", "─", "│", "┼", "Ｆ", "ｑ", "あ", "ア", "〒", "１"})
    wide.push_back(Sj(u));
  g.push_back({"double-byte", 8, Singles(wide)});
  // Bytes a console can deliver that no key table names.
  g.push_back(
      {"odd bytes", 2, Singles({"\x1A", "\x7F", "\xB1", "\xDF", "\x81", "\xFD", "\x01", "\xA0"})});
  // Whole directory entries, so that P sometimes really switches.
  std::vector<std::vector<std::string>> entries;
  for (const char* dir : {"D:\\SUB", "D:\\", "P:\\", ".\\", "\\", "D:\\NONE", "Z:\\",
                          "D:\\SUB\\..\\..", "D:\\ADRS_J2.DAT"}) {
    std::vector<std::string> t(60, kDel);
    for (const char* c = dir; *c; ++c) t.push_back(std::string(1, *c));
    t.push_back(kReturn);
    entries.push_back(t);
  }
  g.push_back({"directory entries", 1, entries});
  return g;
}

struct StormCounts {
  long keys = 0;
  long lives = 0;
  long quits_saved = 0;
  long quits_unsaved = 0;
  long index_writes = 0;
  long other_writes = 0;
  long failures = 0;
  long refused = 0;
  std::map<std::string, long> groups;
  std::map<std::string, long> faults;
  long crypt_runs = 0;
  long consoles_closed = 0;
  long quits_unread = 0;
  long decrypted_checked = 0;
  long refused_or_crypt_done = 0;
};

class Storm {
 public:
  // With `crypt`, some programs start as the encryption or decryption run
  // under one of two passwords.
  Storm(std::uint32_t seed, bool crypt) : crypt_(crypt), rng_(seed), alphabet_(StormAlphabet()) {
    for (const auto& g : alphabet_) total_weight_ += g.weight;
    fs::create_directories(data_ / "SUB");
    fs::create_directories(program_);
    fs::create_directories(cwd_);
    Spit(program_ / "VELN_T.INI", "[Veln_T]\r\nDATA=D:\\\r\n\r\n");
    WriteFixtures();
  }

  // Runs `keys` keys, restarting the program after every quit.
  void Run(long keys) {
    budget_ = keys;
    InDirectory in_cwd(cwd_);
    while (budget_ > 0 && !::testing::Test::HasFatalFailure()) Life();
  }

  const StormCounts& counts() const { return counts_; }

 private:
  void WriteFixtures() {
    Spit(data_ / "ADRS_J2.DAT", TestProgram::NumberedIndexFile());
    Spit(data_ / "SUB" / "ADRS_J2.DAT", TestProgram::NumberedIndexFile());
    std::string wide;
    for (int i = 0; i < kIndexLines; ++i) wide += Sj(i % 2 ? "山田表ソ能" : "─│┼〒") + "\r\n";
    Spit(data_ / "ADRS_A2.DAT", wide);
    Spit(data_ / "ADRS_K2.DAT", "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\nlast-without-CR");
    std::string awkward;
    for (int i = 0; i < kIndexLines; ++i) {
      switch (i % 6) {
        case 0:
          awkward += std::string(200, 'X');
          break;  // longer than any field
        case 1:
          awkward += "lead\x81";
          break;  // a lead byte at the line end
        case 2:
          awkward += "\x40\x7F\xFD trail";
          break;  // lone trail-like bytes
        case 3:
          awkward += "bare\nLF\n\rin it";
          break;  // LFs inside a line
        case 4:
          awkward += std::string("N\0U\0L", 5);
          break;  // NULs
        case 5:
          awkward += Sj("表示");
          break;
      }
      awkward += "\r\n";
    }
    Spit(data_ / "ADRS_S2.DAT", awkward);
    Spit(data_ / "ADRS_T2.DAT", std::string(100, '\0') +
                                    "x\r\ny\x1A"
                                    "after the end");
    Spit(data_ / "ADRS_N2.DAT", TestProgram::NumberedIndexFile());
    chmod((data_ / "ADRS_N2.DAT").c_str(), 0444);
    // A directory in place of an index file would stop every decryption
    // for good (it cannot be replaced), so the runs with encryption go without.
    if (!crypt_) fs::create_directories(data_ / "ADRS_H2.DAT");
    // ADRS_M2.DAT and ADRS_Y2.DAT are missing.
  }

  void Generate() {
    int pick = std::uniform_int_distribution<int>(0, total_weight_ - 1)(rng_);
    for (const auto& g : alphabet_) {
      if (pick < g.weight) {
        const auto& t =
            g.tokens[std::uniform_int_distribution<std::size_t>(0, g.tokens.size() - 1)(rng_)];
        ++counts_.groups[g.name];
        for (const auto& k : t) pending_.push_back(k);
        return;
      }
      pick -= g.weight;
    }
  }

  // Now and then the disk changes under the program: it fills up or gets
  // space again, an index file becomes read-only or writable again, the
  // subdirectory that P may switch to goes away or comes back.
  void MaybeFault() {
    if (std::uniform_int_distribution<int>(0, 299)(rng_) != 0) return;
    // A full disk lasts until the next change, whatever it is.
    int change = full_ ? 0 : std::uniform_int_distribution<int>(0, 2)(rng_);
    switch (change) {
      case 0:
        if (!disk_.available()) return;
        if (full_) {
          fs::remove(root_ / ".filler");
        } else {
          disk_.Fill();
        }
        full_ = !full_;
        ++counts_.faults["full disk"];
        break;
      case 1:
        if (fs::is_regular_file(data_ / "ADRS_J2.DAT"))
          chmod((data_ / "ADRS_J2.DAT").c_str(), read_only_ ? 0644 : 0444);
        read_only_ = !read_only_;
        ++counts_.faults["read-only file"];
        break;
      case 2: {
        std::error_code ec;
        if (sub_gone_) {
          fs::rename(data_ / "SUB.gone", data_ / "SUB", ec);
        } else {
          fs::rename(data_ / "SUB", data_ / "SUB.gone", ec);
        }
        sub_gone_ = !sub_gone_;
        ++counts_.faults["directory removed"];
        break;
      }
    }
  }

  void Feed(HeadlessKeyboard& kb) {
    if (budget_ <= 0) return;
    MaybeFault();
    if (pending_.empty()) Generate();
    kb.Push(pending_.front());
    pending_.pop_front();
    --budget_;
    ++counts_.keys;
  }

  void CheckInvariants(State& s, JailedFiles& files) {
    if (!IsEmptyCard(s.CardTable[kCardCount])) ADD_FAILURE() << "row 64 holds a card";
    if (s.ListMode) {
      EXPECT_TRUE(s.TopCard >= 0 && s.TopCard <= 63) << "list TopCard " << s.TopCard;
      EXPECT_TRUE(s.ListCursor >= s.TopCard && s.ListCursor <= std::min(63, s.TopCard + 20))
          << "ListCursor " << s.ListCursor << " TopCard " << s.TopCard;
    } else {
      EXPECT_TRUE(s.TopCard >= 0 && s.TopCard <= 61) << "TopCard " << s.TopCard;
    }
    EXPECT_TRUE(s.SelectedSlot >= 0 && s.SelectedSlot <= 2) << "SelectedSlot " << s.SelectedSlot;
    EXPECT_TRUE(s.SelectedField >= 0 && s.SelectedField <= 5)
        << "SelectedField " << s.SelectedField;
    EXPECT_TRUE(s.CurrentIndex >= 0 && s.CurrentIndex <= 8) << "CurrentIndex " << s.CurrentIndex;
    const TextScreen& scr = s.machine.screen;
    EXPECT_TRUE(scr.CursorRow() >= 1 && scr.CursorRow() <= kRows)
        << "cursor row " << scr.CursorRow();
    EXPECT_TRUE(scr.CursorColumn() >= 1 && scr.CursorColumn() <= kColumns)
        << "cursor column " << scr.CursorColumn();
    for (const auto& m : files.read_mismatches)
      ADD_FAILURE() << "a file read back is not what was written: " << m;
    files.read_mismatches.clear();
    for (const auto& p : files.TakeWritten()) {
      if (IsIndexFileName(p)) {
        ++counts_.index_writes;
        // A decryption gives back the bytes that were encrypted, sound or not.
        if (!crypt_life_) {
          EXPECT_TRUE(SoundIndexFile(p));
        }
      } else {
        ++counts_.other_writes;
      }
    }
  }

  bool AnyEncryptedFile() {
    for (const auto& e : fs::recursive_directory_iterator(root_))
      if (e.path().extension() == ".COD") return true;
    return false;
  }

  void Life() {
    ++counts_.lives;
    HeadlessMachine hm({{'D', data_}, {'P', program_}});
    hm.process.program_path = "P:\\VELN";
    hm.kanji.present = std::bernoulli_distribution(0.8)(rng_);
    hm.ports.Preset(0x871E, static_cast<std::uint8_t>(rng_()));
    JailedFiles files(hm.files, {data_, program_, cwd_});
    files.last_written = &last_written_;
    State s(WithFiles(hm, files));
    std::string command_tail;
    crypt_life_ = false;
    // While encrypted files block the start, most programs try to decrypt.
    const bool blocked = crypt_ && AnyEncryptedFile();
    if (crypt_ && std::bernoulli_distribution(blocked ? 0.6 : 0.1)(rng_)) {
      crypt_life_ = true;
      command_tail = blocked || rng_() % 4 == 0 ? "/D" : "/E";
      const char* password = rng_() % 2 ? "35" : "7a";
      for (const char* c = password; *c; ++c) pending_.push_front(std::string(1, *c));
      pending_.insert(pending_.begin() + static_cast<long>(std::strlen(password)), keys::kReturn);
      ++counts_.crypt_runs;
      // What the encryption read is what the decryption must give back.
      files.on_read = [&](const fs::path& p, std::string_view bytes) {
        if (command_tail == "/E" && IsIndexFileName(p))
          crypt_source_[fs::weakly_canonical(p)] = std::string(bytes);
      };
      files.on_replace = [&](const fs::path& p, std::string_view bytes) {
        if (command_tail != "/D" || !IsIndexFileName(p)) return;
        auto it = crypt_source_.find(fs::weakly_canonical(p));
        if (it == crypt_source_.end()) return;  // encrypted as a missing, empty file
        ++counts_.decrypted_checked;
        EXPECT_EQ(bytes, it->second) << p << " decrypted to other bytes than were encrypted";
        crypt_source_.erase(it);
      };
    }
    hm.process.command_tail = command_tail;
    bool broken = false;
    hm.keyboard.before_key = [&] {
      if (broken) throw ScriptEnded{};
      CheckInvariants(s, files);
      if (::testing::Test::HasFailure()) {
        broken = true;
        throw ScriptEnded{};
      }
      // Now and then the terminal goes away, whatever the program is doing.
      if (std::uniform_int_distribution<int>(0, 2999)(rng_) == 0) {
        ++counts_.consoles_closed;
        throw ConsoleClosed{};
      }
      Feed(hm.keyboard);
    };
    Feed(hm.keyboard);
    const int code = RunScript(s);
    hm.keyboard.before_key = nullptr;
    counts_.failures += files.failures;
    counts_.refused += files.refused;
    CheckInvariants(s, files);
    ASSERT_FALSE(broken) << "storm stopped after key " << counts_.keys;
    if (code == 0 && !s.CardViewRunning) {
      ++counts_.refused_or_crypt_done;  // a start refused while encrypted files are here, or a run
                                        // done
    } else if (code == 0 && s.CardViewRunning && s.IndexFileUnread) {
      ++counts_.quits_unread;  // the first file could not be loaded: nothing was written over it
    } else if (code == 0 && s.CardViewRunning) {
      // A quit (or a closed console) that says it saved left the table on
      // disk: the file reads back as exactly the table (a table unchanged
      // since it was loaded is not written, so the file may hold more).
      ++counts_.quits_saved;
      auto host = files.HostPath(s.IndexFilePath);
      ASSERT_TRUE(host);
      CardRows on_disk{};
      ParseIndexFileInto(Slurp(*host), on_disk);
      ASSERT_EQ(FormatIndexFile(on_disk), FormatIndexFile(s.CardTable))
          << "after key " << counts_.keys;
    } else if (code == 1) {
      ++counts_.quits_unsaved;
    } else {
      ASSERT_EQ(code, -1) << "unexpected exit after key " << counts_.keys;
    }
    ExpectNoTemporaryFiles(root_);
  }

  bool crypt_;
  ScratchDir scratch_;
  FullDisk disk_{16u << 20};
  fs::path root_ = disk_.available() ? disk_.path() : scratch_.path();
  fs::path data_ = root_ / "data";
  fs::path program_ = root_ / "prog";
  fs::path cwd_ = root_ / "cwd";
  bool full_ = false, read_only_ = false, sub_gone_ = false;
  std::mt19937 rng_;
  std::vector<KeyGroup> alphabet_;
  int total_weight_ = 0;
  std::deque<std::string> pending_;
  long budget_ = 0;
  StormCounts counts_;
  std::map<fs::path, std::string> last_written_;
  bool crypt_life_ = false;
  std::map<fs::path, std::string> crypt_source_;
};

void RunStorms(bool crypt) {
  const long total = EnvLong("VELN_STORM_KEYS", 100000);
  const long one_seed = EnvLong("VELN_STORM_SEED", 0);
  std::vector<std::uint32_t> seeds = {1, 2, 3, 4};
  if (one_seed) seeds = {static_cast<std::uint32_t>(one_seed)};
  StormCounts sum;
  for (std::uint32_t seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Storm storm(seed, crypt);
    storm.Run(total / static_cast<long>(seeds.size()));
    const auto& c = storm.counts();
    sum.keys += c.keys;
    sum.lives += c.lives;
    sum.quits_saved += c.quits_saved;
    sum.quits_unsaved += c.quits_unsaved;
    sum.index_writes += c.index_writes;
    sum.other_writes += c.other_writes;
    sum.failures += c.failures;
    sum.refused += c.refused;
    sum.crypt_runs += c.crypt_runs;
    sum.consoles_closed += c.consoles_closed;
    sum.quits_unread += c.quits_unread;
    sum.decrypted_checked += c.decrypted_checked;
    sum.refused_or_crypt_done += c.refused_or_crypt_done;
    for (const auto& [k, v] : c.groups) sum.groups[k] += v;
    for (const auto& [k, v] : c.faults) sum.faults[k] += v;
    if (::testing::Test::HasFatalFailure()) return;
  }
  std::cout << "storm: " << sum.keys << " keys, " << sum.lives << " programs, " << sum.quits_saved
            << " saving quits, " << sum.quits_unsaved << " unsaved quits or stopped runs, "
            << sum.index_writes << " index file writes, " << sum.other_writes << " other writes, "
            << sum.failures << " failed file operations, " << sum.refused
            << " paths outside the directories, " << sum.consoles_closed << " consoles closed, "
            << sum.quits_unread << " ends with a first file that could not be loaded\n";
  if (crypt)
    std::cout << "storm crypt: " << sum.crypt_runs << " encryption or decryption runs, "
              << sum.decrypted_checked << " decrypted files checked against what was encrypted, "
              << sum.refused_or_crypt_done << " refused starts or finished runs\n";
  std::cout << "storm groups:";
  for (const auto& [k, v] : sum.groups) std::cout << " " << k << "=" << v;
  std::cout << "\nstorm faults:";
  for (const auto& [k, v] : sum.faults) std::cout << " " << k << "=" << v;
  std::cout << "\n";
  EXPECT_GT(sum.index_writes, 0);
  EXPECT_GT(sum.quits_saved, 0);
  if (crypt) {
    EXPECT_GT(sum.decrypted_checked, 0);
  }
}

TEST(KeyStorm, EveryInvariantHoldsAfterEveryKey) { RunStorms(false); }

// The same with the encryption and decryption runs among the programs.
TEST(KeyStorm, WithEncryptionRuns) { RunStorms(true); }

}  // namespace
}  // namespace veln::test
