// The text of a failed file operation: what was attempted, on which file, and why.
#pragma once

#include <string>
#include <string_view>

namespace morva::imaging {

// "Unable to <action> <path>: <reason>".
std::string unableTo(std::string_view action, std::string_view path, std::string_view reason);

// The system's text for an error number (errno), such as "Permission denied".
std::string systemReason(int errorNumber);

}  // namespace morva::imaging
