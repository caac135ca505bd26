#include "services/drive_bounds.h"

#include <fmt/format.h>

#include <stdexcept>

#include "services/drive_paths.h"
#include "services/service_context.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void refuse(const ServiceContext& context, const fs::path& path, std::string_view what,
                         std::string_view consequence) {
  throw std::invalid_argument(
      fmt::format("{} is not {} the drive {}; {}", path.string(), what, context.homePath.string(), consequence));
}

// The entry a removal would act on: absolute, without "." and ".." steps
// or a trailing separator; empty when the path names no entry (a root).
fs::path removable_entry(const fs::path& path) {
  fs::path normal = fs::absolute(path).lexically_normal();
  if (!normal.has_filename()) normal = normal.parent_path();
  return normal.has_filename() ? normal : fs::path();
}

}  // namespace

void require_inside_drive(const ServiceContext& context, const fs::path& path, std::string_view consequence) {
  if (!lies_within(path, context.homePath)) refuse(context, path, "inside", consequence);
}

void require_removable_inside_drive(const ServiceContext& context, const fs::path& path, std::string_view consequence) {
  const fs::path entry = removable_entry(path);
  if (entry.empty() || !lies_within(entry.parent_path(), context.homePath))
    refuse(context, path, "inside", consequence);
}

void require_keypic_inside_drive(const ServiceContext& context, const fs::path& path, std::string_view consequence) {
  require_removable_inside_drive(context, path, consequence);
  if (removable_entry(path).parent_path().filename() != ".keypics") refuse(context, path, "a keypic of", consequence);
}

void require_lasting_name(const fs::path& path, std::string_view consequence) {
  if (is_temporary_file(path))
    throw std::invalid_argument(
        fmt::format("{} is named like a temporary file of the drive; {}", path.string(), consequence));
}

void require_new_drive_entry(const fs::path& path, std::string_view consequence) {
  require_lasting_name(path, consequence);
  if (lies_in_keypic_store(path))
    throw std::invalid_argument(
        fmt::format("{} lies in a keypic folder, which takes keypics only; {}", path.string(), consequence));
}

}  // namespace morva
