// Which decoder a keypic path needs, judged by its suffix alone.
#pragma once

#include <optional>
#include <string_view>

namespace morva::imaging {

enum class PictureFormat { Jpeg, Png, Ppm };

// ".jpg" or ".jpeg" JPEG, ".png" PNG, ".ppm" PPM. Letters compare case-insensitively (ASCII only),
// the dot exactly; a path no longer than the suffix's letters (plain "jpg") has no suffix.
std::optional<PictureFormat> pictureFormatOf(std::string_view path);

}  // namespace morva::imaging
