#pragma once
// The print program's words to the people who read them. Run by hand it speaks English.
// Started by a module of the suite, which names itself in ZURMODUL, it speaks the
// session's language, so that the module's notice after a batch is in one language:
// Catalan as written below (the key of the suite's language files), Galician, Aranese or
// Spanish through the module's language file rootDir + "LOCALE\" + ZURMODUL + ".LNG",
// exactly as the module translates its own texts (session::Translate).
//
// A text holds the placeholders %1 .. %9 for its values; they are put in after the text
// is translated, so a translation may move them. A translation that drops one loses
// that value; one that names a placeholder the text has no value for shows it as
// written. The result is UTF-8.

#include <initializer_list>
#include <string>
#include <string_view>

namespace zurprint {

enum class Text {
  kPages,             // %1 pages
  kOnePage,           // 1 page
  kSheets,            // %1 sheets of %2 (the sheet's name)
  kOneSheet,          // 1 sheet of %1
  kWrittenTo,         // %1 (pages) written to %2 (a file)
  kSentToPrinter,     // %1 (pages) sent to the queue %2 as job %3, the PDF kept in %4
  kNoSheetNamed,      // the note after a label batch printed on plain pages
  kNothingToPrint,    // %1 the spool
  kCannotWrite,       // %1 the file, %2 the system's reason
  kKeptIn,            // %1 why the printer did not take it, %2 (pages), %3 the file
  kNotAQueueName,     // %1 the device text
  kNoLp,              // lp is not installed
  kServerNotRunning,  // the print server does not answer
  kNoSuchQueue,       // %1 the queue
  kLpFailed,          // %1 what lp said
  kNoCatalogue,       // %1 the catalogue's folder
  kUnknownSheet,      // %1 the name, %2 the catalogue's folder, %3 kCloseNames or ""
  kCloseNames,        // %1 names, separated by commas
  kPerPageMismatch,   // %1 the batch's labels per page, %2 the sheet, %3 2 x %4, %4 rows
  kNotTwoAcross,      // %1 the sheet, %2 what it is instead
  kCannotFit,         // %1 columns, %2 lines, %3 the sheet
  kTooWide,           // %1 the label width
  kBadFirstCell,      // %1 the setting as written, %2 the sheet's cells
};

// From now on every Say speaks for the module: in the session's language (session::
// Session() must be loaded), through the module's language file.
void SpeakForModule(const std::string& moduleName);

// Back to English (for tests).
void SpeakEnglish();

// True after SpeakForModule.
bool SpeakingForModule();

// The text in the language in force with the values put in.
std::string Say(Text text, std::initializer_list<std::string_view> values = {});

// The Catalan text of a message as the language file lists it (code page 850).
std::string CatalanText(Text text);

// Puts values in for %1 .. %9. Bounded: each placeholder is replaced once per
// occurrence in `pattern`; values are not searched again.
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace zurprint
