// The old machine the address book is written against, as a handful of
// small interfaces. The address book calls only these; a backend (the real
// terminal, the headless one of the tests) implements them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files.h"
#include "platform/graphics_plane.h"
#include "platform/text_screen.h"

namespace veln {

// The keyboard as the console delivers it: one key is one byte, a
// double-byte Shift-JIS character (two bytes together), or 0x00 followed by
// an extended key code.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Returns at once: the next key, or nullopt when none is waiting.
  virtual std::optional<std::string> Poll() = 0;
  // Waits for the next key. The backend shows the screen before it waits.
  virtual std::string Wait() = 0;
  // Shows the screen as it is now, as Wait would, without waiting; for a
  // screen that is complete before slower work that may change it.
  virtual void Present() {}
  // The members below guard a promise; every backend says what it does.
  // While set, the keys are a secret (a password): the backend logs none
  // of them and clears its own copies of their bytes.
  virtual void SetSecret(bool secret) = 0;
  // While set, a text pasted into the console is delivered as one key
  // (keys::Paste); otherwise a paste gives no key, only the bell.
  virtual void AcceptPastes(bool accept) = 0;
};

// Thrown out of Keyboard::Wait when the console is gone (the terminal or
// the window was closed, or a signal that ends a run came): the program
// saves what it holds and ends.
struct ConsoleClosed {};

class Bell {
 public:
  virtual ~Bell() = default;
  virtual void Ring() = 0;
};

// The Japanese input front end's conversion mode, as the MS-KANJI interface
// reports it: bit 1 (value 2) on, value 1 off; bits 2 and 3 are settings.
class KanjiInput {
 public:
  virtual ~KanjiInput() = default;
  // nullopt: no front end, or it did not answer.
  virtual std::optional<int> ReadMode() = 0;
  virtual void SetMode(int mode) = 0;
};

class Process {
 public:
  virtual ~Process() = default;
  // The full path of the running program as a DOS path (Shift-JIS), with
  // backslashes, for example "\usr\local\bin\veln".
  virtual std::string ProgramPath() = 0;
  // The command tail: the arguments joined by single blanks (Shift-JIS).
  virtual std::string CommandTail() = 0;
  // Hands the console to an interactive command interpreter and waits until
  // the user leaves it.
  virtual void RunCommandInterpreter() = 0;
  // The program's name as another program is told it (the note on a data
  // directory it holds): "veln", "veln-window".
  virtual std::string ProgramName() = 0;
  // Keeps the process's memory out of core dumps and out of reach of the
  // user's other processes, for the rest of the run (one that holds a
  // password).
  virtual void ProtectMemory() = 0;
};

// An in-memory bank of 8-bit I/O ports. Nothing here touches real hardware;
// every access is logged so the sequence can be checked.
class PortBank {
 public:
  struct Access {
    bool write;
    std::uint16_t port;
    std::uint8_t value;
    friend bool operator==(const Access&, const Access&) = default;
  };

  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);
  // Sets a port's value without logging (a test's starting state).
  void Preset(std::uint16_t port, std::uint8_t value);
  const std::vector<Access>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

 private:
  // Only the ports ever written; every other port reads 0xFF.
  std::unordered_map<std::uint16_t, std::uint8_t> values_;
  std::vector<Access> log_;
};

struct Machine {
  TextScreen& screen;
  GraphicsPlane& graphics;
  Keyboard& keyboard;
  Files& files;
  Process& process;
  PortBank& ports;
  KanjiInput& kanji;
  Bell& bell;
};

}  // namespace veln
