/*
 * Reads and writes UTF-8 under the rules of utf8.h; sequence_length classifies lead bytes for both
 * valid and next. valid walks whole sequences, checking that each fits in the text and that every
 * continuation byte has the form 10xxxxxx. next decodes one character, falling back to the lone
 * byte when its sequence does not fit. append encodes a code point with the fewest bytes its range
 * allows.
 */
#include "bus/utf8.h"

namespace rms::utf8 {
namespace {

// Bytes in the sequence that starts with this lead byte; 0 when it cannot lead.
std::size_t sequence_length(unsigned char lead) {
  // For example, 0x41 gives 1, 0x9F (a continuation byte) gives 0, 0xC3 gives 2, 0xE2 gives 3,
  // 0xF0 gives 4, and 0xF8 and above give 0.
  if (lead < 0x80) return 1;
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  return 0;
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

bool valid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = sequence_length(static_cast<unsigned char>(text[pos]));
    // Comparing with size - pos rather than pos + length cannot overflow, and pos < size holds
    // inside the loop.
    if (length == 0 || length > text.size() - pos) return false;
    for (std::size_t k = 1; k < length; ++k)
      if (!is_continuation(static_cast<unsigned char>(text[pos + k]))) return false;
    pos += length;
  }
  return true;
}

char32_t next(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const std::size_t length = sequence_length(lead);
  if (length == 0 || length > text.size() - pos) {
    ++pos;  // not a character: taken as the byte itself
    return lead;
  }
  // Indexed by sequence length, the mask keeps the lead byte's payload bits. For C3 A9: 0xC3 &
  // 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
  static constexpr unsigned char leadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t codePoint = lead & leadMask[length];
  for (std::size_t k = 1; k < length; ++k)
    codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[pos + k]) & 0x3F);
  pos += length;
  return codePoint;
}

void append(std::string& out, char32_t codePoint) {
  const auto put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
  // For example, 0xE9 is below 0x800 and becomes 0xC0|3 = C3 followed by 0x80|0x29 = A9.
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace rms::utf8
