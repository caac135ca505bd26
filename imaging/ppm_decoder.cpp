// Binary PPM: "P6", width, height, maximum value 255, one whitespace byte, then the pixels.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "imaging/file_error_text.h"
#include "imaging/picture_decoder.h"

namespace morva::imaging {

namespace {

bool isWhitespace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(int c) { return c >= '0' && c <= '9'; }

void skipWhitespace(std::istream& in) {
  while (isWhitespace(in.peek())) in.get();
}

// Whitespace, then at most one comment line: '#' up to and including the next line feed.
void skipWhitespaceAndComment(std::istream& in) {
  skipWhitespace(in);
  if (in.peek() != '#') return;
  for (int c = in.get(); c != '\n' && c != std::char_traits<char>::eof(); c = in.get()) {
  }
}

// The magic is a whitespace-delimited word; only "P6" is accepted, so reading stops early.
bool readMagic(std::istream& in) {
  skipWhitespace(in);
  std::string word;
  while (word.size() <= 2 && !isWhitespace(in.peek()) && in.peek() != std::char_traits<char>::eof()) {
    word.push_back(static_cast<char>(in.get()));
  }
  return word == "P6";
}

// An unsigned decimal number after optional whitespace; signs and overflow are refused.
std::optional<std::uint64_t> readNumber(std::istream& in) {
  skipWhitespace(in);
  if (!isDigit(in.peek())) return std::nullopt;
  std::uint64_t value = 0;
  while (isDigit(in.peek())) {
    const auto digit = static_cast<std::uint64_t>(in.get() - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Bytes between the stream's position and its end; nullopt when the stream cannot seek.
std::optional<std::uint64_t> remainingBytes(std::istream& in) {
  const std::streamoff here = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streamoff end = in.tellg();
  in.seekg(here, std::ios::beg);
  if (!in || here < 0 || end < here) return std::nullopt;
  return static_cast<std::uint64_t>(end - here);
}

// Sets out.failure where it returns false.
bool readPpm(std::istream& in, DecodedPicture& out) {
  const auto failed = [&](const char* reason) {
    out.failure = reason;
    return false;
  };
  if (!readMagic(in)) return failed("not a binary PPM (no \"P6\")");
  skipWhitespaceAndComment(in);
  const auto width = readNumber(in);
  skipWhitespaceAndComment(in);
  const auto height = readNumber(in);
  skipWhitespaceAndComment(in);
  const auto maxValue = readNumber(in);
  if (!width || !height || !maxValue) return failed("damaged PPM (unreadable header)");
  if (*maxValue != 255u) return failed("unsupported PPM (maximum value other than 255)");
  // A picture without pixels could not be told from a failed decode.
  if (*width == 0 || *height == 0) return failed("empty PPM (no pixels)");
  if (*width > UINT64_MAX / 3 / *height) return failed("damaged PPM (impossible size)");
  // exactly one, so a first pixel byte 32 stays a pixel
  if (!isWhitespace(in.get())) return failed("damaged PPM (unreadable header)");

  const std::uint64_t size = *width * *height * 3;
  const auto available = remainingBytes(in);
  if (!available || *available < size) return failed("truncated PPM");  // refused before allocating for it
  out.rgb.resize(size);
  in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(size));
  if (static_cast<std::uint64_t>(in.gcount()) != size) return failed("truncated PPM");
  out.width = *width;
  out.height = *height;
  return true;
}

}  // namespace

DecodeResult decodePpm(const std::string& utf8Path, DecodedPicture& out) {
  out = {};
  // Checked before opening: opening a pipe would wait for a writer that may never come.
  std::error_code error;
  if (!std::filesystem::is_regular_file(utf8Path, error)) {
    out.failure = error ? systemReason(error.value()) : "not a regular file";
    return DecodeResult::Unreadable;
  }
  errno = 0;
  std::ifstream in(utf8Path, std::ios::binary);
  if (!in) {
    out.failure = systemReason(errno != 0 ? errno : EIO);
    return DecodeResult::Unreadable;
  }
  if (decodePpm(in, out)) return DecodeResult::Decoded;
  if (!in.bad()) return DecodeResult::NotAPicture;
  out.failure = systemReason(EIO);  // a read itself failed
  return DecodeResult::Unreadable;
}

bool decodePpm(std::istream& in, DecodedPicture& out) {
  out = {};
  return readPpm(in, out) || emptiedAfterFailure(out);
}

}  // namespace morva::imaging
