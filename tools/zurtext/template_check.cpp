/*
 * Checks letter templates for mistakes the merge would not report and collects each one as a
 * finding with a file, a line and a message. CheckTemplates builds one Checker, which first notes
 * every template that some include line names, then reads each requested template through
 * CheckLetter. Reading follows include lines recursively, and each line goes to a directive,
 * include, skip or paragraph check. A table of column entries and a chain of the files being read
 * are shared across a letter and its includes. The findings are then sorted and exact duplicates
 * dropped, and PrintReport writes them. ReadTextCodes supplies the codes of the texts record file,
 * so template files and texts rows can be compared both ways.
 */
#include "tools/zurtext/template_check.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "app/field_file.h"
#include "app/letter_state.h"
#include "app/letter_status.h"
#include "app/template_merge.h"
#include "format/number_mask.h"
#include "platform/ascii_text.h"
#include "platform/cp850.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "records/record_access.h"
#include "records/record_files.h"
#include "records/record_layouts.h"
#include "session/session.h"
#include "tools/zurtext/installation.h"
#include "tools/zurtext/readable_form.h"

namespace zurtext {
namespace {

using app::ColumnDefinition;

// Column lines ending past this column are reported, because the print program would shrink the
// letter.
constexpr int kPageWidth = 96;
constexpr int kMaxPageLines = 1000;  // the print program cuts longer pages
constexpr int kLinesKeptFree = 8;    // a page is started when fewer remain
constexpr size_t kHeadingWidth = 94;
constexpr size_t kScreenCodeWidth = 8;  // the screen's template field and the texts code
constexpr std::string_view kJustifications = "ELINDRCAB";

// ASCII-only capitals, used for every case-insensitive lookup of field names and codes.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = platform::UpperAscii(c);
  return out;
}

std::string Trimmed(std::string_view text) {
  return std::string(platform::TrimBlanks(text));
}

// True when the text is a whole number: blanks, an optional "-" when allowed, digits,
// blanks.
bool IsWholeNumber(std::string_view text, bool sign) {
  // Blanks are trimmed before the sign is taken, so " -12 " passes with sign allowed, while "-"
  // alone and "- 5" fail because digits must follow the sign directly.
  std::string_view t = platform::TrimBlanks(text);
  if (sign && !t.empty() && t[0] == '-') t.remove_prefix(1);
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number of a whole-number text, bounded so that no arithmetic overflows.
long long NumberOf(std::string_view text) {
  // Clamping to ±1e9 keeps sums such as a top skip plus 11, and the skip-line modulo, far from the
  // long long limits.
  return static_cast<long long>(std::clamp(format::NumericValue(text), -1e9, 1e9));
}

// Edits (a letter put in, left out, changed, or two letters swapped) that turn one name
// into the other, without regard to case.
size_t EditDistance(std::string_view a, std::string_view b) {
  // A restricted Damerau distance: for example "ACB" against "ABC" is 1, one swap of the last two
  // letters.
  const std::string x = Upper(a), y = Upper(b);
  // Cell [i][j] holds the distance between the first i letters of x and the first j letters of y.
  std::vector<std::vector<size_t>> d(x.size() + 1, std::vector<size_t>(y.size() + 1));
  // Against an empty prefix, the distance is the number of letters that must be put in.
  for (size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= x.size(); ++i) {
    for (size_t j = 1; j <= y.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (x[i - 1] == y[j - 1] ? 0 : 1)});
      // Two neighbouring letters in swapped order cost one edit, taken from two cells back on the
      // diagonal.
      if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[x.size()][y.size()];
}

// Shows a single byte, such as a column selector or printer code, in the readable form of
// ReadableText.
std::string Symbol(int byte) {
  return ReadableText(std::string(1, static_cast<char>(byte)));
}

std::string Quote(std::string_view cp850) {
  return "\"" + ReadableText(cp850) + "\"";
}

std::string Join(const std::vector<std::string>& words, const char* separator) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += separator;
    out += w;
  }
  return out;
}

// The sample field file: each field's name and the first byte of its value.
struct FieldTable {
  std::vector<std::string> names;          // as written
  std::map<std::string, int> firstByte;  // by name in capitals; -1 for an empty value
};

