/*
 * Maps a path to a format by comparing its tail with each known suffix in turn. The first match
 * wins, and no suffix is the tail of another.
 */
#include "imaging/picture_format.h"

#include <algorithm>
#include <array>
#include <utility>

namespace morva::imaging {

namespace {

bool endsWithSuffix(std::string_view path, std::string_view suffix) {
  // A path shorter than the suffix cannot end with it.
  if (path.size() < suffix.size()) return false;
  const std::string_view tail = path.substr(path.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char actual, char expected) {
    // Lowers only ASCII capitals in the path; the suffixes are already lower case, so "Photo.JPEG"
    // matches ".jpeg".
    const char lower = (actual >= 'A' && actual <= 'Z') ? static_cast<char>(actual - 'A' + 'a') : actual;
    return lower == expected;
  });
}

}  // namespace

std::optional<PictureFormat> pictureFormatOf(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, PictureFormat>, 4> suffixes{{
      {".jpg", PictureFormat::Jpeg},
      {".jpeg", PictureFormat::Jpeg},
      {".png", PictureFormat::Png},
      {".ppm", PictureFormat::Ppm},
  }};
  for (const auto& [suffix, format] : suffixes) {
    if (endsWithSuffix(path, suffix)) return format;
  }
  return std::nullopt;
}

}  // namespace morva::imaging
