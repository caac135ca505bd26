// The key engine: one object per use, built from an argument vector of
// switches, then run (harvest), then at most one encryption or decryption.
#pragma once

#include <array>
#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <pcg_random.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/byte_stream.h"
#include "engine/draw_lookahead.h"
#include "engine/drawn_set.h"
#include "engine/key_harvest.h"
#include "engine/pixel_image.h"
#include "engine/secret_bytes.h"

namespace morva {

class KeyEngine {
 public:
  static constexpr const char* kDefaultEndMarker = "*** QeLP-EOD ***";

  KeyEngine();
  KeyEngine(int count, const char* const* arguments);
  // Wipes the PIN, its digits, the keys, the draw generator's state and the
  // output buffer.
  ~KeyEngine();
  KeyEngine(const KeyEngine&) = default;
  KeyEngine(KeyEngine&&) = default;
  KeyEngine& operator=(const KeyEngine&) = default;
  KeyEngine& operator=(KeyEngine&&) = default;

  // Processes every element of the vector; there is no program-name element.
  void parseArguments(int count, const char* const* arguments);
  void setPin(std::string_view text);
  void setMode(std::string_view name);

  // Decodes the pictures, checks PIN and pixel supply, harvests the pool,
  // reports on standard error and settles the key index; or, with PIN "*" or
  // mode "*", prints a statistics survey.
  void run();
  // What shapes the pool that run() would harvest: the PIN, the factor, the
  // session key, the mode, the key size, the keys to harvest and the
  // picture paths (their content is the caller's to watch).
  PoolShape poolShape() const;
  // The pool run() harvested, as a value; throws std::logic_error when the
  // pool holds no harvest.
  KeyHarvest harvestTaken() const;
  // run() with the harvest of an earlier run of the same pool shape in
  // place of the pictures: the same checks of PIN and mode, the same report
  // and key index, no picture read. Refuses the surveys.
  void runWith(const KeyHarvest& harvest);

  // Keypic and extra pictures.
  bool loadPicture(const std::string& path, PixelImage& image);
  bool loadExtraPictures();
  // Keys the mode set by setMode allows from totalPixels: half of what the
  // pixel space holds.
  std::uint64_t keysAllowed() const;
  // Pixel `number` of the pixel space: the keypic, then the extra pictures.
  PixelImage::Rgb spacePixel(std::uint64_t number) const;
  void prefetchSpacePixel(std::uint64_t number) const;  // a hint only; any number is fine

  // Harvest.
  void prepareHarvest(std::optional<std::int32_t> orientationOverride = std::nullopt);
  PixelImage::Rgb drawPixel();
  // Runs the harvest procedure of `modeNumber` (1..6).
  void harvest();
  // Why the harvested pool must not serve as keys, as a message for the
  // user: a keypic without detail gives keys that repeat or bytes of far too
  // little entropy, keys that anyone can reproduce. Nothing when the pool
  // may serve. encrypt refuses such a pool; decrypt never does.
  std::optional<std::string> weakKeysMessage() const;

  // Encrypted file format. An empty override means textPath / outputPath.
  void encrypt(const std::string& inputOverride = {}, const std::string& outputOverride = {});
  void decrypt(const std::string& inputOverride = {}, const std::string& outputOverride = {});
  // Decrypts as decrypt does and checks the tag, keeping none of the
  // plaintext and writing nothing: whether these keys and this cipher fit.
  void verify(const std::string& inputOverride = {});

  // Options, set by switches.
  SecretText pin;
  std::vector<std::uint32_t, LockedAllocator<std::uint32_t>> pinDigits;
  std::string modeName;
  std::int32_t modeNumber = 0;
  std::int32_t keyBits = 256;
  std::int32_t keyIndex = -1;
  std::uint64_t reap = 1024;
  std::uint64_t keysPossible = 0;
  std::string factor = "0";
  std::optional<std::uint64_t> sessionKey;
  std::int32_t cipher = 1;
  std::string ioConfig = "01";
  std::string endMarker = kDefaultEndMarker;
  bool encryptRequested = false;
  bool decryptRequested = false;
  std::string imagePath;
  std::vector<std::string> extraImagePaths;
  std::string textPath;
  std::string outputPath;
  // An encrypted output file takes the last-write time of the plaintext file
  // it was made from, before it appears under its name.
  bool outputKeepsInputTime = false;
  std::map<std::string, std::string> displayMap{{"s", "0:1h"}};
  // Sees encrypt, decrypt and verify pass the bytes of their input (the
  // nonce text not counted) and may stop them between chunks: they then
  // throw StreamStopped and leave no output.
  StreamWatch watch;
  // Shown each piece of a decrypted output file as it is written, when set.
  ByteTap outputTap;
  // Where run writes its report lines and statistics; nowhere when null. The
  // normal run's report shows the PIN in clear, so a program whose standard
  // error may be kept in a system log turns it off.
  std::ostream* diagnostics = &std::cerr;
  // The report shows the PIN and its digits only when the caller has shown
  // them already (a PIN on the command line); otherwise they are masked.
  bool reportShowsPin = false;

