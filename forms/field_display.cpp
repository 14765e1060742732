/*
 * Draws a form screen and its field values, and checks edited values before storing them, working
 * on the shared form model's screens and fields. ShowScreen draws the title and the labels, then
 * calls ShowFieldValue for each field. CheckField validates the text by the field's kind, stores
 * it through StoreFieldValue and redraws it with ShowFieldValue. Text-code fields use the same
 * padded key into the texts file both when shown and when checked, so a code CheckField accepts is
 * found again on display.
 */
#include "forms/field_display.h"

#include <string>

#include "console/colour.h"
#include "console/screen.h"
#include "format/date_text.h"
#include "format/number_mask.h"
#include "format/packed_date.h"
#include "format/text.h"
#include "forms/bound_record.h"
#include "forms/choices.h"
#include "forms/form_model.h"
#include "platform/ascii_text.h"
#include "records/record_access.h"
#include "records/record_layouts.h"
#include "session/session.h"
#include "terminal/terminal.h"

namespace forms {
namespace {

using platform::IsBlank;
using records::TextEntryRecord;

// Reads the texts file's entry for a code (key 0, equal). The code is padded with
// blanks to the key's width, as codes are stored. True when found.
bool ReadTextEntry(std::string_view code) {
  // Cutting before padding keeps the key exactly the key's width: a longer code is truncated, and
  // a shorter one gets trailing blanks.
  std::string key(code.substr(0, TextEntryRecord::code.size));
  key.resize(TextEntryRecord::code.size, ' ');
  int16_t status = 0;
  records::SeekRecord(records::kTextsFile.fileNumber, 0, key, 0, status);
  return status == 0;
}

void ShowTextCode(const FormField& f) {
  // Starts as blanks of the full description width so that a blank code, an unknown code or an
  // empty record buffer still overwrites the row below.
  std::string description(kTextDescriptionWidth, ' ');
  if (!IsBlank(f.value) && ReadTextEntry(f.value)) {
    const std::span<const char> record =
        BoundRecord(records::kTextsFile.fileNumber, TextEntryRecord::kBufferSize);
    if (!record.empty()) description = records::FieldText(record, TextEntryRecord::description);
  }
  terminal::Terminal& t = terminal::CurrentTerminal();
  // The cursor is read before printing so the description lands one row down, in the same column
  // as the code.
  const int16_t row = t.CursorRow();
  const int16_t column = t.CursorColumn();
  console::Print(f.value);
  t.MoveCursor(static_cast<int16_t>(row + 1), column);
  console::Print(description);
}

void ShowMultiRow(const FormField& f) {
  terminal::Terminal& t = terminal::CurrentTerminal();
  const int16_t row = t.CursorRow();
  const int16_t column = t.CursorColumn();
  // ShowFieldValue calls this only when lineWidth is non-zero. Example: a 25-character value with
  // lineWidth 10 prints 10, 10 and 5 characters on three rows.
  const size_t step = static_cast<size_t>(f.lineWidth);
  int16_t r = row;
  for (size_t at = 0; at < f.value.size(); at += step, ++r) {
    t.MoveCursor(r, column);
    console::Print(std::string_view(f.value).substr(at, step));
  }
}

void ShowChoice(const FormField& f) {
  for (const ChoiceItem& item : ParseChoices(f.choices)) {
    // Only an exact match of the stored, blank-padded value with a choice code is shown; with no
    // match nothing is printed.
    if (item.code != f.value) continue;
    std::string text(item.description);
    // Padding to width plus extraWidth overwrites a longer description drawn earlier, and a longer
    // description is cut.
    text.resize(static_cast<size_t>(f.width) + static_cast<size_t>(f.extraWidth), ' ');
    console::Print(text);
    return;
  }
}

}  // namespace

void ShowScreen(int16_t screen) {
  const Screen* s = FindScreen(screen);
  if (s == nullptr) return;
  const std::string& title = session::Session().menuTitle;
  // 41 - length / 2, halves to the even neighbour.
  const long half = static_cast<long>(title.size()) / 2;
  // Example: an 11-character title gives half 5; size and half are both odd, so the offset is 6
  // and the column is 35. A 10-character title gives offset 5 and column 36. std::max keeps a very
  // long title at column 1.
  const long offset = (title.size() % 2 == 0 || half % 2 == 0) ? half : half + 1;
  console::SetColour("rh");
  terminal::CurrentTerminal().MoveCursor(1, static_cast<int16_t>(std::max(1L, 41 - offset)));
  console::Print(title);
  console::SetColour("n");
  // Fields are 1-based, and labels are drawn in "n" before the colour switches to "h" for values.
  for (int16_t i = 1; i <= s->fieldCount; ++i) {
    const FormField& f = s->fields[static_cast<size_t>(i)];
    console::LocateInWindow(f.row, f.column);
    console::Print(f.label);
  }
  console::SetColour("h");
  for (int16_t i = 1; i <= s->fieldCount; ++i) ShowFieldValue(screen, i);
}

void ShowFieldValue(int16_t screen, int16_t field) {
  const FormField* f = FindField(screen, field);
  if (f == nullptr) return;
  // The cursor moves past the label before the hidden check, so a hidden field still places the
  // cursor there.
  console::LocateInWindow(f->row, static_cast<int16_t>(f->column + f->label.size()));
  if (f->flags & kFlagHidden) return;
  // Computed for every kind, but only the number and amount kinds use it.
  const double number = format::NumericValue(f->value);
  switch (f->kind) {
    case kKindDate:
      console::Print(format::DateText(format::PackTypedDate(f->value), 0, "dma"));
      return;
    case kKindSmallNumber:
      console::Print(format::FormatMask("ZZ9", number));
      return;
    case kKindTwoDigits:
    case kKindOneTo99:
      console::Print(format::FormatMask("Z9", number));
      return;
    case kKindAmount:
      console::Print(format::AmountText("Z,ZZZ,ZZZ,ZZ9", number));
      return;
    case kKindTextCode:
      ShowTextCode(*f);
      return;
    default:
      break;
  }
  // For the other kinds a choice list takes precedence over a line width, and a field with neither
  // prints its value as stored.
  if (!f->choices.empty()) {
    ShowChoice(*f);
  } else if (f->lineWidth != 0) {
    ShowMultiRow(*f);
  } else {
    console::Print(f->value);
  }
}

int16_t CheckField(int16_t screen, std::string_view text, int16_t field, int16_t key) {
  (void)key;
  FormField* f = FindField(screen, field);
  if (f == nullptr) return -1;
  std::string stored(text);
  bool refused = false;
  switch (f->kind) {
    case kKindDate:
      // A blank date is replaced by the session date's digits before the check, and those digits
      // are what get stored.
      if (IsBlank(stored)) stored = format::DateDigits(session::Session().sessionDate);
      refused = format::IsBadTypedDate(stored) != 0;
      break;
    case kKindSmallNumber:
    case kKindTwoDigits:
      refused = format::IsBadNumberText(stored, "") != 0;
      break;
    case kKindAmount:
      refused = format::IsBadAmountText(stored, 1, 2000000000, 0) != 0;
      break;
    case kKindOneTo99:
      refused = format::IsBadAmountText(stored, 1, 99, 0) != 0;
      break;
    case kKindTextCode:
      // A blank code is accepted and stored as blanks without a lookup; otherwise it is folded
      // first, so the lookup and the stored value use the same text.
      if (!IsBlank(stored)) {
        stored = format::FoldText(stored);
        refused = !ReadTextEntry(stored);
      }
      break;
    default:
      break;
  }
  if (refused) return -1;
  // StoreFieldValue cuts or pads to the field width; the redraw then shows the accepted value at
  // the field's place in the current colour.
  StoreFieldValue(*f, stored);
  ShowFieldValue(screen, field);
  return 0;
}

}  // namespace forms
