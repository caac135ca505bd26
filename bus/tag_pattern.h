#pragma once

#include <string>
#include <string_view>

// Tag patterns select the events a queue receives. The language: "*" any
// run of characters, "?" one character, "[...]" one character of a set
// ("!" or "^" first negates; a first "]" is a member; "a-z" is a range
// unless the "-" comes last), anything else literal text; no escapes.
// Patterns work on UTF-8 code points and match in one left-to-right pass
// without backtracking: after a star only the next token searches forward,
// once, taking the first place where it is satisfied.
//
// The compiled form is text read in place from an arena block:
//   "#nn"                  header, nn = bytes that follow
//   "*" / "?"              star / one character
//   "=nn" + bytes          literal of nn bytes
//   "{" + 32 hex digits    set of ASCII code points as a 128-bit number,
//                          most significant digit first, negation applied
//   "[" n "nn" items "]"   set with other characters; n "1" when negated;
//                          items "+c" (member) or "-lh" (range), nn bytes
// where nn is a number below 4096 written as two Base64 digits.
namespace rms {

// Largest compiled form, in bytes.
inline constexpr std::size_t MaxCompiledPattern = 4095;

// Empty text for an empty pattern. Throws std::invalid_argument for a
// pattern that is not UTF-8 or has a "[" without "]", std::length_error
// when the compiled form would exceed MaxCompiledPattern.
std::string compile_pattern(std::string_view pattern);

// The compiled text ends where its header says, or at its length when it
// has none. Throws std::invalid_argument when the tag is not UTF-8.
bool match_pattern(std::string_view compiled, std::string_view tag);

// match_pattern for a tag already found valid with utf8::valid: a publisher
// checks its tag once, then matches it against every queue.
bool match_valid_tag(std::string_view compiled, std::string_view tag);

}  // namespace rms
