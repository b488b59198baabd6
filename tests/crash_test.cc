// The program killed at random moments while it edits and saves. A child
// process runs the address book in a loop; before each key that saves, the
// card table is rewritten whole with one stamp (the edit), so every
// version of a file that was ever meant for the disk is uniform. After each
// SIGKILL every index file must be one such version, never a mix, and a
// fresh program must start on the directory with its leftovers.
//
// VELN_CRASH_KILLS sets the number of kills (default 40).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <variant>

#include "screen/key_reader.h"
#include "shell/startup.h"
#include "store/index_file.h"
#include "support/card_fixtures.h"
#include "support/test_program.h"

namespace veln::test {
namespace {

namespace fs = std::filesystem;

std::string StampedField(long generation, std::string_view file, int card, int field) {
  return "g" + std::to_string(generation) + " " + std::string(file) + " " + std::to_string(card) +
         " " + std::to_string(field);
}

void Stamp(State& s, long generation) {
  std::string file = s.IndexFilePath.substr(s.IndexFilePath.find_last_of('\\') + 1);
  for (int c = 0; c < kCardCount; ++c)
    for (int f = 0; f < kFieldCount; ++f)
      s.CardTable[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)] =
          StampedField(generation, file, c, f);
}

// The generation of a whole, uniform version of the file (0: all empty), or
// an explanation of what is wrong with it.
std::variant<long, std::string> VersionOf(const fs::path& p) {
  std::string bytes = Slurp(p);
  if (bytes == EmptyIndexFile()) return 0L;
  const CardRows table = TableOf(bytes);
  if (FormatIndexFile(table) != bytes)
    return "not 384 CR LF lines, " + std::to_string(bytes.size()) + " bytes";
  const std::string& first = table[0][0];
  if (first.size() < 2 || first[0] != 'g') return "first field " + first;
  long generation = std::atol(first.c_str() + 1);
  std::string name = p.filename().string();
  for (int c = 0; c < kCardCount; ++c)
    for (int f = 0; f < kFieldCount; ++f)
      if (table[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)] !=
          StampedField(generation, name, c, f))
        return "a mix: card " + std::to_string(c) + " field " + std::to_string(f) + " is " +
               table[static_cast<std::size_t>(c)][static_cast<std::size_t>(f)];
  return generation;
}

const std::string kConfig = "[Veln_T]\r\nDATA=D:\\\r\n\r\n";
const std::string kSubConfig = "[Veln_T]\r\nDATA=D:\\SUB\\\r\n\r\n";

// The child: saves for ever, one byte down the pipe per key.
[[noreturn]] void SaveForEver(const fs::path& data, const fs::path& program, int pipe_fd,
                              unsigned seed) {
  std::mt19937 rng(seed);
  long generation = seed * 100000L;
  try {
    for (;;) {
      HeadlessMachine hm({{'D', data}, {'P', program}});
      hm.process.program_path = "P:\\VELN";
      State s(hm.machine());
      struct Key {
        std::string value;
        bool saves;
      };
      std::deque<Key> plan;
      auto more = [&] {
        switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
          case 0:
            plan.push_back({"q", true});
            break;
          case 1:
          case 2: {
            // P to the other directory: saves the cards, rewrites the
            // configuration and loads the file there.
            plan.push_back({"p", false});
            for (int i = 0; i < 8; ++i) plan.push_back({keys::kDel, false});
            for (char c : std::string(rng() % 2 ? "D:\\SUB" : "D:\\"))
              plan.push_back({std::string(1, c), false});
            plan.push_back({keys::kReturn, true});
            break;
          }
          case 3:
            // T 3 appends the address text; the key after it answers the message.
            plan.push_back({"t", false});
            plan.push_back({"3", false});
            plan.push_back({"x", false});
            break;
          default:
            plan.push_back({"f", false});
            plan.push_back({rng() % 3 ? keys::kDown : keys::kUp, false});
            plan.push_back({keys::kReturn, true});
        }
      };
      more();
      bool saves_next = plan.front().saves;
      hm.keyboard.Push(plan.front().value);
      plan.pop_front();
      hm.keyboard.before_key = [&] {
        if (saves_next) Stamp(s, ++generation);
        char b = 'k';
        if (write(pipe_fd, &b, 1) != 1) _exit(4);
        if (plan.empty()) more();
        saves_next = plan.front().saves;
        hm.keyboard.Push(plan.front().value);
        plan.pop_front();
      };
      int code = RunVeln(s);
      if (code != 0) _exit(5);
    }
  } catch (...) {
    _exit(3);
  }
}

