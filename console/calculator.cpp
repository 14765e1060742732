/*
 * A pop-up calculator for the console: each key changes a CalculatorState holding the number being
 * entered, an accumulator, the pending operator and a tape of past lines, which is drawn as a box
 * at a movable column over rows 1 to 25. ShowCalculator loads the state from a comma-separated
 * file in the session's terminal folder and opens a saved window under the box. It then redraws
 * and handles keys until F or Alt-F returns the result string or Esc returns an empty one. Only
 * after popping the window does it save the state, so the tape comes back on the next call.
 */
#include "console/calculator.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "console/colour.h"
#include "console/key_wait.h"
#include "console/screen.h"
#include "console/window_stack.h"
#include "format/number_mask.h"
#include "platform/text_file.h"
#include "session/session.h"
#include "terminal/key_codes.h"
#include "terminal/terminal.h"

namespace console {

using namespace terminal::key_codes;

namespace {

constexpr int16_t kLastColumn = terminal::kConsoleColumns - kCalculatorWidth + 1;  // 55
// Four fields on the first line, four on the second, the two key texts, then four per tape line,
// matching SaveCalculatorState line by line.
constexpr int kStateFields = 4 + 4 + 2 + 4 * kTapeLines;
constexpr size_t kMaxFieldLength = 64;

// 21 characters; CalculatorNumber keeps the last 21 after adding the point and decimals, so the
// field width stays the same whatever the decimals.
constexpr const char* kBaseMask = "Z,ZZZ,ZZZ,ZZZ,ZZZ,ZZ9";

constexpr char kVertical = '\xB3';
constexpr char kHorizontal = '\xC4';
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
constexpr char kLeftTee = '\xC3';
constexpr char kRightTee = '\xB4';

double Power10(int n) {
  return std::pow(10.0, n);
}

// ---- The state file ----

struct Field {
  // Set for fields read between double quotes; ParseNumber rejects these, and the loader requires
  // the key and operator fields to have them.
  std::string text;
  bool quoted = false;
};

// Reads up to `limit` fields; false when the file cannot be read, a field is too
// long, or there are more than `limit`.
bool ReadFields(std::string_view path, std::vector<Field>& fields, int limit) {
  platform::TextReader reader;
  if (!reader.Open(path)) return false;
  for (;;) {
    int ch = reader.ReadChar();
    while (ch == ' ' || ch == '\r' || ch == '\n') ch = reader.ReadChar();
    if (ch < 0) return true;
    // Checked before a field starts, so a file with exactly `limit` fields passes and one more
    // fails.
    if (static_cast<int>(fields.size()) >= limit) return false;
    Field field;
    if (ch == '"') {
      field.quoted = true;
      // Quoted text has no escape for a quote; TextField writes apostrophes in place of quotes so
      // saved text reads back.
      for (ch = reader.ReadChar(); ch >= 0 && ch != '"'; ch = reader.ReadChar()) {
        if (field.text.size() >= kMaxFieldLength) return false;
        field.text.push_back(static_cast<char>(ch));
      }
      // A closing quote is required; after it only spaces may come before the separator.
      if (ch < 0) return false;
      ch = reader.ReadChar();
      while (ch == ' ') ch = reader.ReadChar();
      if (ch >= 0 && ch != ',' && ch != '\r' && ch != '\n') return false;
    } else {
      for (; ch >= 0 && ch != ',' && ch != '\r' && ch != '\n'; ch = reader.ReadChar()) {
        if (field.text.size() >= kMaxFieldLength) return false;
        field.text.push_back(static_cast<char>(ch));
      }
      while (!field.text.empty() && field.text.back() == ' ') field.text.pop_back();
    }
    fields.push_back(std::move(field));
    if (ch < 0) return true;
  }
}

// from_chars takes no leading '+', so it is skipped; the whole text must be used and infinities or
// NaN fail. "+12.5" gives 12.5, "12x" fails.
bool ParseNumber(const Field& field, double& value) {
  if (field.quoted || field.text.empty()) return false;
  const char* begin = field.text.data();
  const char* end = begin + field.text.size();
  if (*begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// The value must have no fraction and lie within [low, high]; "3.0" is accepted as 3.
bool ParseWhole(const Field& field, int16_t& value, int low, int high) {
  double v = 0;
  if (!ParseNumber(field, v) || v != std::trunc(v) || v < low || v > high) return false;
  value = static_cast<int16_t>(v);
  return true;
}

std::string NumberField(double value) {
  char buffer[64];
  // to_chars with no format writes the shortest text that reads back to the same double, so saved
  // values reload exactly; whole fields such as 3.0 come out as "3".
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc()) return "0";
  return std::string(buffer, ptr);
}

std::string TextField(const std::string& text) {
  std::string out = "\"";
  for (char ch : text) out.push_back(ch == '"' ? '\'' : ch);
  return out + "\"";
}

// ---- Arithmetic ----

// Integer digits of v: 0 for values below 1 (and negative ones).
int IntegerDigits(double v) {
  // The negated test also sends NaN to 0; the cap of 400 covers the largest double's 309 digits.
  // 123.4 gives 3.
  if (!(v >= 1)) return 0;
  int k = 0;
  for (double w = std::trunc(v); w >= 1 && k < 400; w = std::trunc(w / 10)) ++k;
  return k;
}

// At most 15 significant digits, halves to even, trailing zero decimals dropped.
void Normalise(CalculatorState& s) {
  double v = s.displayValue;
  if (!std::isfinite(v)) v = 0;
  const int k = IntegerDigits(v);
  int d = 0;
  double x = v;
  // Scales up until the value is whole or the digits reach 15, then rounds and drops trailing
  // zeros. 0.1 + 0.2 scales 15 times to 300000000000000.04, rounds to 300000000000000 and shrinks
  // back to 3 with d = 1, giving 0.3.
  while (x != std::trunc(x) && d + k < 15) {
    x *= 10;
    ++d;
  }
  x = std::nearbyint(x);
  while (d > 0 && std::fmod(x, 10) == 0) {
    x /= 10;
    --d;
  }
  s.displayValue = d > 0 ? x / Power10(d) : x;
  s.pointTyped = d > 0 ? -1 : 0;
  s.decimals = static_cast<int16_t>(d);
}

void AddTapeLine(CalculatorState& s, double value, int16_t pointTyped, int16_t decimals,
                 std::string op) {
  // The tape scrolls up, dropping entry 0 and adding the new line last; firstVisible counts down
  // to no less than 2, showing one more line per entry.
  if (s.firstVisible > 2) --s.firstVisible;
  for (int i = 0; i + 1 < kTapeLines; ++i)
    s.tape[static_cast<size_t>(i)] = s.tape[static_cast<size_t>(i + 1)];
  s.tape[kTapeLines - 1] = TapeLine{value, pointTyped, decimals, std::move(op)};
}

std::string KeyOperator(const std::string& key) {
  return key.empty() ? " " : key.substr(0, 1);
}

// Applies the previous operator, not the one just pressed. For 12 + 3 =: "+" with nothing pending
// makes the accumulator 12 and tapes "12 +"; "=" makes it 15, tapes "3 =" and "15", and leaves
// nothing pending.
void OperatorStep(CalculatorState& s, const std::string& key) {
  s.currentKey = key;
  const std::string& p = s.pendingOperator;
  double result = s.accumulator;
  if (p == "+") {
    result = s.accumulator + s.displayValue;
  } else if (p == "-") {
    result = s.accumulator - s.displayValue;
  } else if (p == "*") {
    result = s.accumulator * s.displayValue;
  } else if (p == "/") {
    // Dividing by zero has no result: the accumulator stays as it was.
    if (s.displayValue != 0) result = s.accumulator / s.displayValue;
  } else if (p.empty()) {
    result = s.displayValue;
  }
  // A non-finite result from overflow leaves the accumulator unchanged.
  if (std::isfinite(result)) s.accumulator = result;
  AddTapeLine(s, s.displayValue, s.pointTyped, s.decimals, KeyOperator(s.currentKey));
  s.displayValue = s.accumulator;
  Normalise(s);
  if (key == "=") {
    s.currentKey.clear();
    AddTapeLine(s, s.displayValue, s.pointTyped, s.decimals, " ");
  }
  // Clearing entryInProgress makes the next digit start a new number through StartEntry;
  // clearPressed is reset only here.
  s.entryInProgress = 0;
  s.clearPressed = 0;
  s.pendingOperator = s.currentKey;
}

// Only the first digit or point after an operator, a result or C clears the display; later ones
// add to it.
void StartEntry(CalculatorState& s) {
  if (s.entryInProgress != 0) return;
  s.displayValue = 0;
  s.pointTyped = 0;
  s.decimals = 0;
}

void DrawCalculator(const CalculatorState& s) {
  terminal::Terminal& terminal = terminal::CurrentTerminal();
  const std::string rule(static_cast<size_t>(kCalculatorWidth - 2), kHorizontal);
  auto line = [&](int16_t row, const std::string& text) {
    terminal.MoveCursor(row, s.column);
    terminal.Write(text);
  };
  // firstVisible above kTapeLines hides the tape; row 23 then becomes the box's top border, and
  // otherwise it is the rule between tape and entry line.
  const bool tapeShown = s.firstVisible <= kTapeLines;
  if (tapeShown) line(static_cast<int16_t>(s.firstVisible - 1), kTopLeft + rule + kTopRight);
  for (int i = s.firstVisible; i <= kTapeLines; ++i) {
    const TapeLine& t = s.tape[static_cast<size_t>(i - 1)];
    const char op = t.op.empty() ? ' ' : t.op[0];
    line(static_cast<int16_t>(i),
         kVertical + CalculatorNumber(t.value, t.pointTyped, t.decimals) + ' ' + op + kVertical);
  }
  line(23, tapeShown ? kLeftTee + rule + kRightTee : kTopLeft + rule + kTopRight);
  line(25, kBottomLeft + rule + kBottomRight);
}

void DrawEntryLine(const CalculatorState& s) {
  terminal::Terminal& terminal = terminal::CurrentTerminal();
  // Row 24, with two spaces where tape lines have a space and their operator.
  terminal.MoveCursor(24, s.column);
  terminal.Write(kVertical + CalculatorNumber(s.displayValue, s.pointTyped, s.decimals) + "  " +
                 kVertical);
}

void OpenWindow(const CalculatorState& s) {
  // The window always covers rows 1 to 25, so what lies under the whole box is saved whether or
  // not the tape is shown.
  PushWindow(1, s.column, 25, static_cast<int16_t>(s.column + kCalculatorWidth - 1));
  DrawCalculator(s);
}

}  // namespace

std::string CalculatorFilePath() {
  return session::Session().terminalDir + kCalculatorFileName;
}

CalculatorState LoadCalculatorState(std::string_view path) {
  std::vector<Field> f;
  CalculatorState s;
  // Any read failure, wrong field count or out-of-range value gives the default state; the column
  // range keeps the box on screen and 0–99 decimals match the entry cap.
  if (!ReadFields(path, f, kStateFields) || static_cast<int>(f.size()) != kStateFields) {
    return CalculatorState{};
  }
  bool ok = ParseWhole(f[0], s.column, 1, kLastColumn) &&
            ParseWhole(f[1], s.firstVisible, 2, kNoTapeShown) &&
            ParseNumber(f[2], s.displayValue) && ParseNumber(f[3], s.accumulator) &&
            ParseWhole(f[4], s.clearPressed, -32768, 32767) &&
            ParseWhole(f[5], s.entryInProgress, -32768, 32767) &&
            ParseWhole(f[6], s.pointTyped, -32768, 32767) && ParseWhole(f[7], s.decimals, 0, 99) &&
            f[8].quoted && f[9].quoted;
  // Assigned even when parsing failed, since a failed state is discarded at the end anyway.
  s.currentKey = f[8].text;
  s.pendingOperator = f[9].text;
  for (int i = 0; ok && i < kTapeLines; ++i) {
    const size_t at = 10 + 4 * static_cast<size_t>(i);
    TapeLine& t = s.tape[static_cast<size_t>(i)];
    ok = ParseNumber(f[at], t.value) && ParseWhole(f[at + 1], t.pointTyped, -32768, 32767) &&
         ParseWhole(f[at + 2], t.decimals, 0, 99) && f[at + 3].quoted;
    t.op = f[at + 3].text;
  }
  return ok ? s : CalculatorState{};
}

bool SaveCalculatorState(std::string_view path, const CalculatorState& s) {
  platform::TextWriter writer;
  if (!writer.Create(path)) return false;
  auto n = [](double v) { return NumberField(v); };
  writer.WriteLine(n(s.column) + "," + n(s.firstVisible) + "," + n(s.displayValue) + "," +
                   n(s.accumulator));
  writer.WriteLine(n(s.clearPressed) + "," + n(s.entryInProgress) + "," + n(s.pointTyped) + "," +
                   n(s.decimals));
  writer.WriteLine(TextField(s.currentKey) + "," + TextField(s.pendingOperator));
  for (const TapeLine& t : s.tape) {
    writer.WriteLine(n(t.value) + "," + n(t.pointTyped) + "," + n(t.decimals) + "," +
                     TextField(t.op));
  }
  // Success depends on Close, so a write that fails only when the file is closed is still
  // reported.
  return writer.Close();
}

// With a point and 2 decimals the mask is "-" then "ZZ,ZZZ,ZZZ,ZZZ,ZZ9.99": two leading characters
// give way to the three added.
std::string CalculatorNumber(double value, int16_t pointTyped, int16_t decimals) {
  std::string text = kBaseMask;
  if (pointTyped != 0) text += '.';
  if (decimals > 0) text.append(static_cast<size_t>(decimals), '9');
  return format::FormatMask("-" + text.substr(text.size() - 21), value);
}

// Returns false for keys the calculator does not use, so ShowCalculator skips the redraw.
bool CalculatorKey(CalculatorState& s, int16_t key) {
  if (key >= '0' && key <= '9') {
    StartEntry(s);
    const int digit = key - '0';
    // Without a point each digit shifts the number left; after it, digit n adds digit/10ⁿ, and
    // digits past 99 decimals are ignored. Keys 1 . 2 5 give 1, 1.2, 1.25.
    if (s.pointTyped == 0) {
      s.displayValue = s.displayValue * 10 + digit;
    } else if (s.decimals < 99) {
      ++s.decimals;
      s.displayValue += digit / Power10(s.decimals);
    }
    s.entryInProgress = -1;
    return true;
  }
  switch (key) {
    case '.':
      StartEntry(s);
      if (s.pointTyped == 0) {
        s.pointTyped = -1;
        s.decimals = 0;
      }
      s.entryInProgress = -1;
      return true;
    case kKeyBackspace:
      // 123 becomes 12; with decimals the count drops and the value is cut to it (1.25 becomes
      // 1.2), and dropping below zero decimals removes the point itself.
      if (s.pointTyped == 0) {
        s.displayValue = std::trunc(s.displayValue / 10);
      } else if (--s.decimals < 0) {
        s.pointTyped = 0;
        s.decimals = 0;
      } else {
        const double scale = Power10(s.decimals);
        s.displayValue = std::trunc(s.displayValue * scale) / scale;
      }
      s.entryInProgress = s.entryInProgress != 0 && s.displayValue != 0 ? -1 : 0;
      return true;
    case '+':
    case '-':
    case '*':
    case '/':
      OperatorStep(s, std::string(1, static_cast<char>(key)));
      return true;
    case '=':
    case kKeyEnter:
      // Only a new number triggers the step, so pressing = again does nothing.
      if (s.entryInProgress != 0) OperatorStep(s, "=");
      return true;
    case '%':
      AddTapeLine(s, s.displayValue, s.pointTyped, s.decimals, "%");
      // After + or -, the entry becomes that percentage of the accumulator: 200 + 15 % shows 30,
      // and = then gives 230.
      if (s.pendingOperator == "+" || s.pendingOperator == "-") {
        s.displayValue = s.accumulator / 100 * s.displayValue;
      } else {
        s.displayValue = s.displayValue / 100;
      }
      Normalise(s);
      return true;
    case 'R': {
      const double hundred = 100 * s.displayValue;
      double whole = std::trunc(hundred);
      const double fraction = hundred - whole;
      // Rounds to cents, halves to even: 0.375 gives 37.5, whole 37 is odd and becomes 38, so
      // 0.38. The accumulator takes the rounded value too.
      if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2) != 0)) whole += 1;
      s.displayValue = whole / 100;
      s.accumulator = s.displayValue;
      s.pointTyped = -1;
      s.decimals = 2;
      AddTapeLine(s, s.displayValue, s.pointTyped, s.decimals, "R");
      return true;
    }
    case 'C':
      // The first C drops a number being entered; with none, it clears everything; a C after that
      // clear hides the tape.
      if (s.entryInProgress != 0) {
        s.entryInProgress = 0;
        s.displayValue = s.accumulator;
        s.pointTyped = 0;
        s.decimals = 0;
        s.currentKey = s.pendingOperator;
      } else if (s.clearPressed != 0) {
        s.firstVisible = kNoTapeShown;
      } else {
        s.displayValue = 0;
        s.accumulator = 0;
        s.pointTyped = 0;
        s.decimals = 0;
        s.currentKey.clear();
        s.clearPressed = -1;
      }
      return true;
    case 'T':
      s.displayValue = -s.displayValue;
      return true;
    default:
      return false;
  }
}

