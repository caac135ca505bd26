/*
 * Builds a KeyEngine's options from an argument vector. Each element starting with '-' is looked
 * up in a table of switches, which says whether the switch consumes the next element and which
 * member applies it. Any other element must name an existing file and becomes the keypic path, or
 * an extra picture path after the first. Setting the PIN derives six digits from its last six
 * characters, setting the mode derives how many harvest units one key needs, and a six-digit PIN
 * also supplies a default key index. The destructor wipes the output buffer, the PIN digits and
 * the generator state.
 */
#include "engine/key_engine.h"

#include <string.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <type_traits>

#include "engine/switch_arguments.h"

namespace morva {

namespace args = switch_arguments;

namespace {

// Zeroes the digits in place before clearing them, so the values do not stay in the buffer's
// memory.
void wipeDigits(std::vector<std::uint32_t, LockedAllocator<std::uint32_t>>& values) {
  // explicit_bzero takes no null pointer, which is what an empty vector may hold.
  if (!values.empty()) ::explicit_bzero(values.data(), values.size() * sizeof(values[0]));
  values.clear();
}

}  // namespace

KeyEngine::KeyEngine() = default;

KeyEngine::KeyEngine(int count, const char* const* arguments) { parseArguments(count, arguments); }

KeyEngine::~KeyEngine() {
  wipeText(outputBuffer);  // the plaintext of a decryption into memory
  wipeDigits(pinDigits);
  // The generator can be stepped back to its seed, which with the keypic
  // gives the keys again.
  static_assert(std::is_trivially_copyable_v<pcg32>);
  ::explicit_bzero(static_cast<void*>(&generator), sizeof(generator));
}

// Built once on first call: each name maps to its index plus one, so "lowxor" is 1 and "simplepix"
// is 6, the numbers harvest() switches on.
const std::map<std::string, std::int32_t, std::less<>>& KeyEngine::modeTable() {
  static const std::map<std::string, std::int32_t, std::less<>> table = [] {
    std::map<std::string, std::int32_t, std::less<>> names;
    for (std::size_t index = 0; index < kHarvestModeNames.size(); ++index)
      names.emplace(kHarvestModeNames[index], static_cast<std::int32_t>(index + 1));
    return names;
  }();
  return table;
}

// Each switch has a long and a short spelling bound to the same handler. Lookup is by exact match,
// so "-f" (factor) and "-ff" (a shortcut) are different switches. Each shortcut sets the two
// configuration letters directly: "-0f" gives ioConfig "0f".
const std::map<std::string, KeyEngine::Switch, std::less<>>& KeyEngine::switchTable() {
  static const std::map<std::string, Switch, std::less<>> table{
      {"-factor", {true, &KeyEngine::applyFactor}},
      {"-f", {true, &KeyEngine::applyFactor}},
      {"-aes", {true, &KeyEngine::applyKeyBits}},
      {"-a", {true, &KeyEngine::applyKeyBits}},
      {"-mode", {true, &KeyEngine::applyMode}},
      {"-m", {true, &KeyEngine::applyMode}},
      {"-pin", {true, &KeyEngine::applyPin}},
      {"-p", {true, &KeyEngine::applyPin}},
      {"-session-key", {true, &KeyEngine::applySessionKey}},
      {"-y", {true, &KeyEngine::applySessionKey}},
      {"-text", {true, &KeyEngine::applyTextPath}},
      {"-t", {true, &KeyEngine::applyTextPath}},
      {"-output", {true, &KeyEngine::applyOutputPath}},
      {"-u", {true, &KeyEngine::applyOutputPath}},
      {"-encrypt", {false, &KeyEngine::applyEncrypt}},
      {"-e", {false, &KeyEngine::applyEncrypt}},
      {"-decrypt", {false, &KeyEngine::applyDecrypt}},
      {"-d", {false, &KeyEngine::applyDecrypt}},
      {"-io-config", {true, &KeyEngine::applyIoConfig}},
      {"-x", {true, &KeyEngine::applyIoConfig}},
      {"-key", {true, &KeyEngine::applyKey}},
      {"-k", {true, &KeyEngine::applyKey}},
      {"-pool", {true, &KeyEngine::applyPool}},
      {"-o", {true, &KeyEngine::applyPool}},
      {"-stdout", {true, &KeyEngine::applyDisplay}},
      {"-s", {true, &KeyEngine::applyDisplay}},
      {"-crypto", {true, &KeyEngine::applyCipher}},
      {"-c", {true, &KeyEngine::applyCipher}},
      {"-key-index", {true, &KeyEngine::applyKeyIndex}},
      {"-n", {true, &KeyEngine::applyKeyIndex}},
      {"-01", {false, &KeyEngine::applyIoShortcut<'0', '1'>}},
      {"-0f", {false, &KeyEngine::applyIoShortcut<'0', 'f'>}},
      {"-f1", {false, &KeyEngine::applyIoShortcut<'f', '1'>}},
      {"-ff", {false, &KeyEngine::applyIoShortcut<'f', 'f'>}},
      {"-0_", {false, &KeyEngine::applyIoShortcut<'0', '_'>}},
      {"-f_", {false, &KeyEngine::applyIoShortcut<'f', '_'>}},
  };
  return table;
}

// False for an unknown element as well as for a switch without an argument.
bool KeyEngine::takesArgument(std::string_view element) {
  const auto entry = switchTable().find(element);
  return entry != switchTable().end() && entry->second.takesArgument;
}

// Elements are taken in order. A switch that needs an argument takes the next element verbatim,
// even one starting with '-'. An unknown switch, a missing argument or a handler returning false
// throws "Bad switch" with the switch's spelling.
void KeyEngine::parseArguments(int count, const char* const* arguments) {
  if (count < 3) throw std::invalid_argument("Missing PIN and/or image file!");
  // Reset so that an explicit switch can set it; otherwise the PIN default below applies. "-key"
  // sets it to 0, which also skips that default.
  keyIndex = -1;

  std::deque<std::string_view> queue(arguments, arguments + count);
  while (!queue.empty()) {
    const std::string_view element = queue.front();
    queue.pop_front();
    // An empty element is treated as a path, not a switch.
    if (element.empty() || element[0] != '-') {
      addPlainArgument(element);
      continue;
    }
    const auto entry = switchTable().find(element);
    if (entry == switchTable().end()) throw std::invalid_argument("Bad switch: " + std::string(element));
    const Switch& handler = entry->second;
    std::string_view argument;
    if (handler.takesArgument) {
      if (queue.empty()) throw std::invalid_argument("Bad switch: " + std::string(element));
      argument = queue.front();
      queue.pop_front();
    }
    if (!(this->*handler.apply)(argument)) throw std::invalid_argument("Bad switch: " + std::string(element));
  }

  // Hundreds, tens and units come from the PIN digits at positions 1, 4 and 2. The digits 1 2 3 4
  // 5 6 give 100*2 + 10*5 + 3 = 253.
  if (keyIndex == -1 && pinDigits.size() == 6) {
    keyIndex = static_cast<std::int32_t>(100 * pinDigits[1] + 10 * pinDigits[4] + pinDigits[2]);
  }
}

// A failure while checking existence is thrown as a filesystem error instead of being counted as
// absence. The first existing path becomes the keypic, and later ones become extra pictures in
// order.
void KeyEngine::addPlainArgument(std::string_view element) {
  const std::filesystem::path path{std::string(element)};
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  if (error) throw std::filesystem::filesystem_error("exists", path, error);
  if (!exists) throw std::invalid_argument("File not found: " + std::string(element));
  if (imagePath.empty()) {
    imagePath = std::string(element);
  } else {
    extraImagePaths.emplace_back(element);
  }
}

// Only the last six characters become digits. Each keeps its low four bits, capped at 9: '7' gives
// 7, and 'z' (0x7A) gives 10, which is capped to 9. A refused PIN still replaces pin and leaves no
// digits. "*" is the only short text accepted, and it leaves pinDigits empty.
void KeyEngine::setPin(std::string_view text) {
  pin = SecretText(text);  // built before the old one goes: the text may be a view of it
  wipeDigits(pinDigits);
  const std::string_view digits = pin.view();
  if (digits.size() < 6) {
    if (pin == "*") return;
    throw std::invalid_argument("Pin not present or < 6 characters");
  }
  pinDigits.reserve(6);  // one buffer, so that growing leaves no copies behind
  for (const char c : digits.substr(digits.size() - 6)) {
    const std::uint32_t digit = static_cast<unsigned char>(c) & 0x0Fu;
    pinDigits.push_back(digit > 9 ? 9 : digit);
  }
}

// "*" and unknown names set modeNumber to 0, and only "*" is accepted. unitsPerKey uses keyBits as
// it stands at this call, so "-aes" given after "-mode" does not change it. At 256 bits, lowxor
// needs 768 units, colorcode needs (256+23)/24 = 11, and the default modes need 32.
void KeyEngine::setMode(std::string_view name) {
  if (name.empty()) name = "lowxor";
  modeName = std::string(name);
  const auto entry = modeTable().find(name);
  if (entry == modeTable().end()) {
    modeNumber = 0;
    if (name != "*") throw std::invalid_argument("Unknown mode " + std::string(name));
    return;
  }
  modeNumber = entry->second;
  const auto bits = static_cast<std::uint64_t>(keyBits);
  switch (modeNumber) {
    case 1:  // lowxor
      unitsPerKey = 3 * bits;
      break;
    case 2:  // pixelxor: single precision, truncated
      unitsPerKey = static_cast<std::uint64_t>(static_cast<float>(keyBits) / 2.6666667f);
      break;
    case 5:  // colorcode
      unitsPerKey = (bits + 23) / 24;
      break;
    default:  // lowmerge, product, simplepix
      unitsPerKey = (bits + 7) / 8;
      break;
  }
}

bool KeyEngine::applyFactor(std::string_view argument) {
  factor = std::string(argument);
  return true;
}

// Only the four listed sizes are accepted; any other value rejects the switch and keeps the
// previous size.
bool KeyEngine::applyKeyBits(std::string_view argument) {
  const std::int32_t bits = args::leadingInt(argument);
  if (bits != 96 && bits != 128 && bits != 192 && bits != 256) return false;
  keyBits = bits;
  return true;
}

bool KeyEngine::applyMode(std::string_view argument) {
  setMode(argument);
  return true;
}

bool KeyEngine::applyPin(std::string_view argument) {
  setPin(argument);
  return true;
}

bool KeyEngine::applySessionKey(std::string_view argument) {
  sessionKey = args::leadingHex(argument);
  return true;
}

bool KeyEngine::applyTextPath(std::string_view argument) {
  textPath = std::string(argument);
  return true;
}

bool KeyEngine::applyOutputPath(std::string_view argument) {
  outputPath = std::string(argument);
  return true;
}

bool KeyEngine::applyEncrypt(std::string_view) {
  encryptRequested = true;
  decryptRequested = false;
  return true;
}

bool KeyEngine::applyDecrypt(std::string_view) {
  encryptRequested = false;
  decryptRequested = true;
  return true;
}

// Text shorter than two characters is rejected before parsing. On success, both the configuration
// and the end marker are replaced.
bool KeyEngine::applyIoConfig(std::string_view argument) {
  if (argument.size() < 2) return false;
  auto parsed = args::ioConfig(argument, kDefaultEndMarker);
  if (!parsed) return false;
  ioConfig = std::move(parsed->config);
  endMarker = std::move(parsed->endMarker);
  return true;
}

// Also resets the end marker to the default, undoing one set earlier by "-x".
template <char Input, char Output>
bool KeyEngine::applyIoShortcut(std::string_view) {
  ioConfig = {Input, Output};
  endMarker = kDefaultEndMarker;
  return true;
}

// The bytes replace the pool, and the pool is marked as not harvested, even when the length check
// then fails. The required length is keyBits / 8, so "-aes" must come first. An accepted key fixes
// a single key at index 0.
bool KeyEngine::applyKey(std::string_view argument) {
  pool = args::keyBytes(argument);
  poolHarvested = false;
  if (pool.size() != static_cast<std::size_t>(keyBits / 8)) return false;
  reap = 1;
  keysPossible = 1;
  keyIndex = 0;
  return true;
}

// Sets the number of keys to harvest; "-key" later resets it to 1.
bool KeyEngine::applyPool(std::string_view argument) {
  reap = args::poolCount(argument);
  return true;
}

// Replaces the "s" entry, whose default is "0:1h".
bool KeyEngine::applyDisplay(std::string_view argument) {
  displayMap["s"] = std::string(argument);
  return true;
}

// "a" gives 1, "x" gives 2 and "ax" gives 3. Any other text sets 0 instead of rejecting the
// switch.
bool KeyEngine::applyCipher(std::string_view argument) {
  cipher = argument == "a" ? 1 : argument == "x" ? 2 : argument == "ax" ? 3 : 0;
  return true;
}

// Rejected when the argument yields no index; otherwise it overrides the PIN default.
bool KeyEngine::applyKeyIndex(std::string_view argument) {
  const auto index = args::keyIndex(argument);
  if (!index) return false;
  keyIndex = *index;
  return true;
}

}  // namespace morva
