/*
 * ReadKey is the core. It delivers type-ahead first and sets the mouse up on first use, then polls
 * the terminal or waits briefly. It composes Alt + keypad digits, folds modifiers into
 * function-key codes and reports mouse releases. It also opens the calculator or calendar and
 * queues their result as type-ahead. GetKey polls with a short wait, and WaitKey loops with an
 * unbounded wait, packing a mouse release into the key. SetKeyList edits the parallel accepted-key
 * and translation vectors of InputState and a stack of saved copies. The console toolkit is handed
 * WaitKeyCode, FlushKeys and SetKeyList, installed on first use if start-up has not done so.
 */
#include "forms/keys.h"

#include <cctype>

#include "console/calculator.h"
#include "console/console_state.h"
#include "console/key_wait.h"
#include "forms/calendar.h"
#include "terminal/key_codes.h"
#include "terminal/terminal.h"

namespace forms {

using namespace terminal::key_codes;

namespace {

// How long GetKey lets the terminal wait for input when nothing is pending: long
// enough that a loop polling it costs nothing, short enough not to be noticed.
constexpr int kPollPauseMilliseconds = 50;

// The digit a keypad key gives during Alt composition; -1 for other keys.
int KeypadDigit(int16_t code) {
  switch (code) {
    case kKeyInsert:
      return 0;
    case kKeyEnd:
      return 1;
    case kKeyDown:
      return 2;
    case kKeyPageDown:
      return 3;
    case kKeyLeft:
      return 4;
    case kKeyCentre:
      return 5;
    case kKeyRight:
      return 6;
    case kKeyHome:
      return 7;
    case kKeyUp:
      return 8;
    case kKeyPageUp:
      return 9;
    default:
      return -1;
  }
}

// The key code of an event's key text: the character, or 256 x the scan code.
int16_t EventCode(const terminal::InputEvent& e) {
  // A non-key event gives 0, and a character takes precedence over the scan code.
  if (e.kind != terminal::EventKind::kKey) return 0;
  if (e.character != 0) return e.character;
  return KeyOfScan(e.scanCode);
}

bool IsF1ToF10(int16_t key) {
  return key >= kKeyF1 && key <= kKeyF10;
}
bool IsF11OrF12(int16_t key) {
  return key == kKeyF11 || key == kKeyF12;
}

int16_t Add(int16_t key, int offset) {
  // Wraps through uint16_t, so an overflowing sum keeps its low 16 bits.
  return static_cast<int16_t>(static_cast<uint16_t>(key + offset));
}

// The 16-bit value of a hexadecimal number, read up to its first non-hex character
// (blanks around it are skipped); 0 when it has no digit.
int16_t HexValue(std::string_view text) {
  // "1b" gives 27, and "zz" gives 0. Digits past four keep only the low 16 bits, so "12345" gives
  // 0x2345.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  uint16_t value = 0;
  for (; i < text.size(); ++i) {
    const int ch = std::toupper(static_cast<unsigned char>(text[i]));
    int digit;
    if (ch >= '0' && ch <= '9') {
      digit = ch - '0';
    } else if (ch >= 'A' && ch <= 'F') {
      digit = ch - 'A' + 10;
    } else {
      break;
    }
    value = static_cast<uint16_t>((value << 4) | digit);
  }
  return static_cast<int16_t>(value);
}

struct KeyItem {
  int16_t code;
  int16_t target;
};

// The items of a key list; an empty list has none.
std::vector<KeyItem> ParseKeyList(std::string_view list) {
  // "d,,4400=2" yields three items: d, code 0, and code 4400 delivered as 2. An item without "="
  // is delivered as itself.
  std::vector<KeyItem> items;
  if (list.empty()) return items;
  size_t start = 0;
  for (;;) {
    const size_t comma = list.find(',', start);
    const std::string_view item = list.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const size_t equals = item.find('=');
    KeyItem k{};
    k.code = HexValue(item.substr(0, equals));
    k.target = equals == std::string_view::npos ? k.code : HexValue(item.substr(equals + 1));
    items.push_back(k);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return items;
}

void EnsureConsoleKeyReader() {
  if (console::Console().keyReader.waitKey == nullptr) InstallConsoleKeyReader();
}

void ReadKey(int16_t& key, int16_t& button, int16_t& mouseRow, int16_t& mouseColumn,
             int waitMilliseconds) {
  EnsureConsoleKeyReader();
  InputState& s = Input();
  terminal::Terminal& terminal = terminal::CurrentTerminal();

  // Type-ahead is delivered as an unsigned byte, and the return leaves button and mouse outputs
  // untouched.
  if (!s.typeAhead.empty()) {
    key = static_cast<uint8_t>(s.typeAhead.front());
    s.typeAhead.erase(0, 1);
    return;
  }
  if (s.mouseState == kMouseNotSetUp) {
    // On first use, a terminal reporting no buttons marks the mouse absent for good.
    s.mouseState = terminal.MouseButtons() == 0 ? kMouseAbsent : kMouseOff;
  }
  if (s.mouseState == kMouseOff) {
    // Reporting is switched on for each read and off again once a key or button arrives.
    terminal.SetMouseReporting(true);
    s.mouseState = kMouseOn;
  }

  key = button = mouseRow = mouseColumn = 0;
  terminal::InputEvent event;
  // A wait of 0 never waits, and WaitKey passes -1.
  if (!terminal.PollEvent(event) && waitMilliseconds != 0 &&
      terminal.WaitForInput(waitMilliseconds)) {
    (void)terminal.PollEvent(event);  // nothing pending leaves event.kind kNone
  }

  // Alt held with keypad digits composes the character of that code (mod 256).
  bool composed = false;
  int value = 0;
  // While left Alt is held, keypad digits build value * 10 + digit mod 256: 1, 6, 5 gives 165, and
  // 2, 6, 0 gives 4. Empty polls keep the loop going, and any other event ends it.
  while ((event.modifiers & terminal::kLeftAlt) != 0) {
    const int16_t code = EventCode(event);
    const int digit = event.kind == terminal::EventKind::kKey ? KeypadDigit(code) : -1;
    if (digit >= 0) {
      composed = true;
      value = (value * 10 + digit) % 256;
    } else if (!(event.kind == terminal::EventKind::kNone && code == 0)) {
      break;
    }
    (void)terminal.PollEvent(event);  // nothing pending: kNone with the held modifiers
  }
  // The composed character replaces whatever event ended the composition.
  if (composed) {
    event = terminal::InputEvent{};
    event.kind = terminal::EventKind::kKey;
    event.character = static_cast<uint8_t>(value);
  }

  if (event.kind == terminal::EventKind::kKey) {
    key = EventCode(event);
    if (key == kKeyAltE) key = kKeyEuro;
    const uint16_t m = event.modifiers;
    // Alt is tested before Ctrl and Ctrl before Shift, so only one modifier is folded into the
    // code.
    if (m & terminal::kAnyAlt) {
      if (IsF1ToF10(key))
        key = Add(key, kKeyAltF1 - kKeyF1);
      else if (IsF11OrF12(key))
        key = Add(key, kKeyAltF11 - kKeyF11);
    } else if (m & terminal::kAnyCtrl) {
      if (IsF1ToF10(key))
        key = Add(key, kKeyCtrlF1 - kKeyF1);
      else if (IsF11OrF12(key))
        key = Add(key, kKeyCtrlF11 - kKeyF11);
      else if (key == kKeyHome)
        key = kKeyCtrlHome;
      else if (key == kKeyRight)
        key = kKeyCtrlRight;
      else if (key == kKeyLeft)
        key = kKeyCtrlLeft;
    } else if (m & terminal::kShift) {
      if (IsF1ToF10(key))
        key = Add(key, kKeyShiftF1 - kKeyF1);
      else if (IsF11OrF12(key))
        key = Add(key, kKeyShiftF11 - kKeyF11);
    }
  }

  // Only a release while reporting is on is reported; other mouse events leave button at 0.
  if (s.mouseState == kMouseOn && event.kind == terminal::EventKind::kMouse && event.button != 0) {
    button = event.button;
    mouseRow = event.row;
    mouseColumn = event.column;
  }

  if (key == kKeyAltX && !s.calculatorBusy) {
    // The busy flag stops Alt+X inside the calculator from opening a second one. Input() is
    // fetched again after the popup returns.
    s.calculatorBusy = true;
    std::string result = console::ShowCalculator();
    Input().calculatorBusy = false;
    Input().typeAhead = std::move(result);
  } else if (key == kKeyAltC && !s.calendarBusy) {
    s.calendarBusy = true;
    std::string result = DatePopup();
    Input().calendarBusy = false;
    Input().typeAhead = std::move(result);
  }

  InputState& after = Input();
  // Turned off after a key or button so the next read switches it on again.
  if (after.mouseState == kMouseOn && (key > 0 || button > 0)) {
    terminal.SetMouseReporting(false);
    after.mouseState = kMouseOff;
  }
}

// Adapts WaitKey to the toolkit's KeyReader signature.
int16_t WaitKeyCode() {
  int16_t key = 0;
  WaitKey(key);
  return key;
}

}  // namespace

InputState& Input() {
  static InputState state;
  return state;
}

void ResetInput() {
  Input() = InputState{};
}

void GetKey(int16_t& key, int16_t& button, int16_t& mouseRow, int16_t& mouseColumn) {
  ReadKey(key, button, mouseRow, mouseColumn, kPollPauseMilliseconds);
}

void WaitKey(int16_t& key) {
  for (;;) {
    int16_t button = 0;
    int16_t row = 0;
    int16_t column = 0;
    key = 0;
    ReadKey(key, button, row, column, -1);
    if (key != 0) return;
    if (button != 0) {
      // Column 12, button 1, row 5 gives 3072 + 64 + 5 = 3141.
      key = static_cast<int16_t>(static_cast<uint16_t>(column * 256 + button * 64 + row));
      return;
    }
  }
}

void FlushKeys() {
  terminal::CurrentTerminal().DiscardInput();
}

void SetChoiceList(std::string_view list) {
  Input().choiceList = list;
}

// Letters run in order, so "+ea" saves the lists, empties them and then appends the items.
void SetKeyList(std::string_view commands, std::string_view list) {
  EnsureConsoleKeyReader();
  InputState& s = Input();
  for (char command : commands) {
    switch (std::toupper(static_cast<unsigned char>(command))) {
      case 'D':
        for (const KeyItem& item : ParseKeyList(list)) {
          // Only the first occurrence is removed, so a code added twice stays accepted once.
          for (size_t i = 0; i < s.activeKeys.size(); ++i) {
            if (s.activeKeys[i] == item.code) {
              s.activeKeys.erase(s.activeKeys.begin() + static_cast<long>(i));
              if (i < s.keyTranslation.size()) {
                s.keyTranslation.erase(s.keyTranslation.begin() + static_cast<long>(i));
              }
              break;
            }
          }
        }
        break;
      case 'A':
        for (const KeyItem& item : ParseKeyList(list)) {
          s.activeKeys.push_back(item.code);
          s.keyTranslation.push_back(item.target);
        }
        break;
      case 'E':
        s.activeKeys.clear();
        s.keyTranslation.clear();
        break;
      case '+':
        // Pushes copies, so later A, D or E leave the saved pair as it was.
        s.savedLists.push_back(KeyLists{s.activeKeys, s.keyTranslation});
        break;
      case '-':
        if (!s.savedLists.empty()) {
          s.activeKeys = std::move(s.savedLists.back().activeKeys);
          s.keyTranslation = std::move(s.savedLists.back().keyTranslation);
          s.savedLists.pop_back();
        }
        break;
      case 'H':
        // Echoes "X" for typed characters until a V command.
        s.maskChar = 'X';
        break;
      case 'V':
        s.maskChar = 0;
        break;
      default:
        break;
    }
  }
}

void InstallConsoleKeyReader() {
  console::KeyReader reader;
  reader.waitKey = WaitKeyCode;
  reader.flushKeys = FlushKeys;
  reader.setKeyList = SetKeyList;
  console::InstallKeyReader(reader);
}

}  // namespace forms
