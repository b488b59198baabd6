// End-to-end test support: runs the real program, build/veln, in a real
// terminal, types keys into it and reads its screen and files.
//
//   e2e::VelnTerminal t;                      // scratch dirs; tmux at 80x25
//   t.WriteData("ADRS_J2.DAT", bytes);        // a file in the data drive D:
//   t.Start();                                // or t.Start({"/E"})
//   ASSERT_TRUE(t.WaitForText("<< ｺﾏﾝﾄﾞ >>"));  // UTF-8, anywhere on the screen
//   t.Keys({"Down", "Enter"});                // tmux key names (see below)
//   t.Type("山田");                           // literal text, UTF-8
//   EXPECT_EQ(t.Row(3).substr(0, 3), "┏");    // a screen row as UTF-8
//   t.Keys({"q"});
//   ASSERT_TRUE(t.WaitForExit());
//   EXPECT_EQ(t.ExitCode(), 0);
//   EXPECT_TRUE(t.TerminalRestored());        // cooked mode, echo, blocking
//   std::string saved = t.ReadData("ADRS_J2.DAT");
//   t.Start({"/D"});                          // again, once the run has ended
//
// Every run gets its own scratch directory: the program directory (where
// VELN_T.INI lives; VELN_PROGRAM_DIR points at it, and it is drive P:) and
// the data directory (drive D:; the configuration says DATA=D:\). No
// other drive is set, so a run never touches the user's files.
//
// Two terminals can be chosen in Options:
// - kTmux (the default): a tmux server of the run's own (its socket in the
//   scratch directory), with the status line off; the screen is what tmux shows (ambiguous width
//   1).
// - kPty: a pseudo-terminal of the harness's own with a small emulator
//   behind it (VtScreen). It answers the width probe as a terminal whose
//   ambiguous width is `ambiguous_width` (or not at all, answer_probe =
//   false, or `answer_delay` late) and keeps every byte the program wrote (OutputSize/OutputSince),
//   for checks of the bytes on the wire. `rep` plays a terminal that
//   repeats characters (REP, CSI n b), ignores the sequence or prints it.
//
// A test that cannot have its terminal (no tmux on the machine, or a build
// without a terminal console) skips itself: VELN_REQUIRE_TERMINAL(t).
//
// Key names are tmux's: "F1".."F12", "Up", "Down", "Left", "Right", "Home",
// "End", "IC" (Insert), "DC" (Delete), "PageUp", "PageDown", "Enter",
// "Escape", "BSpace", "Tab", "C-c" and other control letters, "S-F1" (Shift)
// and "C-F1" (Ctrl); any other text is sent as it is. Waits poll the screen
// until their condition holds or the time-out passes; they never sleep for
// a fixed time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/vt_screen.h"

namespace veln::e2e {

using std::chrono::milliseconds;
inline constexpr milliseconds kDefaultTimeout{5000};

struct Options {
  enum class Backend { kTmux, kPty };
  Backend backend = Backend::kTmux;
  int rows = 25;
  int columns = 80;
  // kPty only.
  int ambiguous_width = 1;
  bool answer_probe = true;
  milliseconds answer_delay{0};  // the terminal's answers come this late
  // Bytes typed at once after the first answer (keys typed ahead of the
  // first screen, which the program reads with the answers).
  std::string typed_with_answer;
  Rep rep = Rep::kRepeats;
  std::string term = "xterm-256color";
  // Extra environment for the program (name, value); these win over the
  // harness's own (VELN_PROGRAM_DIR, VELN_DRIVE_D, ...).
  std::vector<std::pair<std::string, std::string>> env;
  // The program to run; the veln under test unless set.
  std::string binary;
  // A command the program runs under, before its path: {"prlimit",
  // "--fsize=512", "--"} runs it with a file size limit.
  std::vector<std::string> prefix;
  // Write the configuration file (DATA=D:\) before the start.
  bool write_config = true;
};

class VelnTerminal {
 public:
  explicit VelnTerminal(Options options = {});
  ~VelnTerminal();
  VelnTerminal(const VelnTerminal&) = delete;
  VelnTerminal& operator=(const VelnTerminal&) = delete;

