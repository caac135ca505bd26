/*
 * Defines the process-wide key pool size and reads the clipboard count without a lock.
 */
#include "services/settings.h"

#include "services/service_context.h"

namespace morva {

std::atomic<std::int32_t> keyPoolSize{1024};

std::size_t keypic_clipboard_size(const ServiceContext& context) { return context.clipboardSize.load(); }

}  // namespace morva
