#pragma once
// The print program's work: find the spool, read its device line, lay it out and write
// the PDF or the plain text, or hand the PDF to a printer queue.
//
// Device line ("DEVICE" + text, blanks around the text ignored):
//   empty          a PDF of its own in the work folder (a batch file, below)
//   "PDF:" path    a PDF at that path ("PDF:" alone: a batch file)
//   "TXT:" path    plain text at that path ("TXT:" alone: a batch file, .txt)
//   anything else  the name of a printer queue: the PDF is made as a batch file and sent
//                  with `lp -dNAME -- FILE` (lp found on PATH, never through a shell); the
//                  file is kept whether lp takes it or not.
// Batch files: workDir + "zurprint-YYYYMMDD-HHMMSS-WHAT.pdf" (or .txt), local time,
// WHAT "labels" for a label batch, else the batch's name (ZURBATCH: the template), left
// out when there is none; "-2", "-3", ... are added rather than overwrite a file. Such a
// name is never reused, so every batch is kept; workDir + "zurprint.pdf" (or .txt)
// becomes a symbolic link to the newest (a plain file of that name, from before, is
// first kept under a batch name of its own time, WHAT "earlier").
// Paths are suite paths (platform::ResolvePath); relative ones are relative to the
// current directory. Output is written to a temporary file in the target's folder and
// renamed over the target only when complete; a target that is the spool itself is
// refused. A spool without any visible text writes nothing and is no failure.
//
// A label batch (ZURLABELS, see label_sheet.h) goes on the label sheet the terminal's
// settings name (OrvaTerm.ini [Etiquetes] Full, first cell [Etiquetes] Primera), read from
// the catalogue (sheet_catalogue.h); whatever does not fit is said before anything is
// written. Without a sheet, and always as plain text, labels print as the spool lays
// them out, on plain pages.

#include <ctime>
#include <string>
#include <string_view>

#include "tools/zurprint/label_sheet.h"
#include "tools/zurprint/page_layout.h"
#include "tools/zurprint/spool_line.h"

namespace zurprint {

enum class TargetKind { kPdf, kText, kPrinter };

struct OutputTarget {
  TargetKind kind = TargetKind::kPdf;
  std::string path;       // the file written, a path of this system; "" for a batch file
  std::string printer;    // kPrinter: the queue's name
  bool batchFile = true;  // the print program names the file
};

// The target a device text names. False, with a reason (messages.h), for a printer name
// lp must not be given: empty, longer than 127 characters, not beginning with a letter or
// a digit, or holding anything but letters, digits and "-", "_", ".", "@" (so that no
// name can be taken for an option or mean anything to a shell); the target is then the
// printer all the same, so that the PDF can be kept.
[[nodiscard]] bool ParseDevice(std::string_view device, OutputTarget& target,
                               std::string& reason);

struct SpoolSummary {
  std::string device;  // the device text, as written
  long pages = 0;      // pages drawn
  int widestColumn = 0;
};

// Reads the spool file (a path of this system): checks its device line and lays every
// following line out onto the sink. False, with a one-line reason naming the file (and
// the line, for a line that cannot be printed), otherwise.
[[nodiscard]] bool ReadSpool(const std::string& spoolPath, PageSink& sink, SpoolSummary& summary,
                             std::string& reason);

// What the module (or the person) starting the program asks beyond the spool.
struct PrintOptions {
  bool labels = false;         // a label batch of this geometry
  LabelBatch batch;            // (ZURLABELS)
  std::string labelsError;     // ZURLABELS set but not readable: the batch is refused
  std::string batchName;       // WHAT of a batch file (ZURBATCH, already made safe)
  std::string sheetName;       // the label sheet (UTF-8); "" for plain pages
  std::string firstCell;       // the first cell's setting, as written
  std::string catalogueFolder;  // where the sheets are described
  std::time_t now = 0;         // the batch file's time; 0 for the clock's
};

// The options of the session: ZURLABELS, ZURBATCH, ZURSHEETS and the terminal's
// OrvaTerm.ini [Etiquetes] Full and Primera. The session must be loaded.
PrintOptions OptionsFromSession();

struct PrintOutcome {
  int exitCode = 0;     // 0 printed (or nothing to print), 1 failed
  std::string message;  // one line: what was written where, or why nothing was
  std::string file;     // the file written (kept), if any
};

// Prints the spool file (a path of this system) for a session whose work folder is
// workDir (a suite path).
[[nodiscard]] PrintOutcome PrintSpool(const std::string& spoolPath, const std::string& workDir,
                                      const PrintOptions& options = {});

// The whole program: session::LoadSession(), the words of the module that ZURMODUL names
// (messages.h), then PrintSpool of workDir + "zurprint.tmp" with OptionsFromSession().
[[nodiscard]] PrintOutcome RunPrintProgram();

// The file a batch is written to: folder (a path of this system, "" or ending with "/")
// + "zurprint-YYYYMMDD-HHMMSS[-what][-n]" + extension, created empty so that no other
// batch can take it. False, with the system's reason, when none can be created.
[[nodiscard]] bool ReserveBatchFile(const std::string& folder, std::string_view what,
                      std::string_view extension, std::time_t when, std::string& path,
                      std::string& reason);

// The program found on PATH; "" when there is none.
std::string FindOnPath(const std::string& program);

}  // namespace zurprint
