/*
 * Tests the number-to-text and text-to-number helpers of format: FormatMask fills a picture mask
 * with a value, AmountText formats cents in the current currency, SetCurrency changes the currency
 * state, and PlainNumberText, NumberText and ZeroPad write numbers without a picture.
 * IsBadNumberText, IsBadAmountText and NumericValue read text back. The FormatTest fixture
 * supplies the user settings file, whose decimal and thousands characters are read at first use
 * and kept until ResetFormatState. The currency state persists between calls, so the order of
 * SetCurrency calls within a test decides what AmountText shows.
 */
#include "format/number_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "tests/format/format_fixture.h"

namespace {

using format_testing::FormatTest;

// Used to check that values with no digits give a mask of "!" and that overflowing text reads as
// infinity.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One FormatMask call and its exact text; trailing blanks count, because the whole string is
// compared.
struct MaskCase {
  const char* mask;
  double value;
  const char* expected;
};

class FormatMaskTest : public FormatTest {};

TEST_F(FormatMaskTest, DefaultCharacters) {
  // With default characters the decimal point shows as "'" and the thousands separator as "." (for
  // example, 1234567.891 in "Z,ZZZ,ZZ9.99" rounds to 123456789 hundredths, giving "1.234.567'89").
  // When the integer digits do not fit the mask, the number is written whole and cut to the mask's
  // length: 12345.6 in "ZZ9.99" gives "12345'". If even the whole integer part is longer than the
  // mask, every position becomes "!", as with 1234 in "ZZ9".
  const MaskCase cases[] = {
      {"ZZ9", 5, "  5"},
      {"ZZ9", 0, "  0"},
      {"ZZZ9", 0, "   0"},
      {"ZZ9", 1234, "!!!"},
      {"Z9", -3, "-3"},
      {"ZZZ9", -3, "  -3"},
      {"Z9", -12, "!!"},
      {"ZZ9.99", 0, "  0'00"},
      {"ZZ9.99", -0.05, "  -'05"},
      {"ZZ9.99", 12345.6, "12345'"},
      {"ZZ9.99-", -12.5, " 12'50-"},
      {"ZZ9.99-", 12.5, " 12'50 "},
      {"ZZ9-", 5, "  5 "},
      {"+ZZ9", -5, "-  5"},
      {"+ZZ9", 5, "+  5"},
      {"Z,ZZZ,ZZ9.99", 1234567.891, "1.234.567'89"},
      // Trailing zero decimals of "Z" positions are blanked, and so is the point
      // when the position to its right was blanked.
      {"Z9.ZZ", 1.5, " 1'5 "},
      {"Z9.ZZ", 1, " 1   "},
      // Separators left of the number take the fill beside them.
      {"Z,ZZ9", 5, "    5"},
      {"*,**9", 5, "****5"},
      {"9,999", 5, "0.005"},
      {"Z,ZZ9", -5, "   -5"},
      {"**9.99", 1.5, "**1'50"},
      {"zz9", 5, "  5"},
      {"99/99", 1234, "12/34"},
      // No digit positions: every non-zero value takes the whole-number form.
      {"--", 5, " 5"},
      {"--", -5, "-5"},
      {"--", 0, "  "},
      {"", 5, ""},
      {"ZZZZ", 0, "    "},
      {"9999", 0, "0000"},
      // Ties to the even neighbour, on the binary double: 1.115 x 100 is exactly
      // 111.5 in double precision, 1.005 x 100 just below 100.5.
      {"ZZ9", 2.5, "  2"},
      {"ZZ9", 3.5, "  4"},
      {"ZZ9.99", 0.125, "  0'12"},
      {"Z9.99", 1.115, " 1'12"},
      {"Z9.99", 1.005, " 1'00"},
      // A negative value that rounds to zero keeps its minus.
      {"ZZ9.99", -0.001, "  -'00"},
      // Too long for the mask: shown whole, cut to the mask's length.
      {"9.99-", -123.4, "-123'"},
      {"ZZ9.99", -123.45, "-123'4"},
      {"9", -3, "!"},
      {"ZZZ,ZZ9", 12345678, "!!!!!!!"},
      {"ZZZ,ZZ9", 1234567, "1234567"},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(format::FormatMask(c.mask, c.value), c.expected)
        << "mask \"" << c.mask << "\" value " << c.value;
  }
}

TEST_F(FormatMaskTest, UserCharactersAreReadOnceAtFirstUse) {
  // The settings use CRLF line ends, and the thousands value is a single blank.
  WriteUserSettings("DecCaracter=,\r\nMilCaracter= \r\n");
  // A blank thousands character falls back to the default ".".
  EXPECT_EQ(format::FormatMask("Z,ZZZ,ZZ9.99", 1234567.891), "1.234.567,89");
  // No reset follows, so the next call still uses the ',' and '.' read at the first call.
  WriteUserSettings("DecCaracter=:\r\nMilCaracter=_\r\n");
  EXPECT_EQ(format::FormatMask("Z,ZZ9.99", 1234.5), "1.234,50");
  // Dropping the cached state makes the following call read the file again and pick up ':' and
  // '_'.
  format::ResetFormatState();
  EXPECT_EQ(format::FormatMask("Z,ZZ9.99", 1234.5), "1_234:50");
}

// For every value and mask shape, the text keeps the mask's length, and a value that is not finite
// fills every position with "!".
TEST_F(FormatMaskTest, NonFiniteAndHugeValuesNeverBreakTheMask) {
  const double values[] = {kNaN,   kInfinity, -kInfinity,
                           1e300,  -1e300,    std::numeric_limits<double>::max(),
                           1e-300, -5e-324};
  // The long masks test digit runs, decimal runs and a sign position at the limits of the field
  // length.
  const std::string long9(255, '9');
  const std::string longDecimals = "Z." + std::string(253, '9');
  std::string longSigned = '-' + std::string(200, 'Z') + '.';
  longSigned.append(54, '9');
  for (double v : values) {
    for (const std::string& mask : {std::string("ZZ9"), std::string(""), long9, longDecimals,
                                    longSigned, std::string("Z,ZZZ,ZZ9.99-")}) {
      const std::string text = format::FormatMask(mask, v);
      // ASSERT stops at the first length mismatch, so one bad mask does not flood the output.
      ASSERT_EQ(text.size(), mask.size()) << "mask of " << mask.size() << " value " << v;
      if (!std::isfinite(v)) {
        EXPECT_EQ(text, std::string(mask.size(), '!'));
      }
    }
  }
  EXPECT_EQ(format::FormatMask("ZZ9", 1e300), "!!!");
  // 1e300 has 301 integer digits: they fit a 255-position mask only as "!".
  EXPECT_EQ(format::FormatMask(long9, 1e300), std::string(255, '!'));
  // 1e100 scaled by 10^253 leaves the double range; its digits still come out right.
  const std::string big = format::FormatMask(longDecimals, 1e100);
  EXPECT_EQ(big.substr(0, 4), "1000");
  // Scaling 1e100 by 10^253 overflows the double, yet no position is marked as overflow.
  EXPECT_EQ(big.find('!'), std::string::npos);
}

TEST_F(FormatMaskTest, DecimalsBeyondTheDoubleRangeStayInPlace) {
  // The mask is "9." plus 500 nines, which is 502 characters; the expected texts below also have
  // 502 and 503 characters, matching their masks.
  const std::string mask = "9." + std::string(500, '9');
  EXPECT_EQ(format::FormatMask(mask, 0.5), "0'5" + std::string(499, '0'));
  // No sign position: the minus pushes the number into its whole form, cut.
  EXPECT_EQ(format::FormatMask(mask, -2), "-2'" + std::string(499, '0'));
  // The mask has a sign position, so -2.25 fits in its normal form and no truncation is needed.
  EXPECT_EQ(format::FormatMask("-" + mask, -2.25), "-2'25" + std::string(498, '0'));
}

TEST_F(FormatMaskTest, AnyMaskUpTo255CharactersKeepsItsLength) {
  // A fixed seed makes every run produce the same masks, so a failure can be reproduced.
  std::mt19937 random(20260315);
  const std::string alphabet = "9Zz*.,-+ /'ab";
  const double values[] = {0, 1, -1, 0.5, -0.005, 123.456, -98765.4321, 1e15, -1e15, 1e300};
  for (int round = 0; round < 2000; ++round) {
    // The length is 0 to 255, so the empty mask is covered too.
    const size_t length = random() % 256;
    std::string mask(length, ' ');
    for (char& c : mask) {
      // About one character in eight is an arbitrary byte; the rest are mask characters or
      // ordinary letters.
      c = random() % 8 == 0 ? static_cast<char>(random() % 256)
                            : alphabet[random() % alphabet.size()];
    }
    for (double v : values) {
      ASSERT_EQ(format::FormatMask(mask, v).size(), length) << "mask \"" << mask << "\"";
    }
  }
}

// One AmountText call, made after SetCurrency has been given the currency argument.
struct AmountCase {
  const char* picture;
  double cents;
  const char* currency;  // SetCurrency argument before the call
  const char* expected;
};

TEST_F(FormatMaskTest, AmountText) {
  // These calls set base currency E and alternate P, as the SetCurrency test shows, so a "p"
  // argument below switches the display to P.
  format::SetCurrency("a,E");
  format::SetCurrency("x,P");
  const AmountCase cases[] = {
      {"Z,ZZZ,ZZZ,ZZ9-", 123450, "", "     1.234'50 "},
      {"Z,ZZZ,ZZZ,ZZ9-", -123450, "", "     1.234'50-"},
      {"Z,ZZZ,ZZZ,ZZ9-", 0, "", "         0'00 "},
      {"Z,ZZZ,ZZZ,ZZ9-", 123450, "p", "      205.404 "},
      {"Z,ZZZ,ZZZ,ZZ9-", -123450, "p", "      205.404-"},
      {"Z,ZZZ,ZZZ,ZZ9", 5, "", "         0'05"},
      {"Z,ZZZ,ZZZ,ZZ9", 9999999999, "", "99.999.999'99"},
      // Beyond the picture: shown whole rather than cut.
      {"Z,ZZZ,ZZZ,ZZ9", 10000000000, "", " 100000000'00"},
      // A picture of "Z" only shows a zero amount as blanks.
      {"ZZZZZZ", 0, "", "      "},
      {"ZZZZZZ", 150, "", "  1'50"},
      {"-ZZZ9", -500, "", "-5'00"},
      {"+ZZZ9", 500, "", "+5'00"},
      {"*,***,**9", 5, "", "*****0'05"},
      {"", 5, "", ""},
  };
  for (const AmountCase& c : cases) {
    // Set again before each case, because the display currency persists from the previous case.
    format::SetCurrency(c.currency);
    EXPECT_EQ(format::AmountText(c.picture, c.cents), c.expected)
        << "picture \"" << c.picture << "\" cents " << c.cents << " currency " << c.currency;
  }
}

TEST_F(FormatMaskTest, AmountTextOfNonFiniteAndHugeAmounts) {
  format::SetCurrency("a,E");
  for (double cents : {kNaN, kInfinity, -kInfinity}) {
    EXPECT_EQ(format::AmountText("Z,ZZZ,ZZZ,ZZ9-", cents), "!!!!!!!!!!!!!!");
  }
  // 1e300 cents cannot fit the 14-position picture, so every position becomes "!".
  EXPECT_EQ(format::AmountText("Z,ZZZ,ZZZ,ZZ9-", 1e300), "!!!!!!!!!!!!!!");
  // Only the length is checked, because the digits of 1e300 do not fit 255 positions whole.
  EXPECT_EQ(format::AmountText(std::string(255, 'Z'), 1e300).size(), 255u);
}

struct CurrencyStep {
  const char* spec;
  const char* base;
  const char* alternate;
  const char* display;
};

// Each step sees the state the steps above it left behind, so their order is part of the test.
// Letters are taken in either case, and blanks around the parts are ignored.
TEST_F(FormatMaskTest, SetCurrency) {
  const CurrencyStep steps[] = {
      {"", "", "", ""},
      // "p" before any alternate currency keeps the base currency.
      {"a,E", "E", "", "E"},
      {"p", "E", "", "E"},
      {"x, p ", "E", "P", "E"},
      {"P", "E", "P", "P"},
      {"", "E", "P", "E"},
      {"q", "E", "P", "E"},
      {"A,  ", "", "P", ""},
      {"p", "", "P", "P"},
      {"a , d", "D", "P", "D"},
      {",z", "D", "Z", "D"},
  };
  for (const CurrencyStep& s : steps) {
    format::SetCurrency(s.spec);
    // Reads the shared state directly, not through a formatted amount.
    const format::CurrencyState& c = format::State().currency;
    EXPECT_EQ(c.baseCurrency, s.base) << "after \"" << s.spec << "\"";
    EXPECT_EQ(c.alternateCurrency, s.alternate) << "after \"" << s.spec << "\"";
    EXPECT_EQ(c.displayCurrency, s.display) << "after \"" << s.spec << "\"";
  }
}

struct PlainCase {
  double value;
  const char* spec;
  const char* expected;
};

// In the spec, a number sets the integer width, ".n" sets the decimals, Z keeps the zero before
// the point, S or s writes a plus, N and M replace the minus, and V drops the point. For example,
// 12.5 with "4.2" gives "0012.50", and with "4.2V" gives "001250". A zero with an empty spec gives
// "".
TEST_F(FormatMaskTest, PlainNumberText) {
  const PlainCase cases[] = {
      {12.5, "", "12.5"},       {-3, "", "-3"},           {0, "", ""},
      {0.5, "", ".5"},          {0.5, "Z", "0.5"},        {-0.25, "z", "-0.25"},
      {7, "5", "00007"},        {-7, "5", "-0007"},       {7, "5S", "+0007"},
      {7, "5s", "+0007"},       {-7, "5N", "N0007"},      {7, "5M", " 0007"},
      {-7, "M", "N7"},          {7, "S", "+7"},           {123456, "4", "3456"},
      {12.5, "4.2", "0012.50"}, {12.5, "4.2V", "001250"}, {0.05, ".2", ".05"},
      {0.05, ".2Z", "0.05"},    {2.5, ".", "2"},          {3.5, "3.0", "004"},
      {0.125, ".2", ".12"},     {123, "x-y", "123"},
  };
  for (const PlainCase& c : cases) {
    EXPECT_EQ(format::PlainNumberText(c.value, c.spec), c.expected)
        << "value " << c.value << " spec \"" << c.spec << "\"";
  }
  // NumberText gives the same results as PlainNumberText with an empty spec.
  EXPECT_EQ(format::NumberText(12.5), "12.5");
  EXPECT_EQ(format::NumberText(-3), "-3");
  EXPECT_EQ(format::NumberText(0), "");
}

TEST_F(FormatMaskTest, PlainNumberTextOfExtremeValuesEnds) {
  EXPECT_EQ(format::NumberText(kNaN), "");
  EXPECT_EQ(format::NumberText(kInfinity), "");
  EXPECT_EQ(format::PlainNumberText(-kInfinity, "5.2"), "");
  // The smallest double needs hundreds of decimals; the scaling still stops.
  const std::string tiny = format::NumberText(5e-324);
  ASSERT_FALSE(tiny.empty());
  EXPECT_EQ(tiny[0], '.');
  // 1e300 written in full takes 301 digits, which is more than the 255-character limit for widths
  // given in a spec.
  EXPECT_EQ(format::NumberText(1e300).size(), 301u);
  // A width or a decimal count beyond any field is held to the longest field.
  EXPECT_EQ(format::PlainNumberText(1, "99999999999999999999").size(), 255u);
  EXPECT_EQ(format::PlainNumberText(0, ".99999999999999999999"), '.' + std::string(255, '0'));
}

// ZeroPad keeps the rightmost digits: 123 with width 2 gives "23". A width of zero or less gives
// "", and NaN is written as zero.
TEST_F(FormatMaskTest, ZeroPad) {
  struct Case {
    double value;
    int16_t width;
    const char* expected;
  };
  const Case cases[] = {
      {7, 2, "07"}, {123, 2, "23"}, {0, 3, "000"},   {20260315, 8, "20260315"},
      {5, 0, ""},   {5, -1, ""},    {kNaN, 2, "00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format::ZeroPad(c.value, c.width), c.expected)
        << "value " << c.value << " width " << c.width;
  }
}

// Returns 0 for acceptable text and -1 otherwise; the allowed argument lists the extra characters
// permitted. A sign is accepted only before the digits, and either "-" or "+" in allowed permits
// either sign. Blanks are allowed anywhere, but a tab is not.
TEST_F(FormatMaskTest, IsBadNumberText) {
  struct Case {
    const char* text;
    const char* allowed;
    int16_t expected;
  };
  const Case cases[] = {
      {"12.5", ".", 0}, {"12.5", "", -1},  {"-3", "-", 0},     {"-3", "+", 0},   {"+3", "-", 0},
      {"-3", "", -1},   {"1-2", "-.", -1}, {"1.2.3", ".", -1}, {" 1 2 ", "", 0}, {"", "", 0},
      {"5-", "-", -1},  {"-.5", ".-", 0},  {".-5", ".-", -1},  {"--5", "-", -1}, {"1a", ".-", -1},
      {" - 5", "-", 0}, {"1,5", ".", -1},  {"\t1", "", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format::IsBadNumberText(c.text, c.allowed), c.expected)
        << "text \"" << c.text << "\" allowed \"" << c.allowed << "\"";
  }
}

// The text must parse into the range minimum to maximum after rounding to the given decimals. The
// decimals count is accepted only from 0 to 16, and a NaN bound always fails.
TEST_F(FormatMaskTest, IsBadAmountText) {
  const std::string fourHundredNines(400, '9');
  struct Case {
    const char* text;
    double minimum, maximum;
    int16_t decimals;
    int16_t expected;
  };
  const Case cases[] = {
      // Extra decimals are rounded, not refused.
      {"1.005", 0, 10, 2, 0},
      // The value stops at the first blank after the digits.
      {"1 234", 0, 10, 0, 0},
      {"11", 0, 10, 0, -1},
      {"10", 0, 10, 0, 0},
      {"0", 1, 10, 0, -1},
      {"-1", -5, 5, 0, 0},
      {"-1", 0, 5, 0, -1},
      {"-6", -5, 5, 0, -1},
      {"1.5", 0, 10, 0, -1},
      {"", 0, 10, 0, 0},
      {"5", 10, 1, 0, -1},
      {"5", 0, 10, -1, -1},
      {"5", 0, 10, 17, -1},
      {"5", 0, 10, 16, 0},
      {"5", kNaN, 10, 0, -1},
      {"5", 0, kNaN, 0, -1},
      // Rounding on the binary double: 0.995 x 100 is 99.5, 10.005 x 100 just above
      // 1000.5.
      {"0.995", 1, 10, 2, 0},
      {"10.005", 0, 10, 2, -1},
      {"10.004", 0, 10, 2, 0},
      {"99", 1, 99, 0, 0},
      {"2000000000", 1, 2000000000, 0, 0},
      {"2000000001", 1, 2000000000, 0, -1},
      {fourHundredNines.c_str(), 0, 1e300, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format::IsBadAmountText(c.text, c.minimum, c.maximum, c.decimals), c.expected)
        << "text \"" << c.text << "\" " << c.minimum << " .. " << c.maximum << " decimals "
        << c.decimals;
  }
}

// Reads the leading number and stops at the first other character, so "1e5" gives 1, since
// exponents are not read. Too many digits give infinity with the sign kept, and a value too small
// to hold gives 0.
TEST_F(FormatMaskTest, NumericValue) {
  struct Case {
    std::string text;
    double expected;
  };
  const Case cases[] = {
      {"12abc", 12},
      {"abc", 0},
      {"  -3.5x", -3.5},
      {"+.5", 0.5},
      {"1 234", 1},
      {"-", 0},
      {".", 0},
      {"12.", 12},
      {"1e5", 1},
      {" - 5", 0},
      {"007", 7},
      {"0.1", 0.1},
      {std::string(400, '9'), kInfinity},
      {"-" + std::string(400, '9'), -kInfinity},
      {"0." + std::string(400, '0') + "1", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format::NumericValue(c.text), c.expected) << "text \"" << c.text << "\"";
  }
}

}  // namespace
