/*
 * Reads packed dates and typed dates and computes with them on a calendar that is Julian before
 * 1582 and Gregorian from then on. SplitPackedDate takes packed bytes apart into year, month and
 * day, and DateDigits, DateDiff and WeekDay work from those parts. WeekDay builds on DateDiff's
 * day count from 1 January. Typed text goes through ReadTypedDate. PackTypedDate and
 * IsBadTypedDate then give short years a century against today's year and leave what they read in
 * the shared TypedDate() record, so a caller reads that record after one of those two calls.
 * PackDottedCode packs numeric codes group by group.
 */
#include "format/packed_date.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "format/decimal_digits.h"
#include "format/number_mask.h"
#include "platform/ascii_text.h"
#include "platform/clock.h"

namespace format {
namespace {

using platform::CompareBytes;
using platform::IsBlank;
using platform::TrimBlanks;

// Keeps the year from overflowing when a packed text has many year bytes; once the cap is reached,
// further bytes leave it there.
constexpr long long kMaxYear = 1000000000;  // cap for the year of an over-long date

// The two-digit value a packed byte reads as.
int PairValue(char c) {
  // Masking with 127 drops the 128 that every packed byte carries, and % 100 brings any other byte
  // into 0 .. 99: 148 reads as 20.
  return (static_cast<unsigned char>(c) & 127) % 100;
}

struct DateParts {
  long long year = 0;
  int month = 0;
  int day = 0;
};

// Day and month from the last two bytes, the year from the bytes before them.
DateParts SplitPackedDate(std::string_view packed) {
  // Parts without a byte stay 0. For 148, 154, 131, 143 the loop reads the first two bytes, giving
  // year 2026, month 3 and day 15.
  DateParts parts;
  const size_t n = packed.size();
  if (n >= 1) parts.day = PairValue(packed[n - 1]);
  if (n >= 2) parts.month = PairValue(packed[n - 2]);
  for (size_t i = 0; i + 2 < n; ++i) {
    parts.year = std::min(parts.year * 100 + PairValue(packed[i]), kMaxYear);
  }
  return parts;
}

bool IsGregorianLeap(long long year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Julian before 1582, Gregorian from 1582.
bool IsLeap(long long year) {
  return year < 1582 ? year % 4 == 0 : IsGregorianLeap(year);
}

int MonthLength(long long month, bool leap) {
  // Gives 31 for months 1, 3, 5, 7, 8, 10 and 12 and 30 for the others. Month 8 makes 9 % 9 = 0,
  // so (1 + 0) % 2 = 1 and the length is 31. Month 9 makes 10 % 9 = 1, so (1 + 1) % 2 = 0 and the
  // length is 30.
  int length = static_cast<int>(30 + ((1 + ((month + 1) % 9)) % 2));
  if (month == 2) length -= leap ? 1 : 2;
  return length;
}

// Leap years in 0 .. year - 1, by the rule of each year.
long long LeapYearsBefore(long long year) {
  if (year <= 0) return 0;
  // (year + 3) / 4 counts the multiples of 4 in 0 .. year - 1, the year 0 included: year 5 gives
  // 2, for 0 and 4.
  if (year <= 1582) return (year + 3) / 4;
  auto gregorian = [](long long y) { return (y + 3) / 4 - (y + 99) / 100 + (y + 399) / 400; };
  // The Julian leap years below 1582 (396 of them) plus the Gregorian ones from 1582 to year - 1,
  // taken as the difference of two Gregorian counts from 0.
  return (1582 + 3) / 4 + gregorian(year) - gregorian(1582);
}

long long MonthDays(long long year, long long from, long long to) {
  long long days = 0;
  const bool leap = IsLeap(year);
  // Gives 0 when from is past to, which DateDiff relies on when the later month is the first one
  // or the same month.
  for (long long m = from; m <= to; ++m) days += MonthLength(m, leap);
  return days;
}

int CurrentYear() {
  return platform::Today().year;
}

// A typed date taken apart; ok is false when the text cannot be read as one.
struct TypedText {
  bool ok = false;
  long day = 0, month = 0, year = 0;
  bool fullYear = false;
};

bool IsDateSeparator(char c) {
  return c == '.' || c == '/' || c == '-';
}

// The leading number of a piece as a 16-bit value; false when it does not fit.
bool PieceNumber(std::string_view piece, long& number) {
  const double value = NumericValue(piece);
  // The negated test also refuses NaN. A piece without a number reads as 0 and passes, so checking
  // the day and month ranges is left to the callers.
  if (!(value >= 0 && value <= std::numeric_limits<int16_t>::max())) return false;
  number = static_cast<long>(value);
  return true;
}

TypedText ReadTypedDate(std::string_view text) {
  TypedText t;
  std::string_view pieces[2];
  int separators = 0;
  size_t pieceStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDateSeparator(c)) {
      // A third separator makes the text unreadable; so does any character other than digits,
      // blanks and the three separators.
      if (separators == 2) return t;
      pieces[separators++] = text.substr(pieceStart, i - pieceStart);
      pieceStart = i + 1;
    } else if (!((c >= '0' && c <= '9') || c == ' ')) {
      return t;
    }
  }
  std::string_view day, month, year;
  if (separators == 0) {
    // Without separators the text is positional: "150326" gives 15, 03 and 26. In a shorter text
    // the later pieces are empty and read as 0.
    auto at = [&](size_t from, size_t count) {
      return from < text.size() ? text.substr(from, count) : std::string_view();
    };
    day = at(0, 2);
    month = at(2, 2);
    year = at(4, std::string_view::npos);
  } else if (separators == 2) {
    day = pieces[0];
    month = pieces[1];
    year = text.substr(pieceStart);
  } else {
    // Exactly one separator, as in "15/3", is refused.
    return t;
  }
  if (!PieceNumber(day, t.day) || !PieceNumber(month, t.month) || !PieceNumber(year, t.year)) {
    return t;
  }
  // Only a year piece of four or more characters after trimming counts as carrying its century:
  // "26" does not, "2026" does.
  t.fullYear = TrimBlanks(year).size() > 3;
  t.ok = true;
  return t;
}

}  // namespace

