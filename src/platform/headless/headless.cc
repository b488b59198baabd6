/*
 * Plays back scripted keys, records what the program asks of its devices, and binds the in-memory
 * parts into one Machine.
 */
#include "platform/headless/headless.h"

namespace veln {

std::optional<std::string> HeadlessKeyboard::Poll() {
  if (keys_.empty()) throw ScriptEnded{};
  // Runs while the key is still queued, so Pending() counts it.
  if (before_key) before_key();
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

std::string HeadlessKeyboard::Wait() { return *Poll(); }

std::optional<int> HeadlessKanji::ReadMode() {
  if (!present) return std::nullopt;
  return mode;
}

void HeadlessKanji::SetMode(int m) {
  if (!present) return;
  mode = m & 0x7FFF;
  // Logs the unmasked value: 0x8001 gives mode 1 but is recorded as 0x8001.
  set_calls.push_back(m);
}

void HeadlessProcess::RunCommandInterpreter() {
  ++interpreter_runs;
  if (on_interpreter) on_interpreter();
}

HeadlessMachine::HeadlessMachine(std::map<char, std::filesystem::path> drives)
    : files([this](char d) -> std::optional<std::filesystem::path> {
        // The map is declared after files and so built later; it may be read only once a path is
        // looked up.
        auto it = drive_map.find(d);
        if (it == drive_map.end()) return std::nullopt;
        return it->second;
      }),
      drive_map(std::move(drives)) {}

Machine HeadlessMachine::machine() {
  return Machine{screen, graphics, keyboard, files, process, ports, kanji, bell};
}

}  // namespace veln
