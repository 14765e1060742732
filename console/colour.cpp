/*
 * Sets the terminal colour from a code of letters by picking an entry of the session palette, and
 * keeps the chosen index in the console state so that "+" can save it on a stack and a later "-"
 * can bring it back. A palette colour outside 0..15 leaves that half of the attribute as it was.
 */
#include "console/colour.h"

#include "console/console_state.h"
#include "terminal/terminal.h"
#include "session/session.h"

namespace console {

void SetColour(std::string_view code) {
  // An empty or all-blank code changes nothing, not even the stack.
  if (code.find_first_not_of(' ') == std::string_view::npos) return;
  ConsoleState& state = Console();
  auto has = [&](char upper) {
    const char lower = static_cast<char>(upper - 'A' + 'a');
    return code.find(upper) != std::string_view::npos || code.find(lower) != std::string_view::npos;
  };
  if (code.find('+') != std::string_view::npos) {
    state.colourStack.push_back(static_cast<char>(state.colourIndex));
  }
  int16_t index = 0;
  if (code.find('-') != std::string_view::npos) {
    // A "-" with nothing pushed falls back to entry 0.
    if (!state.colourStack.empty()) {
      index = static_cast<uint8_t>(state.colourStack.back());
      state.colourStack.pop_back();
    }
  } else if (has('U')) {
    index = 4;
  } else {
    // "u" takes precedence over "r" and "n"; otherwise "r" adds 2 and "n" adds 1, so "rn" picks
    // entry 3 and "h" alone picks entry 0.
    index = static_cast<int16_t>((has('R') ? 2 : 0) + (has('N') ? 1 : 0));
  }
  const auto& palette = session::Session().palette;
  if (index < 0 || index >= static_cast<int16_t>(palette.size())) index = 0;

  terminal::Terminal& terminal = terminal::CurrentTerminal();
  uint8_t attribute = terminal.Attribute();
  const session::PaletteEntry& entry = palette[static_cast<size_t>(index)];
  if (entry.foreground >= 0 && entry.foreground < 16) {
    attribute = static_cast<uint8_t>((attribute & 0xF0) | entry.foreground);
  }
  if (entry.background >= 0 && entry.background < 16) {
    attribute = static_cast<uint8_t>((attribute & 0x0F) | (entry.background << 4));
  }
  terminal.SetAttribute(attribute);
  state.colourIndex = index;
}

}  // namespace console
