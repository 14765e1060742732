/*
 * RunScreen draws one screen, in a window of its own when box[0] is nonzero, and walks its
 * editable fields. For each field it calls HandleField and turns the returned key into a move, a
 * descent into a linked screen or an exit. HandleField saves and replaces the key lists, runs the
 * line editor, and answers F1 with help and F4 with RunLookups. Entries go through CheckField, and
 * a refused one beeps and is edited again. RunnerState is shared with the module's hooks: the text
 * being edited and its screen and field, a depth count that bounds recursion, and leftAtScreen,
 * which lets a chain left with PgUp / PgDn be re-entered at the screen that was left. When a
 * screen is about to end, the installed hook can send the operator back into its fields.
 */
#include "forms/form_runner.h"

#include <cstdlib>
#include <string_view>

#include "console/colour.h"
#include "console/help.h"
#include "console/screen.h"
#include "console/window_stack.h"
#include "format/text.h"
#include "forms/field_display.h"
#include "forms/form_model.h"
#include "forms/keys.h"
#include "forms/line_editor.h"
#include "forms/lookup.h"
#include "platform/ascii_text.h"
#include "session/session.h"
#include "terminal/key_codes.h"

namespace forms {

using namespace terminal::key_codes;

namespace {

using platform::IsBlank;

// Returns 0, so every screen ends with the key that ended it.
int16_t DefaultHook(int16_t& screen, int16_t& key) {
  (void)screen;
  (void)key;
  return 0;
}

// A function-local static, so an installed hook stays in force for every later RunScreen.
RunScreenHookFunction& Hook() {
  static RunScreenHookFunction hook = DefaultHook;
  return hook;
}

// A 16-bit number as the 2-byte text kept on the value stack.
std::string Int16Text(int16_t n) {
  // Low byte first: 258 becomes the bytes 2, 1, and -1 becomes 0xFF, 0xFF.
  const uint16_t u = static_cast<uint16_t>(n);
  return std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}
int16_t TextInt16(std::string_view t) {
  // A value shorter than two bytes reads as 0.
  if (t.size() < 2) return 0;
  return static_cast<int16_t>(static_cast<uint8_t>(t[0]) | (static_cast<uint8_t>(t[1]) << 8));
}

// Keys with which a linked screen hands the end of the chain back.
bool EndsChain(int16_t key) {
  return key == kKeyPageUp || key == kKeyPageDown || key == kKeyEnd || key == kKeyAccept ||
         key == kKeyEnter || key == kKeyDown || key == kKeyUp;
}

int16_t NextScreenOf(int16_t screen) {
  const Screen* s = FindScreen(screen);
  return s == nullptr ? 0 : s->nextScreen;
}

bool DisplayOnly(int16_t screen, int16_t field) {
  const FormField* f = FindField(screen, field);
  return f == nullptr || (f->flags & kFlagDisplayOnly) != 0;
}

// F4 on a field with a lookup: windows until one ends without a choice or the
// module's hook has taken the choice. Returns the key to dispatch.
int16_t RunLookups(int16_t x, int16_t s, int16_t lookup) {
  // An unknown screen x counts as having no fields.
  const Screen* sc = FindScreen(x);
  for (;;) {
    int16_t lk = lookup;
    int16_t result = 0;
    // A nonzero result ends the loop with key 0, which keeps the runner on field s.
    LookupWindow(lk, result);
    if (result != 0) return 0;
    // Field and lookup numbers are pushed around the hook call and popped in reverse order. When
    // the hook clears lookupVar, the lookup now on top of the stack is opened again.
    console::PushValue(Int16Text(s));
    console::PushValue(Int16Text(lookup));
    int16_t lookupVar = lookup;
    int16_t screenVar = x;
    int16_t fieldVar = s;
    CurrentLookupHooks().accept(lookupVar, screenVar, fieldVar);
    if (lookupVar == 0) {
      lookup = TextInt16(console::PopValue());
      console::PopValue();
      continue;
    }
    console::PopValue();
    // The field read back decides the key. If it is still s, the cursor moves Down, or Enter when
    // s is the last field of a screen with no continuation. Otherwise it stays, unless s is
    // display-only and not last.
    const int16_t field = TextInt16(console::PopValue());
    const int16_t fieldCount = sc == nullptr ? 0 : sc->fieldCount;
    if (field == s) {
      return (s == fieldCount && NextScreenOf(x) == 0) ? kKeyEnter : kKeyDown;
    }
    return (s < fieldCount && DisplayOnly(x, s)) ? kKeyDown : 0;
  }
}

// Handles field s of screen x and returns the key that left it.
int16_t HandleField(int16_t x, int16_t s, int16_t key, int16_t& first, int16_t& last) {
  const Screen* sc = FindScreen(x);
  FormField* fp = FindField(x, s);
  // A missing screen or field hands the key back unchanged.
  if (sc == nullptr || fp == nullptr) return key;
  // Saves the caller's key lists, empties them and accepts the screen's keys plus 3b00, through
  // which F1 is added. The "-" at the end restores the caller's lists.
  SetKeyList("+ea", sc->keyList + ",3b00");
  const FormField& f = *fp;
  // The value follows the label: column 5 with the label "Name: " puts the value at column 11.
  const int16_t valueColumn = static_cast<int16_t>(f.column + f.label.size());
  const bool hidden = (f.flags & kFlagHidden) != 0;
  const bool editable = (f.flags & kFlagDisplayOnly) == 0;
  // From-blanks and hidden fields start editing from blanks rather than the stored value.
  std::string text = (f.flags & (kFlagFromBlanks | kFlagHidden))
                         ? std::string(static_cast<size_t>(f.width), ' ')
                         : f.value;
  if (hidden) SetKeyList("h", "");
  const std::string extra(static_cast<size_t>(f.extraWidth), ' ');
  if (!extra.empty() && editable) {
    console::LocateInWindow(f.row, static_cast<int16_t>(valueColumn + f.width));
    console::Print(extra);
  }
  // Display-only fields skip the loop and return the incoming key. Otherwise the loop repeats only
  // while the check refuses the entry.
  while (editable) {
    SetChoiceList(f.choices);
    int16_t position = 1;
    // "AB  " puts the cursor at 3, just after B, and an all-blank text puts it at 1.
    if (f.flags & kFlagCursorAtEnd) {
      const size_t end = text.find_last_not_of(' ');
      position = static_cast<int16_t>(end == std::string::npos ? 1 : end + 2);
    }
    // Copies, so the editor cannot move the field's own row, column or line width.
    int16_t row = f.row;
    int16_t column = valueColumn;
    int16_t lineWidth = f.lineWidth;
    EditLine(row, column, lineWidth, text, position, key);
    RunnerState& rs = Runner();
    // Stored before the check so hooks called from CheckField can read the raw entry.
    rs.editText = text;
    rs.editScreen = x;
    rs.editField = s;
    bool refused = false;
    if (key == kKeyF1) {
      std::string topic = session::Session().menuName;
      // An all-blank menu name erases to empty, and then no help is shown.
      topic.erase(topic.find_last_not_of(' ') + 1);
      if (!topic.empty()) console::ShowHelp(topic);
      key = 0;
    } else if (key == kKeyF4) {
      key = 0;
      // Without a lookup, F4 yields key 0 and the cursor stays.
      if (f.lookup > 0) key = RunLookups(x, s, f.lookup);
    } else {
      if (!extra.empty()) {
        // A hidden entry is never shown, not even here.
        console::LocateInWindow(f.row, valueColumn);
        console::Print(hidden ? std::string(text.size(), ' ') : text);
        console::Print(extra);
      }
      if (key == kKeyEsc) {
        ShowFieldValue(x, s);
      } else {
        // A blank entry in a from-blanks or hidden field keeps the stored value.
        if (IsBlank(text) && (f.flags & (kFlagFromBlanks | kFlagHidden))) text = f.value;
        refused = CheckField(x, text, s, key) != 0;
      }
    }
    // Recomputed after each entry because a check can change which fields are editable, and the
    // caller walks by first and last.
    EditableFields(x, first, last);
    if (!refused) break;
    console::Beep();
  }
  if (hidden) SetKeyList("v", "");
  SetKeyList("-", "");
  return key;
}

// The field a click falls on (display-only fields skipped); 0 for none.
int16_t ClickedField(int16_t x, int16_t key) {
  const Screen* sc = FindScreen(x);
  if (sc == nullptr) return 0;
  // A click arrives as a negative key: -1205 is row 5, column 12. Window offsets are subtracted
  // before matching.
  const int code = -static_cast<int>(key);
  const int row = code % 100;
  const int column = code / 100;
  const bool window = sc->box[0] != 0;
  const int top = window ? sc->box[0] : 0;
  const int left = window ? sc->box[1] : 0;
  for (int16_t j = 1; j <= sc->fieldCount; ++j) {
    const FormField& f = sc->fields[static_cast<size_t>(j)];
    if (f.flags & kFlagDisplayOnly) continue;
    int h = 1;
    int lineLength = f.width;
    if (f.lineWidth > 0) {
      // Width 30 with line width 10 gives 3 rows, and line width 0 gives one row of the full
      // width.
      h = std::max(1, (f.width + f.lineWidth - 1) / f.lineWidth);
      lineLength = f.lineWidth;
    }
    const int r = row - top;
    const int c = column - left;
    // The hit area spans the label, one value line and the extra columns.
    if (f.row <= r && r < f.row + h && f.column <= c &&
        c < f.column + static_cast<int>(f.label.size()) + lineLength + f.extraWidth) {
      return j;
    }
  }
  return 0;
}

}  // namespace

RunnerState& Runner() {
  static RunnerState state;
  return state;
}

void ResetRunner() {
  Runner() = RunnerState{};
}

void SetRunScreenHook(RunScreenHookFunction hook) {
  // Null restores the default hook.
  Hook() = hook == nullptr ? DefaultHook : hook;
}

int16_t RunScreenHook(int16_t& screen, int16_t& key) {
  return Hook()(screen, key);
}

void EditableFields(int16_t screen, int16_t& first, int16_t& last) {
  const Screen* sc = FindScreen(screen);
  const int16_t count = sc == nullptr ? 0 : sc->fieldCount;
  // Without editable fields, first ends past last. An unknown screen gives 1 and 0.
  first = static_cast<int16_t>(count + 1);
  last = 0;
  for (int16_t f = 1; f <= count; ++f) {
    if (sc->fields[static_cast<size_t>(f)].flags & kFlagDisplayOnly) continue;
    if (first > count) first = f;
    last = f;
  }
}

void RunScreen(int16_t& screen, int16_t& upExit, int16_t& downExit, int16_t& key) {
  const bool topLevel = screen >= 0;
  // The sign is read first; the magnitude is capped because the absolute value of -32768 does not
  // fit in int16_t.
  screen = static_cast<int16_t>(
      std::abs(static_cast<int>(screen)) > 32767 ? 32767 : std::abs(static_cast<int>(screen)));
  const int16_t x = screen;
  const Screen* sc = FindScreen(x);
  if (sc == nullptr) return;
  RunnerState& rs = Runner();
  // Past kMaxScreenDepth nested screens the run beeps and returns without drawing.
  if (rs.depth >= kMaxScreenDepth) {
    console::Beep();
    return;
  }
  ++rs.depth;
  const bool window = sc->box[0] != 0;
  if (window) {
    console::SetColour("+n");
    console::PushWindow(sc->box[0], sc->box[1], sc->box[2], sc->box[3]);
    console::DrawWindowFrame(2);
    console::SetColour("-");
  }
  ShowScreen(x);
  int16_t first = 0;
  int16_t last = 0;
  EditableFields(x, first, last);
  // Without editable fields, the runner goes straight to the hook.
  bool runFields = first <= last;

  if (runFields) {
    // Coming back into a chain of linked screens that was left with PgUp / PgDn:
    // go straight on to the screen that was left.
    int16_t& leftAt = Runner().leftAtScreen;
    int16_t t = x;
    // Follows nextScreen from x towards leftAt, at most screenCount + 1 steps, so a cycle of links
    // still ends. If leftAt is not reached, it is cleared.
    for (int steps = 0;
         t != leftAt && leftAt > 0 && NextScreenOf(t) != 0 && steps <= Form().screenCount;
         ++steps) {
      t = NextScreenOf(t);
    }
    if (t != leftAt) leftAt = 0;
    // leftAt lies further down the chain, so the next linked screen runs at once and passes the
    // request on.
    if (leftAt > 0 && leftAt != x && NextScreenOf(x) != 0) {
      int16_t next = static_cast<int16_t>(-NextScreenOf(x));
      RunScreen(next, upExit, downExit, key);
      if (EndsChain(key)) runFields = false;
    } else {
      leftAt = 0;
    }
  }

  for (;;) {
    if (runFields) {
      EditableFields(x, first, last);
      int16_t s = first;
      // Setting s to 0 leaves this loop, and so does moving s past last.
      while (first <= s && s <= last) {
        // A display-only field passes on the key that brought the operator here; a
        // key that would keep it here moves on instead.
        if (DisplayOnly(x, s) && key != kKeyEnter && key != kKeyDown && key != kKeyUp) {
          key = kKeyDown;
        }
        key = HandleField(x, s, key, first, last);
        bool leave = false;
        int16_t& leftAt = Runner().leftAtScreen;
        const int16_t next = NextScreenOf(x);
        if (key == kKeyPageUp) {
          // Leaves only from the first field with upExit set, recording x in leftAtScreen.
          // Otherwise the cursor jumps to the first field.
          leave = !(s > first || upExit == 0);
          s = leave ? 0 : first;
          leftAt = leave ? x : 0;
        } else if (key == kKeyPageDown) {
          leave = !(s < last || downExit == 0);
          s = leave ? 0 : last;
          leftAt = leave ? x : 0;
        } else if (key == kKeyEnd || key == kKeyAccept) {
          leave = true;
        } else if (key == kKeyEsc) {
          // The first Esc returns to the first field, and Esc on the first field ends the screen.
          if (s > first) {
            s = first;
          } else {
            leave = true;
          }
        } else if (key == kKeyEnter || key == kKeyDown || key == kKeyF2) {
          // F2 anywhere, or Enter / Down on the last field, runs the linked screen as a
          // sub-screen, and a chain-ending key comes back out. Enter on the last field without a
          // link moves s past last and ends the screen, while Down there stays.
          if ((s == last || key == kKeyF2) && next > 0) {
            int16_t linked = static_cast<int16_t>(-next);
            RunScreen(linked, upExit, downExit, key);
            if (EndsChain(key)) leave = true;
          } else if (key == kKeyEnter) {
            ++s;
          } else if (key == kKeyDown && s < last) {
            ++s;
          }
        } else if (key == kKeyUp) {
          if (s > first) {
            --s;
          } else if (!topLevel) {
            key = kKeyEsc;
            leave = true;
          }
        } else if (key < 0) {
          const int16_t j = ClickedField(x, key);
          if (j != 0) s = j;
        } else if (key == 0 || key == kKeyF1 || key == kKeyF4) {
          // stay on field s
        } else {
          // Any other key ends the screen and is returned to the caller.
          leave = true;
        }
        if (leave) break;
      }
    }
    int16_t hookScreen = x;
    // The hook may change key. A nonzero answer re-enters the fields only if some are still
    // editable.
    if (RunScreenHook(hookScreen, key) != 0) {
      EditableFields(x, first, last);
      if (first <= last) {
        runFields = true;
        continue;
      }
    }
    break;
  }
  if (window) console::PopWindow();
  RunnerState& after = Runner();
  // Cleared whenever any screen returns, nested ones included.
  after.editText.clear();
  after.editScreen = 0;
  after.editField = 0;
  --after.depth;
}

}  // namespace forms
