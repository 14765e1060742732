#include "tools/zurtext/readable_form.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <vector>

#include "app/template_merge.h"
#include "platform/cp850.h"

namespace zurtext {
namespace {

// The table's text, built into the program from readable_symbols.txt.
constexpr std::string_view kSymbolTable =
#include "readable_symbols.inc"
    ;

constexpr char32_t kByteOrderMark = 0xFEFF;
constexpr char32_t kLineFeedSymbol = 0x240A;  // ␊

std::vector<ReadableSymbol> ParseTable() {
  std::vector<ReadableSymbol> table;
  size_t at = 0;
  while (at < kSymbolTable.size()) {
    size_t end = kSymbolTable.find('\n', at);
    if (end == std::string_view::npos) end = kSymbolTable.size();
    std::string_view line = kSymbolTable.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // kind, symbol, byte, meaning: separated by blanks, the meaning to the end.
    std::vector<std::string_view> words;
    size_t p = 0;
    while (words.size() < 3 && p < line.size()) {
      const size_t start = line.find_first_not_of(' ', p);
      if (start == std::string_view::npos) break;
      size_t stop = line.find(' ', start);
      if (stop == std::string_view::npos) stop = line.size();
      words.push_back(line.substr(start, stop - start));
      p = stop;
    }
    if (words.size() < 3) continue;
    ReadableSymbol s;
    s.kind = words[0];
    size_t pos = 0;
    if (!platform::DecodeUtf8(words[1], pos, s.symbol) || pos != words[1].size()) continue;
    s.byte = words[2] == "coded" ? -1 : std::stoi(std::string(words[2]));
    const size_t meaning = line.find_first_not_of(' ', p);
    if (meaning != std::string_view::npos) s.meaning = line.substr(meaning);
    table.push_back(std::move(s));
  }
  return table;
}

// The template symbols both ways.
struct TemplateSymbols {
  std::array<char32_t, 256> ofByte{};  // 0: the byte is written as its character
  std::map<char32_t, uint8_t> toByte;
  std::map<char32_t, uint8_t> helpOnly;  // help symbols, to name them in a refusal
};

const TemplateSymbols& Symbols() {
  static const TemplateSymbols symbols = [] {
    TemplateSymbols t;
    for (const ReadableSymbol& s : ReadableSymbols()) {
      if (s.kind == "template" && s.byte >= 0) {
        t.ofByte[static_cast<size_t>(s.byte)] = s.symbol;
        t.toByte[s.symbol] = static_cast<uint8_t>(s.byte);
      } else if (s.kind == "help" && s.byte >= 0) {
        t.helpOnly[s.symbol] = static_cast<uint8_t>(s.byte);
      }
    }
    return t;
  }();
  return symbols;
}

void AppendByte(std::string& out, uint8_t byte) {
  const char32_t symbol = Symbols().ofByte[byte];
  if (symbol != 0) {
    platform::AppendUtf8(out, symbol);
  } else {
    platform::AppendUtf8(out, platform::Cp850ToUnicode(byte));
  }
}

std::string CodePoint(char32_t ch) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(ch));
  return text;
}

std::string Utf8Of(char32_t ch) {
  std::string s;
  platform::AppendUtf8(s, ch);
  return s;
}

// A line of the template's bytes as the merge reads it: the bytes up to an LF, one
// CR before the LF belonging to the line end.
struct RawLine {
  size_t begin = 0;    // offset of the line's first byte
  size_t size = 0;     // bytes of the line, without its end
  size_t endSize = 0;  // 2 for CR LF, 1 for LF alone, 0 at the end of the bytes
};

std::vector<RawLine> SplitLines(std::string_view bytes) {
  std::vector<RawLine> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    RawLine line;
    line.begin = at;
    const size_t lf = bytes.find('\n', at);
    if (lf == std::string_view::npos) {
      line.size = bytes.size() - at;
      at = bytes.size();
    } else {
      const bool cr = lf > at && bytes[lf - 1] == '\r';
      line.size = lf - at - (cr ? 1 : 0);
      line.endSize = cr ? 2 : 1;
      at = lf + 1;
    }
    lines.push_back(line);
  }
  return lines;
}

// Walks the lines as the merge classifies them: true for a text line that the merge
// decodes (it follows a "⌂C" line alone, with no "⌂C" and text since).
class CodedLines {
 public:
  bool IsCoded(std::string_view line) {
    if (app::IsDirectiveLine(line)) {
      if (line.size() >= 2 && line[1] == 'C') coded_ = line.size() == 2;
      return false;
    }
    if (app::IsIncludeLine(line)) return false;
    return coded_;
  }
  // True inside a coded block (what IsCoded gives a text line now).
  bool InBlock() const { return coded_; }

 private:
  bool coded_ = false;
};

// Readable text as characters, each with its place in the readable file.
struct Character {
  char32_t ch = 0;
  size_t line = 1;
  size_t column = 1;
};

