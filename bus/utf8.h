#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 as the bus reads it: lead bytes 0x00-0x7F, 0xC0-0xDF, 0xE0-0xEF and
// 0xF0-0xF7 start sequences of 1 to 4 bytes, each continuation byte must be
// 0x80-0xBF and present. Code points are taken from the bits as they stand:
// overlong forms and surrogates are accepted.
namespace rms::utf8 {

bool valid(std::string_view text);

// Decodes the character at pos (pos < size) and moves pos past it. A byte that
// does not start a complete sequence is returned as itself, one byte long.
char32_t next(std::string_view text, std::size_t& pos);

// Appends the shortest encoding of a code point below 0x200000.
void append(std::string& out, char32_t codePoint);

}  // namespace rms::utf8
