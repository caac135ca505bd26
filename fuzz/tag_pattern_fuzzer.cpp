// Input: a tag pattern, a NUL byte, then a tag. The pattern is compiled and matched against the
// tag; its bytes are also matched as they stand, as a compiled text that no compiler made.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bus/tag_pattern.h"
#include "fuzz/fuzz_check.h"

namespace {

using morva::fuzz::require;

bool hasWildcards(std::string_view pattern) { return pattern.find_first_of("*?[") != std::string_view::npos; }

void compileAndMatch(std::string_view pattern, std::string_view tag) {
  std::string compiled;
  try {
    compiled = rms::compile_pattern(pattern);
  } catch (const std::invalid_argument&) {
    return;  // not UTF-8, or a "[" without "]"
  } catch (const std::length_error&) {
    return;  // compiled form too long
  }
  require(compiled.size() <= rms::MaxCompiledPattern, "a compiled pattern fits its limit");
  require(compiled.empty() == pattern.empty(), "only the empty pattern compiles to nothing");
  if (compiled.empty()) return;
  require(compiled[0] == '#', "a compiled pattern starts with its header");

  bool matched = false;
  try {
    matched = rms::match_pattern(compiled, tag);
  } catch (const std::invalid_argument&) {
    return;  // the tag is not UTF-8
  }
  // The header says where the compiled text ends: whatever follows it is not read.
  require(rms::match_pattern(compiled + "*[?=AB{", tag) == matched, "the header ends the compiled text");
  if (!hasWildcards(pattern)) require(matched == (pattern == tag), "a pattern without wildcards matches itself only");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view tag = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

  compileAndMatch(pattern, tag);
  try {
    rms::match_pattern(pattern, tag);
  } catch (const std::invalid_argument&) {
    // the tag is not UTF-8
  }
  return 0;
}