TypedDateParts& TypedDate() {
  return State().typedDate;
}

std::string PackDottedCode(std::string_view code) {
  const size_t points = static_cast<size_t>(std::count(code.begin(), code.end(), '.'));
  // A first group 6 digits wide is used only for the two code shapes of six digits, or of eleven
  // characters with at most one point.
  size_t width = ((code.size() == 6 && points == 0) || (code.size() == 11 && points <= 1)) ? 6 : 4;
  std::string digits;
  size_t start = 0;
  while (start <= code.size() && !IsBlank(code.substr(start))) {
    const size_t end = code.find('.', start);
    const double value = NumericValue(code.substr(start, end - start));
    std::string number = std::isfinite(value) ? DecimalDigits(value, 0) : std::string();
    if (number.empty()) number.push_back('0');
    // The five zeros make every group at least six characters long, so its last 6 or 4 characters
    // always exist: "45" becomes "0000045" and keeps "0045".
    number.insert(0, "00000");
    digits.append(number, number.size() - std::min(width, number.size()), std::string::npos);
    if (end == std::string_view::npos) break;
    start = end + 1;
    width = 4;
  }
  return PackDigits(digits);
}

std::string PackTypedDate(std::string_view text) {
  TypedDateParts& parts = TypedDate();
  const TypedText t = ReadTypedDate(text);
  if (!t.ok) {
    parts.typedDay = parts.typedMonth = parts.typedYear = 0;
    return PackDigits("00000000");
  }
  long year = t.year;
  // A day or month of 0 leaves the year as typed, so "000026" packs with the year 0026.
  if (t.day > 0 && t.month > 0 && !t.fullYear) {
    const int current = CurrentYear();
    // With today's year 2026, "80" becomes 2080, which is 54 years ahead, so it is moved to 1980;
    // "75" stays 2075.
    year += 100 * (current / 100);
    if (year - current > 49) {
      year -= 100;
    } else if (current - year > 50) {
      year += 100;
    }
  }
  parts.typedDay = static_cast<int16_t>(t.day);
  parts.typedMonth = static_cast<int16_t>(t.month);
  parts.typedYear = static_cast<int16_t>(year);
  return PackDigits(ZeroPad(static_cast<double>(year), 4) +
                    ZeroPad(static_cast<double>(t.month), 2) +
                    ZeroPad(static_cast<double>(t.day), 2));
}

int16_t IsBadTypedDate(std::string_view text) {
  TypedDateParts& parts = TypedDate();
  const TypedText t = ReadTypedDate(text);
  if (!t.ok) {
    parts = TypedDateParts{};
    return -1;
  }
  long year = t.year;
  if (year < 100 && !t.fullYear) {
    const int current = CurrentYear();
    year += 100 * (current / 100);
    // This window is current - 50 .. current + 50: with 2026, "76" stays 2076 and "77" becomes
    // 1977.
    if (std::labs(year - current) > 50) year -= year > current ? 100 : -100;
  }
  parts.typedDay = static_cast<int16_t>(t.day);
  parts.typedMonth = static_cast<int16_t>(t.month);
  parts.typedYear = static_cast<int16_t>(year);
  // The length is computed before the month is range-checked: MonthLength returns 30 for month 0
  // or 13, and the check below refuses those months.
  parts.typedMonthLength = static_cast<int16_t>(MonthLength(t.month, IsGregorianLeap(year)));

  // n is the date as the number yyyymmdd, so 5 to 14 October 1582 are the values strictly between
  // 15821004 and 15821015.
  const long long n = 10000LL * year + 100LL * t.month + t.day;
  if (n > 15821004 && n < 15821015) return -1;
  if (t.day < 1 || t.day > parts.typedMonthLength || t.month < 1 || t.month > 12) return -1;
  // A packed date holds four year digits; a longer year would be stored cut.
  if (year > 9999) return -1;
  return 0;
}