  // Working state and results.
  PixelImage keypic;
  std::vector<PixelImage> extraImages;
  SecretBytes pool;
  // The pool holds a harvest, not a key given with "-key".
  bool poolHarvested = false;
  std::vector<std::uint8_t> nonce;
  std::string outputBuffer;
  std::uint64_t unitsPerKey = 0;
  std::uint64_t totalPixels = 0;
  std::uint64_t duplicateDraws = 0;
  DrawnSet drawnIndices;
  std::pair<std::uint32_t, std::uint32_t> drawRange{0, 4294967295u};
  pcg32 generator;
  DrawLookahead lookahead;
  std::int64_t decodeNanos = 0;
  std::int64_t hashNanos = 0;
  std::int64_t harvestNanos = 0;
  std::int64_t encryptNanos = 0;
  std::int64_t decryptNanos = 0;

  // The harvest modes' names in the order of their numbers: mode 1 first.
  static constexpr std::array<const char*, 6> kHarvestModeNames = {"lowxor",  "pixelxor",  "lowmerge",
                                                                   "product", "colorcode", "simplepix"};
  // Mode names to mode numbers, in byte order of the names.
  static const std::map<std::string, std::int32_t, std::less<>>& modeTable();
  // Whether the element is a switch that takes the next element as its argument.
  static bool takesArgument(std::string_view element);

 private:
  struct Switch {
    bool takesArgument;
    // Returns false when the switch is rejected.
    bool (KeyEngine::*apply)(std::string_view argument);
  };
  static const std::map<std::string, Switch, std::less<>>& switchTable();

  bool applyFactor(std::string_view argument);
  bool applyKeyBits(std::string_view argument);
  bool applyMode(std::string_view argument);
  bool applyPin(std::string_view argument);
  bool applySessionKey(std::string_view argument);
  bool applyTextPath(std::string_view argument);
  bool applyOutputPath(std::string_view argument);
  bool applyEncrypt(std::string_view argument);
  bool applyDecrypt(std::string_view argument);
  bool applyIoConfig(std::string_view argument);
  bool applyKey(std::string_view argument);
  bool applyPool(std::string_view argument);
  bool applyDisplay(std::string_view argument);
  bool applyCipher(std::string_view argument);
  bool applyKeyIndex(std::string_view argument);
  template <char Input, char Output>
  bool applyIoShortcut(std::string_view argument);

  void addPlainArgument(std::string_view element);

  void harvestLowXor(std::uint64_t units);
  void harvestPixelXor(std::uint64_t units);
  void harvestLowMerge(std::uint64_t units);
  void harvestProduct(std::uint64_t units);
  void harvestColorCode(std::uint64_t units);
  void harvestSimplePix(std::uint64_t units);

  void surveyPins();
  void surveyModes();
  void normalRun();
  void settleModeAndCheckPin();
  void settleReap(std::uint64_t allowed);
  void reportOptions();
  void reportPool();
  void settleKeyIndex();

  // Key number `index` of the pool; throws when the pool does not hold it.
  std::span<const std::uint8_t> poolKey(std::int64_t index) const;
  // The outer layer's key of the layered cipher.
  std::int64_t outerKeyIndex() const;
  void seal(ByteSource& plaintext, ByteSink& out, std::span<const std::uint8_t> aesNonce);
  void open(ByteSource& body, ByteSink& out);
  // The encrypted input of decrypt and verify, its nonce text not yet read.
  std::unique_ptr<ByteSource> openEncrypted(const std::string& inputOverride);
};

}  // namespace morva
