// The session every program and backend shares: which signals end a run
// and how, the key log, the protection of a run that holds a secret, the
// exit status, and the handing of the console to a command interpreter.
//
// A backend does not choose any of it. It calls Begin once, before it
// waits for its first key, with the two things only it knows (how to give
// the console back before the process stops or dies); from then on:
// - every signal whose default action ends the process closes the session
//   instead (the flag, the signal's number, a byte on the wake pipe): the
//   next wait for a key throws ConsoleClosed, the program saves what it
//   holds and ends with 128 + the signal (ExitStatus). The real-time
//   signals are among them, and so is SIGPIPE: a reader gone is a console
//   gone.
// - SIGXFSZ is ignored: a write past the file size limit fails with EFBIG
//   and is reported as the failed save it is.
// - SIGWINCH and SIGCONT are noted for the backend to act on; SIGTSTP gives
//   the console back (before_stop) and stops.
// - the faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP) give the
//   console back (before_death) and end the process as they would have.
// Every handler only sets flags, writes one byte and calls the backend's
// hook, which must be async-signal-safe.
#pragma once

#include <signal.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veln::session {

struct Hooks {
  // Called in a signal handler: async-signal-safe only.
  void (*before_stop)() = nullptr;
  void (*before_death)() = nullptr;
};

// Installs the handlers (again: the hooks are replaced).
void Begin(const Hooks& hooks = {});

// The signals that close the session, in ascending order.
std::span<const int> EndingSignals();
// The program faults that end the process after before_death.
std::span<const int> FaultSignals();

// The session is closed: by a signal, or by the backend (MarkClosed: the
// terminal gave an end of input, the window was closed).
bool Closed();
void MarkClosed();
// The signal that closed the session first; 0 when none did.
int ClosingSignal();
// The exit status of a run that ended with `code`: 128 + the closing
// signal when one closed it and nothing failed to be kept (`failed`),
// as shells expect of a program a signal ended; else `code`.
int ExitStatus(int code, bool failed);

bool TakeResized();
void MarkResized();
bool TakeContinued();
// A flag is set that the backend has not acted on yet (its wake-up may have
// been drained already).
bool AnyPending();
// A descriptor that becomes readable when a signal came; DrainWake empties it.
int WakeFd();
void DrainWake();

// For a program that runs one command to its end instead of waiting for
// keys (veln-card and the like): SIGXFSZ is ignored, so a write past the
// file size limit fails and is reported; every other signal keeps its
// default and ends the program at once, but never inside a HeldSignals
// (a replace between its temporary file and the rename).
void BeginCommand();

// The ending signals wait while this lives (blocked, then delivered as it
// ends): what is done in between is done whole or not at all, and leaves
// no temporary file behind.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t old_;
};

// For tests: every flag cleared and the default handlers back.
void ResetForTest();

// VELN_KEY_LOG: a file that gets every key value handed to the program, in
// hex, one a line (a diagnostic, and how the end-to-end tests see what the
// program received). A key of a secret is logged as "--": not even its
// length.
class KeyLog {
 public:
  KeyLog();  // opens VELN_KEY_LOG when it is set
  ~KeyLog();
  KeyLog(const KeyLog&) = delete;
  KeyLog& operator=(const KeyLog&) = delete;

  void SetSecret(bool secret) { secret_ = secret; }
  bool secret() const { return secret_; }
  void Log(std::string_view value);

 private:
  int fd_ = -1;
  bool secret_ = false;
};

// For the rest of the run the process cannot be dumped or read by the
// user's other processes (PR_SET_DUMPABLE 0: no core, no ptrace, no
// /proc/PID/mem) and its core size limit is 0. For a run that holds a
// password.
void ProtectMemory();

// Runs a command interpreter and waits until it ends. `argv` is the
// program and its arguments; a program without a slash is looked up along
// PATH. When it cannot be run, `note` goes to standard error and `fallback`
// (when not empty) is run instead. The interpreter starts with every
// signal as a login gives it; meanwhile this program leaves the interrupt
// keys (SIGINT, SIGQUIT, SIGTSTP) to it. `keep_alive`, when given, is
// called about every 50 ms until the interpreter ends (a window that must
// go on answering its events); else the wait blocks. False when nothing
// could be started.
bool RunInterpreter(const std::vector<std::string>& argv, std::string_view note,
                    const std::vector<std::string>& fallback, void (*keep_alive)(void*) = nullptr,
                    void* context = nullptr);

// A signal ignored for as long as this lives.
class Ignoring {
 public:
  explicit Ignoring(int sig);
  ~Ignoring();
  Ignoring(const Ignoring&) = delete;
  Ignoring& operator=(const Ignoring&) = delete;

 private:
  int sig_;
  struct sigaction old_ {};
};

// The interpreter the user chose: $SHELL, else /bin/sh.
std::string UserShell();

}  // namespace veln::session
