// The contract's view of a backend: one address book program, started on
// a data directory of its own, typed at, signalled, closed and looked at
// from outside, whichever console it runs on.
//
// Every run has its own scratch directories: the program directory
// (drive P:, VELN_T.INI saying DATA=D:\), the data directory (drive D:)
// and the directory the program runs in (where a core file would land).
// Every run logs its keys (VELN_KEY_LOG): a driver knows from the log that
// the program was handed what it typed.
//
// A key of a launch is one of the names in kNamedKeys, or else ASCII text,
// one key per character. Start types them once the first screen shows and
// returns when the program has been handed all of them (or has ended);
// the headless machine takes them as its script instead.
//
// A driver for a new backend implements Backend and adds one entry to
// kBackends in contract_test.cc.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/other_user.h"
#include "support/test_program.h"

namespace veln::contract {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

inline constexpr const char* kNamedKeys[] = {"Enter", "Escape", "F7", "Up", "Down"};
bool IsNamedKey(const std::string& key);
// How many keys the program is handed for these.
std::size_t KeyCount(const std::vector<std::string>& keys);
// The key values (platform/key_values.h) the keys stand for.
std::vector<std::string> KeyValues(const std::vector<std::string>& keys);

struct Launch {
  std::vector<std::string> args;  // the command line ("/E")
  std::vector<std::string> keys;
  std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE from the start, in bytes
  bool unlimited_core = false;            // RLIMIT_CORE unlimited from the start
  int columns = 80, rows = 25;            // a terminal's size
  // Runs the program as this user (the run's directories are opened to it).
  std::optional<test::OtherUser> user;
};

// What a backend may lack; a test that needs it skips itself with the reason.
enum class Ability {
  kReadScreen,    // ScreenShows can tell what the screen shows
  kSmallScreen,   // Resize can make the screen smaller than 80x25
  kCloseConsole,  // CloseConsole
};

class Backend {
 public:
  Backend();
  virtual ~Backend() = default;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // Why the launch cannot run on this backend here; empty when it can.
  virtual std::string WhyNot(const Launch& launch) = 0;
  // Why the backend lacks the ability; empty when it has it.
  virtual std::string Lacks(Ability ability) = 0;
  // How many runs of this backend may go side by side (each with a Backend
  // of its own, on threads of the test program).
  virtual std::size_t SideBySide() { return 12; }
  // The name the program writes into the data directory's lock.
  virtual std::string ProgramName() = 0;

  // How far Start goes before it returns.
  enum class Until {
    kKeysTaken,  // the first screen shown, every key of the launch handed over
    kStarted,    // the program started, nothing waited for
  };
  virtual bool Start(const Launch& launch, Until until = Until::kKeysTaken) = 0;
  virtual pid_t Pid() = 0;
  virtual void Signal(int sig);
  // Closes the console as its user would; the signal that close sends
  // the program (0: none, the console's end alone).
  virtual int CloseConsole() = 0;
  virtual void Resize(int columns, int rows) = 0;
  // The exit status (128 + the signal that ended it), or nullopt after the time-out.
  virtual std::optional<int> WaitExit(milliseconds timeout) = 0;
  // Whether the console was given back as it was found; nullopt when the
  // backend has no console to give back.
  virtual std::optional<bool> ConsoleRestored() = 0;
  // Whether the screen shows the text (UTF-8) within the time; nullopt
  // when the screen cannot be read (see Lacks).
  virtual std::optional<bool> ScreenShows(const std::string& utf8, milliseconds timeout) = 0;
  // What the program wrote on standard error, as UTF-8.
  virtual std::string ErrorOutput() = 0;
  // The directory the program runs in.
  virtual fs::path WorkDir() = 0;
  // What a failure message should show of the run (screen, log, output).
  virtual std::string Diagnostics();

  const fs::path& ProgramDir() const { return program_dir_; }
  const fs::path& DataDir() const { return data_dir_; }
  const fs::path& KeyLogPath() const { return key_log_; }
  // A directory of the run's own for the driver (a program's current
  // directory, its output).
  const fs::path& RunDir() const { return run_dir_; }
  std::string KeyLog() const { return test::Slurp(key_log_); }
  std::size_t KeysHanded() const;
  // The run's directories open to every user (for a launch's user).
  void OpenToEveryone() const;
  void WriteData(const std::string& name, const std::string& bytes) const;
  std::string ReadData(const std::string& name) const;

 protected:
  // Waits until the key log has `count` lines.
  bool WaitKeysHanded(std::size_t count, milliseconds timeout) const;

 private:
  test::ScratchDir scratch_;
  fs::path program_dir_, data_dir_, run_dir_, key_log_;
};

struct BackendKind {
  std::string name;  // the tests' parameter name
  std::function<std::unique_ptr<Backend>()> make;
};

// The test's parameter, as GoogleTest prints it: the backend's name.
inline void PrintTo(const BackendKind* kind, std::ostream* os) { *os << kind->name; }

// The drivers (terminal_backend.cc, window_backend.cc, headless_backend.cc).
const BackendKind& TerminalBackend();
const BackendKind& WindowBackend();
const BackendKind& HeadlessBackend();

// The commands a program runs under for the launch's user and limits
// (setpriv, prlimit; {} when it sets neither).
std::vector<std::string> CommandPrefix(const Launch& launch);
// Why the commands of CommandPrefix cannot run here; empty when they can.
std::string WhyNoPrefix(const Launch& launch);
// Every directory and file under `dir`, and `dir`, open to every user.
void OpenToEveryone(const fs::path& dir);

// Runs job(0) .. job(n - 1), at most `width` at a time (on this thread
// alone when `width` is 1).
void RunEach(std::size_t n, std::size_t width, const std::function<void(std::size_t)>& job);

}  // namespace veln::contract
