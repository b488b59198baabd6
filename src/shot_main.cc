// veln-shot: the address book's screen as a PNG, from a data directory and
// a script of keys, on the headless machine and through the window's frame
// renderer (the same dots the window shows).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "book/state.h"
#include "platform/headless/headless.h"
#include "platform/sjis.h"
#include "platform/window/frame_renderer.h"
#include "platform/window/key_script.h"
#include "platform/window/png_file.h"
#include "screen/guide.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;
using namespace veln;
using namespace veln::window;

constexpr const char* kUsage =
    "Usage: veln-shot [OPTIONS] DATA_DIR SCRIPT OUTPUT.png\n"
    "       veln-shot [OPTIONS] --keys TEXT DATA_DIR OUTPUT.png\n";

constexpr const char* kHelp =
    "Runs the address book on a copy of DATA_DIR (the book itself is never\n"
    "changed), presses the keys of the key script SCRIPT, and writes the screen\n"
    "as it stands when the keys run out, or when the program ends, as a 640x400\n"
    "PNG: the same dots veln-window shows.\n"
    "\n"
    "Options:\n"
    "  -k, --keys TEXT   the key script itself instead of a SCRIPT file\n"
    "  -a, --args TEXT   the program's command line (for example /E)\n"
    "      --no-cursor   leave the cursor out of the picture\n"
    "  -h, --help        this text\n"
    "  -V, --version     the version\n"
    "\n"
    "Key script (UTF-8): text stands for itself, one key per character; a name\n"
    "in braces is a named key, a number after it repeats it: L{DOWN 3}{RETURN}.\n"
    "\"{{\" is the key \"{\"; line breaks are ignored. Names (any case):\n"
    "  F1 ... F10, S-F1 ... S-F10, C-F1 ... C-F10, VF1, VF2 (S-, C-)\n"
    "  UP DOWN LEFT RIGHT, HOME (CLR), S-HOME, HELP (END), INS, DEL,\n"
    "  ROLLUP (PGUP), ROLLDOWN (PGDN), RETURN (ENTER), ESC, TAB, BS, SPACE,\n"
    "  C-A ... C-Z (control characters)\n"
    "\n"
    "Environment: VELN_UNIFONT, the Unifont .hex files or directories to read\n"
    "(separated by ':'; default /usr/share/unifont).\n"
    "\n"
    "Exit status: 0 the picture was written; 1 a file could not be read or\n"
    "written, or the script is wrong; 2 wrong usage.\n";

// Returns the exit status, so a caller can report and leave main in one statement. Fail does the
// same with status 1.
int Usage(const std::string& message) {
  std::fprintf(stderr, "veln-shot: %s\n%sTry 'veln-shot --help'.\n", message.c_str(), kUsage);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "veln-shot: %s\n", message.c_str());
  return 1;
}

