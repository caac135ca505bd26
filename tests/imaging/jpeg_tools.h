// The JPEG command-line tools (cjpeg, jpegtran, djpeg) that make fixtures and reference decodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/decoded_picture.h"

namespace morva::test {

// Runs a shell command line that starts with one of the tools; throws std::runtime_error when it fails.
void runTool(const std::string& commandLine);

std::string cjpegPath();
std::string jpegtranPath();
std::string djpegPath();

// Encodes a PPM with cjpeg and the given options into `jpegPath`.
void cjpeg(const std::string& ppmPath, const std::string& options, const std::string& jpegPath);

// A binary PPM or PGM file as RGB (grey replicated).
imaging::DecodedPicture readPnm(const std::string& path);

// The picture mirrored about its main diagonal.
imaging::DecodedPicture transposed(const imaging::DecodedPicture& picture);

}  // namespace morva::test
