// The contract every backend keeps: the session's promises (host/session.h)
// seen from outside the program, written once and run against each
// backend's real program. A backend that cannot keep one of them by its
// nature skips that test and says why.
//
// A new backend: a driver (backend.h) and one entry in kBackends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "contract/backend.h"
#include "e2e/pty_harness.h"
#include "support/card_fixtures.h"
#include "support/test_program.h"

namespace veln::contract_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using contract::Ability;
using contract::BackendKind;
using contract::KeyCount;
using contract::KeyValues;
using contract::Launch;
using std::chrono::milliseconds;
using contract::RunEach;
using test::IndexFileOf;
using test::Seq;

const BackendKind* const kBackends[] = {
    &contract::TerminalBackend(),
    &contract::WindowBackend(),
    &contract::HeadlessBackend(),
};

// Ten cards: more than the 512 bytes of the file size limit below.
const std::string& Book() {
  static const std::string book = IndexFileOf(Seq(0, 9));
  return book;
}

// Card 2 cut (F7): the table changes, and the card is on the clipboard.
const std::vector<std::string> kCutSecondCard = {"Down", "F7"};
// Card 1's name edited to "X" and what it held.
const std::vector<std::string> kEditFirstName = {"Enter", "Enter", "X", "Enter", "Escape"};

Launch WithKeys(std::vector<std::string> keys) {
  Launch l;
  l.keys = std::move(keys);
  return l;
}

Launch WithArgs(std::vector<std::string> args, std::vector<std::string> keys = {}) {
  Launch l = WithKeys(std::move(keys));
  l.args = std::move(args);
  return l;
}

// The index file as Q saves it after the keys, on the book.
std::string AsQSaves(const std::vector<std::string>& keys) {
  test::TestProgram p;
  p.WriteData("ADRS_J2.DAT", Book());
  for (std::string& k : KeyValues(keys)) p.hm.keyboard.Push(std::move(k));
  p.hm.keyboard.Push("q");
  EXPECT_EQ(p.Run(), 0);
  return p.ReadData("ADRS_J2.DAT");
}

// The signals whose default action ends a process (signal(7): "Term" and
// "Core"), but for SIGKILL, the program faults (which end it as they
// would, the console given back first) and SIGXFSZ (a failed write); the
// real-time ones are all "Term".
std::vector<int> SignalsThatEndAProcess() {
  std::vector<int> out = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE,   SIGALRM, SIGTERM, SIGUSR1, SIGUSR2,
                          SIGSTKFLT, SIGIO, SIGPROF, SIGVTALRM, SIGXCPU, SIGSYS,  SIGPWR};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) out.push_back(sig);
  return out;
}

std::string SignalName(int sig) {
  if (sig >= SIGRTMIN && sig <= SIGRTMAX) return "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
  const char* abbrev = sigabbrev_np(sig);
  return abbrev ? std::string("SIG") + abbrev : std::to_string(sig);
}

class Backend : public ::testing::TestWithParam<const BackendKind*> {
 protected:
  std::unique_ptr<contract::Backend> Make() const { return GetParam()->make(); }
};

#define VELN_REQUIRE(backend, launch)                                        \
  if (std::string why = (backend)->WhyNot(launch); !why.empty()) GTEST_SKIP() << why
#define VELN_REQUIRE_ABILITY(backend, ability)                                \
  if (std::string why = (backend)->Lacks(ability); !why.empty()) GTEST_SKIP() << why

