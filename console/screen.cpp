/*
 * Provides screen helpers over the current terminal: its size, cursor placement relative to the
 * innermost window, frames, scrolling, printing, a framed message box and a stack of string values
 * in the console state. Positions inside a window count from its top-left frame corner;
 * currentWindow holds top, left, bottom, right. ShowMessage pushes a window and leaves it pushed,
 * restoring only the colour. PushValue stores each value followed by its two-byte length, and
 * PopValue reads them back from the end.
 */
#include "console/screen.h"

#include <algorithm>

#include "console/colour.h"
#include "console/console_state.h"
#include "console/window_stack.h"
#include "format/text.h"
#include "terminal/terminal.h"

namespace console {
namespace {

// Longest value the stack's two-byte length can describe.
constexpr size_t kMaxValueLength = 32767;

struct FrameSet {
  char topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

constexpr FrameSet kBlankFrame{' ', ' ', ' ', ' ', ' ', ' '};
constexpr FrameSet kSingleFrame{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
constexpr FrameSet kDoubleFrame{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};

// Width of the message window's text lines.
constexpr int16_t kMessageWidth = 76;

}  // namespace

int16_t ScreenRows() {
  return terminal::CurrentTerminal().Rows();
}

int16_t ScreenColumns() {
  return terminal::CurrentTerminal().Columns();
}

void LocateInWindow(int16_t row, int16_t column) {
  const WindowState& w = Console().window;
  if (w.windowDepth != 0) {
    // Example: with a window whose top is 4 and left is 1, LocateInWindow(1, 2) puts the cursor at
    // screen row 5, column 3, just inside the frame.
    row = static_cast<int16_t>(row + w.currentWindow[0]);
    column = static_cast<int16_t>(column + w.currentWindow[1]);
  }
  terminal::CurrentTerminal().MoveCursor(row, column);
}

int16_t WindowFirstRow() {
  const WindowState& w = Console().window;
  return w.windowDepth != 0 ? static_cast<int16_t>(w.currentWindow[0] + 1) : 1;
}

int16_t WindowFirstColumn() {
  const WindowState& w = Console().window;
  return w.windowDepth != 0 ? static_cast<int16_t>(w.currentWindow[1] + 1) : 1;
}

int16_t WindowLastColumn() {
  const WindowState& w = Console().window;
  // Inside a window, the last usable column is the one just left of the right frame.
  return w.windowDepth != 0 ? static_cast<int16_t>(w.currentWindow[3] - 1) : ScreenColumns();
}

void DrawWindowFrame(int16_t style) {
  const WindowState& w = Console().window;
  if (w.windowDepth == 0) return;
  const FrameSet& set = style == 1 ? kSingleFrame : style == 2 ? kDoubleFrame : kBlankFrame;
  const int16_t top = w.currentWindow[0];
  const int16_t left = w.currentWindow[1];
  const int16_t bottom = w.currentWindow[2];
  const int16_t right = w.currentWindow[3];
  // The inner width never goes below zero; a window from column 1 to column 80 has 78 inside.
  const size_t inside = static_cast<size_t>(std::max(0, right - left - 1));
  terminal::Terminal& terminal = terminal::CurrentTerminal();

  terminal.MoveCursor(top, left);
  terminal.Write(std::string(1, set.topLeft) + std::string(inside, set.horizontal) + set.topRight);
  const std::string middle = std::string(1, set.vertical) + std::string(inside, ' ') + set.vertical;
  // The middle rows redraw both sides and blank the inside, clearing whatever was under the
  // window.
  for (int r = top + 1; r <= bottom - 1; ++r) {
    terminal.MoveCursor(static_cast<int16_t>(r), left);
    terminal.Write(middle);
  }
  terminal.MoveCursor(bottom, left);
  terminal.Write(std::string(1, set.bottomLeft) + std::string(inside, set.horizontal) +
                 set.bottomRight);
}

void ScrollArea(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t n) {
  // The arguments are one less than the terminal's own row and column numbers.
  terminal::CurrentTerminal().ScrollRect(
      static_cast<int16_t>(top + 1), static_cast<int16_t>(left + 1),
      static_cast<int16_t>(bottom + 1), static_cast<int16_t>(right + 1), n);
}

void Print(std::string_view text) {
  terminal::CurrentTerminal().Write(text);
}

void Beep() {
  terminal::CurrentTerminal().Beep();
}

void ShowMessage(int16_t row, std::string_view text) {
  SetColour("+rh");
  std::string laid(text);
  if (!laid.empty()) format::LayoutText(laid, 0, kMessageWidth, "i");
  // The laid text is taken as whole 76-character lines; any shorter remainder is not shown, and an
  // empty result opens no window.
  const size_t lineCount = laid.size() / kMessageWidth;
  if (lineCount == 0) {
    SetColour("-");
    return;
  }
  const int n = static_cast<int>(std::min<size_t>(lineCount, 1000));
  // The box is n text lines plus two frame rows, placed around the given row: with row 12 and n 3,
  // the frame rows are 8 and 12 and the text sits on rows 9..11.
  int top = std::max(1, row - (n + 1) / 2 - 2);
  int bottom = top + n + 1;
  // A box that would run past the bottom is moved up; if it still does not fit above row 1,
  // nothing is drawn.
  if (bottom > ScreenRows()) {
    bottom = ScreenRows();
    top = bottom - n - 1;
  }
  if (top < 1) {
    SetColour("-");
    return;
  }
  auto lineAt = [&](int k) {
    std::string_view line =
        std::string_view(laid).substr(static_cast<size_t>(k) * kMessageWidth, kMessageWidth);
    const size_t end = line.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
  };
  int longest = 0;
  for (int k = 0; k < n; ++k) longest = std::max(longest, static_cast<int>(lineAt(k).size()));
  // The frame is centred on columns 40 and 41: a longest line of 20 gives frame columns 29 and 52,
  // with the text starting at column 31 and one blank kept on each side.
  const int left = 39 - (longest + 1) / 2;
  const int right = 42 + longest / 2;
  PushWindow(static_cast<int16_t>(top), static_cast<int16_t>(left), static_cast<int16_t>(bottom),
             static_cast<int16_t>(right));
  DrawWindowFrame(1);
  for (int k = 0; k < n; ++k) {
    LocateInWindow(static_cast<int16_t>(k + 1), 2);
    Print(lineAt(k));
  }
  SetColour("-");
}

void PushValue(std::string_view value) {
  std::string& stack = Console().valueStack;
  // The value is cut to 32767 bytes so its length fits the two bytes and reads back as a
  // non-negative int16.
  value = value.substr(0, std::min(value.size(), kMaxValueLength));
  const auto length = static_cast<uint16_t>(value.size());
  stack.append(value);
  // The length goes after the value, low byte first, so a pop finds it in the last two bytes.
  stack.push_back(static_cast<char>(length & 0xFF));
  stack.push_back(static_cast<char>(length >> 8));
}

std::string PopValue() {
  std::string& stack = Console().valueStack;
  // With fewer than two bytes there is no length to read; the stack is emptied and "" is returned.
  if (stack.size() < 2) {
    stack.clear();
    return std::string();
  }
  const size_t end = stack.size() - 2;
  const auto length = static_cast<int16_t>(static_cast<uint8_t>(stack[end]) |
                                           (static_cast<uint8_t>(stack[end + 1]) << 8));
  if (length < 0 || static_cast<size_t>(length) > end) {
    // Only a bug could leave a length that does not fit; start afresh.
    stack.clear();
    return std::string();
  }
  // Example: the stack "AB", 2, 0 gives end 2 and length 2, returns "AB" and leaves the stack
  // empty.
  std::string value = stack.substr(end - static_cast<size_t>(length), static_cast<size_t>(length));
  stack.resize(end - static_cast<size_t>(length));
  return value;
}

}  // namespace console
