#pragma once

// Which bus events carry a secret, decided here and nowhere else: the event
// log shows that such an event passed but never its data, and messages that
// would name a PIN show the same mask in its place.

#include <algorithm>
#include <array>
#include <string_view>

#include "engine/secret_mask.h"

namespace morva {

// The PIN of a new binding (the third event of a binding request).
inline constexpr std::string_view BindingPinTag = "KeyPicBind3";

inline constexpr std::array<std::string_view, 1> SecretTags = {BindingPinTag};

inline bool carries_secret(std::string_view tag) {
  return std::find(SecretTags.begin(), SecretTags.end(), tag) != SecretTags.end();
}

}  // namespace morva