std::string DateDigits(std::string_view packedDate) {
  const DateParts d = SplitPackedDate(packedDate);
  if (d.day == 0 && d.month == 0) return {};
  const long long current = CurrentYear();
  std::string text = ZeroPad(d.day, 2) + ZeroPad(d.month, 2);
  // This is the window PackTypedDate uses, so the two-digit year given here reads back as the same
  // year there.
  if (d.year >= current - 50 && d.year <= current + 49) {
    text += ZeroPad(static_cast<double>(d.year % 100), 2);
  } else {
    text += ZeroPad(static_cast<double>(d.year), 4);
  }
  return text;
}

int32_t DateDiff(std::string_view first, std::string_view second, std::string_view unit) {
  // Packed dates compare in time order as bytes, so after the swap first is not the later date.
  if (CompareBytes(first, second) > 0) std::swap(first, second);
  const DateParts a = SplitPackedDate(first);
  const DateParts b = SplitPackedDate(second);
  // Clearing bit 0x20 turns a small letter into its capital; a unit of any other length selects no
  // case and gives 0.
  const char u = unit.size() == 1 ? static_cast<char>(unit[0] & ~0x20) : '\0';
  long long count = 0;
  switch (u) {
    case 'D':
      if (a.year < b.year) {
        const long long between = b.year - a.year - 1;
        // Years strictly between the two take 365 days each plus their leap days. The rest of
        // a.year counts from the start of a.month, b.year counts up to the start of b.month, and
        // the day difference corrects both ends. 31 December 2025 to 1 January 2026: 31 + 0 + (1 -
        // 31) = 1.
        count = 365 * between + LeapYearsBefore(b.year) - LeapYearsBefore(a.year + 1) +
                MonthDays(a.year, a.month, 12) + MonthDays(b.year, 1, b.month - 1);
      } else {
        // 15 March to 1 April of one year: the 31 days of March plus 1 - 15 give 17.
        count = MonthDays(a.year, a.month, b.month - 1);
      }
      count += b.day - a.day;
      break;
    case 'M':
      count = 12 * (b.year - a.year) + b.month - a.month;
      break;
    case 'A':
      count = b.year - a.year;
      // A year is counted only once the later date reaches the anniversary: 2020-05-10 to
      // 2026-05-09 gives 5.
      if (a.month > b.month || (a.month == b.month && a.day > b.day)) --count;
      break;
    default:
      break;
  }
  return static_cast<int32_t>(std::clamp<long long>(count, 0, std::numeric_limits<int32_t>::max()));
}

int16_t WeekDay(std::string_view packedDate) {
  const DateParts d = SplitPackedDate(packedDate);
  std::string januaryFirst(
      packedDate.substr(0, packedDate.size() >= 2 ? packedDate.size() - 2 : 0));
  januaryFirst += PackDigits("0101");
  // The days since 1 January of the same year; DateDiff puts the two dates in order itself.
  const long long days = DateDiff(packedDate, januaryFirst, "D");
  const long long y = d.year - 1;
  // Floor division and remainder, so that the year 0 still gives a day of the week.
  auto div = [](long long a, long long b) { return a / b - ((a % b != 0) && (a < 0)); };
  auto mod7 = [](long long a) { return ((a % 7) + 7) % 7; };
  long long weekday;
  if (CompareBytes(packedDate, PackDigits("15821005")) < 0) {
    // Before 5 October 1582 the Julian count is used, shifted by 5.
    weekday = mod7(mod7(y + div(y, 4)) + days + 5) + 1;
  } else {
    // Taken mod 7, y + y/4 - y/100 + y/400 is the weekday of 1 January counted from Monday as 0.
    // For 2026, y = 2025 gives 2516, and 2516 mod 7 = 3, so 1 January 2026 is day 4, a Thursday.
    weekday = mod7(mod7(y + div(y, 4) - div(y, 100) + div(y, 400)) + days) + 1;
  }
  return static_cast<int16_t>(weekday);
}

}  // namespace format
