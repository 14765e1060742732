#pragma once
// The template checker: reads templates as the merge does, each as the outermost
// template of a letter with the templates it includes, and reports what would print
// wrong or stop the batch, each finding with its file, line and a suggestion:
//   - field markers whose name is no field of the field file (the known names listed);
//   - includes that name a missing template, include cycles and includes nested
//     deeper than the merge follows them;
//   - directive lines with a number that is malformed or out of range (page length,
//     top skip), headings longer than 94 characters or holding markers, directives
//     written in small letters (read as column lines);
//   - column lines that are malformed, start after their end, reach beyond the page
//     width of 96, have an unknown justification or an indent not smaller than the
//     column, and column lines past the 8th (never selected) or the 9th (ignored);
//   - column selectors that choose a column no column line has set, or one that an
//     included template has set over this template's own, and selectors or other
//     control bytes inside a line (the merge drops them);
//   - words longer than their column (no blank to break at: the merge cuts them),
//     printer codes Ⓑ Ⓤ Ⓘ left switched on at the end of a line, skip lines with a
//     malformed number or one past the page;
//   - files that are UTF-8 text (the merge reads code page 850) or hold a Ctrl-Z
//     before their end;
//   - template codes that are not in the texts record file (DADES\Textos), whose
//     lookup then does not offer them, and codes of that file without a template.

#include <cstddef>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace zurtext {

struct CheckFinding {
  std::string file;  // the template's path on this system
  size_t line = 0;   // 1-based; 0 for the file as a whole
  std::string message;
};

struct CheckReport {
  int templates = 0;  // templates checked as letters
  std::vector<CheckFinding> findings;  // sorted by file and line, each once
};

// Where the texts file's codes come from: the codes (trimmed, in capitals), or why
// they could not be read (then the codes are not compared).
struct TextCodes {
  bool read = false;
  std::string why;
  std::set<std::string> codes;
};

// The codes of the installation's texts file, read through the record access layer
// (the session's rootDir set).
TextCodes ReadTextCodes();

// The names of the fields of the field file, in the order written, as the letter run
// writes them.
std::vector<std::string> FieldNames();

// Checks the templates `codes` (every template of the installation when empty) with
// the session's rootDir set. A code with no template file is a finding of its own.
CheckReport CheckTemplates(const std::vector<std::string>& codes, const TextCodes& texts);

// Writes the findings, one a line ("FILE:LINE: message"), and a summary line.
void PrintReport(const CheckReport& report, std::ostream& out);

}  // namespace zurtext
