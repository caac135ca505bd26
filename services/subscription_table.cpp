/*
 * Maps each bus pattern to the worker that serves it, with one row per SubscriptionIndex.
 */
#include "services/subscription_table.h"

#include "services/bindings.h"
#include "services/copy_workers.h"
#include "services/encryption_workers.h"
#include "services/event_log.h"
#include "services/folder_workers.h"
#include "services/keypic_icon_workers.h"
#include "services/keypic_store_workers.h"

namespace morva {

const std::array<SubscriptionRow, SubscriptionCount>& subscription_table() {
  // Rows must keep the order of SubscriptionIndex, because start_services creates queues and
  // starts workers by index. The catch-all "*" row comes first so that the event log sees each
  // event before any other queue. The static local is built once, thread-safely, on the first
  // call.
  static const std::array<SubscriptionRow, SubscriptionCount> table{{
      {"*", log_worker},
      {"KeyPicBind*", bind_worker},
      {"KeyPicCopy*", keypic_copy_worker},
      {"KeyPicDelete", keypic_delete_worker},
      {"KeyPicDecode*", keypic_decode_worker},
      {"KeyPicShrink*", keypic_shrink_worker},
      {"KeyPicIcon*", keypic_icon_worker},
      {"EncryptUnknown*", encrypt_unknown_worker},
      {"EncryptFile*", encrypt_file_worker},
      {"FolderNew*", folder_new_worker},
      {"FolderOpen", folder_open_worker},
      {"UnknownDelete", unknown_delete_worker},
      {"CopyUnknown*", copy_unknown_worker},
      {"CopyFile*", copy_file_worker},
      {"KeyPicClipboardCopy", clipboard_copy_worker},
      {"KeyPicClipboardPaste", clipboard_paste_worker},
      {"KeyPicClipboardClear", clipboard_clear_worker},
  }};
  // The reference stays valid until the process ends.
  return table;
}

}  // namespace morva
