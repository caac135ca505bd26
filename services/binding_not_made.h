#pragma once

// A binding asked for before all bindings ended (end_all_bindings) is not
// made: neither by the bind worker nor by the window, whose check of a new
// binding may outlast the end.

#include <string_view>

namespace morva {

// Logs that the binding with the keypic is not made, and why.
void log_binding_not_made(std::string_view keypic);

}  // namespace morva
