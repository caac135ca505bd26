/*
 * Checks the bus's tag patterns: compile_pattern turns a glob-like pattern into a compact text
 * form, or throws with a fixed message, and match_pattern tests a UTF-8 tag against that form. The
 * compile tests pin the exact output, the refusals and the size limit. The match tests always
 * compile first, then check single-pass behaviour: after a star, the next item binds to the first
 * place it fits. The last test feeds hand-written compiled text to show that the matcher reads
 * only as far as that text allows.
 */
#include "bus/tag_pattern.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// One pattern and the exact compiled text expected for it; the empty pattern compiles to the empty
// string.
struct Compiled {
  std::string pattern;
  std::string compiled;
};

TEST(CompilePattern, WritesTheCompactForm) {
  const Compiled cases[] = {
      {"", ""},
      {"*", "#AB*"},
      {"?", "#AB?"},
      {"KeyPicBind*", "#AO=AKKeyPicBind*"},
      {"a\\*]", "#AK=ACa\\*=AB]"},  // no escapes; a lone "]" is literal
      {"[\xC3\xA9"
       "a]",
       "#AK[0AF+\xC3\xA9+a]"},
      {"[!a-c]x", "#Al{fffffff1ffffffffffffffffffffffff=ABx"},
      {"[a-]", "#Ah{00000002000000000000200000000000"},
      {"[]a]", "#Ah{00000002200000000000000000000000"},
      {"[z-a]", "#Ah{00000000000000000000000000000000"},
      {"[^a]", "#Ah{fffffffdffffffffffffffffffffffff"},
      {"[]\xC3\xA9]", "#AK[0AF+]+\xC3\xA9]"},
      {"[^\xC3\xA9]", "#AI[1AD+\xC3\xA9]"},
      {"[\xCE\xB1-\xCF\x89]", "#AK[0AF-\xCE\xB1\xCF\x89]"},
      {"[\xC1\x81\xC3\xA9]", "#AK[0AF+A+\xC3\xA9]"},  // an overlong "A" is written anew from its code point
  };
  // Each failure is streamed with its pattern, so the report names the case that broke.
  for (const Compiled& c : cases) EXPECT_EQ(rms::compile_pattern(c.pattern), c.compiled) << c.pattern;
}

// 4089 literal bytes compile to exactly MaxCompiledPattern, while the next test refuses 4090, so
// this is the longest literal that fits; the fixed prefix catches any change in how the lengths
// are written.
TEST(CompilePattern, LongestLiteralFillsTheLimit) {
  const std::string compiled = rms::compile_pattern(std::string(4089, 'x'));
  EXPECT_EQ(compiled.size(), rms::MaxCompiledPattern);
  EXPECT_EQ(compiled.substr(0, 6), "#/8=/5");
}

struct Refused {
  std::string pattern;
  std::string message;
};

