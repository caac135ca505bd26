// Reads a picture file whole into memory before it is decoded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace morva::imaging {

// Throws std::invalid_argument "Unable to open <path>" when the file cannot be opened and
// "Unable to read <path>" when its bytes cannot all be read.
std::vector<std::uint8_t> readWholeFile(const std::string& utf8Path);

}  // namespace morva::imaging
