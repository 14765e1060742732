// Feeds arbitrary masks, numbers, typed dates, packed dates and paragraphs to the
// formatting calls and checks the shapes they promise (a mask's length, a packed
// date's size, a day of the week in 1 .. 7). Any crash, hang or sanitizer report is
// a fault.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "format/date_text.h"
#include "format/format_state.h"
#include "format/number_mask.h"
#include "format/packed_date.h"
#include "format/text.h"
#include "format/words.h"
#include "platform/clock.h"
#include "session/session.h"

namespace {

// Aborts on a failed check, so libFuzzer keeps the input that caused it.
void Check(bool condition) {
  if (!condition) std::abort();
}

// Draws a double in one of four ways so that whole numbers, two-decimal amounts and raw bit
// patterns all reach the calls; case 2 turns the int32 12345 into 123.45.
double AnyDouble(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return in.ConsumeFloatingPoint<double>();
    case 1:
      return static_cast<double>(in.ConsumeIntegral<int32_t>());
    case 2:
      return in.ConsumeIntegral<int32_t>() / 100.0;
    default: {
      double value = 0;
      // When fewer than 8 bytes are left, the string comes back shorter, the copy is skipped and 0
      // is returned.
      const std::string bytes = in.ConsumeBytesAsString(sizeof value);
      if (bytes.size() == sizeof value) __builtin_memcpy(&value, bytes.data(), sizeof value);
      return value;  // any bit pattern: NaN, infinities, denormals
    }
  }
}

// The last entry is three spaces, so the calls also meet a language code that matches none of the
// others.
const char* kLanguages[] = {"CAT", "SPA", "GLG", "OCI", "   "};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Today is fixed so that results which depend on the clock repeat for the same input.
  platform::SetToday(platform::CalendarDate{2026, 3, 15});
  session::Session().languageCode = kLanguages[in.ConsumeIntegralInRange<int>(0, 4)];
  // FoldAccents returns a reference to state the calls share; it is drawn for each input and set
  // back to false at the end.
  format::FoldAccents() = in.ConsumeBool();

  switch (in.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: {
      const std::string mask = in.ConsumeRandomLengthString(255);
      Check(format::FormatMask(mask, AnyDouble(in)).size() == mask.size());
      break;
    }
    case 1: {
      format::SetCurrency(in.ConsumeRandomLengthString(8));
      const std::string picture = in.ConsumeRandomLengthString(255);
      Check(format::AmountText(picture, AnyDouble(in)).size() == picture.size());
      break;
    }
    case 2: {
      const double value = AnyDouble(in);
      format::PlainNumberText(value, in.ConsumeRandomLengthString(16));
      const int16_t width = in.ConsumeIntegral<int16_t>();
      // Negative widths count as 0 before the size_t cast, so width -5 must give an empty string
      // and width 7 a seven-character one.
      Check(format::ZeroPad(value, width).size() == static_cast<size_t>(width > 0 ? width : 0));
      break;
    }
    case 3: {
      const std::string text = in.ConsumeRandomLengthString(64);
      const double minimum = AnyDouble(in);
      const double maximum = AnyDouble(in);
      const int16_t badNumber = format::IsBadNumberText(text, in.ConsumeRandomLengthString(4));
      Check(badNumber == 0 || badNumber == -1);
      const int16_t badAmount =
          format::IsBadAmountText(text, minimum, maximum, in.ConsumeIntegral<int16_t>());
      Check(badAmount == 0 || badAmount == -1);
      format::NumericValue(text);
      break;
    }
    case 4: {
      const std::string text = in.ConsumeRandomLengthString(64);
      format::PackDottedCode(text);
      // The packed size must hold even for text that is no date; the parts from TypedDate are
      // checked only when IsBadTypedDate returns 0, with the day bounded by the month length they
      // carry.
      Check(format::PackTypedDate(text).size() == format::kPackedDateSize);
      if (format::IsBadTypedDate(text) == 0) {
        const format::TypedDateParts parts = format::TypedDate();
        Check(parts.typedDay >= 1 && parts.typedDay <= parts.typedMonthLength);
        Check(parts.typedMonth >= 1 && parts.typedMonth <= 12);
        Check(parts.typedYear >= 0 && parts.typedYear <= 9999);
      }
      break;
    }
    case 5: {
      const std::string first = in.ConsumeRandomLengthString(8);
      const std::string second = in.ConsumeRandomLengthString(8);
      format::DateDigits(first);
      // Whatever the two strings hold, DateDiff must not go negative and WeekDay must stay in 1 ..
      // 7.
      Check(format::DateDiff(first, second, in.ConsumeRandomLengthString(2)) >= 0);
      const int16_t day = format::WeekDay(first);
      Check(day >= 1 && day <= 7);
      break;
    }
    case 6: {
      const std::string date = in.ConsumeRandomLengthString(8);
      const int16_t mode = in.ConsumeIntegral<int16_t>();
      format::DateText(date, mode, in.ConsumeRandomLengthString(8));
      break;
    }
    case 7: {
      const double value = AnyDouble(in);
      format::AmountInWords(value, in.ConsumeRandomLengthString(2));
      break;
    }
    case 8: {
      // Negative indents and widths are in range so that the layout meets them too.
      const int16_t indent = in.ConsumeIntegralInRange<int16_t>(-1000, 1000);
      const int16_t width = in.ConsumeIntegralInRange<int16_t>(-10, 1000);
      const std::string align = in.ConsumeRandomLengthString(2);
      std::string text = in.ConsumeRemainingBytesAsString();
      bool plain = true;
      // plain stays true only when no byte is below 32, so text with CR, LF or other control bytes
      // is left out of the width check.
      for (unsigned char c : text) plain = plain && c >= 32;
      const bool padded =
          !align.empty() && std::string("ELINDRCelindrc").find(align[0]) != std::string::npos;
      // LayoutText rewrites text in place; with width 10 the result must be 0, 10, 20 ...
      // characters long, so 35 would abort.
      format::LayoutText(text, indent, width, align);
      // Padded lines are all exactly width characters wide.
      if (plain && padded && width > 0) Check(text.size() % static_cast<size_t>(width) == 0);
      break;
    }
    default: {
      const std::string text = in.ConsumeRandomLengthString(256);
      // FoldText must keep the length, and IsAllChar answers 0 or -1 for any int16 character, even
      // one beyond a byte.
      Check(format::FoldText(text).size() == text.size());
      const int16_t all = format::IsAllChar(text, in.ConsumeIntegral<int16_t>());
      Check(all == 0 || all == -1);
      format::NameDisplayOrder(text);
      break;
    }
  }
  format::FoldAccents() = false;
  return 0;
}
