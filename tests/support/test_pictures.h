// Keypic fixtures: PPM pictures written from a pixel function.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "test_files.h"

namespace morva::test {

using PixelFunction = std::function<void(std::uint64_t x, std::uint64_t y, std::uint8_t rgb[3])>;

inline void writePpm(const std::filesystem::path& path, std::uint64_t width, std::uint64_t height,
                     const PixelFunction& pixel) {
  std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  const std::size_t header = bytes.size();
  bytes.resize(header + width * height * 3);
  auto* out = reinterpret_cast<std::uint8_t*>(bytes.data() + header);
  for (std::uint64_t y = 0; y < height; ++y) {
    for (std::uint64_t x = 0; x < width; ++x, out += 3) pixel(x, y, out);
  }
  writeFile(path, bytes);
}

// A busy photo-like picture: smooth gradients with pseudo-random grain.
inline void writeNoisyPpm(const std::filesystem::path& path, std::uint64_t width, std::uint64_t height,
                          unsigned seed = 1) {
  std::uint32_t state = seed * 2654435761u + 12345;
  writePpm(path, width, height, [&](std::uint64_t x, std::uint64_t y, std::uint8_t rgb[3]) {
    for (int c = 0; c < 3; ++c) {
      state = state * 1664525u + 1013904223u;
      rgb[c] = static_cast<std::uint8_t>((x * (c + 1) + y * (3 - c)) / 4 + (state >> 27));
    }
  });
}

// The same picture as a JPEG of quality 90, by way of cjpeg (Debian package
// libjpeg-turbo-progs); the PPM is made beside it and removed.
inline void writeNoisyJpeg(const std::filesystem::path& path, std::uint64_t width, std::uint64_t height,
                           unsigned seed = 1) {
  const std::filesystem::path ppm = path.string() + ".ppm";
  writeNoisyPpm(ppm, width, height, seed);
  const std::string command = "cjpeg -quality 90 -outfile '" + path.string() + "' '" + ppm.string() + "'";
  const int status = std::system(command.c_str());
  std::filesystem::remove(ppm);
  if (status != 0) throw std::runtime_error("cjpeg failed");
}

}  // namespace morva::test
