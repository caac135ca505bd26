#pragma once

// The services' subscriptions: one bus queue and one worker per kind of
// request. Table order is queue creation order, worker start order and the
// order in which queues are handed one event, so the event log's catch-all
// queue sees every event first.

#include <array>
#include <cstddef>
#include <stop_token>
#include <string_view>

namespace morva {

struct ServiceContext;

// Positions in the subscription table.
enum SubscriptionIndex : std::size_t {
  LogSubscription,             // "*"
  BindSubscription,            // "KeyPicBind*"
  KeypicCopySubscription,      // "KeyPicCopy*"
  KeypicDeleteSubscription,    // "KeyPicDelete"
  KeypicDecodeSubscription,    // "KeyPicDecode*"
  KeypicShrinkSubscription,    // "KeyPicShrink*"
  KeypicIconSubscription,      // "KeyPicIcon*"
  EncryptUnknownSubscription,  // "EncryptUnknown*"
  EncryptFileSubscription,     // "EncryptFile*"
  FolderNewSubscription,       // "FolderNew*"
  FolderOpenSubscription,      // "FolderOpen"
  UnknownDeleteSubscription,   // "UnknownDelete"
  CopyUnknownSubscription,     // "CopyUnknown*"
  CopyFileSubscription,        // "CopyFile*"
  ClipboardCopySubscription,   // "KeyPicClipboardCopy"
  ClipboardPasteSubscription,  // "KeyPicClipboardPaste"
  ClipboardClearSubscription,  // "KeyPicClipboardClear"
  SubscriptionCount
};

// A worker thread function takes its stop token and the context, which
// holds its queue and the home folder that bounds what it may change.
using ContextWorker = void (*)(std::stop_token, ServiceContext&);

struct SubscriptionRow {
  std::string_view pattern;
  ContextWorker worker;
};

const std::array<SubscriptionRow, SubscriptionCount>& subscription_table();

}  // namespace morva
