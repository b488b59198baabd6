// The signals the console answers, and the terminal mode they may have to
// give back.
//
// SIGHUP, SIGTERM, SIGINT and SIGQUIT close the console, and so do the
// other signals that would end the program unseen (SIGALRM, SIGUSR1,
// SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGSYS); SIGXFSZ is ignored, so a
// write past the file size limit fails with EFBIG. SIGWINCH and
// SIGCONT are noted for the session to act on; SIGTSTP gives the terminal
// back before the program stops; a fatal signal gives it back before the
// program dies. Every handler only sets a flag and writes a byte to a pipe
// that wakes the session's poll. What the handlers need is kept in one
// place, filled in by Attach.
#pragma once

#include <termios.h>

#include <string_view>

namespace veln::terminal::signals {

// Keeps the terminal's descriptors, its own settings and the bytes that
// leave the program's screen, and installs the handlers. `out_fd` is the
// descriptor the handlers write to; it should not block.
void Attach(int in_fd, int out_fd, const termios& saved, std::string_view leave);
// Another descriptor for the handlers to write to.
void SetOutput(int out_fd);

// Raw mode from the saved settings: bytes as they come, one at a time. The
// only way into raw mode; from here until LeaveRawMode the handlers give
// the terminal back on a stop or a fatal signal.
void EnterRawMode();
// The saved settings again: once the output is sent, or at once when the
// console is closed (a terminal that stopped reading would never drain).
void LeaveRawMode();

// The flags the handlers set. Take* reads a flag and clears it.
bool Closed();
void MarkClosed();  // the terminal is gone
bool TakeResized();
void MarkResized();
bool TakeContinued();
// A flag is set that the session has not acted on yet (its wake-up may
// have been drained already).
bool AnyPending();

// A descriptor that becomes readable when a signal came, -1 when there is
// none; Drain empties it.
int WakeFd();
void DrainWake();

}  // namespace veln::terminal::signals
