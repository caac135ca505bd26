// The encrypted file format: layouts, all input and output forms, refusals,
// and that a failed operation never leaves or damages a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <stdexcept>

#include "engine/aead_layer.h"
#include "engine/hex_text.h"
#include "engine/standard_streams.h"
#include "engine_helpers.h"
#include "test_files.h"

namespace morva {
namespace {

using test::readFile;
using test::writeFile;

// Describes one -c choice by its sizes. For "a", 32 hex nonce chars plus a 16-byte tag make 48.
// For "x", 48 + 16 make 64. For "ax", the outer 48 + 16 wrap an inner 32 + 16, making 112.
struct CipherForm {
  const char* text;        // "-c" argument
  std::size_t nonceChars;  // nonce text at the start of the file
  std::size_t overhead;    // file size minus plaintext size
};
void PrintTo(const CipherForm& c, std::ostream* out) { *out << "-c " << c.text; }
const CipherForm kCiphers[] = {{"a", 32, 48}, {"x", 48, 64}, {"ax", 48, 112}};

// Parses the key text for keySeed and the cipher, followed by any further arguments. Tests that
// need a different key pass seed 1.
KeyEngine keyed(const CipherForm& c, std::vector<std::string> more = {}, unsigned keySeed = 0) {
  KeyEngine engine;
  std::vector<std::string> arguments{"-k", test::keyText(keySeed), "-c", c.text};
  arguments.insert(arguments.end(), more.begin(), more.end());
  test::parse(engine, arguments);
  return engine;
}

// Sorted file names of the directory, compared before and after a failure to catch a temporary
// file left behind.
std::vector<std::string> filesIn(const test::TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class FileFormat : public ::testing::TestWithParam<CipherForm> {
 protected:
  // Writes plaintext to "plain", encrypts it file to file into "sealed", and returns the sealed
  // bytes.
  std::string encryptFile(const std::string& plaintext, unsigned keySeed = 0) {
    writeFile(dir / "plain", plaintext);
    keyed(GetParam(), {"-e", "-ff", "-t", dir / "plain", "-u", dir / "sealed"}, keySeed).encrypt();
    return readFile(dir / "sealed");
  }
  // Seeds "out" with earlier content before decrypting. A refusal must throw exactly message, keep
  // that content, and leave the directory listing unchanged.
  void expectRefused(const std::string& sealed, const std::string& message, unsigned keySeed = 0) {
    writeFile(dir / "sealed", sealed);
    writeFile(dir / "out", "earlier file");
    const auto before = filesIn(dir);
    try {
      keyed(GetParam(), {"-d", "-ff", "-t", dir / "sealed", "-u", dir / "out"}, keySeed).decrypt();
      FAIL() << "decrypted";
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), message);
    }
    EXPECT_EQ(readFile(dir / "out"), "earlier file");
    EXPECT_EQ(filesIn(dir), before) << "a temporary file was left behind";
  }
  test::TempDir dir;
};

TEST_P(FileFormat, FileRoundTripHasTheDocumentedLayout) {
  const CipherForm& c = GetParam();
  // Empty, tiny, and larger than the streaming chunk with an odd tail.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{(3u << 20) + 5}}) {
    const std::string plaintext = test::patternBytes(size, static_cast<unsigned>(size));
    const std::string sealed = encryptFile(plaintext);
    // The sealed size is the plaintext size plus the cipher's fixed overhead, for example 1 + 48 =
    // 49 for "a".
    ASSERT_EQ(sealed.size(), size + c.overhead);
    EXPECT_TRUE(std::regex_match(sealed.substr(0, c.nonceChars), std::regex("[0-9a-f]+")));

    keyed(c, {"-d", "-ff", "-t", dir / "sealed", "-u", dir / "back"}).decrypt();
    EXPECT_EQ(readFile(dir / "back"), plaintext) << size;
    struct stat info {};
    ASSERT_EQ(::stat((dir / "back").c_str(), &info), 0);
    // The decrypted file is created readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

TEST_P(FileFormat, MemoryAndFileFormsAgree) {
  const CipherForm& c = GetParam();
  const std::string plaintext = test::patternBytes(1000);
  const std::string sealed = encryptFile(plaintext);

  KeyEngine intoMemory = keyed(c, {"-d", "-f_", "-t", dir / "sealed"});
  intoMemory.decrypt();
  EXPECT_EQ(intoMemory.outputBuffer, plaintext);
  EXPECT_FALSE(std::filesystem::exists(dir / "back"));

  KeyEngine sealer = keyed(c, {"-e", "-f_", "-t", dir / "plain"});
  sealer.encrypt();
  // In memory form the buffer holds everything but the nonce text, and the nonce is kept as bytes
  // in engine.nonce. Hex text of the nonce followed by the buffer therefore rebuilds a valid file.
  EXPECT_EQ(sealer.outputBuffer.size(), sealed.size() - c.nonceChars);
  writeFile(dir / "rebuilt", toHexText(sealer.nonce) + sealer.outputBuffer);
  KeyEngine opener = keyed(c, {"-d", "-f_", "-t", dir / "rebuilt"});
  opener.decrypt();
  EXPECT_EQ(opener.outputBuffer, plaintext);
}

TEST_P(FileFormat, StandardStreamRoundTrip) {
  const CipherForm& c = GetParam();
  const std::string plaintext = test::patternBytes(777);
  const std::string marker = "*** QeLP-EOD ***";

  std::string encrypted;
  {
    // Standard input carries base64 plaintext followed by the end marker line. Encryption prints
    // three lines: hex nonce, base64 ciphertext and the marker.
    test::StandardStreams streams(base64Encode(plaintext) + "\n" + marker + "\n");
    keyed(c, {"-e", "-01"}).encrypt();
    encrypted = streams.output();
  }
  std::smatch lines;
  ASSERT_TRUE(std::regex_match(encrypted, lines, std::regex("([0-9a-f]+)\n([A-Za-z0-9+/=]+)\n(.*)\n")));
  EXPECT_EQ(lines[1].length(), static_cast<long>(c.nonceChars));
  EXPECT_EQ(lines[3], marker);

  test::StandardStreams streams(encrypted);
  keyed(c, {"-d", "-01"}).decrypt();
  // Decryption gives back the base64 text and the marker line, not raw bytes.
  EXPECT_EQ(streams.output(), base64Encode(plaintext) + "\n" + marker + "\n");
}

// Each mix of file and stream forms reads what the other wrote. The "-f1" output itself carries
// the marker line that "-0f" input then consumes.
TEST_P(FileFormat, MixedFileAndStreamForms) {
  const CipherForm& c = GetParam();
  const std::string plaintext = test::patternBytes(300);
  writeFile(dir / "plain", plaintext);
  {
    test::StandardStreams streams(base64Encode(plaintext) + "\n");
    keyed(c, {"-e", "-0f", "-u", dir / "sealed"}).encrypt();
  }
  {
    test::StandardStreams streams("");
    keyed(c, {"-d", "-f1", "-t", dir / "sealed"}).decrypt();
    EXPECT_EQ(streams.output(), base64Encode(plaintext) + "\n*** QeLP-EOD ***\n");
  }
  std::string lines;
  {
    test::StandardStreams streams("");
    keyed(c, {"-e", "-f1", "-t", dir / "plain"}).encrypt();
    lines = streams.output();
  }
  test::StandardStreams streams(lines);
  keyed(c, {"-d", "-0f", "-u", dir / "back"}).decrypt();
  EXPECT_EQ(readFile(dir / "back"), plaintext);
}

TEST_P(FileFormat, EncryptingTwiceGivesDifferentFilesOfEqualSize) {
  const std::string first = encryptFile("same plaintext");
  const std::string second = encryptFile("same plaintext");
  EXPECT_EQ(first.size(), second.size());
  // Both the nonce text and the body differ between two encryptions of the same plaintext under
  // the same key, while the sizes stay equal.
  EXPECT_NE(first.substr(0, GetParam().nonceChars), second.substr(0, GetParam().nonceChars));
  EXPECT_NE(first.substr(GetParam().nonceChars), second.substr(GetParam().nonceChars));
}

TEST_P(FileFormat, UppercaseNonceTextDecrypts) {
  std::string sealed = encryptFile("case of the nonce");
  // Only the nonce text is uppercased. Hex decoding accepts either case.
  std::transform(sealed.begin(), sealed.begin() + static_cast<long>(GetParam().nonceChars), sealed.begin(),
                 [](char ch) { return static_cast<char>(std::toupper(static_cast<unsigned char>(ch))); });
  writeFile(dir / "upper", sealed);
  KeyEngine opener = keyed(GetParam(), {"-d", "-f_", "-t", dir / "upper"});
  opener.decrypt();
  EXPECT_EQ(opener.outputBuffer, "case of the nonce");
}

TEST_P(FileFormat, ChangedFileOrWrongKeyIsRefusedAndWritesNothing) {
  const CipherForm& c = GetParam();
  const std::string sealed = encryptFile(test::patternBytes(100));
  const std::string mismatch = kTagMismatchMessage;

  std::string nonceChanged = sealed;
  // Swapping between '0' and '1' keeps the nonce valid hex, so the refusal comes from the tag
  // rather than from parsing.
  nonceChanged[3] = nonceChanged[3] == '0' ? '1' : '0';
  expectRefused(nonceChanged, mismatch);
  // Flips the low bit of the first byte after the nonce text, of a middle byte, and of the last
  // byte.
  for (const std::size_t at : {c.nonceChars, sealed.size() / 2, sealed.size() - 1}) {
    std::string flipped = sealed;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
    expectRefused(flipped, mismatch);
  }
  // Dropping the last byte and decrypting with key seed 1 are both refused with the tag mismatch
  // message.
  expectRefused(sealed.substr(0, sealed.size() - 1), mismatch);
  expectRefused(sealed, mismatch, /*keySeed=*/1);
}

TEST_P(FileFormat, MalformedFilesAreRefused) {
  const CipherForm& c = GetParam();
  const std::string invalid = kInvalidFileMessage;
  expectRefused("", invalid);
  // An empty file and 32 zero characters are both refused as invalid files.
  expectRefused(std::string(32, '0'), invalid);
  // One byte short of the overhead is an invalid file for "a" and "x", but a tag mismatch for
  // "ax".
  expectRefused(std::string(c.overhead - 1, '0'), c.text == std::string("ax") ? kTagMismatchMessage : invalid);
  std::string notHex = encryptFile("x");
  // A non-hex character inside the nonce text is reported as a tag mismatch, not as an invalid
  // file.
  notHex[5] = 'g';
  expectRefused(notHex, kTagMismatchMessage);
}

// A caller sees the bytes pass as a file streams through, and may stop it
// between chunks: nothing is written then, in either direction.
TEST_P(FileFormat, AWatchSeesTheBytesPassAndStopsMidFileLeavingNothing) {
  const CipherForm& c = GetParam();
  const std::size_t size = (3u << 20) + 5;
  const std::string plaintext = test::patternBytes(size);
  const std::string sealed = encryptFile(plaintext);
  struct Direction {
    const char* operation;
    const char* input;
    // Encryption streams the whole plaintext. Decryption streams only the bytes after the nonce
    // text.
    std::uint64_t streamed;  // the input past the nonce text
  };
  for (const Direction& direction :
       {Direction{"-e", "plain", size}, Direction{"-d", "sealed", sealed.size() - c.nonceChars}}) {
    const auto engine = [&](const char* output) {
      return keyed(c, {direction.operation, "-ff", "-t", dir / direction.input, "-u", dir / output});
    };
    const auto run = [&](KeyEngine& e) { direction.operation == std::string("-e") ? e.encrypt() : e.decrypt(); };
    KeyEngine watched = engine("full");
    std::uint64_t passed = 0;
    std::size_t chunks = 0;
    // The callback adds the byte count of each chunk. More than two calls show that progress
    // arrives during the file, not only at its end.
    watched.watch.progressed = [&](std::uint64_t bytes) {
      passed += bytes;
      ++chunks;
    };
    run(watched);
    EXPECT_EQ(passed, direction.streamed);
    EXPECT_GT(chunks, 2u) << "the progress comes within the file";

    // Stopped once a chunk has passed.
    writeFile(dir / "out", "earlier file");
    const auto before = filesIn(dir);
    KeyEngine stopped = engine("out");
    passed = 0;
    stopped.watch.progressed = [&](std::uint64_t bytes) { passed += bytes; };
    // The stop request becomes true once the first chunk has passed. The run then throws
    // StreamStopped before all input is streamed and must leave "out" and the directory as they
    // were.
    stopped.watch.stopRequested = [&] { return passed > 0; };
    EXPECT_THROW(run(stopped), StreamStopped);
    EXPECT_LT(passed, direction.streamed);
    EXPECT_EQ(filesIn(dir), before) << "a temporary file was left behind";
    EXPECT_EQ(readFile(dir / "out"), "earlier file");
  }
}

// A trial decryption checks the tag without keeping the plaintext.
TEST_P(FileFormat, VerifyChecksTheTagAndKeepsNothing) {
  const CipherForm& c = GetParam();
  const std::string sealed = encryptFile(test::patternBytes(5000));
  const auto before = filesIn(dir);
  KeyEngine fitting = keyed(c, {"-d", "-f_", "-t", dir / "sealed"});
  // verify() checks the tag but leaves outputBuffer empty. With the wrong key it throws
  // runtime_error, and neither case writes any file.
  fitting.verify();
  EXPECT_TRUE(fitting.outputBuffer.empty());
  EXPECT_THROW(keyed(c, {"-d", "-f_", "-t", dir / "sealed"}, /*keySeed=*/1).verify(), std::runtime_error);
  EXPECT_EQ(filesIn(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Ciphers, FileFormat, ::testing::ValuesIn(kCiphers),
                         [](const auto& test) { return std::string(test.param.text); });

TEST(LayeredCipher, InnerUsesKeyIndexAndOuterTheNextKeyModuloReap) {
  test::TempDir dir;
  writeFile(dir / "plain", "layered");
  KeyEngine engine = keyed(kCiphers[2], {"-e", "-ff", "-t", dir / "plain", "-u", dir / "sealed"});
  const auto key = [](unsigned seed) {
    SecretBytes k(32);
    for (unsigned i = 0; i < 32; ++i) k[i] = static_cast<std::uint8_t>(seed + i);
    return k;
  };
  // Replaces the parsed pool with two 32-byte keys, seeds 10 and 20, so the test can rebuild each
  // layer by hand.
  engine.pool = key(10);
  const auto second = key(20);
  engine.pool.insert(engine.pool.end(), second.begin(), second.end());
  engine.reap = 2;
  engine.keyIndex = 1;  // inner key 1 (seed 20), outer key (1 + 1) mod 2 = 0 (seed 10)
  engine.encrypt();

  const std::string sealed = readFile(dir / "sealed");
  // The outer XChaCha20-Poly1305 layer starts with 48 hex characters of nonce.
  const auto outerNonce = fromHexText(sealed.substr(0, 48)).value();
  std::string inner;
  StringSink innerSink(inner);
  OpeningSink outer(Aead::XChaCha20Poly1305, key(10), outerNonce, innerSink);
  outer.write(sealed.substr(48));
  outer.finish();
  // The inner layer is 32 nonce characters + 7 plaintext bytes + a 16-byte tag = 55 bytes.
  ASSERT_EQ(inner.size(), 32 + 7 + 16u);

  const auto aesNonce = fromHexText(inner.substr(0, 32)).value();
  std::string plain;
  StringSink plainSink(plain);
  // The inner nonce text decodes to 16 bytes, and only the first 12 go to AES-GCM.
  OpeningSink aes(Aead::AesGcm, key(20), std::span(aesNonce).first(12), plainSink);
  aes.write(inner.substr(32));
  aes.finish();
  EXPECT_EQ(plain, "layered");
}

TEST(LayeredCipher, SingleKeyPoolUsesKeyZeroTwice) {
  // With a single key and index 0, the outer index (0 + 1) mod 1 is 0 again. The whole pool
  // therefore opens the outer layer.
  KeyEngine engine = keyed(kCiphers[2], {"-e", "-f_", "-0_"});
  test::StandardStreams streams(base64Encode("one key") + "\n");
  engine.encrypt();
  const auto outerNonce = engine.nonce;
  std::string inner;
  StringSink innerSink(inner);
  OpeningSink outer(Aead::XChaCha20Poly1305, engine.pool, outerNonce, innerSink);
  outer.write(engine.outputBuffer);
  EXPECT_NO_THROW(outer.finish());
}

TEST(EncryptionErrors, ReportTheirCause) {
  test::TempDir dir;
  writeFile(dir / "plain", "text");
  struct Row {
    std::vector<std::string> arguments;
    std::string message;  // exact, or a part of the library's own text
    bool exact;
  };
  // Exact rows compare the whole message. The last two rows check only the library's part of the
  // message, for a 12-byte key with -a 96 and a 16-byte key under cipher x. In every row the
  // output file must not exist afterwards.
  const Row rows[] = {
      {{"-k", test::keyText(0), "-e", "-ff", "-u", dir / "out"}, "No file to read.", true},
      {{"-k", test::keyText(0), "-e", "-ff", "-t", dir / "none", "-u", dir / "out"},
       "Unable to open " + dir / "none" + ": No such file or directory",
       true},
      {{"-k", test::keyText(0), "-e", "-ff", "-t", dir / "plain", "-u", dir / "no/such/out"},
       "Unable to create " + dir / "no/such/out" + ": No such file or directory",
       true},
      {{"-k", test::keyText(0), "-c", "b", "-e", "-ff", "-t", dir / "plain", "-u", dir / "out"},
       "No cipher selected: -c takes a, x or ax",
       true},
      {{"-k", test::keyText(0), "-n", "1", "-e", "-ff", "-t", dir / "plain", "-u", dir / "out"},
       "Key index 1 is outside the key pool of 1 keys",
       true},
      {{"-a", "96", "-k", test::keyText(0, 12), "-e", "-ff", "-t", dir / "plain", "-u", dir / "out"},
       "12 is not a valid key length",
       false},
      {{"-a", "128", "-k", test::keyText(0, 16), "-c", "x", "-e", "-ff", "-t", dir / "plain", "-u", dir / "out"},
       "16 is not a valid key length",
       false},
  };
  for (const Row& row : rows) {
    KeyEngine engine;
    test::parse(engine, row.arguments);
    try {
      engine.encrypt();
      ADD_FAILURE() << "encrypted: " << row.message;
    } catch (const std::exception& e) {
      if (row.exact) {
        EXPECT_EQ(e.what(), row.message);
      } else {
        EXPECT_NE(std::string(e.what()).find(row.message), std::string::npos) << e.what();
      }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  }
}

TEST(StandardInputErrors, ReportTheirCause) {
  struct Row {
    const char* direction;
    std::string input;
    std::string message;
  };
  // Encryption input is base64 text, so "abc" fails on length and '*' (0x2a) fails at position 2.
  // Decrypting "0123" fails inside string_view. None of them prints anything to standard output.
  const Row rows[] = {
      {"-e", "abc\n", "Input data size is not a multiple of 4"},
      {"-e", "ab*d\n", "Input data is not base64: character 0x2a at position 2"},
      {"-d", "0123\n", "invalid string_view position"},
  };
  for (const Row& row : rows) {
    test::StandardStreams streams(row.input);
    KeyEngine engine = keyed(kCiphers[0], {row.direction, "-01"});
    try {
      row.direction == std::string("-e") ? engine.encrypt() : engine.decrypt();
      ADD_FAILURE() << "accepted " << row.input;
    } catch (const std::exception& e) {
      EXPECT_EQ(e.what(), row.message);
    }
    EXPECT_EQ(streams.output(), "");
  }
}

}  // namespace
}  // namespace morva