bool Refuse(ImportProblem& problem, size_t line, size_t column, std::string reason) {
  problem.line = line;
  problem.column = column;
  problem.reason = std::move(reason);
  return false;
}

// Line and column of a byte offset of the original file (columns count characters,
// read as UTF-8 where that works and as single bytes where not).
void PlaceOfOffset(std::string_view text, size_t offset, size_t& line, size_t& column) {
  line = 1;
  column = 1;
  size_t pos = 0;
  while (pos < offset && pos < text.size()) {
    if (text[pos] == '\n') {
      ++line;
      column = 1;
      ++pos;
      continue;
    }
    char32_t ch = 0;
    // A byte that is not UTF-8 moves on by one and counts as a column all the same.
    (void)platform::DecodeUtf8(text, pos, ch);
    ++column;
  }
}

// The input as UTF-8: checked when it claims to be UTF-8, converted with iconv(3)
// otherwise.
bool ToUtf8(std::string_view input, Encoding encoding, std::string& utf8,
            ImportProblem& problem) {
  if (encoding == Encoding::kUtf8) {
    size_t pos = 0;
    while (pos < input.size()) {
      const size_t at = pos;
      char32_t ch = 0;
      if (!platform::DecodeUtf8(input, pos, ch)) {
        size_t line = 0, column = 0;
        PlaceOfOffset(input, at, line, column);
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(input[at]));
        return Refuse(problem, line, column,
                      std::string("not UTF-8 text (the byte ") + byte +
                          " starts no UTF-8 character); a file from an older office may be "
                          "Latin-1 or Windows-1252: give --from-encoding latin-1 or "
                          "--from-encoding windows-1252");
      }
    }
    utf8.assign(input);
    return true;
  }
  const char* from = encoding == Encoding::kLatin1 ? "ISO-8859-1" : "WINDOWS-1252";
  iconv_t cd = ::iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    return Refuse(problem, 0, 0, std::string("this system cannot convert from ") + from);
  }
  utf8.assign(input.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char* out = utf8.data();
  size_t outLeft = utf8.size();
  const size_t rc = ::iconv(cd, &in, &inLeft, &out, &outLeft);
  const int error = errno;
  ::iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) {
    const size_t offset = input.size() - inLeft;
    size_t line = 0, column = 0;
    PlaceOfOffset(input, offset, line, column);
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(input[offset]));
    return Refuse(problem, line, column,
                  error == EILSEQ ? std::string("the byte ") + byte + " is no character of " + from
                                  : std::string("cannot convert from ") + from);
  }
  utf8.resize(utf8.size() - outLeft);
  return true;
}

// A hint for a character code page 850 lacks.
std::string Suggestion(char32_t ch) {
  switch (ch) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x2032:
      return ": write ' instead";
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2033:
      return ": write \" instead";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2212:
      return ": write - instead";
    case 0x2026:
      return ": write ... instead";
    case 0x0140:
    case 0x013F:
      return ": write the middle dot · after the l (l·l) instead";
    default:
      break;
  }
  if (ch >= 0x0300 && ch <= 0x036F) {
    return ": a combining accent; save the file with composed characters (NFC), so that "
           "each accented letter is one character";
  }
  // A glyph a PC screen shows for a control byte that has a symbol of its own.
  for (int b = 1; b < 32; ++b) {
    if (platform::Cp850Glyph(static_cast<uint8_t>(b)) == ch && Symbols().ofByte[b] != 0) {
      return ": it is how a PC screen shows the byte " + std::to_string(b) + "; write " +
             Utf8Of(Symbols().ofByte[b]) + " for that byte";
    }
  }
  return "";
}

// One readable character as a template byte; false with the reason when it has none.
bool ByteOf(char32_t ch, uint8_t& byte, std::string& reason) {
  const TemplateSymbols& symbols = Symbols();
  const auto symbol = symbols.toByte.find(ch);
  if (symbol != symbols.toByte.end()) {
    byte = symbol->second;
    return true;
  }
  const auto help = symbols.helpOnly.find(ch);
  if (help != symbols.helpOnly.end()) {
    reason = Utf8Of(ch) + " is a symbol of help files, not of templates";
    return false;
  }
  if (ch == '\t') {
    reason = "a tab; write blanks (the byte 9 is the column selector ⑨)";
    return false;
  }
  if (ch == '\r') {
    reason = "a carriage return inside a line; write ␍ for the byte 13";
    return false;
  }
  if (ch < 32 || ch == 127) {
    const char32_t own = ch == 127 ? 0x2302 : symbols.ofByte[ch];
    reason = "the control character " + CodePoint(ch) + "; write " + Utf8Of(own) + " for it";
    return false;
  }
  if (ch == kCodedLineMark) {
    reason = "Ⓒ marks a coded line and stands only first on a line";
    return false;
  }
  if (ch == kByteOrderMark) {
    reason = "a byte-order mark inside the text (U+FEFF)";
    return false;
  }
  if (!platform::UnicodeToCp850(ch, byte)) {
    reason = Utf8Of(ch) + " (" + CodePoint(ch) + ") is not a character of code page 850" +
             Suggestion(ch);
    return false;
  }
  return true;
}

}  // namespace

