#include "services/subscription_table.h"

#include "services/bindings.h"
#include "services/copy_workers.h"
#include "services/encryption_workers.h"
#include "services/event_log.h"
#include "services/folder_workers.h"
#include "services/keypic_icon_workers.h"
#include "services/keypic_store_workers.h"

namespace morva {

const std::array<SubscriptionRow, SubscriptionCount>& subscription_table()
{
    static const std::array<SubscriptionRow, SubscriptionCount> table{{
        {"*", ContextWorker{log_worker}},
        {"KeyPicBind*", ContextWorker{bind_worker}},
        {"KeyPicCopy*", QueueWorker{keypic_copy_worker}},
        {"KeyPicDelete", ContextWorker{keypic_delete_worker}},
        {"KeyPicDecode*", ContextWorker{keypic_decode_worker}},
        {"KeyPicShrink*", ContextWorker{keypic_shrink_worker}},
        {"KeyPicIcon*", ContextWorker{keypic_icon_worker}},
        {"EncryptUnknown*", ContextWorker{encrypt_unknown_worker}},
        {"EncryptFile*", ContextWorker{encrypt_file_worker}},
        {"FolderNew*", QueueWorker{folder_new_worker}},
        {"FolderOpen", ContextWorker{folder_open_worker}},
        {"UnknownDelete", ContextWorker{unknown_delete_worker}},
        {"CopyUnknown*", ContextWorker{copy_unknown_worker}},
        {"CopyFile*", ContextWorker{copy_file_worker}},
        {"KeyPicClipboardCopy", ContextWorker{clipboard_copy_worker}},
        {"KeyPicClipboardPaste", ContextWorker{clipboard_paste_worker}},
        {"KeyPicClipboardClear", ContextWorker{clipboard_clear_worker}},
    }};
    return table;
}

}  // namespace morva
