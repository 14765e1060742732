/*
 * Builds one owner's letter for preview by driving the letter run's own code. Preview first checks
 * the options and stores them in the shared letter selection and session: the owner key, the
 * packed letter date, the language, the receipt state and the template code. It then points the
 * session's work folder at a private folder, opens the letter record files, seeks the owner and
 * then the owner's property, and opens a spool. The letter is merged into that spool, which goes
 * either to the print program's PDF path or back through the text renderer. Failures before the
 * record files are opened return 1 at once; after that, every outcome ends by resetting the record
 * manager.
 */
#include "tools/zurtext/template_preview.h"

#include <cstdio>
#include <filesystem>

#include "app/field_file.h"
#include "app/letter_files.h"
#include "app/letter_run.h"
#include "app/letter_state.h"
#include "app/pending_receipts.h"
#include "app/template_merge.h"
#include "format/number_mask.h"
#include "platform/clock.h"
#include "platform/cp850.h"
#include "platform/packed_digits.h"
#include "platform/path.h"
#include "print/spool.h"
#include "records/record_access.h"
#include "records/record_files.h"
#include "records/record_layouts.h"
#include "session/session.h"
#include "tools/zurprint/print_job.h"
#include "tools/zurprint/text_renderer.h"
#include "tools/zurtext/installation.h"

