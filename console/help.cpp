/*
 * Shows a topic's help in one of two ways: in a "WIN" session it runs the help launcher through
 * COMSPEC, and otherwise it reads AJUDA\<topic>.HLP as fixed-length records as wide as the screen
 * and pages through them in a framed window. HelpFile supplies the record count and single lines.
 * ShowLine prints the visible part of a line and turns the colour bytes into SetColour toggles.
 * ShowViewer tracks nextLine, the first line below the page, and scrolls the window's inside so
 * that only the uncovered lines need redrawing. The colour is pushed with "+h" before the window
 * opens and popped with "-" after it closes.
 */
#include "console/help.h"

#include <algorithm>
#include <vector>

#include "console/colour.h"
#include "console/key_wait.h"
#include "console/screen.h"
#include "console/window_stack.h"
#include "platform/binary_file.h"
#include "platform/env.h"
#include "platform/process.h"
#include "session/session.h"
#include "terminal/key_codes.h"

namespace console {

using namespace terminal::key_codes;

namespace {

constexpr int kVisibleCharacters = 76;
constexpr char kHighlightByte = 30;
constexpr char kUnderlineByte = 31;
constexpr char kReverseByte = 16;

class HelpFile {
 public:
  HelpFile(std::string_view topic, int recordLength) : recordLength_(recordLength) {
    if (file_.Open("AJUDA\\" + std::string(topic) + ".HLP", platform::BinaryFile::Mode::kRead)) {
      const long long length = std::max(0LL, file_.Length());
      // Nearest whole number of records, a half going to the even one.
      const long long whole = length / recordLength_;
      const long long rest = length % recordLength_;
      total_ = whole;
      // Example with a record length of 80: a length of 200 gives 2 whole records with 40 bytes
      // over, exactly half, and 2 is even, so the total stays 2; a length of 280 gives 3 with 40
      // over, and 3 is odd, so the total is 4.
      if (2 * rest > recordLength_ || (2 * rest == recordLength_ && whole % 2 == 1)) ++total_;
    }
  }

  long long Total() const { return total_; }

  // Line k (1-based), blank-padded to the record length; blank past the end.
  std::string Line(long long k) const {
    std::string line(static_cast<size_t>(recordLength_), ' ');
    // Lines outside 1..total, or any line when no file is open, come back as blanks, so a page can
    // be drawn past the end of a short file.
    if (k < 1 || k > total_ || !file_.IsOpen()) return line;
    const long long got =
        file_.ReadAt((k - 1) * recordLength_, line.data(), static_cast<size_t>(recordLength_));
    // A failed read blanks the whole line; a short read leaves the unread tail as the blanks it
    // started with.
    if (got < 0) std::fill(line.begin(), line.end(), ' ');
    return line;
  }

