/*
 * Converts between packed 0x00RRGGBB dots and the three-byte RGB rows that libpng's simplified
 * interface works on. Both directions go through a temporary byte buffer, with dot i at bytes i *
 * 3 to i * 3 + 2, and hand back libpng's own message on failure.
 */
#include "platform/window/png_file.h"

#include <png.h>

#include <cstring>

namespace veln::window {

std::optional<std::string> WritePng(const std::string& path, const Pixels& frame) {
  std::vector<png_byte> rgb(static_cast<std::size_t>(kFrameWidth * kFrameHeight * 3));
  for (std::size_t i = 0; i < frame.dots.size(); ++i) {
    // Each cast keeps the low eight bits, so 0x00123456 becomes 0x12, 0x34, 0x56.
    rgb[i * 3] = static_cast<png_byte>(frame.dots[i] >> 16);
    rgb[i * 3 + 1] = static_cast<png_byte>(frame.dots[i] >> 8);
    rgb[i * 3 + 2] = static_cast<png_byte>(frame.dots[i]);
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kFrameWidth;
  image.height = kFrameHeight;
  image.format = PNG_FORMAT_RGB;
  // The second 0 is the row stride, which lets libpng assume rows without padding, as rgb is
  // filled.
  if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    std::string message = image.message;
    png_image_free(&image);
    return message;
  }
  return std::nullopt;
}

std::optional<Image> ReadPng(const std::string& path, std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  auto fail = [&]() -> std::optional<Image> {
    if (error) *error = image.message;
    png_image_free(&image);
    return std::nullopt;
  };
  if (!png_image_begin_read_from_file(&image, path.c_str())) return fail();
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which depends on it. libpng then converts grey or palette files to three bytes a dot.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return fail();
  Image out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.dots.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (std::size_t i = 0; i < out.dots.size(); ++i)
    out.dots[i] =
        static_cast<Rgb>(rgb[i * 3]) << 16 | static_cast<Rgb>(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
  return out;
}

}  // namespace veln::window
