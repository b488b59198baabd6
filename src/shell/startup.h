// Start-up: the title bar, the program's directory, the configuration, the
// command line, and the choice between the encryption runs, the refusal
// while encrypted files lie in the data directory, and the address book.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "book/state.h"

namespace veln {

inline constexpr const char* kVersion = "1.02";

// Clears text and graphics and draws the title bar on row 1; leaves the
// colour at (15, 0).
void DrawBanner(State& s);
// The directory of a DOS program path, with its last separator; empty if
// the path has none.
std::string ProgramDirectoryOf(std::string_view program_path);
std::string FindProgramDirectory(State& s);
// The command line as the switches are compared: leading blanks skipped,
// up to the first CR or NUL, single-byte letters upper-cased.
std::string ReadCommandLine(std::string_view tail);

// Connects the card view and the list view to the commands (RunVeln does
// it; a test that calls a command directly does it first).
void ConnectViews(State& s);

// Runs the whole program on a machine until it ends; returns the exit code.
// A file failure during start-up (the configuration file) is thrown on as
// FileError for the caller to report once the console is restored. What a
// closed console could not keep (SaveOnClose) is put in `report`.
int RunVeln(State& s, std::string& report);
int RunVeln(State& s);

// What a backend's main needs: RunVeln after `start` (which takes the
// console), with every way out caught. The exit code, and what to report
// on standard error once the console is given back (Shift-JIS; empty for
// an ordinary end).
struct RunOutcome {
  int code = 1;
  std::string report;
};
RunOutcome RunVelnCaught(State& s, const std::function<void()>& start);

}  // namespace veln