// The table is a function-local static, so the field text is filled and parsed only on the first
// call.
const FieldTable& Fields() {
  static const FieldTable table = [] {
    FieldTable t;
    app::FillFieldText();
    const std::string& text = app::Letters().fieldText;
    size_t at = 0;
    std::string name;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string_view line = std::string_view(text).substr(at, end - at);
      // A trailing carriage return is cut, so CRLF text gives the same names and values.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // When the last line has no newline, end is text.size() and at passes it, which ends the
      // loop.
      at = end + 1;
      // A name line starts a field and marks it with -2, meaning no value line has been seen for
      // it yet.
      if (!line.empty() && line[0] == app::kNameLineMark) {
        name = line.substr(1);
        t.names.push_back(name);
        t.firstByte[Upper(name)] = -2;
      } else if (!name.empty() && t.firstByte[Upper(name)] == -2) {
        t.firstByte[Upper(name)] =
            line.empty() || line[0] == app::kValueEnd ? -1 : static_cast<unsigned char>(line[0]);
      }
    }
    return t;
  }();
  return table;
}

// Where a column entry got its value in the letter being read.
struct ColumnOrigin {
  bool set = false;
  ColumnDefinition column;
  std::string file;
  size_t line = 0;
  int depth = 0;
};

// What one template being read keeps, as the merge keeps it per call.
struct FileState {
  std::string file;  // path on this system
  std::string name;  // as included or given
  int depth = 0;
  // The page length used until a P directive sets another; CheckRoom and CheckSkip read it.
  long long pageLength = 66;
  long long topSkip = 0;
  // Counts the column lines stored so far; the count is also the table entry that the next one
  // fills.
  int columnCount = 0;
  // Set or cleared by a C directive; when set, plain lines are decoded before they are checked.
  bool coded = false;
  // Index into the column table: 0 is the default entry, and selector byte n chooses entry n-1.
  int currentColumn = 0;
  std::array<std::optional<ColumnDefinition>, app::kColumnEntries> own;  // set by its lines
};

// Two definitions match only when start, end, indent and justification are all equal.
bool SameColumn(const ColumnDefinition& a, const ColumnDefinition& b) {
  return a.startColumn == b.startColumn && a.endColumn == b.endColumn && a.indent == b.indent &&
         a.justification == b.justification;
}

class Checker {
 public:
  // The set of included files lets CheckColumnChoice keep quiet about unset columns in a piece
  // that is checked on its own.
  explicit Checker(CheckReport& report) : report_(report) {
    // The templates that some template includes.
    for (const std::string& name : TemplateNames()) {
      platform::TextReader reader;
      if (!reader.Open(app::TemplatePath(name))) continue;
      std::string line;
      while (reader.ReadLine(line)) {
        if (app::IsIncludeLine(line)) included_.insert(TemplateFile(app::IncludeName(line)));
      }
    }
  }

  // The table, the chain and the reported keys are cleared for each letter, so one letter's
  // columns never explain another's.
  void CheckLetter(const std::string& code) {
    for (ColumnOrigin& o : table_) o = ColumnOrigin{};
    chain_.clear();
    reported_.clear();
    ReadFile(code, 0);
  }

  void Add(const std::string& file, size_t line, std::string message) {
    CheckFinding f{file, line, std::move(message)};
    report_.findings.push_back(std::move(f));
  }

 private:
  // The chain holds the address of this stack FileState only while this call runs; the pop at the
  // end keeps the chain to the files now being read, which the cycle test and CheckColumnChoice
  // rely on.
  void ReadFile(const std::string& name, int depth) {
    FileState state;
    state.name = name;
    state.depth = depth;
    state.file = TemplateFile(name);
    chain_.push_back(&state);
    // Runs even when the template cannot be opened as text; an unreadable file then gives empty
    // bytes and no byte findings.
    CheckBytes(state.file);
    platform::TextReader reader;
    if (reader.Open(app::TemplatePath(name))) {
      // Each file that is opened resets entry 0 to columns 1 .. 95 and records itself as that
      // entry's origin.
      table_[0] = ColumnOrigin{true, ColumnDefinition{1, 95, 0, 'I'}, state.file, 0, depth};
      std::string line;
      size_t number = 0;
      while (reader.ReadLine(line)) {
        ++number;
        ReadLine(state, line, number);
      }
    }
    chain_.pop_back();
  }

