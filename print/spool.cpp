/*
 * Writes the spool's line language through the single SpoolState returned by Spool(). OpenSpool
 * must come before any other write and CloseSpool after the last one, because the writer counts
 * writes on a closed file as failures. SpoolText and SpoolPage keep lineCount and column up to
 * date, and SpoolText uses them to insert an automatic page line once a page is full.
 */
#include "print/spool.h"

#include <cstdlib>
#include <limits>

#include "platform/ascii_text.h"
#include "session/session.h"

namespace print {
namespace {

using platform::ClampToInt16;
using platform::LeadingWholeNumber;

// Appends a number in list format: "-" or a blank, the digits, a blank.
void AppendListNumber(std::string& out, long value) {
  // The text is built from the end backwards. The value -42 becomes "-42 " and the value 7 becomes
  // " 7 ".
  char text[24];  // filled from the end: blank, digits, sign
  size_t at = sizeof text;
  text[--at] = ' ';
  // The magnitude is negated in unsigned arithmetic, so LONG_MIN needs no positive long.
  unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  do {
    text[--at] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  text[--at] = value < 0 ? '-' : ' ';
  out.append(text + at, sizeof text - at);
}

// The line being built; kept between calls so that writing a line allocates nothing.
std::string& LineScratch() {
  // A single static buffer is reused, so only one caller may build a line at a time.
  static std::string line;
  line.clear();
  return line;
}

}  // namespace

SpoolState& Spool() {
  static SpoolState state;
  return state;
}

void ResetSpool() {
  SpoolState& s = Spool();
  (void)s.spoolFile.Close();  // a reset throws away whatever was being written
  s.pageLength = 0;
  s.lineCount = 0;
  s.column = 0;
}

std::string SpoolPath() {
  return session::Session().workDir + "zurprint.tmp";
}

bool OpenSpool(std::string_view device) {
  SpoolState& s = Spool();
  if (!s.spoolFile.Create(SpoolPath())) return false;
  s.spoolFile.WriteLine("DEVICE" + std::string(device));
  if (s.spoolFile.Failed()) {
    (void)s.spoolFile.Close();  // the failed write is what the caller hears about
    return false;
  }
  return true;
}

bool CloseSpool() {
  return Spool().spoolFile.Close();
}

void SpoolCommand(std::string_view command) {
  std::string line(1, '*');
  line += command;
  Spool().spoolFile.WriteLine(line);
}

void SpoolPage(int16_t lines) {
  SpoolState& s = Spool();
  std::string& line = LineScratch();
  line += "PAGE";
  AppendListNumber(line, lines);
  s.spoolFile.WriteLine(line);
  s.pageLength = lines;
  s.lineCount = 0;
  s.column = 0;
}

void SpoolJustify(std::string& code) {
  std::string_view c = code;
  size_t first = c.find_first_not_of(' ');
  // A code of only blanks gives the letter ' ' and so normalises to "E".
  char letter = first == std::string_view::npos ? ' ' : c[first];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
  std::string normal;
  switch (letter) {
    case 'C':
      normal = "C";
      break;
    case 'D':
    case 'R':
      normal = "D";
      break;
    case 'A':
    case 'B':
      normal = "A";
      break;
    case 'N': {
      // The number after the letter is made positive. The fill runs from the first backslash
      // through the next one, or to the end of the code when there is no second one, so "n12\-\"
      // becomes "N 12 \-\".
      long column = std::labs(LeadingWholeNumber(c.substr(first + 1)));
      std::string fill;
      size_t open = c.find('\\');
      if (open != std::string_view::npos) {
        size_t close = c.find('\\', open + 1);
        fill = std::string(c.substr(
            open, close == std::string_view::npos ? std::string_view::npos : close - open + 1));
      }
      normal = "N " + std::to_string(column) + " " + fill;
      break;
    }
    default:
      normal = "E";
      break;
  }
  code = normal;
  Spool().spoolFile.WriteLine("JUS" + normal);
}

void SpoolText(int16_t startColumn, std::string_view text, int16_t advance) {
  SpoolState& s = Spool();
  // The automatic page line keeps the current page length and resets lineCount and column to 0.
  if (s.lineCount >= s.pageLength) SpoolPage(s.pageLength);
  std::string& line = LineScratch();
  AppendListNumber(line, startColumn);
  line += ',';
  const size_t textAt = line.size();
  line += text;
  for (size_t i = textAt; i < line.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(line[i]);
    // Only the copied text is blanked. The caller's text is left as it was.
    if (u < 32 || u == 127 || u == 255) line[i] = ' ';
  }
  line += ',';
  AppendListNumber(line, advance);
  line += "\r\n";
  s.spoolFile.Write(line);
  // An advance moves down the page and returns to column 0. With advance 0 the text stays on the
  // line: after SpoolText(5, "AB", 0) the column is 7, and a following start column of 0 continues
  // from there.
  if (advance != 0) {
    s.lineCount = ClampToInt16(static_cast<long>(s.lineCount) + advance);
    s.column = 0;
  } else {
    if (startColumn != 0) s.column = startColumn;
    s.column = ClampToInt16(static_cast<long>(s.column) + static_cast<long>(text.size()));
  }
}

}  // namespace print
