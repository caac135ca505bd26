/*
 * Implements the drive's path checks with two kinds of test: lexically_within compares path texts
 * step by step, and lies_within first resolves links and then compares against the canonical home
 * folder. Each require_ function runs one of these tests and, on failure, throws through refuse or
 * refuse_link_out, so the message carries the path, the home folder and the caller's consequence.
 * text_below_home accepts the home folder both as written and as resolved, so a path given through
 * either form counts as drive content.
 */
#include "services/drive_bounds.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "services/checked_filesystem.h"
#include "services/drive_paths.h"
#include "services/service_context.h"

namespace morva {

namespace fs = std::filesystem;

namespace {

// `what` completes the sentence "is not ... the drive", as "inside" or "a keypic of".
[[noreturn]] void refuse(const ServiceContext& context, const fs::path& path, std::string_view what,
                         std::string_view consequence) {
  throw std::invalid_argument(
      fmt::format("{} is not {} the drive {}; {}", path.string(), what, context.homePath.string(), consequence));
}

[[noreturn]] void refuse_link_out(const ServiceContext& context, const fs::path& path, std::string_view consequence) {
  throw std::invalid_argument(fmt::format("{} leads out of the drive {} through a link; {}", path.string(),
                                          context.homePath.string(), consequence));
}

// Written as lexically_normal writes it and naming an entry: no "." or ".."
// steps, no doubled separators, no trailing one.
bool in_normal_form(const fs::path& path) {
  const std::string& text = path.native();
  // "a/b/" has no filename and fails, "a//b" fails on its text alone, and "a/./b" differs from its
  // normal form "a/b".
  if (!path.has_filename() || text.find("//") != std::string::npos || text != path.lexically_normal().native())
    return false;
  // Normal form still keeps leading ".." steps, as in "../x", so every step is checked as well.
  return std::none_of(path.begin(), path.end(), [](const fs::path& step) { return step == "." || step == ".."; });
}

// The path's text relative to the home folder, as given or resolved: "."
// for the home folder itself, empty when the text lies elsewhere.
fs::path text_below_home(const ServiceContext& context, const fs::path& path) {
  // Made absolute against the current directory, so a relative text counts from the folder shown.
  const fs::path text = checked::absolute(path).lexically_normal();
  // With the home folder at "/d" and "/d" a link to "/m/d", both "/d/a" and "/m/d/a" yield "a".
  for (const fs::path& home : {context.homePath.lexically_normal(), checked::canonical(context.homePath)})
    if (lexically_within(text, home)) return text.lexically_relative(home);
  return {};
}

}  // namespace

void require_inside_drive(const ServiceContext& context, const fs::path& path, std::string_view consequence) {
  if (!lies_within(path, context.homePath)) refuse(context, path, "inside", consequence);
}

fs::path require_removable_inside_drive(const ServiceContext& context, const fs::path& path,
                                        std::string_view consequence) {
  if (!in_normal_form(path))
    throw std::invalid_argument(
        fmt::format("{} is not in normal form (no \".\" or \"..\" steps, no doubled or trailing \"/\"); {}",
                    path.string(), consequence));
  fs::path entry = text_below_home(context, path);
  // "." is the home folder itself. The parent check resolves links, so "/d/x/f" fails when "x" is
  // a link out of the drive, even though its text lies below home.
  if (entry.empty() || entry == "." || !lies_within(checked::absolute(path).parent_path(), context.homePath))
    refuse(context, path, "inside", consequence);
  return entry;
}

fs::path require_keypic_inside_drive(const ServiceContext& context, const fs::path& path,
                                     std::string_view consequence) {
  fs::path entry = require_removable_inside_drive(context, path, consequence);
  // For "/d/.keypics/a.png" the entry is ".keypics/a.png", whose folder name is ".keypics";
  // "/d/.keypics/s/a.png" fails, since only the entry's own folder counts.
  if (entry.parent_path().filename() != ".keypics") refuse(context, path, "a keypic of", consequence);
  return entry;
}

bool names_drive_content(const ServiceContext& context, const fs::path& path) {
  return !text_below_home(context, path).empty();
}

void require_no_link_out_of_drive(const ServiceContext& context, const fs::path& path, std::string_view consequence) {
  // A path outside the drive skips the link check entirely; "/d/l/f", with "l" a link out, has
  // drive text but resolves elsewhere and is refused.
  if (names_drive_content(context, path) && !lies_within(path, context.homePath))
    refuse_link_out(context, path, consequence);
}

void require_location_inside_drive(const ServiceContext& context, const fs::path& path, const fs::path& location,
                                   std::string_view consequence) {
  // `location` is matched only against the canonical home folder, so it must already be a resolved
  // path.
  if (names_drive_content(context, path) && !lexically_within(location, checked::canonical(context.homePath)))
    refuse_link_out(context, path, consequence);
}

void require_lasting_name(const fs::path& path, std::string_view consequence) {
  if (is_temporary_file(path))
    throw std::invalid_argument(
        fmt::format("{} is named like a temporary file of the drive; {}", path.string(), consequence));
}

void require_new_drive_entry(const fs::path& path, std::string_view consequence) {
  require_lasting_name(path, consequence);
  // The name is checked first, so a temporary-looking name inside a store reports the name.
  if (lies_in_keypic_store(path))
    throw std::invalid_argument(
        fmt::format("{} lies in a keypic folder, which takes keypics only; {}", path.string(), consequence));
}

}  // namespace morva