namespace zurtext {
namespace {

// True only for 1 to `most` ASCII digits; signs and blanks fail, so std::stoi on a text that
// passed cannot throw or overflow at the widths used here.
bool AllDigits(std::string_view text, size_t most) {
  if (text.empty() || text.size() > most) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "PROPERTY.OWNER" as the owners file's packed key.
bool OwnerKey(const std::string& owner, std::string& key) {
  // Only the first dot splits, so "3.5.1" fails on the number part "5.1". For "3.5" snprintf gives
  // "00030005", and those eight digits are packed. On false, `key` is left as it was.
  const size_t dot = owner.find('.');
  if (dot == std::string::npos) return false;
  const std::string property = owner.substr(0, dot), number = owner.substr(dot + 1);
  if (!AllDigits(property, 4) || !AllDigits(number, 4)) return false;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d%04d", std::stoi(property), std::stoi(number));
  key = platform::PackDigits(digits);
  return true;
}

// "YYYY-MM-DD" of a real day as a packed date.
bool PackedDate(const std::string& text, std::string& packed) {
  // Only the exact layout passes: a one-digit month or day fails on the length or the dash
  // positions. February gets 29 days when the year is divisible by 4 and not by 100, or by 400.
  // Year 0 is refused. The packed text is year, month and day joined as written.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  const std::string year = text.substr(0, 4), month = text.substr(5, 2), day = text.substr(8, 2);
  if (!AllDigits(year, 4) || !AllDigits(month, 2) || !AllDigits(day, 2)) return false;
  const int y = std::stoi(year), m = std::stoi(month), d = std::stoi(day);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) {
    return false;
  }
  packed = platform::PackDigits(year + month + day);
  return true;
}

// The system date as the eight digits YYYYMMDD, packed the same way as PackedDate, so the fallback
// letter date has the form of a given --date.
std::string Today() {
  const platform::CalendarDate today = platform::Today();
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d%02d%02d", today.year, today.month, today.day);
  return platform::PackDigits(digits);
}

// The problem of a letter as the tool says it.
std::string ProblemText(const app::LetterProblem& problem) {
  // The name is converted from code page 850 for the terminal; statuses without a case of their
  // own are reported by their number.
  const std::string name = platform::Cp850ToUtf8(problem.name);
  switch (problem.status) {
    case app::kTemplateNotFound:
      return "the template " + name + " cannot be opened (" + TemplateFile(problem.name) + ")";
    case app::kIncludesTooDeep:
      return "includes nest deeper than " + std::to_string(app::kMaxIncludeDepth) + " at " +
             name + " (zurtext check names the cycle)";
    case app::kFieldFileNotWritten:
      return "the field file " + platform::ResolvePath(problem.name) + " cannot be written";
    default:
      return "the letter could not be written (status " + std::to_string(problem.status) + ")";
  }
}

}  // namespace

int Preview(const PreviewOptions& options, std::FILE* text, std::ostream& out, std::ostream& err) {
  std::string ownerKey;
  if (!OwnerKey(options.owner, ownerKey)) {
    err << "zurtext: --owner " << options.owner
        << ": not an owner; give the property and the owner as numbers, for example 3.5\n";
    return 1;
  }
  app::LetterSelection& selection = app::Letters().selection;
  // The selection is shared with the letter run; resetting it to defaults keeps values from an
  // earlier selection out of this letter.
  selection = app::LetterSelection{};
  if (options.date.empty()) {
    // With no --date, the session's working date is used as it stands, and the system date only
    // when the session has none.
    const std::string& working = session::Session().sessionDate;
    selection.letterDate = working.empty() ? Today() : working;
  } else if (!PackedDate(options.date, selection.letterDate)) {
    err << "zurtext: --date " << options.date << ": not a day of the form YYYY-MM-DD\n";
    return 1;
  }
  if (!options.language.empty()) {
    if (options.language != "CAT" && options.language != "SPA" && options.language != "GLG" &&
        options.language != "OCI") {
      err << "zurtext: --language " << options.language << ": not one of CAT, SPA, GLG, OCI\n";
      return 1;
    }
    // A given language replaces the session's code, which the letter run reads; without one, the
    // session's own code stays.
    session::Session().languageCode = options.language;
  }
  if (options.receipts.size() != 1) {
    err << "zurtext: --receipts " << options.receipts
        << ": give one state letter (T counts P and D)\n";
    return 1;
  }
  for (char c : options.pdf) {
    // The path goes into the spool's device line, which a line end would cut.
    if (static_cast<unsigned char>(c) < 32) {
      err << "zurtext: --pdf: a file name with a control character cannot be used\n";
      return 1;
    }
  }
  // The code is kept in code page 850, as template files are named. The existence check uses the
  // same path the merge opens, so a missing template is reported here instead of as a merge
  // problem.
  selection.templateCode = platform::Utf8ToCp850(options.code);
  selection.receiptState = options.receipts;
  selection.outputKind.assign(1, 'C');  // letters (GCC 12 at -O3 misreads = "C" as overlapping)
  if (!platform::FileExists(app::TemplatePath(selection.templateCode))) {
    err << "zurtext: there is no template " << options.code << " ("
        << TemplateFile(selection.templateCode) << " is missing)\n";
    return 1;
  }
  std::string missing;
  // Only these three record files are checked by name; `missing` receives the one to report.
  if (!RecordFilesPresent({"FinquesH", "PropietH", "CobramH"}, missing)) {
    err << "zurtext: the record file " << missing
        << " is missing: the installation has no records (zurdata init and import make them)\n";
    return 1;
  }

  // The letter run writes its spool and field file to the session's work folder; here
  // that is a folder of the preview's own, so a module at work in the session's folder
  // keeps its files.
  PrivateFolder work;
  if (work.path().empty()) {
    err << "zurtext: cannot make a work folder of its own in TMPDIR (or /tmp)\n";
    return 1;
  }
  session::Session().workDir = work.path();

  UseToolRecordMessages();
  // The column table is cleared so that column settings from an earlier merge cannot carry into
  // this letter.
  app::Letters().columnTable = {};
  int rc = 1;
  int16_t status = app::OpenLetterFiles();
  const auto& owner = app::Letters().buffers.owner;
  // The else-if chain runs in a fixed order. The owner seek must succeed before the owner code is
  // read from its buffer, and the first two characters of that code are the key of the property
  // seek. Both seeks come before the spool is opened.
  if (status != 0) {
    err << "zurtext: the record files cannot be opened (" << OpenFailure(status) << ")\n";
  } else if (records::SeekRecord(records::kOwnersFile.fileNumber, 0, ownerKey, 0, status),
             status != 0) {
    err << "zurtext: there is no owner " << options.owner << " in the owners file"
        << (status == 4 ? "" : " (status " + std::to_string(status) + ")") << "\n";
  } else if (records::SeekRecord(records::kPropertiesFile.fileNumber, 0,
                                 records::FieldText(owner, records::OwnerRecord::ownerCode).substr(0, 2),
                                 0, status),
             status != 0) {
    err << "zurtext: the owner " << options.owner << " belongs to a property that is not in the "
        << "properties file\n";
  } else if (!print::OpenSpool(options.pdf.empty() ? "TXT:" : "PDF:" + options.pdf)) {
    err << "zurtext: cannot write the work file " << platform::ResolvePath(print::SpoolPath())
        << "\n";
  } else {
    // As the main flow runs a batch: the alternate display currency for its letters.
    format::SetCurrency("p");
    app::PendingReceipts(nullptr);
    const app::LetterProblem problem = app::WriteLetter(app::FieldFilePath());
    // The currency is set back to empty right after the merge, before any result is judged, so the
    // setting applies only to this letter.
    format::SetCurrency("");
    // The spool is closed even when the merge failed, so ReadSpool or PrintSpool sees a finished
    // file.
    const bool spooled = print::CloseSpool();
    const std::string spool = platform::ResolvePath(print::SpoolPath());
    // A merge problem is reported ahead of a spool failure; output is produced only after a clean
    // merge and a closed spool.
    if (problem.status != app::kLetterOk) {
      err << "zurtext: " << ProblemText(problem) << "\n";
    } else if (!spooled) {
      err << "zurtext: cannot write the work file " << spool << "\n";
    } else if (!options.pdf.empty()) {
      // The print program's message goes to `out` on success and to `err` otherwise, and its exit
      // code becomes the result.
      const zurprint::PrintOutcome printed = zurprint::PrintSpool(spool, work.path());
      (printed.exitCode == 0 ? out : err) << "zurtext: " << printed.message << "\n";
      rc = printed.exitCode;
    } else {
      // rc becomes 0 only when the spool reads back fully and the renderer closes.
      zurprint::TextRenderer renderer(text);
      zurprint::SpoolSummary summary;
      std::string reason;
      if (!zurprint::ReadSpool(spool, renderer, summary, reason)) {
        err << "zurtext: " << reason << "\n";
      } else if (!renderer.Close()) {
        err << "zurtext: the letter could not be written out\n";
      } else {
        rc = 0;
      }
    }
  }
  // Reached after the record files were opened or failed to open. The status it reports is not
  // looked at, so rc stays as set above.
  int16_t closed = 0;
  records::ResetRecordManager(closed);
  return rc;
}

}  // namespace zurtext
