// Building key engines from argument lists, and capturing the standard streams.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/key_engine.h"

namespace morva::test {

inline std::vector<const char*> argumentPointers(const std::vector<std::string>& arguments) {
  std::vector<const char*> pointers;
  for (const auto& a : arguments) pointers.push_back(a.c_str());
  return pointers;
}

inline void parse(KeyEngine& engine, const std::vector<std::string>& arguments) {
  const auto pointers = argumentPointers(arguments);
  engine.parseArguments(static_cast<int>(pointers.size()), pointers.data());
}

// A 256-bit key as "-k" text: bytes seed, seed+1, ...
inline std::string keyText(unsigned seed, int bytes = 32) {
  std::string text;
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int i = 0; i < bytes; ++i) {
    const auto b = static_cast<unsigned char>(seed + static_cast<unsigned>(i));
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// Feeds standard input and collects standard output while alive.
class StandardStreams {
 public:
  explicit StandardStreams(const std::string& input) : in_(input) {
    oldIn_ = std::cin.rdbuf(in_.rdbuf());
    oldOut_ = std::cout.rdbuf(out_.rdbuf());
  }
  ~StandardStreams() {
    std::cin.rdbuf(oldIn_);
    std::cin.clear();
    std::cout.rdbuf(oldOut_);
  }
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;
  std::string output() const { return out_.str(); }

 private:
  std::istringstream in_;
  std::ostringstream out_;
  std::streambuf* oldIn_;
  std::streambuf* oldOut_;
};

}  // namespace morva::test
