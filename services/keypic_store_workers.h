#pragma once

// The keypic store: copying pictures into a drive folder's ".keypics",
// deleting keypics, and the keypic clipboard that carries keypics from one
// drive folder to another.

#include <stop_token>

namespace morva {

struct ServiceContext;

// "KeyPicCopySrc" picture path, "KeyPicCopyDst" destination drive folder,
// whose keypic store must lie inside the drive. A keypic of that name
// already in the store stays as it is.
void keypic_copy_worker(std::stop_token stop, ServiceContext& context);
// "KeyPicDelete" keypic path: a file in a keypic store inside the drive. A
// keypic that is not there yet may still be on its way into the store: the
// worker waits for it, up to the context's keypicArrivalWait, and stops
// waiting when the services stop. The copy of a picture refused as keypic
// (see keypic_decode_worker) is deleted only while the keypic is the very
// file that the copy worker made of that picture; otherwise it stays, with
// "ERROR: keypic <keypic> is not the copy made of <picture>; it stays", or
// "ERROR: no copy of <picture> was made as keypic <keypic> within <n>ms;
// nothing deleted".
void keypic_delete_worker(std::stop_token stop, ServiceContext& context);
// "KeyPicClipboardCopy" keypic path.
void clipboard_copy_worker(std::stop_token stop, ServiceContext& context);
// "KeyPicClipboardPaste" destination drive folder: every keypic on the
// clipboard is copied there and gets its icon.
void clipboard_paste_worker(std::stop_token stop, ServiceContext& context);
// "KeyPicClipboardClear", data ignored.
void clipboard_clear_worker(std::stop_token stop, ServiceContext& context);

}  // namespace morva
