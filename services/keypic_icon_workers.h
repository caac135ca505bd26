#pragma once

// Keypic icons: a keypic picture is decoded, fitted into 128 x 128 pixels and
// added to the keypic view, one step per worker. The picture travels between
// the steps as a 64-bit handle (see OwnedHandles); whoever takes it owns it.
// Every icon made is recorded by keypic path, so that a folder opened again
// and the binding dialog find it without decoding.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

namespace morva {

struct ServiceContext;

// The keypic view's image index recorded for the keypic of that file name in
// the current directory's ".keypics", or 0 when its icon is not made yet.
// Callable from any thread; never waits for a worker.
std::int64_t find_keypic_icon(ServiceContext& context, const std::string& keypicName);

// The image index recorded for a keypic path text (folder / ".keypics" /
// name), if any.
std::optional<std::int64_t> recorded_keypic_icon(ServiceContext& context, const std::string& keypicPath);

// "KeyPicDecode" picture path, "KeyPicDecodeShadow" drive folder whose store
// holds or receives the keypic. A picture that gives no icon is logged with
// the decoder's reason, and its keypic stays: only a picture dropped from
// outside the stores that was read and is no picture of a supported kind,
// or has too few pixels for the keys the file operations harvest now, has
// its copy in the store deleted ("KeyPicDelete"), and not even that when the
// store holds a different keypic of that name.
void keypic_decode_worker(std::stop_token stop, ServiceContext& context);
// "KeyPicShrinkPath", "KeyPicShrinkShadow" texts, "KeyPicShrinkPx" picture
// handle, "KeyPicShrinkX" and "KeyPicShrinkY" 32-bit sizes.
void keypic_shrink_worker(std::stop_token stop, ServiceContext& context);
// "KeyPicIconPath", "KeyPicIconShadow" texts, "KeyPicIconPx" icon handle.
void keypic_icon_worker(std::stop_token stop, ServiceContext& context);

}  // namespace morva
