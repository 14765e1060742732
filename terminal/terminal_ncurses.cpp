/*
 * Drives a real terminal through ncurses: NcursesTerminal shows the console's cells and reads keys
 * and mouse reports on its own. Open picks a UTF-8 character locale if it can and installs a
 * SIGWINCH handler that writes to a non-blocking pipe. It then hands ncurses duplicated
 * descriptors and turns off ncurses' key handling, so input flows from poll and read through
 * KeyDecoder into queue_. Present redraws only the dirty cells and is called first by the methods
 * that beep, flush, send escape sequences or read input. g_active points at the one open terminal,
 * so SuspendActive and ResumeActive can leave and re-enter curses mode around child processes.
 */
#include "terminal/terminal_ncurses.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/cp850.h"
#include "platform/env.h"
#include "platform/process.h"
#include "terminal/terminal_keys.h"

// ncurses last: its macros (OK, ERR, timeout, ...) must not meet the headers above.
#include <curses.h>

namespace terminal {
namespace {

using Clock = std::chrono::steady_clock;

// How long the rest of an escape sequence may take to arrive after its ESC before
// the ESC is taken as the Esc key.
constexpr int kEscapeDelayMilliseconds = 30;

// Curses colour numbers of the PC colours 0 .. 7 (the two orders differ: blue and
// red, cyan and brown swap places).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Wakes the input wait when the window changes size (written by the signal handler).
int g_wakePipe[2] = {-1, -1};
// Holds the handler that was in place before Open, so that Close can restore it.
struct sigaction g_oldWinch;

// Runs in signal context, so it only writes one byte to the pipe, and it restores errno, which
// write may change, for the interrupted code.
void OnWindowChange(int) {
  const int saved = errno;
  if (g_wakePipe[1] >= 0) {
    ssize_t ignored = ::write(g_wakePipe[1], "w", 1);
    (void)ignored;
  }
  errno = saved;
}

bool Utf8Locale() {
  const char* codeset = ::nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// Only the character type follows the environment: numbers written to files must
// keep their "." whatever the user's locale says.
bool ChooseUtf8Locale() {
  // Tries the environment's setting first, then common UTF-8 names. A false result makes DrawCell
  // show '?' for every glyph above 0x7F.
  std::setlocale(LC_CTYPE, "");
  if (Utf8Locale()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
    if (std::setlocale(LC_CTYPE, name) != nullptr && Utf8Locale()) return true;
  }
  return false;
}

// Standard base64 with '=' padding: each 3 bytes give 4 digits, a last single byte gives two
// digits and "==", and a last pair gives three digits and "=". Example: "ab" gives "YWI=".
std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) |
                 (static_cast<uint8_t>(bytes[i + 1]) << 8) | static_cast<uint8_t>(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

class NcursesTerminal;
// The open terminal, if any. Open refuses a second one because the wake pipe and the saved handler
// are single globals.
NcursesTerminal* g_active = nullptr;

class NcursesTerminal final : public Terminal {
 public:
  NcursesTerminal() = default;
  ~NcursesTerminal() override { Close(); }

  bool Open(int inFd, int outFd, std::string& message);
  void Close();

  void Beep() override {
    Present();
    ::beep();
  }
  void Flush() override { Present(); }
  bool PollEvent(InputEvent& event) override;
  bool WaitForInput(int timeoutMilliseconds) override;
  void SetMouseReporting(bool on) override;
  int16_t MouseButtons() const override { return mouseButtons_; }
  void DiscardInput() override;
  void SendClipboard(std::string_view utf8) override;

  void Suspend();
  void Resume();

 private:
  void Present();
  void DrawCell(int16_t row, int16_t column);
  int PairFor(uint8_t attribute, attr_t& extra);
  bool ReadInput(int timeoutMilliseconds);
  void Decode(bool final);
  void Gather(int timeoutMilliseconds);
  void HandleResize();
  void WriteRaw(std::string_view bytes);
  void HangUp();

  SCREEN* screen_ = nullptr;
  std::FILE* inFile_ = nullptr;
  std::FILE* outFile_ = nullptr;
  int inFd_ = -1;
  int outFd_ = -1;
  KeyDecoder decoder_;
  std::deque<InputEvent> queue_;
  bool utf8_ = true;
  bool colours_ = false;
  bool colours16_ = false;
  int maxPairs_ = 0;
  // Maps the key foreground * 16 + background, in curses colours, to its pair number; 0 means no
  // pair has been made yet.
  std::array<int, 256> pairs_{};
  int nextPair_ = 1;
  bool mouseOn_ = false;
  int16_t mouseButtons_ = 0;
  bool tooSmall_ = false;
  bool suspended_ = false;
  int cursorMode_ = -1;  // what curs_set was last given
};

bool NcursesTerminal::Open(int inFd, int outFd, std::string& message) {
  if (g_active != nullptr) {
    message = "the terminal is already open";
    return false;
  }
  if (!::isatty(inFd) || !::isatty(outFd)) {
    message = "standard input and output must be a terminal";
    return false;
  }
  utf8_ = ChooseUtf8Locale();
  inFd_ = inFd;
  outFd_ = outFd;

  // The pipe is non-blocking, so the handler's write never blocks and the drain loop in ReadInput
  // ends once the pipe is empty.
  if (::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    message = std::string("cannot watch the window size: ") + std::strerror(errno);
    return false;
  }
  // Our own handler, installed before ncurses starts, keeps ncurses from installing
  // its own: resizes are then seen by the input wait.
  struct sigaction sa {};
  sa.sa_handler = OnWindowChange;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGWINCH, &sa, &g_oldWinch);

  // The copies are numbered 3 or above and closed on exec, so the fclose calls in Close leave the
  // caller's descriptors open.
  int inCopy = ::fcntl(inFd, F_DUPFD_CLOEXEC, 3);
  int outCopy = ::fcntl(outFd, F_DUPFD_CLOEXEC, 3);
  inFile_ = inCopy >= 0 ? ::fdopen(inCopy, "r") : nullptr;
  outFile_ = outCopy >= 0 ? ::fdopen(outCopy, "w") : nullptr;
  if (inFile_ == nullptr || outFile_ == nullptr) {
    // Only a copy whose fdopen failed is closed here; a FILE that did open is closed by Close.
    if (inFile_ == nullptr && inCopy >= 0) ::close(inCopy);
    if (outFile_ == nullptr && outCopy >= 0) ::close(outCopy);
    message = "cannot open the terminal";
    Close();
    return false;
  }
  screen_ = ::newterm(nullptr, outFile_, inFile_);
  if (screen_ == nullptr) {
    std::string term = platform::GetEnv("TERM");
    message = "unknown terminal type \"" + term + "\"";
    Close();
    return false;
  }
  ::set_term(screen_);
  // From here on keys are read straight from inFd_ with poll and read, not by ncurses. Keypad
  // translation is off, and typeahead(-1) stops ncurses from checking the input while it updates
  // the screen.
  g_active = this;
  ::raw();
  ::noecho();
  ::nonl();
  ::keypad(stdscr, FALSE);
  ::typeahead(-1);
  ::intrflush(stdscr, FALSE);
  ::leaveok(stdscr, FALSE);
  if (::has_colors()) {
    ::start_color();
    colours_ = true;
    // With 16 colours or more, bright colours are real colours; otherwise PairFor shows a bright
    // foreground as bold.
    colours16_ = COLORS >= 16;
    maxPairs_ = COLOR_PAIRS;
  }
  const char* mouseKey = ::tigetstr(const_cast<char*>("kmous"));
  const std::string term = platform::GetEnv("TERM");
  // Mouse support is assumed when terminfo has kmous or when TERM starts with one of these names
  // (rfind at position 0 tests a prefix). tigetstr returns null for an absent capability and
  // (char*)-1 for one that is not a string.
  const bool mouseTerm = (mouseKey != nullptr && mouseKey != reinterpret_cast<char*>(-1)) ||
                         term.rfind("xterm", 0) == 0 || term.rfind("screen", 0) == 0 ||
                         term.rfind("tmux", 0) == 0 || term.rfind("rxvt", 0) == 0;
  // With zero buttons, SetMouseReporting does nothing.
  mouseButtons_ = mouseTerm ? 3 : 0;
  // Sets tooSmall_ and paints either the first screen or the size notice.
  HandleResize();
  return true;
}

void NcursesTerminal::Close() {
  if (screen_ != nullptr) {
    // While suspended, endwin has already run in Suspend.
    if (!suspended_) {
      if (mouseOn_) SetMouseReporting(false);
      ::curs_set(1);
      ::endwin();
    }
    ::delscreen(screen_);
    screen_ = nullptr;
  }
  if (inFile_ != nullptr) std::fclose(inFile_);
  if (outFile_ != nullptr) std::fclose(outFile_);
  inFile_ = outFile_ = nullptr;
  if (g_wakePipe[0] >= 0) {
    ::sigaction(SIGWINCH, &g_oldWinch, nullptr);
    ::close(g_wakePipe[0]);
    ::close(g_wakePipe[1]);
    g_wakePipe[0] = g_wakePipe[1] = -1;
  }
  // Each step checks its own resource, so Close can follow a partial Open and run again from the
  // destructor.
  if (g_active == this) g_active = nullptr;
}

int NcursesTerminal::PairFor(uint8_t attribute, attr_t& extra) {
  // The low nibble is the foreground and the high nibble the background, in PC order; e.g. 0x1E is
  // colour 14 on colour 1.
  const int fg = attribute & 15;
  const int bg = attribute >> 4;
  extra = A_NORMAL;
  if (!colours_) {
    // Monochrome: a coloured background reads as reverse video, a bright foreground
    // as bold.
    if ((bg & 7) != 0) extra |= A_REVERSE;
    if (fg & 8) extra |= A_BOLD;
    return 0;
  }
  // kCursesColour converts PC order to curses numbers, and on 16-colour terminals a bright colour
  // is 8 higher. Example: 0x1E becomes yellow + 8 on blue, key 11 * 16 + 4 = 180 with ncurses'
  // usual numbers.
  short cf = kCursesColour[fg & 7];
  short cb = kCursesColour[bg & 7];
  if (colours16_) {
    if (fg & 8) cf = static_cast<short>(cf + 8);
    if (bg & 8) cb = static_cast<short>(cb + 8);
  } else if (fg & 8) {
    extra |= A_BOLD;  // eight colours: the bright half of the foregrounds is bold
  }
  // cf and cb are at most 15, so the key fits the 256 slots of pairs_.
  const int key = cf * 16 + cb;
  if (pairs_[key] == 0) {
    // When pairs run out or init_extended_pair fails, the cell uses pair 0 and nothing is cached,
    // so a later call tries again.
    if (nextPair_ >= maxPairs_) return 0;
    if (::init_extended_pair(nextPair_, cf, cb) == ERR) return 0;
    pairs_[key] = nextPair_++;
  }
  return pairs_[key];
}

void NcursesTerminal::DrawCell(int16_t row, int16_t column) {
  const Cell cell = ReadCell(row, column);
  char32_t glyph = platform::Cp850Glyph(cell.character);
  // Without a UTF-8 locale only ASCII can be drawn.
  if (!utf8_ && glyph >= 0x80) glyph = U'?';
  wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
  attr_t extra = A_NORMAL;
  int pair = PairFor(cell.attribute, extra);
  cchar_t cc;
  ::setcchar(&cc, text, extra, 0, &pair);
  // Curses rows and columns start at 0, while the console's start at 1.
  mvwadd_wch(stdscr, row - 1, column - 1, &cc);
}

void NcursesTerminal::Present() {
  // Nothing is drawn while suspended or while the size notice is shown; the cells stay dirty until
  // then.
  if (screen_ == nullptr || suspended_ || tooSmall_) return;
  if (!AnyDirty()) return;
  for (int16_t r = 1; r <= Rows(); ++r) {
    for (int16_t c = 1; c <= Columns(); ++c) {
      if (CellDirty(r, c)) DrawCell(r, c);
    }
  }
  ClearDirty();
  // 0 hides the cursor, 1 is the normal cursor and 2 the very visible one, used for a full-height
  // cursor.
  int mode = !CursorVisible() ? 0 : GetCursorHeight() == CursorHeight::kFull ? 2 : 1;
  if (mode != cursorMode_) {
    // Some terminals know only one visible cursor shape; curs_set then fails for 2.
    if (::curs_set(mode) == ERR && mode == 2) ::curs_set(1);
    cursorMode_ = mode;
  }
  ::wmove(stdscr, CursorRow() - 1, CursorColumn() - 1);
  ::wnoutrefresh(stdscr);
  ::doupdate();
}

void NcursesTerminal::WriteRaw(std::string_view bytes) {
  // Anything ncurses still buffers in outFile_ goes out first, so raw bytes cannot land in the
  // middle of a screen update.
  std::fflush(outFile_);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(outFd_, bytes.data() + done, bytes.size() - done);
    // Retries after a signal and carries on after partial writes; any other failure drops the rest
    // of the bytes.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void NcursesTerminal::SetMouseReporting(bool on) {
  if (screen_ == nullptr || mouseButtons_ == 0 || on == mouseOn_) return;
  mouseOn_ = on;
  // While suspended, only the wanted state is kept, and Resume sends it.
  if (suspended_) return;
  Present();
  // Button presses and releases (1000) in the SGR form (1006), which tells which
  // button was released and works past column 223.
  WriteRaw(on ? "\x1b[?1000h\x1b[?1006h" : "\x1b[?1006l\x1b[?1000l");
}

void NcursesTerminal::SendClipboard(std::string_view utf8) {
  if (screen_ == nullptr || suspended_) return;
  Present();
  // OSC 52 asks the terminal to set its clipboard ("c") from base64 text, ended by BEL.
  WriteRaw("\x1b]52;c;" + Base64(utf8) + "\x07");
}

// If raising SIGHUP does not end the process, _exit(129) does, without running destructors or
// atexit handlers.
void NcursesTerminal::HangUp() {
  // The terminal is gone (its input ended): end as a hang-up would.
  Close();
  ::signal(SIGHUP, SIG_DFL);
  ::raise(SIGHUP);
  ::_exit(129);
}

bool NcursesTerminal::ReadInput(int timeoutMilliseconds) {
  // Watches the terminal and the wake pipe together, so a resize ends a wait that could otherwise
  // last for ever; a negative timeout waits without limit.
  pollfd fds[2] = {{inFd_, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
  int rc = ::poll(fds, 2, timeoutMilliseconds);
  // On a timeout or an interrupted poll, no bytes are read.
  if (rc <= 0) return false;
  if (fds[1].revents & POLLIN) {
    char drain[64];
    // Drains every pending wake byte, since several resizes may have queued, and then handles them
    // once.
    while (::read(g_wakePipe[0], drain, sizeof drain) > 0) {
    }
    HandleResize();
  }
  if (fds[0].revents & POLLIN) {
    char buffer[512];
    ssize_t n = ::read(inFd_, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      return true;
    }
    // End of file or a real read error means the terminal is gone; EINTR and EAGAIN just return
    // false.
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) HangUp();
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    // A hang-up or an error with no readable data also ends the program.
    HangUp();
  }
  return false;
}

void NcursesTerminal::Decode(bool final) {
  // Takes every complete event now buffered, carries on past dropped bytes, and stops at kNeedMore
  // or kEmpty.
  for (;;) {
    InputEvent event;
    DecodeResult r = decoder_.Next(event, final);
    if (r == DecodeResult::kEvent) {
      // Keys typed while the window is too small to see the console are dropped.
      if (!tooSmall_) queue_.push_back(event);
    } else if (r == DecodeResult::kRefused) {
      if (!tooSmall_) ::beep();
    } else if (r != DecodeResult::kIgnored) {
      return;
    }
  }
}

void NcursesTerminal::Gather(int timeoutMilliseconds) {
  ReadInput(timeoutMilliseconds);
  Decode(false);
  // The start of a sequence: its rest comes at once or never.
  while (!decoder_.Empty()) {
    // Example: pressing Esc sends a lone ESC. Decode(false) answers kNeedMore, no more bytes come
    // within 30 ms, and Decode(true) turns the ESC into the Esc key.
    if (!ReadInput(kEscapeDelayMilliseconds)) {
      Decode(true);
      break;
    }
    Decode(false);
  }
}

bool NcursesTerminal::PollEvent(InputEvent& event) {
  event = InputEvent{};
  Present();
  // Gather(0) takes only what is already readable, so PollEvent waits at most for the 30 ms escape
  // delays.
  if (queue_.empty() && screen_ != nullptr && !suspended_) Gather(0);
  if (queue_.empty()) return false;
  event = queue_.front();
  queue_.pop_front();
  return true;
}

bool NcursesTerminal::WaitForInput(int timeoutMilliseconds) {
  Present();
  if (!queue_.empty()) return true;
  if (screen_ == nullptr || suspended_) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    // A negative timeout means waiting without limit; otherwise each wait shrinks to what is left
    // before the deadline.
    int wait = -1;
    if (timeoutMilliseconds >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      wait = static_cast<int>(std::max<long long>(0, left.count()));
    }
    const bool wasTooSmall = tooSmall_;
    Gather(wait);
    if (!queue_.empty()) return true;
    if (wasTooSmall != tooSmall_) return false;  // a resize: let the caller look again
    // Bytes that produced no event, such as ignored sequences or a resize while the window stays
    // large, loop back to wait again.
    if (timeoutMilliseconds >= 0 && Clock::now() >= deadline) return false;
  }
}

void NcursesTerminal::DiscardInput() {
  // tcflush drops typed bytes that the kernel still holds; decoder_ and queue_ hold the rest, and
  // are cleared too.
  if (screen_ != nullptr && !suspended_) ::tcflush(inFd_, TCIFLUSH);
  decoder_.Clear();
  queue_.clear();
}

void NcursesTerminal::HandleResize() {
  int rows = 0;
  int columns = 0;
  // Falls back to curses' own size when the ioctl fails.
  if (!QueryTerminalSize(outFd_, rows, columns)) {
    rows = LINES;
    columns = COLS;
  }
  if (rows != LINES || columns != COLS) ::resizeterm(rows, columns);
  tooSmall_ = rows < kConsoleRows || columns < kConsoleColumns;
  ::clearok(curscr, TRUE);
  // With clearok just set on curscr, the next refresh repaints the whole window instead of only
  // the differences.
  werase(stdscr);
  if (tooSmall_) {
    // Queued events are dropped along with the screen, and each line of the notice is cut to the
    // window width.
    queue_.clear();
    attrset(A_NORMAL);
    const std::string en = "Please make the window at least 80x25 (now " + std::to_string(columns) +
                           "x" + std::to_string(rows) + ").";
    const std::string ca = "Cal una finestra de 80x25 com a m\xc3\xadnim.";
    mvaddnstr(0, 0, en.c_str(), columns);
    if (rows > 1) mvaddnstr(1, 0, ca.c_str(), columns);
    ::curs_set(0);
    // -1 makes Present send curs_set again once the window is large enough.
    cursorMode_ = -1;
    ::refresh();
    return;
  }
  // Every cell is redrawn into the resized window.
  MarkAllDirty();
  cursorMode_ = -1;
  Present();
}

void NcursesTerminal::Suspend() {
  if (screen_ == nullptr || suspended_) return;
  Present();
  // Reporting is switched off on the terminal for the child, but mouseOn_ stays set so that Resume
  // turns it back on. def_prog_mode saves the curses modes that Resume restores, and endwin hands
  // the terminal back in its normal state.
  if (mouseOn_) WriteRaw("\x1b[?1006l\x1b[?1000l");
  ::def_prog_mode();
  ::curs_set(1);
  ::endwin();
  suspended_ = true;
}

void NcursesTerminal::Resume() {
  if (screen_ == nullptr || !suspended_) return;
  suspended_ = false;
  ::reset_prog_mode();
  // Partial bytes from before the suspension are dropped, so they cannot join with new input.
  decoder_.Clear();
  // The window may have changed size while suspended, and the screen must be painted again.
  HandleResize();
  if (mouseOn_) WriteRaw("\x1b[?1000h\x1b[?1006h");
}

// Free functions for platform::SetChildHooks; they reach the open terminal through g_active and do
// nothing when none is open.
void SuspendActive() {
  if (g_active != nullptr) g_active->Suspend();
}

void ResumeActive() {
  if (g_active != nullptr) g_active->Resume();
}

}  // namespace

bool QueryTerminalSize(int fd, int& rows, int& columns) {
  winsize ws{};
  // A row or column count of zero is treated as a failure.
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  rows = ws.ws_row;
  columns = ws.ws_col;
  return true;
}

std::string TerminalTooSmallMessage(std::string_view program, int rows, int columns) {
  const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
  std::string p(program);
  return p + ": the terminal is " + size + "; it needs at least 80 columns and 25 rows\n" + p +
         ": el terminal fa " + size + "; necessita com a m\xc3\xadnim 80 columnes i 25 files";
}

bool CheckTerminalSize(std::string_view program, std::string& message) {
  int rows = 0;
  int columns = 0;
  // Checked before ncurses starts, so the message can be printed on an ordinary terminal.
  if (!::isatty(STDIN_FILENO) || !QueryTerminalSize(STDOUT_FILENO, rows, columns)) {
    message = std::string(program) + ": standard input and output must be a terminal";
    return false;
  }
  if (rows < kConsoleRows || columns < kConsoleColumns) {
    message = TerminalTooSmallMessage(program, rows, columns);
    return false;
  }
  return true;
}

std::unique_ptr<Terminal> OpenNcursesTerminal(int inFd, int outFd, std::string& message) {
  auto terminal = std::make_unique<NcursesTerminal>();
  // Dropping the object on failure runs Close through the destructor, which releases whatever Open
  // had set up.
  if (!terminal->Open(inFd, outFd, message)) return nullptr;
  return terminal;
}

bool StartRealTerminal(std::string_view program, std::string& message) {
  if (!CheckTerminalSize(program, message)) return false;
  std::string reason;
  std::unique_ptr<Terminal> terminal = OpenNcursesTerminal(STDIN_FILENO, STDOUT_FILENO, reason);
  if (!terminal) {
    message = std::string(program) + ": " + reason;
    return false;
  }
  InstallTerminal(std::move(terminal));
  platform::SetChildHooks(SuspendActive, ResumeActive);
  return true;
}

void StopRealTerminal() {
  // The hooks are cleared before the terminal is released.
  platform::SetChildHooks(nullptr, nullptr);
  InstallTerminal(nullptr);
}

}  // namespace terminal
