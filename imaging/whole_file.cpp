#include "imaging/whole_file.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

namespace morva::imaging {

std::vector<std::uint8_t> readWholeFile(const std::string& utf8Path) {
  const auto unableToOpen = [&] { return std::invalid_argument("Unable to open " + utf8Path); };
  const auto unableToRead = [&] { return std::invalid_argument("Unable to read " + utf8Path); };

  // Only regular files are read, and they are checked before opening: directories and devices
  // have no meaningful size, and opening a pipe waits for a writer that may never come.
  std::error_code error;
  const auto status = std::filesystem::status(utf8Path, error);
  if (!std::filesystem::exists(status)) throw unableToOpen();
  if (!std::filesystem::is_regular_file(status)) throw unableToRead();
  std::ifstream in(utf8Path, std::ios::binary);
  if (!in) throw unableToOpen();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (!in || size < 0) throw unableToRead();

  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw unableToRead();
  }
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (in.gcount() != size) throw unableToRead();
  return bytes;
}

}  // namespace morva::imaging
