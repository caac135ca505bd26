#include "imaging/whole_file.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>

namespace morva::imaging {

std::vector<std::uint8_t> readWholeFile(const std::string& utf8Path) {
  std::ifstream in(utf8Path, std::ios::binary);
  if (!in) throw std::invalid_argument("Unable to open " + utf8Path);
  const auto unableToRead = [&] { return std::invalid_argument("Unable to read " + utf8Path); };

  // Directories, devices and pipes open but have no meaningful size; only regular files are read.
  std::error_code error;
  if (!std::filesystem::is_regular_file(utf8Path, error)) throw unableToRead();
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
