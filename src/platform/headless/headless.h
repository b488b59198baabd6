// The headless machine: everything in memory, keys from a script.
//
// Tests build one, hand it a script of keys and read back the screen, the
// graphics plane, the bell, the port log and the input-method calls. When
// the script runs out the keyboard throws ScriptEnded, which unwinds the
// program so the test can look at where it stopped.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/host_files.h"
#include "platform/host/session.h"
#include "platform/machine.h"

namespace veln {

struct ScriptEnded {};

class HeadlessKeyboard : public Keyboard {
 public:
  void Push(std::string key) { keys_.push_back(std::move(key)); }
  std::size_t Pending() const { return keys_.size(); }
  std::optional<std::string> Poll() override;
  std::string Wait() override;
  void SetSecret(bool on) override;
  void AcceptPastes(bool on) override { pastes = on; }
  // The machine as a program runs it (FollowSession): the session's
  // signals close it, every key goes to the session's key log, and once
  // the script has run out a wait lasts until the session is closed
  // (`on_idle` is called first, once: a test's cue to act).
  void FollowSession();
  std::function<void()> on_idle;
  // Called before every key is handed out (a test can check invariants).
  std::function<void()> before_key;
  bool secret = false;  // as the program last set them
  bool pastes = false;

 private:
  std::string Next();
  std::deque<std::string> keys_;
  std::optional<session::KeyLog> key_log_;
};

class HeadlessBell : public Bell {
 public:
  void Ring() override { ++rings; }
  int rings = 0;
};

class HeadlessKanji : public KanjiInput {
 public:
  std::optional<int> ReadMode() override;
  void SetMode(int mode) override;
  bool present = true;  // false: no front end
  int mode = 1;
  std::vector<int> set_calls;  // every mode set, in order
};

class HeadlessProcess : public Process {
 public:
  std::string ProgramPath() override { return program_path; }
  std::string CommandTail() override { return command_tail; }
  void RunCommandInterpreter() override;
  std::string ProgramName() override { return program_name; }
  // Noted; under a session (protect_for_real) the process is protected too.
  void ProtectMemory() override;
  std::string program_path = "\\VELN";
  std::string program_name = "veln";
  bool memory_protected = false;
  bool protect_for_real = false;
  std::string command_tail;
  int interpreter_runs = 0;
  std::function<void()> on_interpreter;
};

// One machine with its files rooted in the host; drives from `drives`.
struct HeadlessMachine {
  explicit HeadlessMachine(std::map<char, std::filesystem::path> drives = {});

  TextScreen screen;
  GraphicsPlane graphics;
  HeadlessKeyboard keyboard;
  HostFiles files;
  HeadlessProcess process;
  PortBank ports;
  HeadlessKanji kanji;
  HeadlessBell bell;
  std::map<char, std::filesystem::path> drive_map;

  Machine machine();
  // Runs as a program would, under the session (see HeadlessKeyboard).
  void FollowSession();
};

}  // namespace veln