 private:
  platform::BinaryFile file_;
  int recordLength_;
  long long total_ = 0;
};

bool IsColourByte(char ch) {
  return ch == kHighlightByte || ch == kUnderlineByte || ch == kReverseByte;
}

// The length of the part of a line the viewer goes through: up to and including its
// kVisibleCharacters-th character that is not a colour byte.
size_t ShownBytes(std::string_view line) {
  int written = 0;
  size_t i = 0;
  // Colour bytes do not count toward the limit, so a line with two colour bytes among its first 78
  // bytes gives 78.
  for (; i < line.size() && written < kVisibleCharacters; ++i) {
    if (!IsColourByte(line[i])) ++written;
  }
  return i;
}

void ShowLine(const HelpFile& help, long long k, int16_t row) {
  SetColour("n");
  const std::string line = help.Line(k);
  LocateInWindow(row, 2);
  const std::string_view shown = std::string_view(line).substr(0, ShownBytes(line));
  // A line with no colour byte anywhere is printed in one piece in the normal colour.
  const bool plain = line.find_first_of(std::string{kHighlightByte, kUnderlineByte,
                                                    kReverseByte}) == std::string::npos;
  if (plain) {
    Print(shown);
    return;
  }
  bool highlight = false;
  bool underline = false;
  bool reverse = false;
  for (char ch : shown) {
    if (ch == kHighlightByte) {
      highlight = !highlight;
      // Turning highlight off while underline is on keeps the underline colour; every other toggle
      // sets its colour or "n" directly.
      if (!underline) SetColour(highlight ? "h" : "n");
    } else if (ch == kUnderlineByte) {
      underline = !underline;
      SetColour(underline ? "u" : "n");
    } else if (ch == kReverseByte) {
      reverse = !reverse;
      SetColour(reverse ? "r" : "n");
    } else {
      Print(std::string_view(&ch, 1));
    }
  }
}

void ShowViewer(std::string_view topic) {
  const int16_t rows = ScreenRows();
  const int16_t columns = ScreenColumns();
  // The window spans rows 4 to rows-3, which is rows-6 lines; the frame takes two of them, leaving
  // rows-8 text lines, which is 17 on a 25-row screen.
  const long long page = rows - 8;
  HelpFile help(topic, columns);
  const long long total = help.Total();

  SetColour("+h");
  PushWindow(4, 1, static_cast<int16_t>(rows - 3), columns);
  DrawWindowFrame(2);
  SetColour("n");

  auto showPage = [&](long long first) {
    for (long long r = 1; r <= page; ++r) ShowLine(help, first + r - 1, static_cast<int16_t>(r));
  };
  // ScrollArea adds one to each bound, so this moves screen rows 5..rows-4 and columns
  // 2..columns-1, which is exactly the inside of the frame.
  auto scroll = [&](long long n) {
    ScrollArea(4, 1, static_cast<int16_t>(rows - 5), static_cast<int16_t>(columns - 2),
               static_cast<int16_t>(n));
  };

  showPage(1);
  // The page shows lines nextLine-page through nextLine-1; every key below keeps to this.
  long long nextLine = page + 1;
  for (;;) {
    const int16_t key = ReadConsoleKey();
    if (key == kKeyEsc) break;
    switch (key) {
      case kKeyF1:
        // F1 opens the menu's topic on top of this one, but not on top of itself.
        if (topic != kMenuHelpTopic) ShowHelp(kMenuHelpTopic);
        break;
      case kKeyDown:
        if (nextLine <= total) {
          scroll(1);
          ShowLine(help, nextLine, static_cast<int16_t>(page));
          ++nextLine;
        }
        break;
      case kKeyUp:
        if (nextLine - page > 1) {
          --nextLine;
          scroll(-1);
          ShowLine(help, nextLine - page, 1);
        }
        break;
      case kKeyPageDown:
        if (nextLine <= total) {
          scroll(page);
          if (nextLine + page - 1 > total) nextLine = total - page + 1;
          showPage(nextLine);
          nextLine += page;
        }
        break;
      case kKeyPageUp:
        if (nextLine - page > 1) {
          scroll(-page);
          if (nextLine - 2 * page < 1) nextLine = 2 * page;
          showPage(nextLine - 2 * page + 1);
          nextLine = nextLine - page + 1;
        }
        break;
      case kKeyHome:
        if (nextLine - page > 1) {
          scroll(-page);
          showPage(1);
          nextLine = page + 1;
        }
        break;
      case kKeyEnd:
        if (nextLine <= total) {
          scroll(page);
          showPage(total - page + 1);
          nextLine = total + 1;
        }
        break;
      default:
        break;
    }
  }
  PopWindow();
  SetColour("-");
}

}  // namespace

std::string UnshownHelpText(std::string_view line) {
  std::string rest;
  // For a padded record that fits the viewer, the rest is just its padding blanks.
  for (char ch : line.substr(ShownBytes(line))) {
    if (!IsColourByte(ch)) rest += ch;
  }
  return rest;
}

std::string HelpCommandLine(std::string_view topic) {
  return platform::GetEnv("COMSPEC") + " /C UOBRIR AJUDA\\" + std::string(topic) + ".HTM";
}

void ShowHelp(std::string_view topic) {
  // In a "WIN" session no viewer window is opened and the screen is not touched.
  if (session::Session().sessionKind == "WIN") {
    // The words of HelpCommandLine, handed over without a shell, so that nothing in
    // the topic or the variable is read as shell syntax.
    // The exit code is not looked at: a launcher that cannot start leaves the screen
    // as it was, and the operator goes on without the help.
    (void)platform::RunProgram(platform::GetEnv("COMSPEC"),
                               {"/C", "UOBRIR", "AJUDA\\" + std::string(topic) + ".HTM"});
    return;
  }
  ShowViewer(topic);
}

}  // namespace console
