// The terminal's part in the session's signals (host/session.h): what the
// handlers need to give the terminal back before the program stops or
// dies, and raw mode. What the handlers need is kept in one place, filled
// in by Attach; the session's own flags (closed, resized, continued) are
// the session's.
#pragma once

#include <termios.h>

#include <string_view>

namespace veln::terminal::signals {

// Keeps the terminal's descriptors, its own settings and the bytes that
// leave the program's screen, and begins the session with the hooks that
// give them back. `out_fd` is the descriptor the handlers write to; it
// should not block.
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

}  // namespace veln::terminal::signals
