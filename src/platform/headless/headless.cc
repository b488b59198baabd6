/*
 * Feeds a program scripted keys and records what it asks of its process and input method. Poll and
 * Wait both go through Next, which behaves differently on an empty queue once FollowSession has
 * created the key log.
 */
#include "platform/headless/headless.h"

#include <poll.h>

#include <utility>

namespace veln {

std::string HeadlessKeyboard::Next() {
  if (key_log_) {
    if (session::Closed()) throw ConsoleClosed{};
    if (keys_.empty()) {
      // Cleared before the call, so one setting gives one call. Keys it pushes are not handed out
      // here: this branch ends in ConsoleClosed.
      if (on_idle) std::exchange(on_idle, nullptr)();
      while (!session::Closed()) {
        pollfd p{session::WakeFd(), POLLIN, 0};
        poll(&p, 1, 100);
        session::DrainWake();
      }
      throw ConsoleClosed{};
    }
  }
  if (keys_.empty()) throw ScriptEnded{};
  if (before_key) before_key();
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  if (key_log_) key_log_->Log(k);
  return k;
}

// Never gives nullopt: an empty script throws, or under a session blocks until it closes.
std::optional<std::string> HeadlessKeyboard::Poll() { return Next(); }

std::string HeadlessKeyboard::Wait() { return Next(); }

void HeadlessKeyboard::SetSecret(bool on) {
  secret = on;
  if (key_log_) key_log_->SetSecret(on);
}

void HeadlessKeyboard::FollowSession() {
  if (!key_log_) key_log_.emplace();
  key_log_->SetSecret(secret);
  session::Begin();
}

void HeadlessProcess::ProtectMemory() {
  memory_protected = true;
  if (protect_for_real) session::ProtectMemory();
}

std::optional<int> HeadlessKanji::ReadMode() {
  if (!present) return std::nullopt;
  return mode;
}

void HeadlessKanji::SetMode(int m) {
  if (!present) return;
  // 0x8001 is kept as mode 1, while set_calls records 0x8001.
  mode = m & 0x7FFF;
  set_calls.push_back(m);
}

void HeadlessProcess::RunCommandInterpreter() {
  ++interpreter_runs;
  if (on_interpreter) on_interpreter();
}

// The lookup reads drive_map, which is initialised after files, so it must not run during
// construction.
HeadlessMachine::HeadlessMachine(std::map<char, std::filesystem::path> drives)
    : files([this](char d) -> std::optional<std::filesystem::path> {
        auto it = drive_map.find(d);
        if (it == drive_map.end()) return std::nullopt;
        return it->second;
      }),
      drive_map(std::move(drives)) {}

void HeadlessMachine::FollowSession() {
  process.protect_for_real = true;
  keyboard.FollowSession();
}

Machine HeadlessMachine::machine() {
  return Machine{screen, graphics, keyboard, files, process, ports, kanji, bell};
}

}  // namespace veln