  // Findings on the file's bytes as a whole: UTF-8 text, and a Ctrl-Z before the end.
  void CheckBytes(const std::string& file) {
    // Reads the whole file as raw bytes, separately from the line reader, so that the encoding and
    // Ctrl-Z can be judged over the file as a whole.
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = 0, line = 1, firstWide = 0, wideLine = 0;
    bool utf8 = true;
    while (pos < bytes.size()) {
      const size_t at = pos;
      char32_t ch = 0;
      // At the first byte sequence that is not UTF-8, the file is taken as code page 850 text and
      // no encoding finding is made.
      if (!platform::DecodeUtf8(bytes, pos, ch)) {
        utf8 = false;
        break;
      }
      if (ch == '\n') ++line;
      // Records only the first character above ASCII and its line; pure ASCII text gives no
      // finding.
      if (ch >= 0x80 && wideLine == 0) {
        wideLine = line;
        firstWide = at;
      }
    }
    if (utf8 && wideLine != 0) {
      // After the loop pos is the end of the file; decoding one character from firstWide gives its
      // byte length p, so only that character's bytes are shown as the merge would print them.
      const std::string_view example = std::string_view(bytes).substr(firstWide, pos - firstWide);
      size_t p = 0;
      char32_t ch = 0;
      // The bytes were found to be UTF-8 just above.
      (void)platform::DecodeUtf8(example, p, ch);
      std::string character;
      platform::AppendUtf8(character, ch);
      Add(file, wideLine,
          "the template is UTF-8 text, but the merge reads code page 850: " + character +
              " would print as " + ReadableText(example.substr(0, p)) +
              "; turn it into a template with: zurtext import " + file);
    }
    const size_t ctrlZ = bytes.find('\x1a');
    // A Ctrl-Z followed only by line ends or more Ctrl-Z bytes ends no text and is not reported.
    if (ctrlZ != std::string::npos &&
        bytes.find_first_not_of("\r\n\x1a", ctrlZ) != std::string::npos) {
      // The line number is the count of newlines before the byte, plus one.
      Add(file, static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + static_cast<long>(ctrlZ), '\n')) + 1,
          "a Ctrl-Z byte (␚) ends the template here: the text after it is never printed; "
          "remove the byte");
    }
  }

  // The order matters: directive and include lines are tested before decoding, so only other lines
  // are decoded, and the decoded text (changed in place) is what the skip and paragraph checks
  // see.
  void ReadLine(FileState& state, std::string& line, size_t number) {
    if (app::IsDirectiveLine(line)) {
      CheckDirective(state, line, number);
      return;
    }
    if (app::IsIncludeLine(line)) {
      CheckInclude(state, line, number);
      return;
    }
    if (state.coded) app::DecodeLine(line);
    std::string_view skipNumber;
    if (app::IsSkipLine(line, skipNumber)) {
      CheckSkip(state, skipNumber, number);
      return;
    }
    CheckParagraph(state, line, number);
  }

  // ---- Directive and column lines ----------------------------------------------

  void CheckDirective(FileState& state, const std::string& line, size_t number) {
    // The second character is the directive letter and the rest starts at the third; short lines
    // get a NUL kind and an empty rest.
    const char kind = line.size() > 1 ? line[1] : '\0';
    const std::string rest = line.size() > 2 ? line.substr(2) : std::string();
    switch (kind) {
      case 'P':
        // A page length must be an unsigned whole number; when it is not, or is out of range, the
        // earlier length stays in effect.
        if (!IsWholeNumber(rest, false)) {
          Add(state.file, number,
              Quote(line) + ": the page length is not a number; write ⌂P and the lines of "
                            "a page, for example ⌂P66");
          break;
        }
        if (NumberOf(rest) < 1 || NumberOf(rest) > kMaxPageLines) {
          Add(state.file, number,
              Quote(line) + ": a page of " + Trimmed(rest) + " lines is out of range; give 1 .. " +
                  std::to_string(kMaxPageLines) + " lines (66 for A4)");
          break;
        }
        state.pageLength = NumberOf(rest);
        CheckRoom(state, line, number);
        break;
      case 'S':
        if (!IsWholeNumber(rest, false)) {
          Add(state.file, number,
              Quote(line) + ": the top skip is not a number; write ⌂S and the blank lines at "
                            "the top of each page, for example ⌂S2");
          break;
        }
        // A top skip has no bound of its own; only CheckRoom limits it, against the page length.
        state.topSkip = NumberOf(rest);
        CheckRoom(state, line, number);
        break;
      case 'L':
        if (rest.size() > kHeadingWidth) {
          Add(state.file, number,
              "the heading has " + std::to_string(rest.size()) + " characters: only its first " +
                  std::to_string(kHeadingWidth) + " are printed; shorten it");
        }
        // FirstMarker is the same test that paragraphs use, so any @ or # before a field-name
        // character counts.
        if (FirstMarker(rest) != std::string::npos) {
          Add(state.file, number,
              "the heading holds a field marker, but headings are printed as written: "
              "the marker is not replaced; put the field in a line of text instead");
        }
        break;
      case 'A':
      case 'T':
        break;
      case 'C':
        // Only a bare two-character C line switches decoding on; any C line with more after it
        // switches it off.
        state.coded = line.size() == 2;
        break;
      default:
        CheckColumnLine(state, line, number);
        break;
    }
  }

  // A page must keep room for text below its top skip and heading.
  void CheckRoom(const FileState& state, const std::string& line, size_t number) {
    // For example a top skip of 2 needs 2 + 2 + 8 + 1 = 13 lines, so a P directive of 12 is
    // reported.
    const long long needed = state.topSkip + 2 + kLinesKeptFree + 1;
    if (state.pageLength < needed) {
      Add(state.file, number,
          Quote(line) + ": a page of " + std::to_string(state.pageLength) +
              " lines with a top skip of " + std::to_string(state.topSkip) +
              " leaves no line for text (a new page begins when fewer than 8 lines remain), "
              "so every line would start a page; give ⌂P at least " + std::to_string(needed));
    }
  }

  void CheckColumnLine(FileState& state, const std::string& line, size_t number) {
    const std::string shown = Quote(line);
    const char kind = line.size() > 1 ? line[1] : '\0';
    // A lower-case directive letter is not a directive, so the line is stored as a column line, as
    // the merge counts it.
    if (std::string_view("pslatc").find(kind) != std::string_view::npos && kind != '\0') {
      Add(state.file, number,
          shown + " is read as a column line: directives are capital letters; write ⌂" +
              std::string(1, platform::UpperAscii(kind)) + line.substr(2));
      Store(state, line, number);
      return;
    }
    const std::string example = " (characters 2-3 the first column, 4-5 the last, 6-8 the "
                                "indent, the last one the justification: for example ⌂0892  0I)";
    // Needs at least 9 characters, unsigned digits in characters 2-3 and 4-5 and a possibly signed
    // number in 6-8; a line that fails is still stored, because it still takes a column entry.
    if (line.size() < 9 || !IsWholeNumber(line.substr(1, 2), false) ||
        !IsWholeNumber(line.substr(3, 2), false) || !IsWholeNumber(line.substr(5, 3), true)) {
      Add(state.file, number, shown + ": not a column line" + example);
      Store(state, line, number);
      return;
    }
    const ColumnDefinition c = app::ReadColumnLine(line);
    if (kJustifications.find(c.justification) == std::string_view::npos) {
      Add(state.file, number,
          shown + ": the justification " + ReadableText(std::string(1, line.back())) +
              " is none of E L I N D R C A B (the lines are left unpadded)" + example);
    }
    if (c.startColumn < 1) {
      Add(state.file, number, shown + ": the first column must be 1 or more" + example);
    } else if (c.startColumn > c.endColumn) {
      Add(state.file, number,
          shown + ": the column starts at " + std::to_string(c.startColumn) +
              ", after its end at " + std::to_string(c.endColumn) + "; swap them");
    } else {
      if (c.endColumn > kPageWidth) {
        Add(state.file, number,
            shown + ": the column reaches column " + std::to_string(c.endColumn) +
                ", beyond the page width of 96; the print program would shrink the whole "
                "letter to fit: end it at 96 at most");
      }
      // A negative indent moves the first lines left: start 5, end 20, indent -6 gives start -1
      // and a finding.
      const long long start = c.startColumn + std::min<int>(c.indent, 0);
      const long long width = c.endColumn - start + 1;
      if (start < 1) {
        Add(state.file, number,
            shown + ": the indent " + std::to_string(c.indent) +
                " moves the column's first lines left of column 1; make the indent smaller");
      } else if (std::abs(c.indent) >= width) {
        Add(state.file, number,
            shown + ": the indent " + std::to_string(c.indent) + " is not smaller than the " +
                std::to_string(width) + " columns of the column (it is cut to " +
                std::to_string(width - 1) + "); make it smaller");
      }
    }
    Store(state, line, number);
  }

  // Entry 0 is the default, so column lines fill entries 1 onwards; the first column line is
  // chosen by selector byte 2.
  void Store(FileState& state, const std::string& line, size_t number) {
    // Past the last entry a column line is not stored at all, so it sets nothing in the table.
    if (state.columnCount >= app::kColumnEntries - 1) {
      Add(state.file, number,
          "a 10th column line is ignored: a template sets at most 9 columns; remove it");
      return;
    }
    // The highest selector byte 9 chooses entry 8, so the line that fills the last entry cannot be
    // chosen.
    if (state.columnCount == app::kColumnEntries - 2) {
      Add(state.file, number,
          "the 9th column line sets a column no selector can choose (⑨ chooses the 8th); "
          "remove it or use it in place of an unused one");
    }
    ++state.columnCount;
    const ColumnDefinition column = app::ReadColumnLine(line);
    table_[static_cast<size_t>(state.columnCount)] =
        ColumnOrigin{true, column, state.file, number, state.depth};
    state.own[static_cast<size_t>(state.columnCount)] = column;
  }

  // ---- Includes and skip lines -------------------------------------------------

  void CheckInclude(FileState& state, const std::string& line, size_t number) {
    const std::string name = app::IncludeName(line);
    if (name.empty()) {
      Add(state.file, number,
          Quote(line) + ": an include line names no template; write @+ and the template's code, "
                        "for example @+CAPCAL");
      return;
    }
    // The name is taken to start after the line's first two characters; anything but blanks after
    // it is reported.
    const std::string rest = line.substr(2 + name.size());
    if (rest.find_first_not_of(' ') != std::string::npos) {
      Add(state.file, number,
          Quote(line) + ": the text after the name " + Quote(name) +
              " is not read; put it on a line of its own");
    }
    if (!platform::FileExists(app::TemplatePath(name))) {
      Add(state.file, number,
          Quote(line) + " names the template " + ReadableText(name) +
              ", but there is none (" + TemplateFile(name) + " is missing)" + Closest(name));
      return;
    }
    const std::string file = TemplateFile(name);
    std::vector<std::string> path;
    bool cycle = false;
    // Files are compared by their resolved path, so naming the same template with another case or
    // spelling is still found as a cycle.
    for (const FileState* f : chain_) {
      path.push_back(ReadableText(f->name));
      if (f->file == file) cycle = true;
    }
    path.push_back(ReadableText(name));
    if (cycle) {
      Add(state.file, number,
          Quote(line) + " includes a template that is already being read (" +
              Join(path, " → ") + "): the include never ends and the batch stops; remove it");
      return;
    }
    // The depth test comes after the cycle test, so a loop is reported as a loop even when it is
    // also deep.
    if (state.depth >= app::kMaxIncludeDepth) {
      Add(state.file, number,
          Quote(line) + ": includes nest deeper than " + std::to_string(app::kMaxIncludeDepth) +
              " (" + Join(path, " → ") + "): the batch stops here; include fewer levels");
      return;
    }
    // Recursion shares table_ and chain_, so the included file's column lines overwrite the
    // includer's entries for the rest of the letter.
    ReadFile(name, state.depth + 1);
  }

  std::string Closest(const std::string& name) {
    std::vector<std::string> names = TemplateNames();
    // The stable sort keeps ties in TemplateNames order; at most eight names nearest by edit
    // distance are offered.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
      return EditDistance(a, name) < EditDistance(b, name);
    });
    if (names.empty()) return "";
    if (names.size() > 8) names.resize(8);
    return "; templates: " + Join(names, ", ");
  }

  void CheckSkip(const FileState& state, std::string_view text, size_t number) {
    if (!IsWholeNumber(text, false)) {
      Add(state.file, number,
          "a skip line (@. or #. first) needs a line number after it, for example @.20");
      return;
    }
    const long long n = NumberOf(text);
    // Six lines of each page are not counted for skips, so a 66-line page has 60 usable lines.
    const long long usable = state.pageLength - 6;
    if (usable <= 0) {
      Add(state.file, number,
          "a skip line on a page of " + std::to_string(state.pageLength) +
              " lines does nothing; give the page more lines");
      return;
    }
    if (n < 1 || n > usable) {
      const long long target = ((n - 1) % usable + usable) % usable + 1;
      Add(state.file, number,
          "a skip to line " + std::to_string(n) + " on a page of " +
              std::to_string(state.pageLength) + " lines goes to line " + std::to_string(target) +
              " (lines are counted 1 .. " + std::to_string(usable) + "); write @." +
              std::to_string(target) + " if that is meant");
    }
  }

  // ---- Paragraphs -----------------------------------------------------------------

  static size_t FirstMarker(std::string_view text, size_t from = 0) {
    for (size_t i = text.find_first_of("@#", from); i != std::string_view::npos;
         i = text.find_first_of("@#", i + 1)) {
      if (i + 1 < text.size() && app::IsFieldNameCharacter(text[i + 1])) return i;
    }
    return std::string_view::npos;
  }

  // The text is a copy, so removing the selector byte leaves the caller's line as it was.
  void CheckParagraph(FileState& state, std::string text, size_t number) {
    const FieldTable& fields = Fields();
    // A leading byte 1..9 is the column selector; it is removed here so the control-byte scan
    // below does not report it.
    if (!text.empty() && text[0] >= 1 && text[0] <= 9) {
      state.currentColumn = text[0] - 1;
      CheckColumnChoice(state, number, true);
      text.erase(0, 1);
    } else {
      // A field marker first on the line whose value opens with a column selector
      // (the receipts list) chooses the column of what follows.
      if (!text.empty() && (text[0] == '@' || text[0] == '#')) {
        size_t end = 1;
        while (end < text.size() && app::IsFieldNameCharacter(text[end])) ++end;
        // Only a field whose recorded first byte is 1..9 changes the column; an unknown field or
        // another byte keeps the current one.
        const auto found = fields.firstByte.find(Upper(text.substr(1, end - 1)));
        if (found != fields.firstByte.end() && found->second >= 1 && found->second <= 9) {
          state.currentColumn = found->second - 1;
        }
      }
      CheckColumnChoice(state, number, false);
    }

    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      // Bytes 16, 17 and 18 are the printer codes that CheckPrinterCodes counts; any other control
      // byte is reported.
      if (c < 32 && c != 16 && c != 17 && c != 18) {
        Add(state.file, number,
            "the byte " + std::to_string(c) + " (" + Symbol(c) + ") inside the line is dropped" +
                (c >= 1 && c <= 9 ? ": a column selector works only first on a line; "
                                    "begin a new line with it"
                                  : "; remove it"));
      }
    }
    CheckMarkers(state, text, number);
    CheckPrinterCodes(state, text, number);
    CheckWords(state, text, number);
  }

  // The column a paragraph uses must be one the template (or a template including it)
  // has set, not one a template it included has set over it.
  void CheckColumnChoice(const FileState& state, size_t number, bool selector) {
    const int entry = state.currentColumn;
    // Entry 0, the default reset at each file open, needs no check.
    if (entry == 0) return;
    const ColumnOrigin& origin = table_[static_cast<size_t>(entry)];
    const std::string chooser = Symbol(entry + 1);
    if (!origin.set) {
      // A piece read on its own takes its columns from the templates that include it.
      if (!selector || (state.depth == 0 && included_.count(state.file) != 0)) return;
      Add(state.file, number,
          chooser + " chooses the column of the " + Ordinal(entry) +
              " column line, but no column line has set it yet: the first letter of a batch "
              "prints it in columns 1 .. 95, the others wherever an earlier letter's column "
              "line put that column; add the column line before it, or use ①");
      return;
    }
    bool ownOrIncluder = false;
    for (const FileState* f : chain_) {
      // Matching the depth as well as the file tells a copy of this template in the chain apart
      // from the same file included elsewhere.
      if (f->file == origin.file && f->depth == origin.depth) ownOrIncluder = true;
    }
    if (ownOrIncluder) return;
    // An included template that sets the column as this one does changes nothing.
    const auto& own = state.own[static_cast<size_t>(entry)];
    // An included template that set the same four values as this file's own line changes nothing
    // the paragraph sees.
    if (own && SameColumn(*own, origin.column)) return;
    const std::string key = state.file + "|" + std::to_string(entry) + "|" + origin.file + ":" +
                            std::to_string(origin.line);
    // The key holds the file, the entry and the setting line, so each such clash is reported once
    // per letter, at its first use.
    if (!reported_.insert(key).second) return;
    Add(state.file, number,
        "this line uses the column of the " + Ordinal(entry) + " column line (" + chooser +
            ") as the included template " + origin.file + ":" + std::to_string(origin.line) +
            " set it (columns " + std::to_string(origin.column.startColumn) + " .. " +
            std::to_string(origin.column.endColumn) +
            "), not as this template's own: an include replaces the columns its column lines "
            "set; give the included template the same column lines as this one, or choose "
            "after the include a column it does not set");
  }

  // Column entries are 0..9 here; any other number only gets "th" appended.
  static std::string Ordinal(int n) {
    static const char* const kOrdinals[] = {"0th", "1st", "2nd", "3rd", "4th",
                                            "5th", "6th", "7th", "8th", "9th"};
    return n >= 0 && n <= 9 ? kOrdinals[n] : std::to_string(n) + "th";
  }

  void CheckMarkers(const FileState& state, const std::string& text, size_t number) {
    const FieldTable& fields = Fields();
    for (size_t at = FirstMarker(text); at != std::string::npos; at = FirstMarker(text, at + 1)) {
      size_t end = at + 1;
      while (end < text.size() && app::IsFieldNameCharacter(text[end])) ++end;
      const std::string name = text.substr(at + 1, end - at - 1);
      // Known names are looked up in capitals, so markers match fields whatever their case.
      if (fields.firstByte.count(Upper(name)) != 0) continue;
      std::string hint;
      std::string longestPrefix;
      for (const std::string& known : fields.names) {
        // Looks for a known name that is a strict prefix of the marker's name compared in
        // capitals, such as NOM for @NOMS, the longest winning, since a name runs on over letters
        // and digits.
        if (known.size() < name.size() && Upper(name).compare(0, known.size(), known) == 0 &&
            known.size() > longestPrefix.size()) {
          longestPrefix = known;
        }
      }
      if (!longestPrefix.empty()) {
        hint = "; did you mean " + std::string(1, text[at]) + longestPrefix +
               " followed by a blank or a sign? (a name runs on over letters and digits)";
      } else {
        std::string best;
        // Suggests only names within two edits; the first name at the lowest distance wins, so
        // @NMO suggests NOM at distance 1.
        size_t bestDistance = 3;
        for (const std::string& known : fields.names) {
          const size_t d = EditDistance(name, known);
          if (d < bestDistance) {
            bestDistance = d;
            best = known;
          }
        }
        if (!best.empty()) hint = "; did you mean " + std::string(1, text[at]) + best + "?";
      }
      Add(state.file, number,
          ReadableText(text.substr(at, end - at)) +
              " is no field of the field file: it prints as written" + hint +
              " Fields: " + Join(fields.names, " "));
    }
  }

  void CheckPrinterCodes(const FileState& state, const std::string& text, size_t number) {
    static const char* const kWhat[] = {"bold", "underline", "italic"};
    for (int code = 16; code <= 18; ++code) {
      // Each code byte switches its style on and off in turn, so an odd count leaves it on after
      // the line.
      if (std::count(text.begin(), text.end(), static_cast<char>(code)) % 2 != 0) {
        Add(state.file, number,
            Symbol(code) + " switches " + kWhat[code - 16] +
                " on and the line does not switch it off: the following lines print in " +
                kWhat[code - 16] + " up to the next page; end the line with " + Symbol(code));
      }
    }
  }

  void CheckWords(const FileState& state, const std::string& line, size_t number) {
    std::string text = line;
    // Drops the same control bytes that CheckParagraph reports as dropped, so widths are measured
    // on what the merge prints.
    std::erase_if(text, [](char c) {
      const unsigned char u = static_cast<unsigned char>(c);
      return u < 32 && u != 16 && u != 17 && u != 18;
    });
    const ColumnOrigin& origin = table_[static_cast<size_t>(state.currentColumn)];
    const app::ParagraphColumn column =
        app::ColumnOfParagraph(origin.set ? origin.column : ColumnDefinition{}, text);
    // The room is the column width less the indent in either direction, never below 1.
    const long long room = std::max<long long>(1, column.width - std::abs(column.indent));
    size_t at = 0;
    while (at < text.size()) {
      const size_t start = text.find_first_not_of(' ', at);
      if (start == std::string::npos) break;
      size_t end = text.find(' ', start);
      if (end == std::string::npos) end = text.size();
      const std::string word = text.substr(start, end - start);
      at = end;
      // Words holding a marker are skipped, since the field's value decides their printed length.
      if (word.find_first_of("@#") != std::string::npos) continue;
      const long long visible = static_cast<long long>(
          std::count_if(word.begin(), word.end(), [](char c) { return c < 16 || c > 18; }));
      if (visible > room) {
        Add(state.file, number,
            "the word " + Quote(word) + " (" + std::to_string(visible) +
                " characters) is longer than its column (" + std::to_string(room) +
                " characters, columns " + std::to_string(column.start) + " .. " +
                std::to_string(column.end) + ") and has no blank to break at: the merge "
                "cuts it; shorten it or widen the column");
      }
    }
  }

  CheckReport& report_;
  // One origin per column entry, shared by a letter and all of its includes and cleared by
  // CheckLetter.
  std::array<ColumnOrigin, app::kColumnEntries> table_;
  std::vector<const FileState*> chain_;
  // Keys of column-choice findings already made for this letter.
  std::set<std::string> reported_;
  // Resolved paths of templates that some include line names, filled by the constructor.
  std::set<std::string> included_;
};

}  // namespace

