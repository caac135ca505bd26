#include "imaging/whole_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <utility>

#include "imaging/file_error_text.h"

namespace morva::imaging {

UnreadableFile::UnreadableFile(std::string_view action, const std::string& path, std::string reasonText)
    : std::invalid_argument(unableTo(action, path, reasonText)), reason(std::move(reasonText)) {}

std::vector<std::uint8_t> readWholeFile(const std::string& utf8Path) {
  const auto unable = [&](const char* action, std::string reason) {
    return UnreadableFile(action, utf8Path, std::move(reason));
  };

  // Only regular files are read, and they are checked before opening: directories and devices
  // have no meaningful size, and opening a pipe waits for a writer that may never come.
  std::error_code error;
  const auto status = std::filesystem::status(utf8Path, error);
  if (!std::filesystem::exists(status)) throw unable("open", systemReason(error ? error.value() : ENOENT));
  if (!std::filesystem::is_regular_file(status)) throw unable("read", "not a regular file");
  errno = 0;
  std::ifstream in(utf8Path, std::ios::binary);
  if (!in) throw unable("open", systemReason(errno != 0 ? errno : EIO));
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (!in || size < 0) throw unable("read", systemReason(EIO));

  std::vector<std::uint8_t> bytes;
  try {
    bytes.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw unable("read", systemReason(ENOMEM));
  }
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (in.gcount() != size) throw unable("read", "the file ended early");
  return bytes;
}

}  // namespace morva::imaging
