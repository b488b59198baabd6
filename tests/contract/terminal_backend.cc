// The terminal: the real veln in a pseudo-terminal of the harness's own
// (e2e::VelnTerminal, kPty), which reads its screen and can close it.
#include <signal.h>

#include <mutex>

#include "contract/backend.h"
#include "e2e/pty_harness.h"

namespace veln::contract {
namespace {

class Terminal : public Backend {
 public:
  std::string WhyNot(const Launch& launch) override {
    // The probe runs the program once: once for the whole test program.
    static std::once_flag once;
    static std::string why;
    std::call_once(once, [] {
      e2e::Options o;
      o.backend = e2e::Options::Backend::kPty;
      e2e::VelnTerminal probe(o);
      why = probe.WhyNot();
    });
    if (!why.empty()) return why;
    return WhyNoPrefix(launch);
  }

  std::string Lacks(Ability) override { return ""; }
  std::string ProgramName() override { return "veln"; }

  bool Start(const Launch& launch, Until until) override {
    e2e::Options o;
    o.backend = e2e::Options::Backend::kPty;
    o.columns = launch.columns;
    o.rows = launch.rows;
    o.write_config = false;
    o.env = {{"VELN_PROGRAM_DIR", ProgramDir().string()},
             {"VELN_DRIVE_P", ProgramDir().string()},
             {"VELN_DRIVE_D", DataDir().string()},
             {"VELN_KEY_LOG", KeyLogPath().string()}};
    o.prefix = CommandPrefix(launch);
    t_ = std::make_unique<e2e::VelnTerminal>(o);
    if (launch.user) {
      OpenToEveryone();
      contract::OpenToEveryone(t_->ScratchDir());  // the program's current directory
    }
    t_->Start(launch.args);
    if (until == Until::kStarted) return true;
    // Keys before the first screen would meet the terminal still cooked.
    if (!t_->WaitUntil(
            [&] { return t_->ScreenText().find_first_not_of(" \n") != std::string::npos; },
            milliseconds(10000)))
      return false;
    // One key at a time, each once the one before was handed: a lone ESC
    // must not run into the next key's bytes.
    std::size_t handed = KeysHanded();
    for (const std::string& key : launch.keys) {
      if (IsNamedKey(key))
        t_->Key(key);
      else
        t_->Type(key);
      handed += KeyCount({key});
      const std::size_t want = handed;
      if (!t_->WaitUntil([&] { return KeysHanded() >= want || t_->WaitForExit(milliseconds(0)); },
                         milliseconds(10000)))
        return false;
    }
    return true;
  }

  pid_t Pid() override { return t_ ? t_->ProgramPid() : 0; }

  int CloseConsole() override {
    t_->CloseTerminal();
    return SIGHUP;  // the kernel hangs up the terminal's processes
  }

  void Resize(int columns, int rows) override { t_->Resize(columns, rows); }

  std::optional<int> WaitExit(milliseconds timeout) override {
    if (!t_->WaitForExit(timeout)) return std::nullopt;
    return t_->ExitCode();
  }

  std::optional<bool> ConsoleRestored() override { return t_->TerminalRestored(); }

  std::optional<bool> ScreenShows(const std::string& utf8, milliseconds timeout) override {
    return t_->WaitForText(utf8, timeout);
  }

  std::string ErrorOutput() override {
    // Standard error is the terminal: what was written once the screen was given back.
    if (!t_) return "";
    const std::string out = t_->OutputSince(0);
    std::size_t back = out.rfind("\x1B[?1049l");
    return back == std::string::npos ? out : out.substr(back);
  }

  fs::path WorkDir() override { return t_ ? t_->ScratchDir() : fs::path(); }

  std::string Diagnostics() override {
    return Backend::Diagnostics() + "screen:\n" + (t_ ? t_->ScreenText() : "");
  }

 private:
  std::unique_ptr<e2e::VelnTerminal> t_;
};

}  // namespace

const BackendKind& TerminalBackend() {
  static const BackendKind kind{"terminal", [] { return std::make_unique<Terminal>(); }};
  return kind;
}

}  // namespace veln::contract