// Invalid UTF-8, including a truncated two-byte sequence and a lone continuation byte, throws
// std::invalid_argument. An unclosed set quotes the pattern from its '[' onward, and "[]" counts
// as unclosed because a ']' right after '[' is a member.
TEST(CompilePattern, RefusesBadPatternsWithTheirMessages) {
  const Refused invalid[] = {
      {"Key\xFF", "Pattern string is not valid UTF-8."},
      {"Key\xC3", "Pattern string is not valid UTF-8."},
      {"\x80", "Pattern string is not valid UTF-8."},
      {"[]", "Missing terminating ']' for character class @ []"},
      {"x[abc", "Missing terminating ']' for character class @ [abc"},
      {"*[!", "Missing terminating ']' for character class @ [!"},
  };
  // A pattern that compiles records a failure through ADD_FAILURE; an exception of any other type
  // escapes the catch and fails the test.
  for (const Refused& c : invalid) {
    try {
      rms::compile_pattern(c.pattern);
      ADD_FAILURE() << c.pattern;
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }

  // 125 copies of "[a]" push the compiled form past the limit; the message quotes the pattern from
  // the item that overflowed, that is the last "[a]" and the tail.
  std::string sets;
  for (int k = 0; k < 125; ++k) sets += "[a]";  // 33 bytes each: the 125th passes 4095
  // Oversized patterns throw std::length_error, not std::invalid_argument; in the second case the
  // quoted rest starts after the leading star, with only the 4089 y's.
  const Refused tooLong[] = {
      {std::string(4090, 'x'), "Exceeded allowed compiled pattern size @ " + std::string(4090, 'x')},
      {"*" + std::string(4089, 'y'), "Exceeded allowed compiled pattern size @ " + std::string(4089, 'y')},
      {sets + "tail", "Exceeded allowed compiled pattern size @ [a]tail"},
  };
  for (const Refused& c : tooLong) {
    try {
      rms::compile_pattern(c.pattern);
      ADD_FAILURE() << c.pattern.size();
    } catch (const std::length_error& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

struct Match {
  std::string pattern;
  std::string tag;
  bool matches;
};

TEST(MatchPattern, GivesTheSinglePassResults) {
  const Match cases[] = {
      {"KeyPicBind*", "KeyPicBind", true},
      {"KeyPicBind*", "KeyPicBind1", true},
      {"KeyPicBind*", "KeyPicBind4", true},
      {"KeyPicBind*", "KeyPicBin", false},
      {"FolderOpen", "FolderOpen", true},
      {"FolderOpen", "FolderOpenX", false},
      {"FolderOpen", "FolderOpe", false},
      {"*", "", true},
      {"*", "any tag at all", true},
      {"?", "", false},
      {"?", "\xC3\xA9", true},  // one code point of two bytes
      {"??", "\xC3\xA9", false},
      {"[!a-c]x", "dx", true},
      {"[!a-c]x", "zx", true},
      {"[!a-c]x", "bx", false},
      {"[!a-c]x", "\xC3\xBFx", false},  // a negated ASCII set never takes 128 or above
      {"[aa]", "a", true},
      {"[a-ca]", "a", true},
      {"[]a]", "]", true},
      {"[]a]", "a", true},
      {"[]a]", "b", false},
      {"[a-]", "-", true},
      {"[a-]", "b", false},
      {"[z-a]", "a", false},
      {"[z-a]", "m", false},
      {"[\xC3\xA9"
       "a]",
       "\xC3\xA9", true},
      {"[\xC3\xA9"
       "a]",
       "e", false},
      {"[!\xC3\xA9]", "a", true},
      {"[!\xC3\xA9]", "\xC3\xA9", false},
      {"[!\xC3\xA9]", "", false},
      {"[\xCE\xB1-\xCF\x89]", "\xCE\xB2", true},
      {"[\xCE\xB1-\xCF\x89]", "a", false},
      {"*ab", "xab", true},
      {"*ab", "abab", false},  // the literal binds to its first occurrence
      {"a*b", "aXb", true},
      {"a*b", "abXb", false},
      {"*?", "a", true},
      {"*?", "ab", false},  // "?" after a star takes the next character and ends the star
      {"ab*", "abxyz", true},
      {"*[ab]", "xxb", true},
      {"*[ab]c", "xbc", true},
      {"*[ab]c", "acbc", false},
      {"*[\xC3\xA9"
       "a]",
       "xxa", true},
      {"*[\xC3\xA9"
       "a]b",
       "a\xC3\xA9"
       "b",
       true},
      {"*[\xC3\xA9"
       "a]b",
       "\xC3\xA9"
       "ab",
       false},  // the first item that finds a character wins
      {"*[a\xC3\xA9]b",
       "\xC3\xA9"
       "ab",
       true},
      {"*[!\xC3\xA9]", "\xC3\xA9\xC3\xA9z", true},
      {"*[!\xC3\xA9]", "\xC3\xA9\xC3\xA9", false},
  };
  for (const Match& c : cases)
    EXPECT_EQ(rms::match_pattern(rms::compile_pattern(c.pattern), c.tag), c.matches) << c.pattern << " / " << c.tag;
}

// Even "*", which accepts any valid tag, refuses a tag with a bad or truncated UTF-8 sequence, so
// the tag is checked whatever the pattern.
TEST(MatchPattern, RefusesATagThatIsNotUtf8) {
  for (const char* tag : {"Key\xFF", "\xC3", "\xE2\x82"}) {
    try {
      rms::match_pattern(rms::compile_pattern("*"), tag);
      ADD_FAILURE() << tag;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "Target string is not valid UTF-8.");
    }
  }
}

// Hand-written compiled text, with or without its header, shows matching stops where the text
// stops, even when a length inside it claims more; set masks are read in either letter case, and
// empty compiled text matches the empty tag.
TEST(MatchPattern, ReadsOnlyWhatTheCompiledTextHolds) {
  EXPECT_TRUE(rms::match_pattern("=ACab", "ab"));      // no header: the given length ends it
  EXPECT_TRUE(rms::match_pattern("#AF=ACab*", "ab"));  // the header ends it before the star
  EXPECT_FALSE(rms::match_pattern("#AF=ACab*", "abc"));
  EXPECT_TRUE(rms::match_pattern("#//*", "anything"));                           // header claims more than there is
  EXPECT_TRUE(rms::match_pattern("#AH=/8abc", "abc"));                           // literal claims more than there is
  EXPECT_TRUE(rms::match_pattern("#Ah{FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "z"));  // either case
  EXPECT_FALSE(rms::match_pattern("#AF[0/8+", "a"));
  EXPECT_TRUE(rms::match_pattern("", ""));
}

}  // namespace
