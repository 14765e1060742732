#include "platform/ascii_text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace std::string_view_literals;

TEST(AsciiText, CaseIsFoldedForAsciiLettersOnly) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool equal;
    bool startsWith;  // a begins with b
  };
  const Case cases[] = {
      {"pdf:out.pdf", "PDF:", false, true},
      {"Pdf:", "PDF:", true, true},
      {"PDF", "PDF:", false, false},  // a prefix longer than the text
      {"anything", "", false, true},
      {"", "", true, true},
      // Code page 850 letters keep their case: c cedilla (87) is not C cedilla (80).
      {"\x87", "\x80", false, false},
      // "@" and "`" sit just before "A" and "a"; "[" and "{" just after "Z" and "z".
      {"@[", "`{", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::EqualIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(platform::StartsWithIgnoringAsciiCase(c.a, c.b), c.startsWith) << c.a << " / " << c.b;
  }
}

TEST(AsciiText, BytesCompareAsUnsignedWithAPrefixFirst) {
  struct Case {
    std::string_view a;
    std::string_view b;
    int order;
  };
  const Case cases[] = {
      {"", "", 0},
      {"", "a", -1},
      {"ab", "abc", -1},
      {"abc", "abd", -1},
      {"0012", "0012", 0},
      // Bytes above 127 sort after ASCII, as the record files' keys do.
      {"\xff", "a", 1},
      {"a\x80", "a\x7f", 1},
      // A zero byte is a byte like any other, not the end of the text.
      {"a\0b"sv, "a\0a"sv, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::CompareBytes(c.a, c.b), c.order) << c.a << " / " << c.b;
    EXPECT_EQ(platform::CompareBytes(c.b, c.a), -c.order) << c.b << " / " << c.a;
  }
}

TEST(AsciiText, BlankMeansSpacesOnly) {
  EXPECT_TRUE(platform::IsBlank(""));
  EXPECT_TRUE(platform::IsBlank("   "));
  EXPECT_FALSE(platform::IsBlank(" \t "));
  EXPECT_FALSE(platform::IsBlank("  x"));
  EXPECT_FALSE(platform::IsBlank("\0"sv));
  EXPECT_EQ(platform::TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(platform::TrimBlanks("    "), "");
}

}  // namespace
