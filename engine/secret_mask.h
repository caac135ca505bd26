#pragma once

#include <string_view>

namespace morva {

// Stands for a secret in any text the user sees, whatever its length.
inline constexpr std::string_view SecretMask = "******";

}  // namespace morva