std::string CalculatorResult(const CalculatorState& s) {
  // The result has at least two decimals and no sign, and its point sits before the last (decimals
  // − 2) digits: 1.2345 with 4 decimals gives "123.45", and 12.5 with 1 decimal gives "1250".
  const int e = std::max<int>(s.decimals, 2);
  const double value = s.entryInProgress != 0 ? s.displayValue : s.accumulator;
  const double x = std::nearbyint(std::fabs(value * Power10(e)));
  std::string digits = "0";
  if (std::isfinite(x) && x >= 1) {
    // 400 bytes hold "%.0f" of the largest finite double, which has 309 digits.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", x);
    digits = buffer;
  }
  const size_t tail = static_cast<size_t>(e - 2);
  if (tail == 0) return digits;
  // Enough leading zeros that the decimals after the point are all there.
  if (digits.size() < tail) digits.insert(0, tail - digits.size(), '0');
  return digits.substr(0, digits.size() - tail) + "." + digits.substr(digits.size() - tail);
}

std::string ShowCalculator() {
  // These mode changes are undone in reverse order on the way out.
  ApplyKeyList("+e", "");
  SetColour("+n");
  terminal::Terminal& terminal = terminal::CurrentTerminal();
  terminal.ShowCursor(false);

  const std::string path = CalculatorFilePath();
  {
    platform::TextWriter touch;
    if (touch.Append(path)) (void)touch.Close();  // nothing written: the file only had to exist
  }
  // An empty or unreadable file gives the default state, as on first use just after the file was
  // created.
  CalculatorState s = LoadCalculatorState(path);
  OpenWindow(s);

  std::string result;
  for (;;) {
    DrawEntryLine(s);
    int16_t key = WaitKeyCode();
    // Lower-case letters are folded so r, c, t and f act like R, C, T and F.
    if (key >= 'a' && key <= 'z') key = static_cast<int16_t>(key - 'a' + 'A');
    if (key == 'F' || key == kKeyAltF) {
      result = CalculatorResult(s);
      break;
    }
    if (key == kKeyEsc) break;
    if (key == kKeyLeft || key == kKeyCtrlLeft || key == kKeyRight || key == kKeyCtrlRight) {
      PopWindow();
      if (key == kKeyLeft || key == kKeyCtrlLeft) {
        // Arrow keys move the box one column, wrapping from 1 to kLastColumn and back; the window
        // is popped first so the old place is restored.
        s.column = s.column <= 1 ? kLastColumn : static_cast<int16_t>(s.column - 1);
      } else {
        s.column = s.column >= kLastColumn ? int16_t{1} : static_cast<int16_t>(s.column + 1);
      }
      OpenWindow(s);
      continue;
    }
    // firstVisible rises only when C hides the tape, since adding tape lines only lowers it.
    const int16_t shownBefore = s.firstVisible;
    if (!CalculatorKey(s, key)) continue;
    if (s.firstVisible > shownBefore) {
      // The tape display was cleared: put back what lay under it.
      PopWindow();
      OpenWindow(s);
    } else {
      DrawCalculator(s);
    }
  }

  // The window is closed before saving, so the screen is restored whatever the save does.
  PopWindow();
  // The saved state only brings the tape back next time; a failed save must not keep
  // the result from the field it was asked for.
  (void)SaveCalculatorState(path, s);
  terminal.ShowCursor(true);
  SetColour("-");
  ApplyKeyList("-", "");
  return result;
}

}  // namespace console
