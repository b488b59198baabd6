// A frame as a PNG file and back (libpng's simplified interface), 8-bit RGB.
#pragma once

#include <optional>
#include <string>

#include "platform/window/frame_renderer.h"

namespace veln::window {

// Writes the frame; on failure returns libpng's message.
std::optional<std::string> WritePng(const std::string& path, const Pixels& frame);

// Reads a PNG of any size into `dots` (0x00RRGGBB, row by row).
struct Image {
  int width = 0, height = 0;
  std::vector<Rgb> dots;
  Rgb At(int x, int y) const { return dots[static_cast<std::size_t>(y * width + x)]; }
};
// nullopt and the message in `error` when it cannot be read.
std::optional<Image> ReadPng(const std::string& path, std::string* error = nullptr);

}  // namespace veln::window