// A texts file that is missing, cannot be opened or is not read to its end leaves read false and
// puts the reason in why.
TextCodes ReadTextCodes() {
  TextCodes result;
  std::string missing;
  if (!RecordFilesPresent({"Textos"}, missing)) {
    result.why = "the texts file " + missing + " is missing";
    return result;
  }
  const records::RecordFileInfo& file = records::kTextsFile;
  // Blank-filled before the open; each step reads the current record's code field from it.
  static records::TextEntryRecord::Buffer buffer;
  buffer.fill(' ');
  int16_t status = 0;
  records::OpenRecordFile(file.fileNumber, session::Session().rootDir + std::string(file.name),
                          buffer, status);
  if (status != 0) {
    result.why = "the texts file cannot be opened (" + OpenFailure(status) + ")";
    return result;
  }
  records::SeekRecord(file.fileNumber, 0, "", 1, status);
  // Every record read with status 0 adds its code, trimmed and in capitals; only a final status of
  // 9 counts as a full read.
  while (status == 0) {
    result.codes.insert(Upper(Trimmed(records::FieldText(buffer, records::TextEntryRecord::code))));
    records::StepRecord(file.fileNumber, 1, status);
  }
  result.read = status == 9;
  if (!result.read) {
    result.why = "the texts file could not be read to its end (status " + std::to_string(status) +
                 ")";
  }
  int16_t closed = 0;
  // The record manager is reset once a read has begun, whether or not it reached the end.
  records::ResetRecordManager(closed);
  return result;
}