// Every signal that ends a process by default (the real-time ones, SIGPWR,
// SIGSTKFLT, SIGPIPE among them: a table of the contract's own, not the
// session's), come while the program waits for a key
// after a cut, saves the index file as Q would, keeps the cut card, gives
// the console back and ends with 128 + the signal. One run per signal, side
// by side.
TEST_P(Backend, EverySignalThatEndsARunSavesFirst) {
  const Launch launch = WithKeys(kCutSecondCard);
  VELN_REQUIRE(Make(), launch);
  const std::string saved = AsQSaves(kCutSecondCard);
  ASSERT_NE(saved, Book());
  const std::vector<int> signals = SignalsThatEndAProcess();
  std::vector<std::string> failures(signals.size());
  RunEach(signals.size(), Make()->SideBySide(), [&](std::size_t i) {
    const int sig = signals[i];
    auto b = Make();
    std::ostringstream why;
    if (std::string not_here = b->WhyNot(launch); !not_here.empty()) {
      failures[i] = "cannot run: " + not_here;
      return;
    }
    b->WriteData("ADRS_J2.DAT", Book());
    if (!b->Start(launch)) {
      failures[i] = "the keys were not all taken\n" + b->Diagnostics();
      return;
    }
    b->Signal(sig);
    std::optional<int> status = b->WaitExit(20s);
    if (status != 128 + sig)
      why << "exit status " << (status ? std::to_string(*status) : "none (still running)")
          << ", not " << 128 + sig << "; ";
    if (b->ReadData("ADRS_J2.DAT") != saved) why << "the index file is not as Q saves it; ";
    if (b->ReadData("VELN_CUT.DAT") != "1-0\r\n1-1\r\n1-2\r\n1-3\r\n1-4\r\n1-5\r\n")
      why << "the cut card was not kept: [" << b->ReadData("VELN_CUT.DAT") << "]; ";
    if (b->ConsoleRestored() == false) why << "the console was not given back; ";
    if (!why.str().empty()) why << "\n" << b->Diagnostics();
    failures[i] = why.str();
  });
  for (std::size_t i = 0; i < signals.size(); ++i)
    EXPECT_EQ(failures[i], "") << SignalName(signals[i]);
}

// A signal that comes while the program is still starting (opening its
// console, reading its files) ends it with 128 + the signal too: before
// the session begins by the signal's own default action, after that by
// the session; never as an ordinary end. SIGINT and SIGTERM are the two a
// library is apt to take for itself. The moments are spread over a start.
TEST_P(Backend, ASignalWhileTheProgramStartsEndsItWithTheSignal) {
  VELN_REQUIRE(Make(), Launch{});
  struct Run {
    int sig;
    milliseconds after;
  };
  std::vector<Run> runs;
  for (int sig : {SIGINT, SIGTERM, SIGHUP})
    for (int ms : {0, 10, 30, 60, 100, 150, 200, 300, 400, 600, 800, 1200})
      runs.push_back({sig, milliseconds(ms)});
  std::vector<std::string> failures(runs.size());
  RunEach(runs.size(), Make()->SideBySide(), [&](std::size_t i) {
    auto b = Make();
    if (std::string not_here = b->WhyNot(Launch{}); !not_here.empty()) {
      failures[i] = "cannot run: " + not_here;
      return;
    }
    b->WriteData("ADRS_J2.DAT", Book());
    if (!b->Start(Launch{}, contract::Backend::Until::kStarted)) {
      failures[i] = "did not start";
      return;
    }
    std::this_thread::sleep_for(runs[i].after);
    b->Signal(runs[i].sig);
    std::optional<int> status = b->WaitExit(20s);
    std::ostringstream why;
    if (status != 128 + runs[i].sig)
      why << "exit status " << (status ? std::to_string(*status) : "none (still running)")
          << ", not " << 128 + runs[i].sig << "; ";
    if (b->ReadData("ADRS_J2.DAT") != Book()) why << "the index file changed; ";
    if (b->ConsoleRestored() == false) why << "the console was not given back; ";
    if (!why.str().empty()) why << "\n" << b->Diagnostics();
    failures[i] = why.str();
  });
  for (std::size_t i = 0; i < runs.size(); ++i)
    EXPECT_EQ(failures[i], "") << SignalName(runs[i].sig) << " after " << runs[i].after.count()
                               << " ms";
}

