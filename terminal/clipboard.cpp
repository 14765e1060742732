/*
 * Keeps the process's clipboard text in a function-local static and sends every new text to the
 * current terminal as UTF-8.
 */
#include "terminal/clipboard.h"

#include "platform/cp850.h"
#include "terminal/terminal.h"

namespace terminal {
namespace {

std::string& Text() {
  static std::string text;
  return text;
}

}  // namespace

std::string ClipboardText() {
  return Text();
}

void SetClipboardText(std::string_view cp850) {
  Text() = cp850;
  CurrentTerminal().SendClipboard(platform::Cp850ToUtf8(cp850));
}

}  // namespace terminal