const std::vector<ReadableSymbol>& ReadableSymbols() {
  static const std::vector<ReadableSymbol> table = ParseTable();
  return table;
}

std::string ExportTemplate(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  CodedLines coded;
  std::string decoded;
  for (const RawLine& line : SplitLines(bytes)) {
    std::string_view text = bytes.substr(line.begin, line.size);
    if (coded.IsCoded(text)) {
      platform::AppendUtf8(out, kCodedLineMark);
      decoded.assign(text);
      app::DecodeLine(decoded);
      text = decoded;
    }
    for (char c : text) AppendByte(out, static_cast<uint8_t>(c));
    if (line.endSize == 2) {
      out += '\n';
    } else if (line.endSize == 1) {
      platform::AppendUtf8(out, kLineFeedSymbol);
      out += '\n';
    }
  }
  return out;
}

std::string ReadableText(std::string_view bytes) {
  std::string out;
  for (char c : bytes) AppendByte(out, static_cast<uint8_t>(c));
  return out;
}

bool ParseEncoding(std::string_view name, Encoding& encoding) {
  std::string lower;
  for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (lower == "utf-8" || lower == "utf8") {
    encoding = Encoding::kUtf8;
  } else if (lower == "latin-1" || lower == "latin1" || lower == "iso-8859-1") {
    encoding = Encoding::kLatin1;
  } else if (lower == "windows-1252" || lower == "cp1252") {
    encoding = Encoding::kWindows1252;
  } else {
    return false;
  }
  return true;
}

bool ImportTemplate(std::string_view readable, Encoding encoding, std::string& bytes,
                    ImportProblem& problem) {
  bytes.clear();
  problem = ImportProblem{};
  std::string utf8;
  if (!ToUtf8(readable, encoding, utf8, problem)) return false;

  // First the characters become bytes, the readable line ends CR LF; the lines marked
  // Ⓒ are noted by the offset where their bytes begin.
  std::map<size_t, size_t> markedLines;  // byte offset -> readable line
  std::map<size_t, size_t> lineAt;       // byte offset of a readable line -> its number
  size_t pos = 0;
  size_t line = 1, column = 1;
  bool afterLineFeedSymbol = false;
  if (utf8.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  lineAt[0] = 1;
  while (pos < utf8.size()) {
    char32_t ch = 0;
    // The text was checked as UTF-8 (or converted to it) before it came here.
    (void)platform::DecodeUtf8(utf8, pos, ch);
    if (ch == '\r' && pos < utf8.size() && utf8[pos] == '\n') continue;  // CR LF from an editor
    if (ch == '\n') {
      if (!afterLineFeedSymbol) bytes += "\r\n";
      afterLineFeedSymbol = false;
      ++line;
      column = 1;
      lineAt[bytes.size()] = line;
      continue;
    }
    if (ch == kCodedLineMark && column == 1) {
      markedLines[bytes.size()] = line;
      ++column;
      afterLineFeedSymbol = false;
      continue;
    }
    uint8_t byte = 0;
    std::string reason;
    if (!ByteOf(ch, byte, reason)) return Refuse(problem, line, column, reason);
    bytes += static_cast<char>(byte);
    afterLineFeedSymbol = ch == kLineFeedSymbol;
    ++column;
  }

  // Then the lines are read as the merge reads them: the text lines of a coded block
  // are coded, and must be the marked ones.
  CodedLines coded;
  for (const RawLine& raw : SplitLines(bytes)) {
    const std::string_view text = std::string_view(bytes).substr(raw.begin, raw.size);
    const auto mark = markedLines.find(raw.begin);
    const bool marked = mark != markedLines.end();
    auto place = lineAt.upper_bound(raw.begin);
    const size_t number = marked ? mark->second : std::prev(place)->second;
    if (marked) {
      std::string stored(text);
      app::DecodeLine(stored);
      if (!coded.InBlock()) {
        return Refuse(problem, number, 1,
                      "Ⓒ marks a coded line, but no ⌂C line opens a coded block here");
      }
      if (!coded.IsCoded(stored)) {
        return Refuse(problem, number, 1,
                      "this line cannot be coded: coded, it would begin with the byte 127 or "
                      "with \"@+\" or \"#+\" and be read as a directive or an include line; "
                      "begin it otherwise (a blank first, for example)");
      }
      std::copy(stored.begin(), stored.end(), bytes.begin() + static_cast<long>(raw.begin));
    } else if (coded.IsCoded(text)) {
      return Refuse(problem, number, 1,
                    "this line stands in a coded block (after a ⌂C line) and is stored coded: "
                    "begin it with Ⓒ, or end the block with a line ⌂C and some text before it");
    }
  }
  return true;
}

}  // namespace zurtext
