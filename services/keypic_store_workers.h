#pragma once

// The keypic store: copying pictures into a drive folder's ".keypics",
// deleting keypics, and the keypic clipboard that carries keypics from one
// drive folder to another.

#include "bus/queue.h"

#include <stop_token>

namespace morva {

struct ServiceContext;

// "KeyPicCopySrc" picture path, "KeyPicCopyDst" destination drive folder.
void keypic_copy_worker(std::stop_token stop, const rms::QueueRef& queue);
// "KeyPicDelete" keypic path.
void keypic_delete_worker(std::stop_token stop, const rms::QueueRef& queue);
// "KeyPicClipboardCopy" keypic path.
void clipboard_copy_worker(std::stop_token stop, ServiceContext& context);
// "KeyPicClipboardPaste" destination drive folder.
void clipboard_paste_worker(std::stop_token stop, ServiceContext& context);
// "KeyPicClipboardClear", data ignored.
void clipboard_clear_worker(std::stop_token stop, ServiceContext& context);

}  // namespace morva
