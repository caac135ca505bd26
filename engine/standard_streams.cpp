/*
 * Converts between raw encrypted bytes and a line-based text form, with no shared state between
 * the functions. readMarkedText gathers input lines into one string, and base64Decode checks the
 * length and alphabet before Crypto++ decodes. base64Encode yields a single base64 line, and
 * writeLine emits one flushed line.
 */
#include "engine/standard_streams.h"

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <fmt/format.h>

#include <istream>
#include <ostream>
#include <stdexcept>

namespace morva {
namespace {

bool isBase64Letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Padding may only close the text: at most two '=' at its end.
void requireBase64Alphabet(std::string_view text) {
  // Counts at most two trailing '=', so "QQ==" checks only "QQ", while in "Q===" the '=' at
  // position 1 is tested as a letter and rejected.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  for (std::size_t i = 0; i + padding < text.size(); ++i) {
    if (!isBase64Letter(text[i])) {
      throw std::invalid_argument(fmt::format("Input data is not base64: character {:#04x} at position {}",
                                              static_cast<unsigned char>(text[i]), i));
    }
  }
}

}  // namespace

std::string readMarkedText(std::istream& in, std::string_view endMarker) {
  std::string joined;
  std::string line;
  while (std::getline(in, line)) {
    // Stripping the carriage return lets CRLF lines equal the marker and keeps '\r' out of the
    // base64 text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A marker line is dropped wherever it appears, and reading continues to the end of input.
    if (line != endMarker) joined += line;
  }
  return joined;
}

std::string base64Encode(std::string_view bytes) {
  std::string text;
  // The false argument turns off the encoder's line breaks, so the result is one line.
  CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(bytes.data()), bytes.size(), true,
                         new CryptoPP::Base64Encoder(new CryptoPP::StringSink(text), false));
  return text;
}

std::string base64Decode(std::string_view text) {
  // The length is checked first, so "ab!" reports its size rather than its character.
  if (text.size() % 4 != 0) throw std::invalid_argument("Input data size is not a multiple of 4");
  requireBase64Alphabet(text);
  std::string bytes;
  CryptoPP::StringSource(reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size(), true,
                         new CryptoPP::Base64Decoder(new CryptoPP::StringSink(bytes)));
  return bytes;
}

void writeLine(std::ostream& out, std::string_view text) {
  out << text << '\n';
  out.flush();
}

}  // namespace morva
