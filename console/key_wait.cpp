/*
 * Reads keys for the console. WaitKeyCode, FlushPendingKeys and ApplyKeyList pass the work to the
 * installed KeyReader's hooks when they are set. Otherwise the first two fall back to the
 * terminal, and ApplyKeyList does nothing.
 */
#include "console/key_wait.h"

#include "console/console_state.h"
#include "terminal/key_codes.h"
#include "terminal/terminal.h"

namespace console {

int16_t ReadConsoleKey() {
  terminal::Terminal& terminal = terminal::CurrentTerminal();
  for (;;) {
    terminal::InputEvent event;
    if (!terminal.PollEvent(event)) {
      (void)terminal.WaitForInput(-1);  // it may return early; the loop polls again
      continue;
    }
    if (event.kind != terminal::EventKind::kKey) continue;
    // The character is used when there is one, and otherwise the code mapped from the scan code;
    // events that map to 0 are skipped and the wait goes on.
    const int16_t code =
        event.character != 0 ? event.character : terminal::KeyOfScan(event.scanCode);
    if (code != 0) return code;
  }
}

void InstallKeyReader(const KeyReader& reader) {
  Console().keyReader = reader;
}

int16_t WaitKeyCode() {
  const KeyReader& reader = Console().keyReader;
  // Without a waitKey hook, keys come straight from the terminal.
  return reader.waitKey != nullptr ? reader.waitKey() : ReadConsoleKey();
}

void FlushPendingKeys() {
  const KeyReader& reader = Console().keyReader;
  if (reader.flushKeys != nullptr) {
    reader.flushKeys();
  } else {
    terminal::CurrentTerminal().DiscardInput();
  }
}

void ApplyKeyList(std::string_view commands, std::string_view list) {
  const KeyReader& reader = Console().keyReader;
  if (reader.setKeyList != nullptr) reader.setKeyList(commands, list);
}

}  // namespace console
