#pragma once
// The template merge: a letter template (with the templates it includes) merged with
// an owner's field file into the print spool.
//
// A template is read line by line. The first bytes of a line decide what it is:
//   byte 127 "P" n   page length of this template (default 66)
//   byte 127 "S" n   lines skipped at the top of each page
//   byte 127 "L" t   heading written at the top of each page, ending at column 94
//                    (a longer one is cut to its first 94 characters)
//   byte 127 "A"/"T" ignored
//   byte 127 "C"     coded lines follow ("C" alone; "C" with more text: plain again)
//   byte 127 other   column line: characters 2-3 start, 4-5 end, 6-8 indent, last
//                    character justification; stored in entries 1 .. 9 in order
//   "@+" / "#+" name include (after "#+" the next paragraph starts a new page)
//   "@." / "#." n    after leading blanks: skip to line n of the page
//   anything else    a paragraph, laid out in the current text column, with field
//                    markers "@NAME" (value trimmed of blanks) and "#NAME" (unchanged)
// A paragraph starting with a byte 1 .. 9 selects column entry 0 .. 8 for it and the
// following paragraphs of the same template. Codes 16, 17, 18 in a paragraph are the
// printer commands bold, underline and italic.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/letter_state.h"
#include "app/letter_status.h"

namespace app {

// The settings of one template being read; an included template has its own.
struct TemplateCall {
  int16_t templatePageLength = 66;
  int16_t topSkip = 0;
  std::string headLine;
  int16_t columnCount = 0;  // column lines stored so far (at most 9)
  bool codedLines = false;
  int16_t currentColumn = 0;  // column entry of the next paragraph
  int depth = 0;              // 0: the letter's outermost template
};

// A paragraph's text being written: the pending segment of the current line, the
// column's justification and its last column.
struct ParagraphOutput {
  std::string segment;
  char justification = 'I';
  int16_t endColumn = 95;
};

// The template file of a name: the name without trailing blanks + ".txt", under
// rootDir + "TEXTOS\" unless it has ":" second or holds "\" (then it is a path).
std::string TemplatePath(std::string_view templateName);

// ---- Reading a template line, as the merge does (also used by the template tools) ----

// True for a line the merge takes as a directive: the byte 127 first.
bool IsDirectiveLine(std::string_view line);

// True for an include line: "@+" or "#+" at the very start.
bool IsIncludeLine(std::string_view line);

// The template an include line names: from the third character up to, not including,
// the first double quote, one of " *+,./:;<=>?[\]|" or a byte above "~".
std::string IncludeName(std::string_view line);

// Turns a coded line into plain text: each byte 33 .. 222 becomes 255 minus it. The
// coding is its own inverse, so the same call codes a plain line.
void DecodeLine(std::string& line);

// True for a skip line ("@." or "#." after leading blanks); number receives the text
// after those two characters.
bool IsSkipLine(std::string_view line, std::string_view& number);

// The column entry a column line sets: characters 2-3 start, 4-5 end, 6-8 indent
// (each its leading number), the last character in capitals the justification.
ColumnDefinition ReadColumnLine(std::string_view line);

// True for the characters of a field marker's name: ASCII letters and digits.
bool IsFieldNameCharacter(char c);

// Where and how a paragraph is laid out: the column entry's start (moved left by a
// negative indent, and right by the leading blanks of an "I" paragraph, which are
// removed from the text), end, indent and justification; an entry whose start and end
// are both 0 stands for columns 1 .. 95, indent 0, "I". width = end - start + 1, at
// least 1.
struct ParagraphColumn {
  long long start = 1;
  long long end = 95;
  int16_t indent = 0;
  char justification = 'I';
  int16_t width = 95;
};
ParagraphColumn ColumnOfParagraph(const ColumnDefinition& column, std::string& text);

// Merges one letter: the template and every template it includes, with the field file
// (an empty name leaves markers as they are). The letter starts on a new page.
// kTemplateNotFound when a template cannot be opened, kIncludesTooDeep when includes
// nest deeper than kMaxIncludeDepth; the merge stops there, the spool holding the
// letter up to that point.
[[nodiscard]] LetterProblem MergeTemplate(std::string_view templateName,
                                          std::string_view fieldFile);

// Lays one paragraph out in its column and writes it to the spool, starting a page
// first when the letter has none yet or fewer than 8 lines of the page remain.
void EmitParagraph(TemplateCall& call, std::string text);

// Writes the justification line and the pending segment, ending the line (advance 1)
// when endOfLine; the segment is then empty.
void FlushSegment(ParagraphOutput& out, bool endOfLine);

// Starts a page of the letter: page line, the first-page command "@" on the letter's
// first page, "e", the top skip and the heading.
void StartLetterPage(const TemplateCall& call);

}  // namespace app
