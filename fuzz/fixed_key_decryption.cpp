#include "fuzz/fixed_key_decryption.h"

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/key_engine.h"

namespace morva::fuzz {
namespace {

// Standard input reads `text` while this lives.
class StandardInputFrom {
 public:
  explicit StandardInputFrom(std::string_view text) : buffer_(std::string(text)), previous_(std::cin.rdbuf(&buffer_)) {
    std::cin.clear();
  }
  ~StandardInputFrom() {
    std::cin.rdbuf(previous_);
    std::cin.clear();
  }
  StandardInputFrom(const StandardInputFrom&) = delete;
  StandardInputFrom& operator=(const StandardInputFrom&) = delete;

 private:
  std::stringbuf buffer_;
  std::streambuf* previous_;
};

// The plaintext, or nothing when decryption refused the input with one of the error kinds the
// engine reports. Any other exception escapes and counts as a crash.
std::optional<std::string> decryptWith(const std::vector<const char*>& arguments) {
  KeyEngine engine(static_cast<int>(arguments.size()), arguments.data());
  try {
    engine.decrypt();
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  } catch (const std::out_of_range&) {
    return std::nullopt;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  return std::move(engine.outputBuffer);
}

}  // namespace

std::optional<std::string> decryptFile(const CipherChoice& cipher, const std::string& path) {
  return decryptWith({"-k", kFixedKey, "-c", cipher.text, "-d", "-f_", "-t", path.c_str()});
}

std::optional<std::string> decryptStream(const CipherChoice& cipher, std::string_view lines) {
  const StandardInputFrom input(lines);
  return decryptWith({"-k", kFixedKey, "-c", cipher.text, "-d", "-0_"});
}

}  // namespace morva::fuzz
