/*
 * Edits one form field in place on the console. The field is either a text field that may wrap
 * over several rows, or, when the input state carries a choice list, a field that cycles through
 * coded items shown by their description. EditLine positions the field, builds an Editor over the
 * caller's string and loops: it redraws when a step asked for it, shows the cursor, waits for a
 * key or mouse click and applies it. On a leaving key it translates the key through the active key
 * lists and hands it back. The text keeps its size throughout, since inserts drop a trailing blank
 * and deletes add one, and EditCursor, WordLeft and WordRight are exported position helpers the
 * loop also uses.
 */
#include "forms/line_editor.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "console/colour.h"
#include "console/screen.h"
#include "format/text.h"
#include "forms/choices.h"
#include "forms/keys.h"
#include "terminal/clipboard.h"
#include "terminal/key_codes.h"
#include "terminal/terminal.h"

namespace forms {

using namespace terminal::key_codes;

namespace {

// Longest text the editor works on; positions stay within 16 bits.
constexpr size_t kMaxEditLength = 32000;

// strchr also matches the delimiter string's terminating NUL, so a NUL character has to be
// excluded separately.
bool IsDelimiter(char c) {
  return std::strchr(kWordDelimiters, c) != nullptr && c != '\0';
}

// True when the key is in the input state's active key list; EditLine asks this before turning
// Enter into End.
bool Accepted(int16_t key) {
  const std::vector<int16_t>& keys = Input().activeKeys;
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Working state of one EditLine call; text is the caller's string, edited in place, and only its
// first length characters are treated as the field.
struct Editor {
  Editor(int16_t r, int16_t c, std::string& t) : row(r), column(c), text(t) {}

  int16_t row = 1;
  int16_t column = 1;
  int16_t lineWidth = 1;
  std::string& text;
  int16_t length = 0;  // L
  // Cursor position, 1-based; length + 1 means just past the last character.
  int16_t position = 1;
  std::vector<ChoiceItem> items;
  size_t current = 0;  // current item of a choice field
  // Width of the description area of a choice field, capped at 255 by EditLine; the right arrow
  // sits just past it.
  int16_t widest = 0;
  std::string choiceList;  // owns the texts items point into

  bool Choice() const { return !items.empty(); }

  // Rows the field covers, rounded up and at least one: length 25 at lineWidth 10 gives (25 + 9) /
  // 10 = 3.
  int16_t Rows() const {
    return static_cast<int16_t>(std::max(1, (length + lineWidth - 1) / lineWidth));
  }

  void Draw() {
    if (Choice()) {
      const ChoiceItem& item = items[current];
      // The code is cut or blank-padded to exactly length characters, so the replace leaves the
      // text's size unchanged.
      std::string code(item.code.substr(0, static_cast<size_t>(length)));
      code.resize(static_cast<size_t>(length), ' ');
      text.replace(0, static_cast<size_t>(length), code);
      // The description is padded to widest so a shorter one covers a longer one drawn before it.
      std::string description(item.description.substr(0, static_cast<size_t>(widest)));
      description.resize(static_cast<size_t>(widest), ' ');
      console::LocateInWindow(row, column);
      console::Print(description);
      return;
    }
    const int16_t mask = Input().maskChar;
    for (int16_t r = 0; r < Rows(); ++r) {
      // Each row's slice starts at r times lineWidth and the last row holds only the remainder:
      // length 25, lineWidth 10, row 2 takes 5 characters.
      const size_t at = static_cast<size_t>(r) * static_cast<size_t>(lineWidth);
      if (at >= static_cast<size_t>(length) && r > 0) break;
      std::string slice = text.substr(
          at, std::min<size_t>(static_cast<size_t>(lineWidth),
                               static_cast<size_t>(length) - std::min<size_t>(at, length)));
      // With a mask character set, every shown character is replaced by it while the text itself
      // stays as typed.
      if (mask != 0) slice.assign(slice.size(), static_cast<char>(mask));
      console::LocateInWindow(static_cast<int16_t>(row + r), column);
      console::Print(slice);
    }
  }

  void PlaceCursor() {
    int16_t r = 0;
    int16_t c = 0;
    EditCursor(row, column, lineWidth, length, position, r, c);
    console::LocateInWindow(r, c);
  }

  // A choice field has no text cursor, so it is hidden; otherwise the cursor's height shows the
  // mode, half in insert and full in overwrite.
  void ShowCursor(bool insert) {
    terminal::Terminal& t = terminal::CurrentTerminal();
    if (Choice()) {
      t.ShowCursor(false);
      return;
    }
    PlaceCursor();
    t.SetCursorHeight(insert ? terminal::CursorHeight::kHalf : terminal::CursorHeight::kFull);
    t.ShowCursor(true);
  }

  // Removes the character at position (1-based); a blank enters at the end.
  void DeleteAt(int16_t at) {
    if (at < 1 || at > length) return;
    text.erase(static_cast<size_t>(at - 1), 1);
    // Inserting a blank at length - 1 after the erase keeps the text's size: deleting at 2 in "abc
    // " gives "ac  ".
    text.insert(static_cast<size_t>(length - 1), 1, ' ');
  }

  // Length without trailing blanks; End uses it to land just after the last non-blank character.
  int16_t TrimmedLength() const {
    int16_t n = length;
    while (n > 0 && text[static_cast<size_t>(n - 1)] == ' ') --n;
    return n;
  }

  // A click on the field; true when it leaves.
  bool Click(int16_t& key) {
    // Clicks arrive packed as -(100 * column + row), so row 5, column 12 comes as -1205 and
    // decodes back to row 5, column 12.
    const int16_t clickRow = static_cast<int16_t>((-key) % 100);
    const int16_t clickColumn = static_cast<int16_t>((-key) / 100);
    // Field origin in screen coordinates, the same frame as the click.
    const int16_t firstRow = static_cast<int16_t>(console::WindowFirstRow() + row - 1);
    const int16_t firstColumn = static_cast<int16_t>(console::WindowFirstColumn() + column - 1);
    // In a choice field only the field's row counts; a click on the left or right arrow becomes
    // that arrow key, one on the description becomes 0.
    if (Choice()) {
      const int16_t left = static_cast<int16_t>(firstColumn - 1);
      const int16_t right = static_cast<int16_t>(firstColumn + widest);
      if (clickRow != firstRow || clickColumn < left || clickColumn > right) return true;
      key = clickColumn == left ? kKeyLeft : clickColumn == right ? kKeyRight : 0;
      return false;
    }
    // Every row the field covers counts, its last one too when it is not full.
    if (clickRow < firstRow || clickRow >= firstRow + Rows() || clickColumn < firstColumn ||
        clickColumn >= firstColumn + lineWidth) {
      return true;
    }
    // On the second field row at the fourth column with lineWidth 10 this gives 1 * 10 + 3 + 1 =
    // 14; a click past the end lands just after the last character.
    const int p = (clickRow - firstRow) * lineWidth + (clickColumn - firstColumn) + 1;
    position = static_cast<int16_t>(std::min<int>(p, length + 1));
    key = 0;
    return false;
  }

  // Jumps to the next item after the current one, wrapping round, whose description starts with
  // the typed character, compared with accents folded. Repeating a letter steps through every item
  // with that initial, and with no match current stays. The global folding flag is switched off
  // again before returning.
  void Search(uint8_t typed) {
    format::FoldAccents() = true;
    const std::string wanted = format::FoldText(std::string(1, static_cast<char>(typed)));
    const size_t n = items.size();
    for (size_t step = 1; step <= n; ++step) {
      const size_t i = (current + step) % n;
      if (items[i].description.empty()) continue;
      if (format::FoldText(items[i].description.substr(0, 1)) == wanted) {
        current = i;
        break;
      }
    }
    format::FoldAccents() = false;
  }

  // Pastes the clipboard over the text from the cursor on: bytes below 32, 127 and 255 are
  // dropped, blanks at both ends trimmed, and the rest cut to the room left, so the size never
  // changes. With length 10 and position 8, "hello" writes "hel" into positions 8 to 10.
  void Paste() {
    std::string clip;
    for (char c : terminal::ClipboardText()) {
      const uint8_t b = static_cast<uint8_t>(c);
      if (b < 32 || b == 127 || b == 255) continue;
      clip.push_back(c);
    }
    const size_t first = clip.find_first_not_of(' ');
    if (first == std::string::npos) return;
    clip = clip.substr(first, clip.find_last_not_of(' ') - first + 1);
    // With the cursor past the end there is no room to paste into.
    if (position > length) return;
    const size_t at = static_cast<size_t>(position - 1);
    const size_t n = std::min(clip.size(), static_cast<size_t>(length) - at);
    text.replace(at, n, clip.substr(0, n));
  }
};

}  // namespace

// Screen row and column of a position in a field wrapped at lineWidth; a lineWidth under 1 means
// one row. A cursor just past a field that fills its last row exactly stays at that row's end: row
// 3, column 5, width 10, length 20, position 21 gives row 4, column 15 rather than row 5, column
// 5.
void EditCursor(int16_t row, int16_t column, int16_t lineWidth, int16_t length, int16_t position,
                int16_t& cursorRow, int16_t& cursorColumn) {
  if (lineWidth < 1) lineWidth = static_cast<int16_t>(length + 1);
  cursorRow = static_cast<int16_t>(row + (position - 1) / lineWidth);
  cursorColumn = static_cast<int16_t>(column + (position - 1) % lineWidth);
  if (position == length + 1 && cursorColumn == column && position > 1) {
    cursorRow = static_cast<int16_t>(cursorRow - 1);
    cursorColumn = static_cast<int16_t>(column + lineWidth);
  }
}

// Start of the word left of the cursor: the scan begins at the character before the cursor and
// stops where a delimiter precedes a word character, so "ab cd" at position 5 gives 4.
int16_t WordLeft(const std::string& text, int16_t position) {
  if (position < 2) return 1;
  const auto at = [&](int16_t i) { return text[static_cast<size_t>(i - 1)]; };
  bool inside = !IsDelimiter(at(static_cast<int16_t>(position - 1)));
  int16_t l = static_cast<int16_t>(position - 1);
  for (; l >= 1; --l) {
    const bool word = !IsDelimiter(at(l));
    if (word != inside) {
      inside = !inside;
      if (!inside) {
        position = static_cast<int16_t>(l + 1);
        break;
      }
    }
  }
  if (l <= 1) position = 1;
  return position;
}

// Start of the next word: the first word character that follows a delimiter after the cursor, or
// length + 1 when none does; "ab cd" from position 1 gives 4.
int16_t WordRight(const std::string& text, int16_t position) {
  const int16_t length = static_cast<int16_t>(std::min(text.size(), kMaxEditLength));
  if (position > length) return static_cast<int16_t>(length + 1);
  const auto at = [&](int16_t i) { return text[static_cast<size_t>(i - 1)]; };
  bool onDelimiter = IsDelimiter(at(position));
  for (int16_t l = static_cast<int16_t>(position + 1); l <= length; ++l) {
    if (IsDelimiter(at(l)) != onDelimiter) {
      onDelimiter = !onDelimiter;
      if (!onDelimiter) return l;
    }
  }
  return static_cast<int16_t>(length + 1);
}

void EditLine(int16_t& row, int16_t& column, int16_t& lineWidth, std::string& text,
              int16_t& position, int16_t& key) {
  terminal::Terminal& terminal = terminal::CurrentTerminal();
  // Row and column of 0 are taken from the terminal's cursor, made window-relative, and written
  // back through the references like position.
  if (row == 0) {
    row = static_cast<int16_t>(terminal.CursorRow() - console::WindowFirstRow() + 1);
  }
  if (column == 0) {
    column = static_cast<int16_t>(terminal.CursorColumn() - console::WindowFirstColumn() + 1);
  }
  Editor e(row, column, text);
  // Length is capped at kMaxEditLength so every position fits int16_t.
  e.length = static_cast<int16_t>(std::min(text.size(), kMaxEditLength));
  // A lineWidth of 0 or less makes the field one row of length + 1 columns, room for the cursor
  // past the end, and is written back to the caller.
  if (lineWidth <= 0) lineWidth = static_cast<int16_t>(e.length + 1);
  e.lineWidth = lineWidth;
  e.position = std::clamp<int16_t>(position, 1, static_cast<int16_t>(e.length + 1));
  e.choiceList = Input().choiceList;
  // Parsing must follow the copy: the items are taken from e.choiceList, not from the input state.
  e.items = ParseChoices(e.choiceList);
  if (e.Choice()) {
    e.widest = static_cast<int16_t>(std::min<size_t>(WidestDescription(e.items), 255));
    // The field's current code picks the starting item; with no match the first item stays
    // current.
    const std::string_view current = std::string_view(text).substr(0, e.length);
    for (size_t i = 0; i < e.items.size(); ++i) {
      if (e.items[i].code == current) {
        e.current = i;
        break;
      }
    }
    // The arrows go one column before the field and one past the description; they are blanked
    // again on return.
    console::LocateInWindow(row, static_cast<int16_t>(column - 1));
    console::Print("\x11");  // ◄
    console::LocateInWindow(row, static_cast<int16_t>(column + e.widest));
    console::Print("\x10");  // ►
  }
  console::SetColour("u");

  bool redraw = true;
  for (;;) {
    if (redraw) e.Draw();
    redraw = false;
    // Insert mode is the terminal's global toggle, read on every pass and written back when Insert
    // is pressed, so it carries from field to field.
    bool insert = terminal::InsertToggle();
    e.ShowCursor(insert);
    int16_t k = 0;
    for (;;) {
      int16_t button = 0;
      int16_t mouseRow = 0;
      int16_t mouseColumn = 0;
      GetKey(k, button, mouseRow, mouseColumn);
      // Insert never leaves the inner wait: it only switches mode and reshapes the cursor.
      if (k == kKeyInsert) {
        insert = !insert;
        terminal::SetInsertToggle(insert);
        e.ShowCursor(insert);
        continue;
      }
      // A click without a key is packed into a negative key that Click decodes; a zero key without
      // a button is ignored and the wait repeats.
      if (k == 0 && button != 0) {
        k = static_cast<int16_t>(-(100 * mouseColumn + mouseRow));
      }
      if (k != 0) break;
    }
    // The cursor stays hidden while the key is handled; ShowCursor shows it again on the next
    // pass.
    terminal.ShowCursor(false);

    bool leave = false;
    // A negative key is a click: outside the field it leaves with the click code, inside it
    // becomes a position or an arrow key handled below.
    if (k < 0) leave = e.Click(k);
    if (!leave) {
      const bool printable = (k >= 32 && k <= 126) || (k >= 128 && k <= 254);
      if (e.Choice()) {
        const size_t n = e.items.size();
        // A typed character searches by initial, Space steps forward like Right, and Left and
        // Right wrap round the item list.
        if (printable && k != ' ') {
          e.Search(static_cast<uint8_t>(k));
          redraw = true;
        } else if (k == kKeyLeft) {
          e.current = e.current == 0 ? n - 1 : e.current - 1;
          redraw = true;
        } else if (k == kKeyRight || k == ' ') {
          e.current = (e.current + 1) % n;
          redraw = true;
        } else if (k == kKeyHome) {
          e.position = 1;
        } else if (k == kKeyEnd) {
          e.position = static_cast<int16_t>(e.TrimmedLength() + 1);
        } else if (k == kKeyCtrlC) {
          terminal::SetClipboardText(e.items[e.current].description);
        } else if (k == kKeyBackspace || k == kKeyDelete || k == kKeyCtrlHome || k == kKeyCtrlY ||
                   k == kKeyCtrlV) {
          // ignored in a choice field
        } else {
          leave = true;
        }
      } else if (printable) {
        const size_t at = static_cast<size_t>(e.position - 1);
        if (insert) {
          // Insert needs a trailing blank to give up: the last character is dropped and the key
          // inserted at the cursor, so "ab  " with the cursor at 2 and x typed becomes "axb "; a
          // full field ignores the key.
          if (e.length > 0 && text[static_cast<size_t>(e.length - 1)] == ' ' &&
              e.position <= e.length) {
            text.erase(static_cast<size_t>(e.length - 1), 1);
            text.insert(at, 1, static_cast<char>(k));
            ++e.position;
            redraw = true;
          }
        } else if (e.position <= e.length) {
          text[at] = static_cast<char>(k);
          ++e.position;
          redraw = true;
        }
      } else {
        switch (k) {
          case kKeyLeft:
            if (e.position > 1) --e.position;
            break;
          case kKeyRight:
            if (e.position <= e.length) ++e.position;
            break;
          case kKeyBackspace:
            // Backspace steps back first and then deletes the character now under the cursor.
            if (e.position > 1) {
              --e.position;
              e.DeleteAt(e.position);
              redraw = true;
            }
            break;
          case kKeyDelete:
            if (e.position <= e.length) {
              e.DeleteAt(e.position);
              redraw = true;
            }
            break;
          case kKeyHome:
            e.position = 1;
            break;
          case kKeyEnd:
            e.position = static_cast<int16_t>(e.TrimmedLength() + 1);
            break;
          case kKeyCtrlHome:
          case kKeyCtrlY:
            // Blanks the whole field while keeping its size, and puts the cursor at the start.
            text.replace(0, static_cast<size_t>(e.length), static_cast<size_t>(e.length), ' ');
            e.position = 1;
            redraw = true;
            break;
          case kKeyUp:
          case kKeyShiftTab:
            // Up moves one row when there is one above; from the first row it leaves the field, as
            // Shift+Tab does.
            if (e.position > e.lineWidth) {
              e.position = static_cast<int16_t>(e.position - e.lineWidth);
            } else {
              leave = true;
            }
            break;
          case kKeyDown:
            // Down moves only when the result stays at most length + 1: with length 25 and width
            // 10, position 16 goes to 26 but 17 leaves.
            if (e.position <= e.length + 1 - e.lineWidth) {
              e.position = static_cast<int16_t>(e.position + e.lineWidth);
            } else {
              leave = true;
            }
            break;
          case kKeyCtrlLeft:
            // Word moves leave the field when there is nowhere to go: Ctrl+Left at position 1,
            // Ctrl+Right past the end.
            if (e.position > 1) {
              e.position = WordLeft(text.substr(0, static_cast<size_t>(e.length)), e.position);
            } else {
              leave = true;
            }
            break;
          case kKeyCtrlRight:
            if (e.position <= e.length) {
              e.position = WordRight(text.substr(0, static_cast<size_t>(e.length)), e.position);
            } else {
              leave = true;
            }
            break;
          case kKeyCtrlC: {
            // Copies the field with blanks trimmed at both ends; an all-blank field copies an
            // empty text.
            const std::string_view t = std::string_view(text).substr(0, e.length);
            const size_t first = t.find_first_not_of(' ');
            terminal::SetClipboardText(first == std::string_view::npos
                                           ? std::string_view()
                                           : t.substr(first, t.find_last_not_of(' ') - first + 1));
            break;
          }
          case kKeyCtrlV:
            e.Paste();
            redraw = true;
            break;
          default:
            leave = true;
            break;
        }
      }
    }
    if (!leave) continue;

    // Return steps: the editor's own translations, then the key lists.
    if (k == kKeyShiftTab) {
      k = kKeyUp;
    } else if (k == kKeyTab) {
      k = kKeyEnter;
    } else if (k == kKeyEnter && Accepted(kKeyEnd)) {
      k = kKeyEnd;
    } else if (k == kKeyCtrlF4 || k == kKeyAltF4) {
      k = kKeyEsc;
    }
    const InputState& in = Input();
    // A listed key is returned as keyTranslation's entry at the same index; an unlisted key of 0
    // or more is dropped and editing goes on, while an unlisted click code is returned as it is.
    // With no list every leaving key is returned untranslated.
    if (!in.activeKeys.empty()) {
      const auto found = std::find(in.activeKeys.begin(), in.activeKeys.end(), k);
      if (found != in.activeKeys.end()) {
        k = in.keyTranslation[static_cast<size_t>(found - in.activeKeys.begin())];
      } else if (k >= 0) {
        redraw = true;  // not accepted here: dropped
        continue;
      }
    }
    key = k;
    break;
  }

  // The arrows are blanked, the position handed back and the cursor parked at the field's start.
  console::SetColour("h");
  if (e.Choice()) {
    console::LocateInWindow(row, static_cast<int16_t>(column - 1));
    console::Print(" ");
    console::LocateInWindow(row, static_cast<int16_t>(column + e.widest));
    console::Print(" ");
  }
  position = e.position;
  console::LocateInWindow(row, column);
}

}  // namespace forms
