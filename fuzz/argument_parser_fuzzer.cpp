// Arbitrary argument vectors: the input split into elements at its NUL bytes. Plain arguments
// name files, so the harness works in an empty private folder, where only names such as "." or
// ".." exist. Give the fuzzer an absolute -artifact_prefix: a crash is written from that folder.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/key_engine.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/scratch_directory.h"

namespace {

using namespace morva;

std::vector<std::string> splitAtNul(std::string_view input) {
  std::vector<std::string> elements;
  std::size_t start = 0;
  for (std::size_t nul = input.find('\0'); nul != std::string_view::npos; nul = input.find('\0', start)) {
    elements.emplace_back(input.substr(start, nul - start));
    start = nul + 1;
  }
  elements.emplace_back(input.substr(start));
  return elements;
}

void requireConsistentOptions(const KeyEngine& engine) {
  using fuzz::require;
  require(engine.keyBits == 96 || engine.keyBits == 128 || engine.keyBits == 192 || engine.keyBits == 256,
          "the key size is one of the four");
  require(engine.pinDigits.empty() || engine.pinDigits.size() == 6, "a PIN gives six digits or none");
  for (const auto digit : engine.pinDigits) require(digit <= 9, "PIN digits are decimal");
  require(engine.cipher >= 0 && engine.cipher <= 3, "the cipher is one of the choices or none");
  require(engine.modeNumber >= 0 && engine.modeNumber <= 6, "the mode is in the mode table or none");
  require(engine.extraImagePaths.empty() || !engine.imagePath.empty(), "extra pictures follow the keypic");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::filesystem::current_path(fuzz::scratchDirectory());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> elements = splitAtNul({reinterpret_cast<const char*>(data), size});
  std::vector<const char*> arguments;
  for (const std::string& element : elements) arguments.push_back(element.c_str());

  KeyEngine engine;
  try {
    engine.parseArguments(static_cast<int>(arguments.size()), arguments.data());
  } catch (const std::invalid_argument&) {
    return 0;
  } catch (const std::out_of_range&) {
    return 0;
  } catch (const std::filesystem::filesystem_error&) {
    return 0;
  }
  requireConsistentOptions(engine);
  return 0;
}
