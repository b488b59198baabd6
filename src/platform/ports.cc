/*
 * In looks a port up without inserting it, so an unwritten port keeps reading 0xFF, and the log
 * records the value handed back.
 */
#include "platform/machine.h"

namespace veln {

std::uint8_t PortBank::In(std::uint16_t port) {
  auto it = values_.find(port);
  std::uint8_t v = it == values_.end() ? 0xFF : it->second;
  log_.push_back({false, port, v});
  return v;
}

void PortBank::Out(std::uint16_t port, std::uint8_t value) {
  values_[port] = value;
  log_.push_back({true, port, value});
}

void PortBank::Preset(std::uint16_t port, std::uint8_t value) { values_[port] = value; }

}  // namespace veln
