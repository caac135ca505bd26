#pragma once

// The plain words in which the window tells a refusal of the services: what
// was refused, why, and what the user can do next.

#include <QString>

#include "services/main_window.h"
#include "ui/window/message_bar.h"

namespace morva {

struct RefusalWording {
  QString group;   // refusals of one group arriving together are counted as one
  QString text;    // the refusal alone
  QString many;    // several of the group, %1 their count
  QString detail;  // the refusal's line among the details
  MessageLevel level = MessageLevel::Error;
};

RefusalWording word_refusal(const Refusal& refusal);

// "1024 keys", or "ALL available keys" for a pool size of 0, as the Expert
// settings name them.
QString key_pool_size_text(std::int32_t poolSize);

}  // namespace morva