// A file size limit below the index file's size: writing past it is a
// failed save, shown and reported, never an end by SIGXFSZ; the old file
// stays whole and no temporary file is left. After Q's failed save the
// program goes on (and says so on its guide lines); a close then cannot
// save either and says so on standard error, ending with 1.
TEST_P(Backend, AFileSizeLimitMakesAFailedSaveNotAnEnd) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"Q, then the console closed (SIGTERM)", {}},
      {"Q, then Q again: quit without saving", {"q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Launch launch = WithKeys(kEditFirstName);
    launch.file_size_limit = 512;
    launch.keys.push_back("q");
    launch.keys.insert(launch.keys.end(), c.keys.begin(), c.keys.end());
    auto b = Make();
    VELN_REQUIRE(b, launch);
    b->WriteData("ADRS_J2.DAT", Book());
    ASSERT_TRUE(b->Start(launch)) << b->Diagnostics();
    if (c.keys.empty()) {
      EXPECT_EQ(b->WaitExit(300ms), std::nullopt) << "the failed save ended the program";
      if (std::optional<bool> shown = b->ScreenShows("保存できませんでした", 5s)) {
        EXPECT_TRUE(*shown) << b->Diagnostics();
      }
      b->Signal(SIGTERM);
      EXPECT_EQ(b->WaitExit(20s), 1) << b->Diagnostics();
      const std::string err = b->ErrorOutput();
      EXPECT_NE(err.find("D:\\ADRS_J2.DAT を書き込めません"), std::string::npos) << err;
      EXPECT_NE(err.find("編集した内容は失われました"), std::string::npos) << err;
    } else {
      EXPECT_EQ(b->WaitExit(20s), 1) << b->Diagnostics();
    }
    EXPECT_NE(b->ConsoleRestored(), false);
    EXPECT_EQ(b->ReadData("ADRS_J2.DAT"), Book());
    test::ExpectNoTemporaryFiles(b->DataDir());
  }
}

// /E with its password typed twice (the first line is not one item, so
// the program asks again): each of its keys, RETURN too, is a placeholder
// in the key log, and no byte of it is there in any form.
TEST_P(Backend, TheKeyLogHoldsNoPassword) {
  const std::string password = "secret1";
  const Launch launch = WithArgs({"/E"}, {password + ",x", "Enter", password, "Enter", "x"});
  auto b = Make();
  VELN_REQUIRE(b, launch);
  b->WriteData("ADRS_J2.DAT", Book());
  ASSERT_TRUE(b->Start(launch)) << b->Diagnostics();
  EXPECT_EQ(b->WaitExit(20s), 0) << b->Diagnostics();
  EXPECT_TRUE(fs::exists(b->DataDir() / "ADRS_J2.COD")) << "the run did not encrypt";
  const std::string log = b->KeyLog();
  std::string placeholders;
  for (std::size_t i = 0; i < KeyCount(launch.keys) - 1; ++i) placeholders += "--\n";
  EXPECT_EQ(log, placeholders + "78\n")
      << "each key of the entries is a placeholder; the key after the run is logged";
  auto hex = [](std::string_view bytes, const char* digits) {
    std::string out;
    for (unsigned char c : bytes) {
      out += digits[c >> 4];
      out += digits[c & 15];
    }
    return out;
  };
  for (const std::string& form : {password, hex(password, "0123456789ABCDEF"),
                                  hex(password, "0123456789abcdef"), password.substr(1, 3)})
    EXPECT_EQ(log.find(form), std::string::npos) << form;
  for (char c : password)
    for (const char* digits : {"0123456789ABCDEF", "0123456789abcdef"})
      EXPECT_EQ(log.find(hex(std::string(1, c), digits) + "\n"), std::string::npos) << c;
}

