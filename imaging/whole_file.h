// Reads a picture file whole into memory before it is decoded.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morva::imaging {

// The failure of readWholeFile: the message names the file, `reason` alone says why.
class UnreadableFile : public std::invalid_argument {
 public:
  UnreadableFile(std::string_view action, const std::string& path, std::string reasonText);
  const std::string reason;
};

// Throws UnreadableFile "Unable to open <path>: <reason>" when the file cannot be opened and
// "Unable to read <path>: <reason>" when its bytes cannot all be read (see file_error_text.h).
std::vector<std::uint8_t> readWholeFile(const std::string& utf8Path);

}  // namespace morva::imaging