// Owns a fresh directory and deletes it with its contents on destruction. An empty path means that
// it could not be made, which the user of the class has to check.
class TempDir {
 public:
  TempDir() {
    std::string t = (fs::temp_directory_path() / "veln-shot-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
    // buffer.
    if (mkdtemp(t.data())) path_ = t;
  }
  ~TempDir() {
    // With an error_code, remove_all reports a failed deletion there instead of throwing out of
    // the destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::optional<std::string> ReadFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

// Arguments and the key script are checked before the font is loaded or a directory is copied, so
// a typing mistake costs nothing. From then on each early return still removes the temporary
// directories through their destructors.
int main(int argc, char** argv) {
  std::vector<std::string> positional;
  std::optional<std::string> inline_keys;
  std::string command_tail;
  bool cursor = true;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An empty argument and a lone "-" count as positional, and after "--" everything does, so a
    // file name may begin with a dash.
    if (options_done || a.empty() || a[0] != '-' || a == "-") {
      positional.push_back(a);
    } else if (a == "--") {
      options_done = true;
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs("\n", stdout);
      std::fputs(kHelp, stdout);
      return 0;
    } else if (a == "-V" || a == "--version") {
      std::printf("veln-shot %s\n", kVersion);
      return 0;
    } else if (a == "-k" || a == "--keys" || a == "-a" || a == "--args") {
      // The next argument is taken as the value whatever it looks like, even if it begins with a
      // dash.
      if (i + 1 >= argc) return Usage(a + " needs a value");
      if (a == "-k" || a == "--keys")
        inline_keys = argv[++i];
      else
        command_tail = argv[++i];
    } else if (a.starts_with("--keys=")) {
      // "--keys=" and "--args=" are both 7 characters long.
      inline_keys = a.substr(7);
    } else if (a.starts_with("--args=")) {
      command_tail = a.substr(7);
    } else if (a == "--no-cursor") {
      cursor = false;
    } else {
      return Usage("unknown option " + a);
    }
  }
  // With inline keys the arguments are DATA_DIR and OUTPUT; otherwise SCRIPT stands between them.
  // The output is the last one either way, and positional[1] is a script only when there are
  // three.
  std::size_t wanted = inline_keys ? 2 : 3;
  if (positional.size() != wanted)
    return Usage(positional.size() < wanted ? "too few arguments" : "too many arguments");
  const std::string& data_dir = positional[0];
  const std::string& output = positional.back();

  std::string script_text, error;
  std::string script_name = "--keys";
  if (inline_keys) {
    script_text = *inline_keys;
  } else {
    script_name = positional[1];
    auto text = ReadFile(script_name, error);
    if (!text) return Fail(error);
    script_text = *text;
  }
  KeyScriptError script_error;
  auto keys = ParseKeyScript(script_text, &script_error);
  if (!keys) {
    // file:line:column, as compilers write it (columns in bytes).
    std::size_t line = 1, column = 1;
    // Counts up to the byte offset of the error. For "ab\nc" with offset 3, the two letters bring
    // the column to 3 and the line break resets it, giving 2:1.
    for (std::size_t i = 0; i < script_error.offset && i < script_text.size(); ++i) {
      if (script_text[i] == '\n') {
        ++line;
        column = 1;
      } else {
        ++column;
      }
    }
    std::string where =
        script_name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
    // A bad script on the command line is wrong usage, status 2; one from a file is a bad file,
    // status 1.
    if (inline_keys) return Usage(where + script_error.message);
    return Fail(where + script_error.message);
  }

  std::error_code ec;
  if (!fs::is_directory(data_dir, ec)) return Fail(data_dir + ": not a directory");
  Unifont font;
  if (auto e = LoadUnifont(font)) return Fail(*e);

  TempDir data, program;
  if (data.path().empty() || program.path().empty())
    return Fail(std::string("cannot make a temporary directory: ") + std::strerror(errno));
  // Only regular files directly in the directory are copied; subdirectories are passed over. The
  // program then works on the copy, so its saves do not reach the user's book.
  for (const auto& entry : fs::directory_iterator(data_dir, ec)) {
    if (!entry.is_regular_file(ec)) continue;
    fs::copy_file(entry.path(), data.path() / entry.path().filename(), ec);
    if (ec) return Fail(entry.path().string() + ": " + ec.message());
  }
  // If the directory could not be opened, the loop body never ran and ec still holds the reason.
  if (ec) return Fail(data_dir + ": " + ec.message());
  {
    // The inner block closes the stream, so the configuration is written out before the program
    // reads it.
    std::ofstream config(program.path() / "VELN_T.INI", std::ios::binary);
    config << "[Veln_T]\r\nDATA=D:\\\r\n\r\n";
  }

  HeadlessMachine hm({{'D', data.path()}, {'P', program.path()}});
  // The program's directory is cut from this path: "P:\VELN" gives "P:\", and so the configuration
  // is looked for at P:\VELN_T.INI, the file just written.
  hm.process.program_path = "P:\\VELN";
  if (auto tail = sjis::FromUtf8(command_tail)) hm.process.command_tail = *tail;
  for (auto& k : *keys) hm.keyboard.Push(std::move(k));
  State state(hm.machine());
  try {
    // The program's exit code is not used: whichever way it ended, the last screen is the picture,
    // and this tool's status speaks only of its own work.
    RunVeln(state);
  } catch (const ScriptEnded&) {
    // The keys ran out: the picture is the screen as it waits for the next.
  } catch (const FileError& e) {
    return Fail(sjis::ToUtf8(DescribeFileError(e)));
  }
  // Unused keys bring a warning but no failure, since a picture can still be written.
  if (hm.keyboard.Pending() > 0)
    std::fprintf(stderr, "veln-shot: the program ended with %zu keys of the script left\n",
                 hm.keyboard.Pending());

  FrameRenderer renderer(font);
  Pixels frame;
  Overlay overlay;
  overlay.cursor = cursor;
  // Rendering happens after the run, from the text and graphics planes that the machine still
  // holds.
  renderer.Render(hm.screen, hm.graphics, overlay, frame);
  if (auto e = WritePng(output, frame)) return Fail(output + ": " + *e);
  return 0;
}
