#include "imaging/file_error_text.h"

#include <system_error>

namespace morva::imaging {

std::string unableTo(std::string_view action, std::string_view path, std::string_view reason) {
  return "Unable to " + std::string(action) + " " + std::string(path) + ": " + std::string(reason);
}

// The category's text, unlike strerror's, is safe on every thread.
std::string systemReason(int errorNumber) { return std::generic_category().message(errorNumber); }

}  // namespace morva::imaging
