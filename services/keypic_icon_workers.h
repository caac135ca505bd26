#pragma once

// Keypic icons: a keypic picture is decoded, fitted into 128 x 128 pixels and
// added to the keypic view, one step per worker; the picture travels between
// the steps as an owned object handle in a 64-bit event.

#include "bus/queue.h"

#include <stop_token>

namespace morva {

// "KeyPicDecode" picture path, "KeyPicDecodeShadow" drive folder.
void keypic_decode_worker(std::stop_token stop, const rms::QueueRef& queue);
// "KeyPicShrinkPath", "KeyPicShrinkShadow" texts, "KeyPicShrinkPx" picture
// handle, "KeyPicShrinkX" and "KeyPicShrinkY" 32-bit sizes.
void keypic_shrink_worker(std::stop_token stop, const rms::QueueRef& queue);
// "KeyPicIconPath", "KeyPicIconShadow" texts, "KeyPicIconPx" icon handle.
void keypic_icon_worker(std::stop_token stop, const rms::QueueRef& queue);

}  // namespace morva
