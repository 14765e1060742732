#pragma once
// The codes of the keyboard, named once for every layer above the terminal.
//
// Scan codes (namespace scan) are what the backends put in an input event: the
// PC scan code of the key as it is unmodified, the modifiers travelling beside it.
//
// Key codes are what the console toolkit, the forms and the module work with: a
// character 1 .. 255 as itself, a key without a character as its scan code x 256
// (the 16-bit value, so F11 and beyond are negative as int16_t), 0 for no key. A
// modified function or cursor key has a key code of its own (Ctrl+Left 7300, Alt+F4
// 6b00), as a PC BIOS reports it. Key lists in form definitions and settings name
// keys by these codes in hexadecimal.
//
// The key codes live in the inline namespace key_codes, so that they read as
// terminal::kKeyEnter and a file that uses many of them can say
// `using namespace terminal::key_codes;` without taking the rest of the terminal.

#include <cstdint>

namespace terminal {

// PC scan codes of the keys without a character, as the key is unmodified.
namespace scan {
inline constexpr uint8_t kEscape = 0x01;
inline constexpr uint8_t kBackspace = 0x0E;
inline constexpr uint8_t kTab = 0x0F;
inline constexpr uint8_t kEnter = 0x1C;
inline constexpr uint8_t kF1 = 0x3B;  // F1 .. F10 are 0x3B .. 0x44
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kHome = 0x47;
inline constexpr uint8_t kUp = 0x48;
inline constexpr uint8_t kPageUp = 0x49;
inline constexpr uint8_t kLeft = 0x4B;
inline constexpr uint8_t kCentre = 0x4C;  // keypad 5 without Num Lock
inline constexpr uint8_t kRight = 0x4D;
inline constexpr uint8_t kEnd = 0x4F;
inline constexpr uint8_t kDown = 0x50;
inline constexpr uint8_t kPageDown = 0x51;
inline constexpr uint8_t kInsert = 0x52;
inline constexpr uint8_t kDelete = 0x53;
inline constexpr uint8_t kF11 = 0x85;
inline constexpr uint8_t kF12 = 0x86;
}  // namespace scan

inline namespace key_codes {

// The key code of a key that gives no character: its scan code x 256.
constexpr int16_t KeyOfScan(uint8_t scanCode) {
  return static_cast<int16_t>(static_cast<uint16_t>(scanCode << 8));
}

// ---- Characters (control characters typed with Ctrl or their own key) ----
inline constexpr int16_t kKeyAccept = 2;     // Ctrl+B; as a translation target it acts like End
inline constexpr int16_t kKeyCtrlC = 3;      // copy the field to the clipboard
inline constexpr int16_t kKeyBackspace = 8;  // Backspace
inline constexpr int16_t kKeyTab = 9;        // Tab
inline constexpr int16_t kKeyEnter = 13;     // Enter
inline constexpr int16_t kKeyCtrlV = 22;     // paste the clipboard
inline constexpr int16_t kKeyCtrlY = 25;     // blank the field
inline constexpr int16_t kKeyEsc = 27;       // Esc
inline constexpr int16_t kKeyEuro = 213;     // the module's euro sign: what Alt+E gives

// ---- Alt + letter (the letter's scan code) ----
inline constexpr int16_t kKeyAltE = 0x1200;  // delivered as kKeyEuro
inline constexpr int16_t kKeyAltF = 0x2100;  // calculator: like F, hands its result over
inline constexpr int16_t kKeyAltX = 0x2D00;  // opens the calculator from any field
inline constexpr int16_t kKeyAltC = 0x2E00;  // opens the calendar from any field

// ---- Function keys ----
inline constexpr int16_t kKeyF1 = KeyOfScan(scan::kF1);    // help
inline constexpr int16_t kKeyF2 = 0x3C00;                  // the linked screen
inline constexpr int16_t kKeyF4 = 0x3E00;                  // the field's lookup
inline constexpr int16_t kKeyF10 = KeyOfScan(scan::kF10);  // F1 .. F10 are 3b00 .. 4400
inline constexpr int16_t kKeyF11 = KeyOfScan(scan::kF11);  // F11, apart from F1 .. F10
inline constexpr int16_t kKeyF12 = KeyOfScan(scan::kF12);  // F12

// Modified function keys: each the first of its run (Shift+F1 .. Shift+F10 are
// 5400 .. 5d00; Shift+F11, Shift+F12 are 8700, 8800; likewise with Ctrl and Alt).
inline constexpr int16_t kKeyShiftF1 = 0x5400;            // Shift+F1
inline constexpr int16_t kKeyCtrlF1 = 0x5E00;             // Ctrl+F1
inline constexpr int16_t kKeyAltF1 = 0x6800;              // Alt+F1
inline constexpr int16_t kKeyShiftF11 = KeyOfScan(0x87);  // Shift+F11
inline constexpr int16_t kKeyCtrlF11 = KeyOfScan(0x89);   // Ctrl+F11
inline constexpr int16_t kKeyAltF11 = KeyOfScan(0x8B);    // Alt+F11
inline constexpr int16_t kKeyCtrlF4 = 0x6100;             // the line editor delivers it as Esc
inline constexpr int16_t kKeyAltF4 = 0x6B00;              // the line editor delivers it as Esc

// ---- Cursor and editing keys (Insert .. PageUp double as keypad 0 .. 9) ----
inline constexpr int16_t kKeyShiftTab = KeyOfScan(scan::kTab);       // Tab with Shift: back a field
inline constexpr int16_t kKeyHome = KeyOfScan(scan::kHome);          // Home, keypad 7
inline constexpr int16_t kKeyUp = KeyOfScan(scan::kUp);              // Up, keypad 8
inline constexpr int16_t kKeyPageUp = KeyOfScan(scan::kPageUp);      // PageUp, keypad 9
inline constexpr int16_t kKeyLeft = KeyOfScan(scan::kLeft);          // Left, keypad 4
inline constexpr int16_t kKeyCentre = KeyOfScan(scan::kCentre);      // keypad 5 without Num Lock
inline constexpr int16_t kKeyRight = KeyOfScan(scan::kRight);        // Right, keypad 6
inline constexpr int16_t kKeyEnd = KeyOfScan(scan::kEnd);            // End, keypad 1
inline constexpr int16_t kKeyDown = KeyOfScan(scan::kDown);          // Down, keypad 2
inline constexpr int16_t kKeyPageDown = KeyOfScan(scan::kPageDown);  // PageDown, keypad 3
inline constexpr int16_t kKeyInsert = KeyOfScan(scan::kInsert);      // Insert, keypad 0
inline constexpr int16_t kKeyDelete = KeyOfScan(scan::kDelete);      // Delete
inline constexpr int16_t kKeyCtrlLeft = 0x7300;                      // a word left
inline constexpr int16_t kKeyCtrlRight = 0x7400;                     // a word right
inline constexpr int16_t kKeyCtrlHome = 0x7700;                      // blank the field, like Ctrl+Y

// The values the forms and the key lists of the installed files rely on.
static_assert(kKeyShiftTab == 0x0F00 && kKeyF1 == 0x3B00 && kKeyF10 == 0x4400);
static_assert(kKeyHome == 0x4700 && kKeyEnd == 0x4F00 && kKeyDelete == 0x5300);
static_assert(kKeyF11 == static_cast<int16_t>(0x8500) && kKeyF12 == static_cast<int16_t>(0x8600));
static_assert(kKeyCtrlF4 == kKeyCtrlF1 + 3 * 0x100 && kKeyAltF4 == kKeyAltF1 + 3 * 0x100);

}  // namespace key_codes
}  // namespace terminal