TEST(Crash, AKilledProgramLeavesEveryIndexFileOldOrNew) {
  const long kills = EnvLong("VELN_CRASH_KILLS", 40);
  ScratchDir root;
  const fs::path data = root.path() / "data";
  const fs::path program = root.path() / "prog";
  fs::create_directories(data / "SUB");
  fs::create_directories(program);
  std::ofstream(program / "VELN_T.INI", std::ios::binary) << kConfig;

  std::mt19937 rng(20261221);
  long keys_seen = 0, leftovers = 0, versions_checked = 0, address_texts_checked = 0;
  for (long round = 0; round < kills; ++round) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      SaveForEver(data, program, fds[1], static_cast<unsigned>(round + 1));
    }
    close(fds[1]);
    // Let the child run a random number of keys, then a random part of one more.
    int wait_keys = std::uniform_int_distribution<int>(1, 30)(rng);
    char buf[64];
    for (int got = 0; got < wait_keys;) {
      ssize_t n =
          read(fds[0], buf,
               std::min<std::size_t>(sizeof buf, static_cast<std::size_t>(wait_keys - got)));
      if (n <= 0) break;
      got += static_cast<int>(n);
      keys_seen += n;
    }
    auto spin = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng));
    for (auto until = std::chrono::steady_clock::now() + spin;
         std::chrono::steady_clock::now() < until;) {
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended by itself, status " << status << " in round " << round;

    for (const fs::path& dir : {data, data / "SUB"}) {
      for (auto name : IndexFileNames()) {
        fs::path p = dir / name;
        if (!fs::exists(p)) continue;
        auto v = VersionOf(p);
        ++versions_checked;
        ASSERT_TRUE(std::holds_alternative<long>(v))
            << p << ": " << std::get<std::string>(v) << " in round " << round;
      }
      // The address text is whole blocks of 15 lines.
      if (fs::exists(dir / "JYUSHO.TXT")) {
        std::string text = Slurp(dir / "JYUSHO.TXT");
        std::size_t lines = 0;
        for (std::size_t at = text.find("\r\n"); at != std::string::npos;
             at = text.find("\r\n", at + 2))
          ++lines;
        ASSERT_TRUE(text.ends_with("\r\n") && lines % 15 == 0)
            << "JYUSHO.TXT holds a part of a block: " << lines << " lines in round " << round;
        ++address_texts_checked;
      }
    }
    const std::string config = Slurp(program / "VELN_T.INI");
    ASSERT_TRUE(config == kConfig || config == kSubConfig)
        << "VELN_T.INI is " << config << " in round " << round;
  }
  for (const auto& dir : {data, data / "SUB", program})
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with(".veln-")) ++leftovers;

  // A fresh program starts on the directory as it was left, leftovers and
  // all (a temporary file named like an encrypted one included).
  for (const auto& dir : {data, data / "SUB"})
    std::ofstream(dir / ".veln-left.cod", std::ios::binary) << "half a file";
  HeadlessMachine hm({{'D', data}, {'P', program}});
  hm.process.program_path = "P:\\VELN";
  State s(hm.machine());
  hm.keyboard.Push("x");
  RunScript(s);
  EXPECT_TRUE(s.CardViewRunning) << "the start was refused";
  const fs::path current = Slurp(program / "VELN_T.INI") == kSubConfig ? data / "SUB" : data;
  EXPECT_EQ(s.CardTable, TableOf(Slurp(current / "ADRS_J2.DAT")));
  std::cout << "crash: " << kills << " kills after " << keys_seen << " keys, " << versions_checked
            << " index files and " << address_texts_checked << " address texts checked whole, "
            << leftovers << " temporary files left by a kill\n";
}

}  // namespace
}  // namespace veln::test