std::vector<std::string> FieldNames() {
  return Fields().names;
}

// With no codes given, every template is checked and the texts file is also compared back against
// the templates.
CheckReport CheckTemplates(const std::vector<std::string>& codes, const TextCodes& texts) {
  CheckReport report;
  const bool all = codes.empty();
  const std::vector<std::string> names = all ? TemplateNames() : codes;
  Checker checker(report);
  std::set<std::string> templateCodes;
  for (const std::string& name : names) {
    const std::string file = TemplateFile(name);
    if (!platform::FileExists(app::TemplatePath(name))) {
      checker.Add(file, 0, "there is no template " + name + " (the file is missing)");
      continue;
    }
    ++report.templates;
    checker.CheckLetter(name);
    templateCodes.insert(Upper(name));
    // A code too long for the screen is not compared with the texts file, since the screen could
    // not select it anyway.
    if (name.size() > kScreenCodeWidth) {
      checker.Add(file, 0,
                  "the code " + name + " is longer than the 8 characters the selection "
                  "screen takes: only an include line can name it; give it a shorter name");
    } else if (texts.read && texts.codes.count(Upper(name)) == 0) {
      checker.Add(file, 0,
                  "the code " + name + " is not in the texts file (DADES/Textos): the "
                  "screen's list (F4) does not offer it; add a row " + name +
                  ",description,group with zurdata import texts");
    }
  }
  // Only after all templates were read is templateCodes complete enough to find texts rows that
  // have no template.
  if (all && texts.read) {
    for (const std::string& code : texts.codes) {
      if (templateCodes.count(code) == 0) {
        checker.Add(TemplateFile(code), 0,
                    "the texts file offers the code " + code +
                        ", but there is no template for it; import one with zurtext import, "
                        "or remove the row from the texts file");
      }
    }
  }
  if (!texts.read) {
    checker.Add(platform::ResolvePath(session::Session().rootDir + "DADES"), 0,
                "template codes not compared with the texts file: " + texts.why);
  }
  // Sorting by file, line and message puts equal findings next to each other, so unique drops the
  // repeats made when one included template is read for several letters.
  std::sort(report.findings.begin(), report.findings.end(),
            [](const CheckFinding& a, const CheckFinding& b) {
              return std::tie(a.file, a.line, a.message) < std::tie(b.file, b.line, b.message);
            });
  report.findings.erase(
      std::unique(report.findings.begin(), report.findings.end(),
                  [](const CheckFinding& a, const CheckFinding& b) {
                    return a.file == b.file && a.line == b.line && a.message == b.message;
                  }),
      report.findings.end());
  return report;
}

void PrintReport(const CheckReport& report, std::ostream& out) {
  std::set<std::string> files;
  for (const CheckFinding& f : report.findings) {
    out << f.file;
    if (f.line > 0) out << ":" << f.line;
    out << ": " << f.message << "\n";
    files.insert(f.file);
  }
  out << "zurtext check: " << report.templates
      << (report.templates == 1 ? " template" : " templates") << " checked, ";
  if (report.findings.empty()) {
    out << "no problems\n";
  } else {
    out << report.findings.size() << (report.findings.size() == 1 ? " problem" : " problems")
        << " in " << files.size() << (files.size() == 1 ? " file" : " files") << "\n";
  }
}

}  // namespace zurtext
