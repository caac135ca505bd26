/*
 * Tests the shared text locale: sizes written with a separator every three digits and read back,
 * the report of the punctuation taken from std::numpunct, the fallback when a locale name is not
 * installed, and the order of names. text_locale() is used where en_US.UTF-8 must be installed,
 * while a TextLocale can also be built from any locale name.
 */
#include "ui/files/text_locale.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <locale>
#include <string>

namespace morva {
namespace {

TEST(TextLocale, SizesCarryTheSeparatorEveryThreeDigits) {
  const TextLocale& locale = text_locale();
  ASSERT_TRUE(locale.installed()) << "the set-up generates en_US.UTF-8";
  const struct {
    std::uint64_t size;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {1234567, "1,234,567"},
      {18446744073709551615u, "18,446,744,073,709,551,615"},
  };
  // Each case goes both ways: sizeText writes it, and sizeValue reads the same text back, up to
  // the largest 64-bit value.
  for (const auto& c : cases) {
    EXPECT_EQ(locale.sizeText(c.size), c.text);
    EXPECT_EQ(locale.sizeValue(c.text), c.size) << c.text;
  }
  // An empty text reads as zero.
  EXPECT_EQ(locale.sizeValue(""), 0u);
}

TEST(TextLocale, ReportsItsPunctuation) {
  // Releases of the C library describe en_US's grouping differently ("\3\3" or "\3").
  const std::string grouping = std::use_facet<std::numpunct<char>>(std::locale("en_US.UTF-8")).grouping();
  // The expected report names grouping's size, so it is taken from the same facet rather than
  // fixed.
  ASSERT_FALSE(grouping.empty());
  EXPECT_EQ(
      text_locale().report(),
      fmt::format("From std::numpunct for locale=en_US.UTF-8: thousands_sep=',' | grouping.size()={} | grouping[0]=3",
                  grouping.size()));
}

TEST(TextLocale, AMissingLocaleFallsBackToTheSamePunctuationAndSaysSo) {
  const TextLocale missing("xx_NOWHERE.UTF-8");
  EXPECT_FALSE(missing.installed());
  EXPECT_EQ(missing.sizeText(1234567), "1,234,567");
  EXPECT_EQ(missing.report(),
            "From std::numpunct for locale=xx_NOWHERE.UTF-8: thousands_sep=',' | "
            "grouping.size()=2 | grouping[0]=3 (locale not installed: built-in punctuation "
            "and byte order used instead)");
  // Byte order puts uppercase 'B' (66) before 'a' (97).
  EXPECT_LT(missing.collate("B", "a"), 0);
}

TEST(TextLocale, CollatesNamesAsPeopleReadThem) {
  const TextLocale& locale = text_locale();
  // Here case does not decide the order, unlike byte order: alpha before Beta, gamma after Delta.
  EXPECT_LT(locale.collate("alpha", "Beta"), 0);
  EXPECT_GT(locale.collate("gamma", "Delta"), 0);
  EXPECT_EQ(locale.collate("same", "same"), 0);
}

}  // namespace
}  // namespace morva