  const std::filesystem::path& ProgramDir() const { return program_dir_; }
  const std::filesystem::path& DataDir() const { return data_dir_; }
  const std::filesystem::path& ScratchDir() const { return scratch_; }
  void WriteData(const std::string& name, const std::string& bytes) const;
  std::string ReadData(const std::string& name) const;
  bool DataExists(const std::string& name) const;
  void WriteConfig(const std::string& bytes) const;
  // A variable for the program's environment from the next Start on (as
  // Options::env; for values that name the scratch directories).
  void SetEnv(const std::string& name, const std::string& value);

  // Starts the program; again after an earlier run has ended, on the same
  // directories and a fresh terminal.
  void Start(std::vector<std::string> args = {});
  // Why this terminal cannot run the program here; empty when it can.
  std::string WhyNot();
  void Keys(std::initializer_list<std::string> names);
  void Key(const std::string& name) { Keys({name}); }
  void Type(const std::string& utf8);
  // Pastes the text as the terminal does: tmux's paste-buffer -p, or in the
  // pty bracketed (CSI 200 ~ ... CSI 201 ~) once the program has turned
  // bracketed paste on, else as the bare text.
  void Paste(const std::string& utf8);
  void SendBytes(const std::string& bytes);

  // The screen, rows 1 to rows, each as UTF-8 (a wide character once).
  std::string Row(int row);
  std::vector<std::string> Screen();
  std::string ScreenText();  // rows joined by "\n"

  bool WaitForText(const std::string& utf8, milliseconds timeout = kDefaultTimeout);
  bool WaitForRow(int row, const std::string& utf8, milliseconds timeout = kDefaultTimeout);
  bool WaitUntil(const std::function<bool()>& condition, milliseconds timeout = kDefaultTimeout);

  void Resize(int columns, int rows);
  void Signal(int sig);
  pid_t ProgramPid();  // 0 when it is not running

  // kPty: closes the terminal (its master side) as a terminal emulator
  // does when its window is closed: the program gets the hang-up and the
  // end of its input; WaitForExit still sees it end.
  void CloseTerminal();

  bool WaitForExit(milliseconds timeout = kDefaultTimeout);
  std::optional<int> ExitCode() const { return exit_code_; }
  // After the exit: the terminal is back in its normal (cooked, echoing) mode,
  // and (under tmux) the description shared with the shell still blocks.
  bool TerminalRestored();

  // kPty only: the emulated terminal and the bytes written to it.
  const VtScreen& Vt() const { return *vt_; }
  std::size_t OutputSize() const { return output_.size(); }
  // Answers held back by answer_delay and not sent yet.
  bool AnswersPending() const { return !pending_answers_.empty(); }
  std::string OutputSince(std::size_t mark) const { return output_.substr(mark); }
  // Reads what the program writes until it has been quiet for `quiet`.
  void Settle(milliseconds quiet = milliseconds(100), milliseconds timeout = kDefaultTimeout);
  // kPty: the terminal stops reading what the program writes (a stalled
  // link); the waits go on looking at the program but leave its output
  // unread until ResumeReading.
  void StopReading() { reading_ = false; }
  void ResumeReading() { reading_ = true; }

 private:
  void Pump(int timeout_ms);  // kPty: reads output into the emulator
  void EndRun();              // closes the terminal of an ended run
  std::string Tmux(const std::vector<std::string>& args, bool check = true);
  std::vector<std::string> Environment() const;

  Options options_;
  std::filesystem::path scratch_, program_dir_, data_dir_;
  bool started_ = false;
  // Each run's tmux server has a socket of its own: a new session on the
  // socket of a server just told to end can meet it still shutting down.
  int runs_ = 0;
  std::optional<int> exit_code_;
  // kPty
  int master_ = -1;
  pid_t child_ = 0;
  std::unique_ptr<VtScreen> vt_;
  std::string output_;
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> pending_answers_;
  bool reading_ = true;
  bool restored_checked_ = false;
  bool restored_ = false;
};

// The bytes an xterm sends for a tmux key name ("F1", "Up", "C-c").
std::string KeyBytes(const std::string& name);

}  // namespace veln::e2e

// Skips the current test when the terminal cannot run the program here.
#define VELN_REQUIRE_TERMINAL(terminal) \
  if (std::string why = (terminal).WhyNot(); !why.empty()) GTEST_SKIP() << why
