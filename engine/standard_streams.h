// The standard-stream form of the encrypted data: base64 lines closed by an
// end-of-data marker line.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace morva {

// Reads lines to the end of input, drops those equal to the marker (a line's
// trailing carriage return is ignored) and joins the rest without line ends.
std::string readMarkedText(std::istream& in, std::string_view endMarker);

// Standard base64 (RFC 4648 alphabet, '=' padding, no line breaks).
std::string base64Encode(std::string_view bytes);
// Throws "Input data size is not a multiple of 4", or an invalid-argument
// error naming the first character outside the alphabet.
std::string base64Decode(std::string_view text);

// Writes the text and a line end, then flushes.
void writeLine(std::ostream& out, std::string_view text);

}  // namespace morva
