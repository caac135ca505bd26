#pragma once

// What the user asked for before a binding was offered goes on once the
// binding requested is in place. The bind worker makes it a moment after
// the request; the window's thread looks for it now and then instead of
// waiting, and gives up when it does not come (the worker logs why).

#include <functional>
#include <string>

class QObject;

namespace morva {

struct ServiceContext;

// Runs the action on the owner's thread once a valid binding governs the
// folder (UTF-8 path text), at most a few seconds from now, while the owner
// lives.
void after_binding(QObject* owner, ServiceContext& context, std::string folder, std::function<void()> action);

}  // namespace morva