// Whether a process that dumps core leaves its core in its current
// directory here (the kernel's core_pattern may hand cores to a program).
bool CoresLandInTheCurrentDirectory() {
  static const bool land = [] {
    test::ScratchDir dir;
    std::string cmd = "cd '" + dir.path().string() +
                      "' && sh -c 'ulimit -c unlimited && kill -SEGV $$' >/dev/null 2>&1";
    int ignored = std::system(cmd.c_str());
    (void)ignored;
    for (const auto& e : fs::directory_iterator(dir.path()))
      if (e.path().filename().string().starts_with("core")) return true;
    return false;
  }();
  return land;
}

std::vector<std::string> CoreFiles(const std::vector<fs::path>& dirs) {
  std::vector<std::string> found;
  for (const fs::path& dir : dirs)
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.path().filename().string().starts_with("core")) found.push_back(e.path());
  return found;
}

// While /E waits for its password the run cannot be dumped: its core size
// limit is 0 (it was unlimited when it started), it is not dumpable (its
// /proc files are root's; with the limit raised again from outside, a
// SIGSEGV still leaves no core), and the fault ends it as a fault does.
TEST_P(Backend, ASecretRunCannotBeDumped) {
  Launch launch = WithArgs({"/E"});
  launch.unlimited_core = true;
  // Root's own processes' /proc files are root's whatever they allow: the
  // run goes as another user where the tests are root.
  std::string no_user;
  if (geteuid() == 0) launch.user = test::Nobody(&no_user);
  auto b = Make();
  VELN_REQUIRE(b, launch);
  b->WriteData("ADRS_J2.DAT", Book());
  ASSERT_TRUE(b->Start(launch)) << b->Diagnostics();
  if (std::optional<bool> shown = b->ScreenShows("ﾊﾟｽﾜｰﾄﾞを入力して下さい", 5s)) {
    ASSERT_TRUE(*shown) << b->Diagnostics();
  }
  const pid_t pid = b->Pid();
  ASSERT_GT(pid, 0);
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string limits = test::Slurp(proc + "/limits");
  EXPECT_NE(limits.find("Max core file size        0                    0"), std::string::npos)
      << limits;
  const std::string status = test::Slurp(proc + "/status");
  const std::size_t uid_at = status.find("\nUid:\t");
  ASSERT_NE(uid_at, std::string::npos) << status;
  const long uid = std::atol(status.c_str() + uid_at + 6);
  if (uid != 0) {
    // Not root's process, but its /proc files are root's: it is not dumpable.
    struct stat st {};
    ASSERT_EQ(stat((proc + "/status").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u) << "the run is dumpable: its /proc files are its user's";
    if (geteuid() != 0) {
      int mem = open((proc + "/mem").c_str(), O_RDONLY);
      EXPECT_LT(mem, 0) << "its memory can be read by its user";
      if (mem >= 0) close(mem);
    }
  } else {
    std::cout << "[ NOTE     ] the run is root's (" << no_user
              << "): its dumpable state does not show in /proc; the limit was checked alone\n";
  }
  b->Signal(SIGSEGV);
  EXPECT_EQ(b->WaitExit(20s), 128 + SIGSEGV) << b->Diagnostics();
  EXPECT_NE(b->ConsoleRestored(), false) << "a fault gives the console back";
  if (!CoresLandInTheCurrentDirectory()) {
    std::cout << "[ NOTE     ] cores do not land in the current directory here (core_pattern "
              << test::Slurp("/proc/sys/kernel/core_pattern")
              << "): the limit and the dumpable state were checked alone\n";
    return;
  }
  EXPECT_EQ(CoreFiles({b->WorkDir(), b->DataDir(), b->ProgramDir()}), std::vector<std::string>{});
}

// Closing the console as its user does (the terminal's window, the
// window's close button, the end of the headless keyboard) saves as Q does.
// The status is 0 when no signal came, 128 + SIGHUP when the kernel hung
// the terminal up.
TEST_P(Backend, ClosingTheConsoleSaves) {
  const Launch launch = WithKeys(kEditFirstName);
  auto b = Make();
  VELN_REQUIRE(b, launch);
  VELN_REQUIRE_ABILITY(b, Ability::kCloseConsole);
  const std::string saved = AsQSaves(kEditFirstName);
  ASSERT_NE(saved, Book());
  b->WriteData("ADRS_J2.DAT", Book());
  ASSERT_TRUE(b->Start(launch)) << b->Diagnostics();
  const int sig = b->CloseConsole();
  EXPECT_EQ(b->WaitExit(20s), sig ? 128 + sig : 0) << b->Diagnostics();
  EXPECT_EQ(b->ReadData("ADRS_J2.DAT"), saved);
  test::ExpectNoTemporaryFiles(b->DataDir());
}

// A terminal smaller than 80x25 shows a notice instead of the screen; a
// signal then still saves as Q does and gives the terminal back.
TEST_P(Backend, ATooSmallScreenStillSavesOnASignal) {
  struct Case {
    const char* what;
    Launch launch;
    std::vector<std::string> q_keys;
  };
  Launch small;
  small.columns = 79;
  small.rows = 24;
  const Case cases[] = {
      {"made smaller after a cut", WithKeys(kCutSecondCard), kCutSecondCard},
      {"too small from the start", small, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto b = Make();
    VELN_REQUIRE(b, c.launch);
    VELN_REQUIRE_ABILITY(b, Ability::kSmallScreen);
    const std::string saved = AsQSaves(c.q_keys);
    b->WriteData("ADRS_J2.DAT", Book());
    ASSERT_TRUE(b->Start(c.launch)) << b->Diagnostics();
    b->Resize(79, 24);
    EXPECT_EQ(b->ScreenShows("80x25 needed (now 79x24)", 5s), true) << b->Diagnostics();
    b->Signal(SIGTERM);
    EXPECT_EQ(b->WaitExit(20s), 128 + SIGTERM) << b->Diagnostics();
    EXPECT_EQ(b->ConsoleRestored(), true);
    EXPECT_EQ(b->ReadData("ADRS_J2.DAT"), saved);
  }
}

// While the backend's program holds the data directory, veln started on
// it opens nothing and names the holder: its pid and its program.
TEST_P(Backend, TheLockNamesTheProgramThatHoldsIt) {
  auto b = Make();
  VELN_REQUIRE(b, Launch{});
  e2e::Options o;
  o.backend = e2e::Options::Backend::kPty;
  e2e::VelnTerminal second(o);
  VELN_REQUIRE_TERMINAL(second);
  b->WriteData("ADRS_J2.DAT", Book());
  ASSERT_TRUE(b->Start({})) << b->Diagnostics();
  const pid_t holder = b->Pid();
  ASSERT_GT(holder, 0);
  second.SetEnv("VELN_DRIVE_D", b->DataDir().string());
  second.WriteConfig("[Veln_T]\r\nDATA=D:\\\r\n\r\n");
  second.Start();
  const std::string note = "（pid " + std::to_string(holder) + " " + b->ProgramName() + "）";
  EXPECT_TRUE(second.WaitForText("他のﾌﾟﾛｸﾞﾗﾑが使っています" + note)) << second.ScreenText();
  second.Key("x");
  ASSERT_TRUE(second.WaitForExit());
  EXPECT_EQ(second.ExitCode(), 1);
  b->Signal(SIGTERM);
  EXPECT_EQ(b->WaitExit(20s), 128 + SIGTERM) << b->Diagnostics();
  EXPECT_EQ(b->ReadData("ADRS_J2.DAT"), Book());
}

INSTANTIATE_TEST_SUITE_P(Contract, Backend, ::testing::ValuesIn(kBackends),
                         [](const ::testing::TestParamInfo<const BackendKind*>& p) {
                           return p.param->name;
                         });

}  // namespace
}  // namespace veln::contract_test
