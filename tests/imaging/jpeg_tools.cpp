/*
 * Finds the JPEG command-line tools, runs them through the shell, and reads their PNM output back
 * as RGB pictures that tests compare against the decoder's own output. The tool path is checked
 * again on every call, so a missing tool only throws once a test actually needs it. transposed
 * mirrors such a picture back about its diagonal.
 */
#include "jpeg_tools.h"

#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "test_files.h"

namespace morva::test {

namespace {

// An empty path, or one ending in NOTFOUND, counts as absent; the error names the tool and how to
// install it.
std::string requiredTool(const char* path, const char* name) {
  const std::string found = path;
  if (found.empty() || found.ends_with("NOTFOUND")) {
    throw std::runtime_error(std::string(name) + " is missing: install libjpeg-turbo-progs (scripts/setup.sh)");
  }
  return found;
}

}  // namespace

std::string cjpegPath() { return requiredTool(MORVA_CJPEG, "cjpeg"); }
std::string jpegtranPath() { return requiredTool(MORVA_JPEGTRAN, "jpegtran"); }
std::string djpegPath() { return requiredTool(MORVA_DJPEG, "djpeg"); }

// Any nonzero status from std::system counts as failure, whether the tool failed or the shell
// could not run it.
void runTool(const std::string& commandLine) {
  if (std::system(commandLine.c_str()) != 0) throw std::runtime_error("command failed: " + commandLine);
}

// Paths are wrapped in single quotes; options go in unquoted so a caller can pass several flags,
// or its own quoted path, in one string.
void cjpeg(const std::string& ppmPath, const std::string& options, const std::string& jpegPath) {
  runTool(cjpegPath() + " " + options + " -outfile '" + jpegPath + "' '" + ppmPath + "'");
}

imaging::DecodedPicture readPnm(const std::string& path) {
  const std::string bytes = readFile(path);
  std::istringstream header(bytes);
  std::string magic;
  unsigned maxValue = 0;
  imaging::DecodedPicture picture;
  header >> magic >> picture.width >> picture.height >> maxValue;
  if ((magic != "P5" && magic != "P6") || maxValue != 255) throw std::runtime_error("not an 8-bit PNM: " + path);
  // After maxValue is read, the stream stands on the single whitespace byte that ends the header,
  // so one is added to reach the first sample.
  const auto start = static_cast<std::size_t>(header.tellg()) + 1;
  const std::size_t pixels = picture.width * picture.height;
  picture.rgb.resize(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      // P6 takes three bytes per pixel; P5 copies its one grey byte into all three channels.
      // bytes.at throws if the file holds too few samples.
      picture.rgb[3 * i + c] = static_cast<std::uint8_t>(bytes.at(magic == "P6" ? start + 3 * i + c : start + i));
    }
  }
  return picture;
}

// Output pixel (x, y) takes input pixel (y, x): in a 3-wide, 2-high input, pixel (row 1, column 2)
// lands at result row 2, column 1, byte 3 * (2 * 2 + 1) = 15.
imaging::DecodedPicture transposed(const imaging::DecodedPicture& picture) {
  imaging::DecodedPicture result;
  result.width = picture.height;
  result.height = picture.width;
  result.rgb.resize(picture.rgb.size());
  for (std::uint64_t y = 0; y < picture.height; ++y) {
    for (std::uint64_t x = 0; x < picture.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        result.rgb[3 * (x * result.width + y) + c] = picture.rgb[3 * (y * picture.width + x) + c];
      }
    }
  }
  return result;
}

}  // namespace morva::test
