#include "platform/machine.h"

namespace veln {

std::uint8_t PortBank::In(std::uint16_t port) {
  std::uint8_t v = static_cast<std::uint8_t>(values_[port] ^ 0xFF);
  log_.push_back({false, port, v});
  return v;
}

void PortBank::Out(std::uint16_t port, std::uint8_t value) {
  values_[port] = static_cast<std::uint8_t>(value ^ 0xFF);
  log_.push_back({true, port, value});
}

void PortBank::Preset(std::uint16_t port, std::uint8_t value) {
  values_[port] = static_cast<std::uint8_t>(value ^ 0xFF);
}

}  // namespace veln
