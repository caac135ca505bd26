#include "services/source_file.h"

#include <fcntl.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "imaging/file_error_text.h"
#include "services/drive_bounds.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// The name under which the kernel reopens the file of an open descriptor.
fs::path descriptor_path(const OpenDescriptor& descriptor) {
  return fs::path("/proc/self/fd") / std::to_string(descriptor.get());
}

}  // namespace

SourceFile::SourceFile(const ServiceContext& context, const fs::path& path, std::string_view consequence)
    : readable_(path) {
  if (!names_drive_content(context, path)) return;
  // Located without being opened for reading, so that nothing outside the
  // drive (a device, a pipe) is opened before the check.
  const OpenDescriptor located(::open(path.c_str(), O_PATH | O_CLOEXEC));
  if (!located.valid())
    throw std::invalid_argument(imaging::unableTo("open", path.string(), imaging::systemReason(errno)));
  require_location_inside_drive(context, path, fs::read_symlink(descriptor_path(located)), consequence);
  // Not waiting for a writer when the file is a pipe.
  opened_ = OpenDescriptor(::open(descriptor_path(located).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!opened_.valid())
    throw std::invalid_argument(imaging::unableTo("open", path.string(), imaging::systemReason(errno)));
  readable_ = descriptor_path(opened_);
}

}  // namespace morva
