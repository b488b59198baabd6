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
#include "platform/machine.h"

namespace veln {

struct ScriptEnded {};

class HeadlessKeyboard : public Keyboard {
 public:
  void Push(std::string key) { keys_.push_back(std::move(key)); }
  std::size_t Pending() const { return keys_.size(); }
  std::optional<std::string> Poll() override;
  std::string Wait() override;
  void SetSecret(bool on) override { secret = on; }
  void AcceptPastes(bool on) override { pastes = on; }
  // Called before every key is handed out (a test can check invariants).
  std::function<void()> before_key;
  bool secret = false;  // as the program last set them
  bool pastes = false;

 private:
  std::deque<std::string> keys_;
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
  void ProtectMemory() override { memory_protected = true; }
  std::string program_path = "\\VELN";
  bool memory_protected = false;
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
};

}  // namespace veln
