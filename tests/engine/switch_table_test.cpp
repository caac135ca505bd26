// The key engine's argument vector: switches, their arguments and refusals.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>

#include "engine_helpers.h"
#include "test_files.h"

namespace morva {
namespace {

using test::parse;

// Which exception a case expects from parsing, or No when it must parse.
enum class Fails { No, InvalidArgument, OutOfRange };

// One row of the switch table. check runs only on cases that parse, and by default it asserts
// nothing.
struct ParseCase {
  const char* name;
  std::vector<std::string> arguments;  // "{pic}" and "{extra}" name existing files
  Fails fails;
  std::string message;  // the error's whole text when it fails
  std::function<void(const KeyEngine&)> check = [](const KeyEngine&) {};
};

// Lets gtest print a failing case by its name instead of dumping the struct.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.name; }

class SwitchTable : public ::testing::TestWithParam<ParseCase> {
 protected:
  // Both placeholder files exist before every case, because plain arguments must name existing
  // files (see MissingPlainArgument).
  void SetUp() override {
    test::writeFile(dir / "pic.ppm", "P6 1 1 255\n...");
    test::writeFile(dir / "extra.ppm", "P6 1 1 255\n...");
  }
  // Swaps each placeholder for the real path in this case's temporary directory; every other
  // argument passes through unchanged.
  std::vector<std::string> resolved(std::vector<std::string> arguments) const {
    for (auto& a : arguments) {
      if (a == "{pic}") a = dir / "pic.ppm";
      if (a == "{extra}") a = dir / "extra.ppm";
    }
    return arguments;
  }
  test::TempDir dir;
};

TEST_P(SwitchTable, ParsesOrRefuses) {
  const ParseCase& c = GetParam();
  KeyEngine engine;
  const auto arguments = resolved(c.arguments);
  // In the refusing branches FAIL only runs if parse returns. A wrong exception type is not caught
  // here and gtest reports it as an error. The catch compares the whole message text.
  switch (c.fails) {
    case Fails::No:
      parse(engine, arguments);
      c.check(engine);
      break;
    case Fails::InvalidArgument:
      try {
        parse(engine, arguments);
        FAIL() << "parsed";
      } catch (const std::invalid_argument& e) {
        EXPECT_EQ(e.what(), c.message);
      }
      break;
    case Fails::OutOfRange:
      try {
        parse(engine, arguments);
        FAIL() << "parsed";
      } catch (const std::out_of_range& e) {
        EXPECT_EQ(e.what(), c.message);
      }
      break;
  }
}

// kKey256 fills a 32-byte pool and kKey128 a 16-byte one in the cases below. Cutting two
// characters off kKey256 makes -k refuse it.
const std::string kKey256 = test::keyText(0);
const std::string kKey128 = test::keyText(0, 16);

const ParseCase kCases[] = {
    {"PinAndPictureSuffice",
     {"-p", "123456", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) {
       EXPECT_EQ(e.pin, "123456");
       EXPECT_EQ(std::vector<std::uint32_t>(e.pinDigits.begin(), e.pinDigits.end()),
                 (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
       // Taking the digits 1..6 from index 0, d1 = 2, d4 = 5 and d2 = 3 give 253.
       EXPECT_EQ(e.keyIndex, 253);  // d1, d4, d2
       EXPECT_FALSE(e.imagePath.empty());
       EXPECT_TRUE(e.extraImagePaths.empty());
     }},
    {"TooFewElements", {"-p", "123456"}, Fails::InvalidArgument, "Missing PIN and/or image file!"},
    {"SwitchWithoutArgument", {"{pic}", "-m", "lowxor", "-p"}, Fails::InvalidArgument, "Bad switch: -p"},
    {"UnknownSwitch", {"-q", "x", "{pic}"}, Fails::InvalidArgument, "Bad switch: -q"},
    {"SwitchesAreCaseSensitive", {"-PIN", "123456", "{pic}"}, Fails::InvalidArgument, "Bad switch: -PIN"},
    {"MissingPlainArgument",
     {"-p", "123456", "no-such-picture.jpg"},
     Fails::InvalidArgument,
     "File not found: no-such-picture.jpg"},
    {"HighNibblesClampToNine",
     {"-p", "zzzzzz", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) { EXPECT_EQ(e.keyIndex, 999); }},
    {"LastSixCharactersGiveTheDigits",
     {"-p", "ab1234567890", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) {
       EXPECT_EQ(e.pin, "ab1234567890");
       EXPECT_EQ(std::vector<std::uint32_t>(e.pinDigits.begin(), e.pinDigits.end()),
                 (std::vector<std::uint32_t>{5, 6, 7, 8, 9, 0}));
       // The last six characters "567890" give the digits, so d1 = 6, d4 = 9 and d2 = 7 make 697.
       EXPECT_EQ(e.keyIndex, 697);
     }},
    {"StarPinHasNoDigits",
     {"-p", "*", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) {
       EXPECT_TRUE(e.pinDigits.empty());
       // "*" passes even though it is shorter than the six characters ShortPin demands, and it
       // leaves the key index at -1.
       EXPECT_EQ(e.keyIndex, -1);
     }},
    {"ShortPin", {"-p", "12345", "{pic}"}, Fails::InvalidArgument, "Pin not present or < 6 characters"},
    {"KeyIndexOverridesPin",
     {"-n", "42", "-p", "999999", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) { EXPECT_EQ(e.keyIndex, 42); }},
    {"KeyIndexWithoutDigitsIsZero",
     {"-key-index", "abc", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) { EXPECT_EQ(e.keyIndex, 0); }},
    {"KeyIndexBeyond32Bits", {"-n", "2147483648", "{pic}"}, Fails::InvalidArgument, "Bad switch: -n"},
    {"KeyBitsNotAllowed", {"-a", "100", "{pic}"}, Fails::InvalidArgument, "Bad switch: -a"},
    {"KeyBitsTrailingText",
     {"-a", "128bits", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) { EXPECT_EQ(e.keyBits, 128); }},
    {"KeyBitsNotANumber", {"-aes", "many", "{pic}"}, Fails::InvalidArgument, "invalid stoi argument"},
    {"KeyBitsOverflow", {"-a", "99999999999", "{pic}"}, Fails::OutOfRange, "stoi argument out of range"},
    {"DirectKey",
     {"-k", kKey256, "-e", "-ff"},
     Fails::No,
     "",
     [](const KeyEngine& e) {
       EXPECT_EQ(e.pool.size(), 32u);
       EXPECT_EQ(e.pool[31], 31);
       EXPECT_EQ(e.reap, 1u);
       EXPECT_EQ(e.keysPossible, 1u);
       EXPECT_EQ(e.keyIndex, 0);
     }},
    {"DirectKeyTooShort", {"-k", kKey256.substr(2), "{pic}"}, Fails::InvalidArgument, "Bad switch: -k"},
    {"DirectKeyFollowsKeyBits",
     {"-a", "128", "-key", kKey128},
     Fails::No,
     "",
     [](const KeyEngine& e) { EXPECT_EQ(e.pool.size(), 16u); }},
    {"IoConfigWithMarker",
     {"-x", "0f:END", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) {
       EXPECT_EQ(e.ioConfig, "0f");
       EXPECT_EQ(e.endMarker, "END");
     }},
    {"IoConfigEmptyMarker",
     {"-x", "f1:", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) {
       EXPECT_EQ(e.ioConfig, "f1");
       EXPECT_EQ(e.endMarker, "");
     }},
    {"IoConfigSecondCharacterRule",
     {"-io-config", "z_", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) { EXPECT_EQ(e.ioConfig, "z_"); }},
    {"IoConfigOneCharacter",
     {"-x", "0:", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) { EXPECT_EQ(e.ioConfig, "0"); }},
    {"IoConfigTooShort", {"-x", "f", "{pic}"}, Fails::InvalidArgument, "Bad switch: -x"},
    {"IoConfigOneBadCharacter", {"-x", "z:", "{pic}"}, Fails::InvalidArgument, "Bad switch: -x"},
    {"IoConfigNeitherRule", {"-x", "ab", "{pic}"}, Fails::InvalidArgument, "Bad switch: -x"},
    {"ShortcutRestoresDefaultMarker",
     {"-x", "0f:END", "-ff", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) {
       EXPECT_EQ(e.ioConfig, "ff");
       EXPECT_EQ(e.endMarker, "*** QeLP-EOD ***");
     }},
    {"StarMode",
     {"-m", "*", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) {
       EXPECT_EQ(e.modeNumber, 0);
       EXPECT_EQ(e.modeName, "*");
     }},
    {"UnknownMode", {"-m", "bogus", "{pic}"}, Fails::InvalidArgument, "Unknown mode bogus"},
    {"EmptyModeIsLowxor",
     {"-m", "", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) {
       EXPECT_EQ(e.modeName, "lowxor");
       EXPECT_EQ(e.modeNumber, 1);
     }},
    {"UnitsUseKeyBitsOfTheMoment",
     {"-m", "lowxor", "-a", "128", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) { EXPECT_EQ(e.unitsPerKey, 768u); }},
    {"UnitsAfterKeyBits",
     {"-a", "128", "-m", "lowxor", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) { EXPECT_EQ(e.unitsPerKey, 384u); }},
    {"PoolCount", {"-o", "2048", "{pic}"}, Fails::No, "", [](const KeyEngine& e) { EXPECT_EQ(e.reap, 2048u); }},
    {"PoolKilo", {"-pool", "4k", "{pic}"}, Fails::No, "", [](const KeyEngine& e) { EXPECT_EQ(e.reap, 4096u); }},
    {"PoolOnlyK", {"-o", "k", "{pic}"}, Fails::No, "", [](const KeyEngine& e) { EXPECT_EQ(e.reap, 1024u); }},
    {"PoolText", {"-o", "x", "{pic}"}, Fails::No, "", [](const KeyEngine& e) { EXPECT_EQ(e.reap, 1u); }},
    {"PoolNegativeWraps",
     {"-o", "-1", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) { EXPECT_EQ(e.reap, std::numeric_limits<std::uint64_t>::max()); }},
    {"PoolSignOnly", {"-o", "+", "{pic}"}, Fails::InvalidArgument, "invalid stoll argument"},
    {"PoolOverflow", {"-o", "99999999999999999999", "{pic}"}, Fails::OutOfRange, "stoll argument out of range"},
    {"SessionKey", {"-y", "0x1F", "{pic}"}, Fails::No, "", [](const KeyEngine& e) { EXPECT_EQ(e.sessionKey, 31u); }},
    {"SessionKeyNotHex", {"-session-key", "zz", "{pic}"}, Fails::InvalidArgument, "invalid stoull argument"},
    {"SessionKeyOverflow", {"-y", "1ffffffffffffffff", "{pic}"}, Fails::OutOfRange, "stoull argument out of range"},
    {"Ciphers", {"-c", "ax", "{pic}"}, Fails::No, "", [](const KeyEngine& e) { EXPECT_EQ(e.cipher, 3); }},
    {"UnknownCipherText", {"-crypto", "b", "{pic}"}, Fails::No, "", [](const KeyEngine& e) { EXPECT_EQ(e.cipher, 0); }},
    {"DisplayEntry",
     {"-s", "5:2h", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) { EXPECT_EQ(e.displayMap.at("s"), "5:2h"); }},
    {"ArgumentMayStartWithDash",
     {"-t", "-e", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) {
       EXPECT_EQ(e.textPath, "-e");
       EXPECT_FALSE(e.encryptRequested);
     }},
    {"LastDirectionWins",
     {"-e", "-d", "{pic}"},
     Fails::No,
     "",
     [](const KeyEngine& e) {
       EXPECT_FALSE(e.encryptRequested);
       EXPECT_TRUE(e.decryptRequested);
     }},
    {"LaterPicturesAreExtra",
     {"{pic}", "{extra}", "-p", "123456"},
     Fails::No,
     "",
     [](const KeyEngine& e) {
       EXPECT_NE(e.imagePath.find("pic.ppm"), std::string::npos);
       ASSERT_EQ(e.extraImagePaths.size(), 1u);
       EXPECT_NE(e.extraImagePaths[0].find("extra.ppm"), std::string::npos);
     }},
};

// Test names come from the case names, so each name must be unique and usable as an identifier.
INSTANTIATE_TEST_SUITE_P(Cases, SwitchTable, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Each engine is fresh and gets keyBits before setMode, because setMode computes the units from
// the key bits at that moment. The colorcode row equals keyBits/24 rounded up (96/24 = 4, 256/24 →
// 11). The other rows are proportional to the key bits.
TEST(SetMode, UnitsPerKeyForEveryModeAndKeySize) {
  struct Row {
    const char* mode;
    std::uint64_t units96, units128, units192, units256;
  };
  const Row rows[] = {{"lowxor", 288, 384, 576, 768}, {"pixelxor", 36, 48, 72, 96}, {"colorcode", 4, 6, 8, 11},
                      {"lowmerge", 12, 16, 24, 32},   {"product", 12, 16, 24, 32},  {"simplepix", 12, 16, 24, 32}};
  for (const Row& row : rows) {
    const std::uint64_t expected[] = {row.units96, row.units128, row.units192, row.units256};
    const std::int32_t bits[] = {96, 128, 192, 256};
    for (int i = 0; i < 4; ++i) {
      KeyEngine engine;
      engine.keyBits = bits[i];
      engine.setMode(row.mode);
      EXPECT_EQ(engine.unitsPerKey, expected[i]) << row.mode << " at " << bits[i] << " bits";
      EXPECT_EQ(engine.modeNumber, KeyEngine::modeTable().at(row.mode));
    }
  }
}

// The second parse replaces the key index (7, then 253 from the PIN). The cipher from "-c x" in
// the first parse survives, since the second parse has no -c.
TEST(ParseArguments, SecondParseResetsKeyIndexOnly) {
  test::TempDir dir;
  test::writeFile(dir / "pic.ppm", "P6 1 1 255\n...");
  KeyEngine engine;
  parse(engine, {"-n", "7", "-c", "x", dir / "pic.ppm"});
  parse(engine, {"-p", "123456", dir / "pic.ppm"});
  EXPECT_EQ(engine.keyIndex, 253);
  EXPECT_EQ(engine.cipher, 2);
}

}  // namespace
}  // namespace morva
