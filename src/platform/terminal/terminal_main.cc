/*
 * Runs the program between taking the terminal and giving it back, and turns the way it ended into
 * an exit code: 2 without a terminal, 0 when the console closed, 1 after an error, otherwise what
 * RunVeln returned. Errors are only noted while the console is in use and are printed once it has
 * been restored.
 */
#include "platform/terminal/terminal_main.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_files.h"
#include "platform/machine.h"
#include "platform/sjis.h"
#include "platform/terminal/console.h"
#include "screen/guide.h"
#include "shell/startup.h"
#include "shell/state.h"

#if __has_include("platform/host/fcitx_input.h")
#include "platform/host/fcitx_input.h"
#define VELN_HAVE_FCITX 1
#endif

namespace veln::terminal {

namespace {

#ifndef VELN_HAVE_FCITX
// No input-method switch on this build: the address book then switches nothing.
class NoKanjiInput : public KanjiInput {
 public:
  std::optional<int> ReadMode() override { return std::nullopt; }
  void SetMode(int) override {}
};
#endif

}  // namespace

int Main(int argc, char** argv) {
  if (!isatty(0) || !isatty(1)) {
    std::fprintf(stderr, "veln: standard input and output must be a terminal\n");
    return 2;
  }
  // The program name is left out; with argc 0 the range is empty instead of starting past its end.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  int code = 1;
  std::optional<FileError> file_error;
  std::string other_error;
  // Outside the block because it must outlive the objects built on it: Restore and the report's
  // charset conversion come after they are gone.
  Console console(0, 1);
  {
    TextScreen screen;
    GraphicsPlane graphics;
    HostFiles files;
    PortBank ports;
    TerminalKeyboard keyboard(console, screen, graphics);
    TerminalBell bell(console);
    TerminalProcess process(console, args);
#ifdef VELN_HAVE_FCITX
    Fcitx5Input kanji;
#else
    NoKanjiInput kanji;
#endif
    State state(Machine{screen, graphics, keyboard, files, process, ports, kanji, bell});
    try {
      // Inside the try, so that a failure to take the terminal also reaches Restore and is
      // reported.
      console.Start();
      code = RunVeln(state);
    } catch (const FileError& e) {
      file_error = e;
      code = 1;
    } catch (const ConsoleClosed&) {
      code = 0;
    } catch (const std::exception& e) {
      other_error = e.what();
      code = 1;
    } catch (...) {
      other_error = "unexpected error";
      code = 1;
    }
  }
  console.Restore();
  if (file_error) {
    std::string text = console.ToTerminalText(DescribeFileError(*file_error));
    std::fprintf(stderr, "veln: %s\n", text.c_str());
  } else if (!other_error.empty()) {
    std::fprintf(stderr, "veln: %s\n", other_error.c_str());
  }
  return code;
}

}  // namespace veln::terminal
