/*
 * Splits a print spool file into lines and each line into its kind. SpoolFileReader reads the file
 * through a 64 KiB buffer and returns one line per ReadLine, stopping at LF, at Ctrl-Z or at the
 * end of the file. ParseSpoolLine then sorts each line into its kind by its first bytes, reading
 * numbers in list format through ReadNumber. The views in a SpoolLine point into the string the
 * line was read into, so that string must not be overwritten by the next ReadLine while they are
 * in use.
 */
#include "tools/zurprint/spool_line.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/ascii_text.h"

namespace zurprint {
namespace {

using platform::IsAsciiDigit;

// Size of buffer_, set by Open; each Refill reads at most this much.
constexpr size_t kReadChunk = 1 << 16;
constexpr char kCtrlZ = 0x1A;

// Reads blanks, an optional sign and at least one digit from text[pos], clamping the
// value to kMaxSpoolNumber. False when no digit follows.
bool ReadNumber(std::string_view text, size_t& pos, long& value) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  // Both signs are accepted; only '-' negates.
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  if (pos >= text.size() || !IsAsciiDigit(text[pos])) return false;
  long v = 0;
  while (pos < text.size() && IsAsciiDigit(text[pos])) {
    // Digits stop accumulating once v reaches the limit, yet are still consumed: "12345678901"
    // stops at 1234567890 and is clamped to 1000000000.
    if (v < kMaxSpoolNumber) v = v * 10 + (text[pos] - '0');
    ++pos;
  }
  if (v > kMaxSpoolNumber) v = kMaxSpoolNumber;
  value = negative ? -v : v;
  return true;
}

// A whole field that is one list-format number, nothing else but blanks around it.
bool WholeNumber(std::string_view field, long& value) {
  size_t pos = 0;
  if (!ReadNumber(field, pos, value)) return false;
  while (pos < field.size() && field[pos] == ' ') ++pos;
  // Anything other than blanks after the number fails the field, e.g. "12x".
  return pos == field.size();
}

void ParseJustification(std::string_view code, Justification& out) {
  out.fillColumn = 0;
  out.fill.clear();
  size_t first = code.find_first_not_of(' ');
  // An empty or all-blank code means 'E'.
  char letter = first == std::string_view::npos ? 'E' : code[first];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  switch (letter) {
    case 'C':
    case 'D':
    case 'A':
      out.code = letter;
      break;
    // 'R' and 'B' are taken as 'D' and 'A'.
    case 'R':
      out.code = 'D';
      break;
    case 'B':
      out.code = 'A';
      break;
    case 'N': {
      out.code = 'N';
      size_t pos = first + 1;
      long column = 0;
      // The column is read right after the letter and its sign is dropped: "N 40 \.\" gives column
      // 40 and fill ".".
      if (ReadNumber(code, pos, column)) out.fillColumn = column < 0 ? -column : column;
      size_t open = code.find('\\', first + 1);
      if (open != std::string_view::npos) {
        size_t close = code.find('\\', open + 1);
        // A fill without its closing backslash runs to the end of the line.
        out.fill.assign(code.substr(
            open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1));
      }
      break;
    }
    // Any unknown letter falls back to left alignment.
    default:
      out.code = 'E';
      break;
  }
}

}  // namespace

bool ParseSpoolLine(std::string_view line, SpoolLine& out, std::string& reason) {
  // The kind is chosen by prefix alone, before any comma check; "DEVICE" needs no blank after it.
  if (line.starts_with("DEVICE")) {
    out.kind = SpoolLineKind::kDevice;
    out.text = line.substr(6);
    return true;
  }
  if (line.starts_with("PAGE")) {
    out.kind = SpoolLineKind::kPage;
    if (!WholeNumber(line.substr(4), out.number)) {
      reason = "page line without a number of lines";
      return false;
    }
    return true;
  }
  if (line.starts_with("*")) {
    out.kind = SpoolLineKind::kCommand;
    out.text = line.substr(1);
    return true;
  }
  if (line.starts_with("JUS")) {
    out.kind = SpoolLineKind::kJustify;
    ParseJustification(line.substr(3), out.justification);
    return true;
  }
  size_t firstComma = line.find(',');
  size_t lastComma = line.rfind(',');
  // Fewer than two commas: "5,hello" has its first comma equal to its last.
  if (firstComma == std::string_view::npos || firstComma == lastComma) {
    reason = "not a spool line (a text line needs a column, a text between commas and an advance)";
    return false;
  }
  if (!WholeNumber(line.substr(0, firstComma), out.startColumn)) {
    reason = "text line without a start column";
    return false;
  }
  if (!WholeNumber(line.substr(lastComma + 1), out.advance)) {
    reason = "text line without a line advance";
    return false;
  }
  out.kind = SpoolLineKind::kText;
  // Commas inside the text are kept: "3,a,b,1" gives the text "a,b".
  out.text = line.substr(firstComma + 1, lastComma - firstComma - 1);
  return true;
}

bool SpoolFileReader::Open(const std::string& path, std::string& reason) {
  Close();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat st;
  // Directories, pipes and devices are refused.
  if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = "not a regular file";
    std::fclose(f);
    return false;
  }
  file_ = f;
  buffer_.resize(kReadChunk);
  return true;
}

void SpoolFileReader::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  pos_ = end_ = 0;
  ended_ = failed_ = false;
  lineNumber_ = 0;
}

bool SpoolFileReader::Refill() {
  // Once ended_ is set, no further read is attempted, even after a Ctrl-Z.
  if (file_ == nullptr || ended_) return false;
  size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  pos_ = 0;
  end_ = n;
  if (n == 0) {
    ended_ = true;
    // A zero read with the error flag set is a read error rather than end of file.
    if (std::ferror(file_)) failed_ = true;
    return false;
  }
  return true;
}

SpoolFileReader::Result SpoolFileReader::ReadLine(std::string& line) {
  line.clear();
  bool any = false;
  bool tooLong = false;
  for (;;) {
    // Appends across refills until LF, Ctrl-Z or end of file.
    if (pos_ == end_ && !Refill()) break;
    const char* start = buffer_.data() + pos_;
    size_t avail = end_ - pos_;
    const char* nl = static_cast<const char*>(std::memchr(start, '\n', avail));
    size_t take = nl ? static_cast<size_t>(nl - start) : avail;
    const char* z = static_cast<const char*>(std::memchr(start, kCtrlZ, take));
    if (z != nullptr) {
      // Ctrl-Z: the file ends here, the bytes before it still form a line.
      take = static_cast<size_t>(z - start);
      ended_ = true;
      // With ended_ set and the buffer emptied, every later call returns kEnd without reading.
      end_ = pos_ = 0;
      nl = nullptr;
    } else {
      pos_ += take + (nl ? 1 : 0);
    }
    // `any` tells an empty line, a lone LF, from the end of the file.
    any = any || take > 0 || nl != nullptr;
    // One byte over the limit is allowed so that a CR before the LF still fits; past that, bytes
    // are dropped but the line is still consumed up to its end.
    if (!tooLong && line.size() + take <= kMaxSpoolLineBytes + 1) {
      line.append(start, take);
    } else {
      tooLong = true;
    }
    if (nl != nullptr || ended_) break;
  }
  // A read error overrides any partial line already gathered.
  if (failed_) return Result::kReadError;
  if (!any) return Result::kEnd;
  ++lineNumber_;
  // CR is removed only when it ends the line.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (tooLong || line.size() > kMaxSpoolLineBytes) return Result::kTooLong;
  return Result::kLine;
}

}  // namespace zurprint
