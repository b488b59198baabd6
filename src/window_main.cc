// veln-window: the address book in a window of its own (SDL2), the same
// program as veln with the same switches, on the window backend.
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fcitx_input.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/sjis.h"
#include "platform/window/window_console.h"
#include "screen/guide.h"
#include "shell/startup.h"
#include "shell/state.h"

int main(int argc, char** argv) {
  using namespace veln;
  using namespace veln::window;
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  Unifont font;
  if (auto e = LoadUnifont(font)) {
    std::fprintf(stderr, "veln-window: %s\n", e->c_str());
    return 1;
  }
  WindowConsole console(font);
  if (auto e = console.Open("Veln")) {
    std::fprintf(stderr, "veln-window: %s\n", e->c_str());
    return 1;
  }
  int code = 1;
  std::optional<FileError> file_error;
  std::string other_error;
  {
    TextScreen screen;
    GraphicsPlane graphics;
    HostFiles files;
    PortBank ports;
    WindowKeyboard keyboard(console, screen, graphics);
    WindowBell bell(console);
    WindowProcess process(console, args);
    WindowKanji kanji(console, std::make_unique<Fcitx5Input>());
    State state(Machine{screen, graphics, keyboard, files, process, ports, kanji, bell});
    try {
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
  console.Close();
  if (file_error) {
    std::fprintf(stderr, "veln-window: %s\n", sjis::ToUtf8(DescribeFileError(*file_error)).c_str());
  } else if (!other_error.empty()) {
    std::fprintf(stderr, "veln-window: %s\n", other_error.c_str());
  }
  return code;
}
