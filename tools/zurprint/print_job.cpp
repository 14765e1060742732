/*
 * Carries out one print run. The spool's DEVICE line picks the target. A label batch is then
 * placed on its catalogue sheet, or plain pages are first measured with a sink that draws nothing.
 * The spool is read again into the label, text or PDF renderer, which writes through an atomic
 * file. Batch files get a reserved unique name and then a symbolic link to the newest. For a
 * printer target the finished PDF goes to lp, and lpstat is used to explain a failure; every
 * failure returns exit code 1 with a one-line message.
 */
#include "tools/zurprint/print_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ascii_text.h"
#include "platform/atomic_file.h"
#include "platform/cp850.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/process.h"
#include "session/session.h"
#include "session/settings.h"
#include "tools/zurprint/messages.h"
#include "tools/zurprint/pdf_renderer.h"
#include "tools/zurprint/sheet_catalogue.h"
#include "tools/zurprint/text_renderer.h"

namespace zurprint {
namespace {

using platform::StartsWithIgnoringAsciiCase;
using platform::TrimBlanks;

// The queue-name limit ParseDevice enforces, and the cap on the WHAT part SafeBatchName keeps.
constexpr size_t kMaxPrinterName = 127;
constexpr size_t kMaxBatchName = 16;
// ReserveBatchFile tries this many suffixes for one second's timestamp before giving up with
// EEXIST.
constexpr int kMostBatchFilesASecond = 1000;
// Cap on the bytes kept from a tool's combined output, so a noisy tool cannot grow the string
// without bound.
constexpr size_t kMostToolOutput = 64 * 1024;

// Lays out nothing; the layout itself counts pages and columns.
class NullSink : public PageSink {
 public:
  void BeginPage(int) override {}
  void DrawCells(int, int, const Cell*, size_t) override {}
  void EndPage() override {}
};

// ASCII only, whatever the locale: bytes above 127, code page 850 letters included, are not
// letters here.
bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The sheets wording is chosen when a label sheet was used, the pages wording otherwise, and a
// count of 1 gets its own singular message.
std::string PagesText(long pages, const std::string& sheetName) {
  if (!sheetName.empty()) {
    return pages == 1 ? Say(Text::kOneSheet, {sheetName})
                      : Say(Text::kSheets, {std::to_string(pages), sheetName});
  }
  return pages == 1 ? Say(Text::kOnePage) : Say(Text::kPages, {std::to_string(pages)});
}

// Lays the spool out onto the sink and, for a sink that writes, checks that the spool
// gave what the measuring pass saw.
bool Render(const std::string& spoolPath, PageSink& sink, const SpoolSummary& measured,
            std::string& reason) {
  SpoolSummary again;
  if (!ReadSpool(spoolPath, sink, again, reason)) return false;
  // The second pass must give the measured page count and widest column, because the PDF's cell
  // width was fixed from the first pass; a spool rewritten in between would otherwise draw off
  // that grid.
  if (again.pages != measured.pages || again.widestColumn != measured.widestColumn) {
    reason = "the spool " + spoolPath + " changed while it was being printed";
    return false;
  }
  return true;
}

// The device text of the spool's first line.
bool ReadDeviceLine(const std::string& spoolPath, std::string& device, std::string& reason) {
  SpoolFileReader reader;
  if (!reader.Open(spoolPath, reason)) {
    reason = "cannot read the spool " + spoolPath + ": " + reason;
    return false;
  }
  std::string line;
  SpoolFileReader::Result r = reader.ReadLine(line);
  if (r == SpoolFileReader::Result::kReadError) {
    reason = "cannot read the spool " + spoolPath + ": read error";
    return false;
  }
  if (r != SpoolFileReader::Result::kLine || line.compare(0, 6, "DEVICE") != 0) {
    reason = "the spool " + spoolPath + " does not begin with a DEVICE line";
    return false;
  }
  // Only the first line is read, and the text after the six letters of DEVICE is returned
  // untrimmed; ParseDevice trims it.
  device = line.substr(6);
  return true;
}

// Runs a tool found on PATH with its messages in English, its output (standard output
// and error, at most kMostToolOutput bytes) into `output`. The exit code, or
// platform::kProgramNotStarted.
int RunTool(const std::string& program, const std::vector<std::string>& args, std::string& output) {
  output.clear();
  // An empty TMPDIR counts as unset.
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                        "/zurprint-tool.XXXXXX";
  // mkstemp creates the file exclusively and rewrites the X's in place; the descriptor is closed
  // at once because only the path is handed to RunProgram, and the output is read back from it.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return platform::kProgramNotStarted;
  ::close(fd);
  // LC_ALL=C keeps the tool's messages in English, which the text matches in SendToQueue ("request
  // id is ", "not running") depend on.
  const int rc = platform::RunProgram(program, args, nullptr, pattern, {"LC_ALL=C", "LANGUAGE"});
  if (std::FILE* f = std::fopen(pattern.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    // Reading stops once the cap is reached, and the last append is cut to the bytes left, so
    // output never exceeds kMostToolOutput.
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && output.size() < kMostToolOutput) {
      output.append(buffer, std::min(n, kMostToolOutput - output.size()));
    }
    std::fclose(f);
  }
  // The temporary file is removed whether or not it could be read back.
  std::remove(pattern.c_str());
  return rc;
}

// The last line of a tool's output that holds more than blanks, cut to 200 bytes.
std::string LastLine(const std::string& output) {
  std::string last;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(start, end - start);
    // Lines of only spaces, tabs or carriage returns do not replace the line kept, so "error:
    // x\n\n" gives "error: x".
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
    start = end + 1;
  }
  while (!last.empty() && (last.back() == '\r' || last.back() == ' ')) last.pop_back();
  if (last.size() > 200) last.resize(200);
  return last;
}

// Sends the file to the queue with lp. True with the job's id ("?" when lp did not say
// it); false with what went wrong, in the reader's language.
bool SendToQueue(const std::string& queue, const std::string& path, std::string& job,
                 std::string& reason) {
  const std::string lp = FindOnPath("lp");
  if (lp.empty()) {
    reason = Say(Text::kNoLp);
    return false;
  }
  std::string output;
  // "-dNAME" in one argument and "--" before the file: neither can be read as an option.
  const int rc = RunTool(lp, {"-d" + queue, "--", path}, output);
  if (rc == 0) {
    job = "?";
    // The id follows the fixed English phrase, whose length is 14, and ends at the next space or
    // line break, so "request id is q-42 (1 file(s))" gives "q-42"; an empty id or one over 160
    // bytes falls back to "?".
    const size_t at = output.find("request id is ");
    if (at != std::string::npos) {
      const size_t start = at + 14;
      const size_t end = output.find_first_of(" \r\n", start);
      job = output.substr(start, (end == std::string::npos ? output.size() : end) - start);
      if (job.empty() || job.size() > 160) job = "?";
    }
    return true;
  }
  // lp says the same of a queue that does not exist and of a server it cannot reach;
  // lpstat tells them apart.
  const std::string lpstat = FindOnPath("lpstat");
  std::string answer;
  if (!lpstat.empty()) {
    // lpstat -r's exit code is ignored and only its text is searched; RunTool clears answer before
    // each use, so the second call below does not see this output.
    RunTool(lpstat, {"-r"}, answer);
    if (answer.find("not running") != std::string::npos) {
      reason = Say(Text::kServerNotRunning);
      return false;
    }
    // A non-zero exit from lpstat -pNAME is taken to mean an unknown queue; without lpstat on PATH
    // both checks are skipped and lp's own last line is reported.
    if (RunTool(lpstat, {"-p" + queue}, answer) != 0) {
      reason = Say(Text::kNoSuchQueue, {queue});
      return false;
    }
  }
  std::string said = LastLine(output);
  // When lp printed nothing but blanks, the reason is built from the return code: not started,
  // killed, or the exit code itself.
  if (said.empty()) {
    said = rc == platform::kProgramNotStarted ? "could not start " + lp
           : rc == platform::kProgramKilled   ? "killed"
                                              : "exit code " + std::to_string(rc);
  }
  reason = Say(Text::kLpFailed, {said});
  return false;
}

std::string TimeStamp(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[32];
  // The stamp is local time, 15 characters, well inside the 32-byte buffer.
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Points workDir's zurprint.pdf (or .txt) at the newest batch file. A plain file of
// that name is kept first under a batch name of its own. Failing here loses nothing.
void LinkNewest(const std::string& batchPath) {
  // A path without a slash gives an empty folder, so the link is made in the current directory.
  const size_t slash = batchPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : batchPath.substr(0, slash + 1);
  const std::string name = batchPath.substr(folder.size());
  // The extension is taken from the name's last dot, so zurprint.pdf links to a PDF batch and
  // zurprint.txt to a text one.
  const std::string extension = name.substr(name.rfind('.'));
  const std::string link = folder + "zurprint" + extension;
  struct stat st;
  // Only a non-link at the link's name needs care: a regular file is first renamed to a batch name
  // stamped with its own modification time, and anything else stops the linking.
  if (::lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    std::string kept, why;
    if (!S_ISREG(st.st_mode) ||
        !ReserveBatchFile(folder, "earlier", extension, st.st_mtime, kept, why)) {
      return;
    }
    // The rename replaces the empty reserved file; if it fails, the reservation is removed so that
    // no empty batch file is left.
    if (::rename(link.c_str(), kept.c_str()) != 0) {
      std::remove(kept.c_str());
      return;
    }
  }
  // The link is made under a temporary name and renamed over the link's name, so an existing link
  // is replaced in one step; a temporary name already taken moves on to the next attempt, and any
  // other symlink error gives up.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = folder + ".zurprint-link." + std::to_string(::getpid()) + "." +
                             std::to_string(attempt);
    // The link holds the bare file name, so it resolves relative to its own folder.
    if (::symlink(name.c_str(), temp.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return;
    }
    // If the rename fails, the temporary link is removed and the old link stays as it was.
    if (::rename(temp.c_str(), link.c_str()) != 0) std::remove(temp.c_str());
    return;
  }
}

std::string SafeBatchName(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Other characters are dropped rather than replaced, and the result is cut at kMaxBatchName,
    // so "Fact-2/a" gives "Fact2a".
    if (IsLetterOrDigit(c) || c == '_') out += c;
    if (out.size() == kMaxBatchName) break;
  }
  return out;
}

}  // namespace

std::string FindOnPath(const std::string& program) {
  std::string path = platform::GetEnv("PATH");
  size_t start = 0;
  // Using <= tries the position just past a trailing colon, so "/bin:" searches /bin and then the
  // current folder, and an empty PATH searches only the current folder.
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // An empty entry is the current folder.
    std::string candidate = end > start ? path.substr(start, end - start) : std::string(".");
    candidate += '/';
    candidate += program;
    struct stat st;
    // The candidate must be a regular file with execute permission, so a folder or a
    // non-executable file of that name is passed over.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return {};
}

bool ReserveBatchFile(const std::string& folder, std::string_view what,
                      std::string_view extension, std::time_t when, std::string& path,
                      std::string& reason) {
  std::string base = folder;
  base += "zurprint-";
  base += TimeStamp(when);
  if (!what.empty()) {
    base += '-';
    base += what;
  }
  // n = 1 adds no suffix; from 2 on the names end in -2, -3 and so on.
  for (int n = 1; n <= kMostBatchFilesASecond; ++n) {
    path = base;
    if (n > 1) {
      path += '-';
      path += std::to_string(n);
    }
    path += extension;
    // O_EXCL makes creation fail with EEXIST when the name exists, so two runs in the same second
    // never get the same file; any other error ends the search at once.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    if (errno != EEXIST) {
      reason = std::strerror(errno);
      return false;
    }
  }
  // When every suffix is taken, the reason given is the system's text for EEXIST.
  reason = std::strerror(EEXIST);
  return false;
}

bool ParseDevice(std::string_view device, OutputTarget& target, std::string& reason) {
  std::string_view text = TrimBlanks(device);
  // The target is reset first, so an empty or all-blank device text keeps the defaults, a PDF
  // batch file.
  target = OutputTarget{};
  if (text.empty()) return true;
  // The prefix is matched without regard to case, so "pdf:" works as well; a path after it turns
  // the batch file off, while a bare prefix keeps it.
  if (StartsWithIgnoringAsciiCase(text, "PDF:") || StartsWithIgnoringAsciiCase(text, "TXT:")) {
    target.kind = StartsWithIgnoringAsciiCase(text, "PDF:") ? TargetKind::kPdf : TargetKind::kText;
    std::string_view path = TrimBlanks(text.substr(4));
    if (!path.empty()) {
      target.path = platform::ResolvePath(std::string(path));
      target.batchFile = false;
    }
    return true;
  }
  // The printer is set before the name is checked, so that on failure the caller can still make
  // and keep the PDF.
  target.kind = TargetKind::kPrinter;
  target.printer = std::string(text);
  // text is not empty here, because an empty text returned above.
  bool valid = text.size() <= kMaxPrinterName && IsLetterOrDigit(text[0]);
  for (char c : text) {
    if (!IsLetterOrDigit(c) && c != '-' && c != '_' && c != '.' && c != '@') valid = false;
  }
  if (!valid) {
    // The quoted name is cut to one character past the limit, so an overlong name still shows as
    // too long without flooding the message.
    reason = Say(Text::kNotAQueueName, {text.substr(0, kMaxPrinterName + 1)});
    return false;
  }
  return true;
}

bool ReadSpool(const std::string& spoolPath, PageSink& sink, SpoolSummary& summary,
               std::string& reason) {
  summary = SpoolSummary{};
  SpoolFileReader reader;
  if (!reader.Open(spoolPath, reason)) {
    reason = "cannot read the spool " + spoolPath + ": " + reason;
    return false;
  }
  std::string line;
  SpoolLine parsed;
  // lineError adds the reader's current line number to the reason and returns false, so each
  // caller can return it directly.
  auto lineError = [&](const std::string& why) {
    reason = "spool " + spoolPath + ", line " + std::to_string(reader.lineNumber()) + ": " + why;
    return false;
  };
  SpoolFileReader::Result r = reader.ReadLine(line);
  if (r == SpoolFileReader::Result::kReadError) {
    reason = "cannot read the spool " + spoolPath + ": read error";
    return false;
  }
  if (r != SpoolFileReader::Result::kLine || line.compare(0, 6, "DEVICE") != 0) {
    reason = "the spool " + spoolPath + " does not begin with a DEVICE line";
    return false;
  }
  summary.device = line.substr(6);

  // Each parsed line feeds the layout in order, and the layout draws onto the sink; the page count
  // and widest column are read only after Finish succeeds.
  SpoolLayout layout(sink);
  std::string why;
  for (;;) {
    r = reader.ReadLine(line);
    if (r == SpoolFileReader::Result::kEnd) break;
    if (r == SpoolFileReader::Result::kReadError) {
      reason = "cannot read the spool " + spoolPath + ": read error";
      return false;
    }
    if (r == SpoolFileReader::Result::kTooLong) {
      return lineError("longer than " + std::to_string(kMaxSpoolLineBytes) + " bytes");
    }
    // ParseSpoolLine and Feed share why, so whichever fails reports its own reason together with
    // the line number.
    if (!ParseSpoolLine(line, parsed, why) || !layout.Feed(parsed, why)) return lineError(why);
  }
  if (!layout.Finish(why)) return lineError(why);
  summary.pages = layout.pages();
  summary.widestColumn = layout.widestColumn();
  return true;
}

PrintOptions OptionsFromSession() {
  const session::SessionContext& s = session::Session();
  PrintOptions options;
  const std::string labels = platform::GetEnv("ZURLABELS");
  if (!labels.empty()) {
    // A ZURLABELS that cannot be read leaves labelsError set, and PrintSpool refuses the run with
    // it before writing anything.
    options.labels = ParseLabelBatch(labels, options.batch, options.labelsError);
  }
  // ZURBATCH becomes the WHAT of a batch file's name only after SafeBatchName filters it.
  options.batchName = SafeBatchName(platform::GetEnv("ZURBATCH"));
  const std::string terminalFile = s.workDir + "OrvaTerm.ini";
  // The settings are code page 850; the catalogue's names are UTF-8.
  options.sheetName = platform::Cp850ToUtf8(
      TrimBlanks(session::ReadSetting(terminalFile, "Etiquetes", "Full")));
  options.firstCell = platform::Cp850ToUtf8(session::ReadSetting(terminalFile, "Etiquetes", "Primera"));
  options.catalogueFolder = CatalogueFolder();
  return options;
}

PrintOutcome PrintSpool(const std::string& spoolPath, const std::string& workDir,
                        const PrintOptions& options) {
  PrintOutcome outcome;
  // fail sets exit code 1 and the message and returns outcome, so each failure is one return
  // statement.
  auto fail = [&](std::string message) {
    outcome.exitCode = 1;
    outcome.message = std::move(message);
    return outcome;
  };

  std::string reason;
  std::string device;
  if (!ReadDeviceLine(spoolPath, device, reason)) return fail(reason);
  OutputTarget target;
  std::string queueProblem;
  // A bad queue name does not stop the run: it is held in queueProblem and reported once the PDF
  // has been kept.
  if (!ParseDevice(device, target, reason)) queueProblem = reason;
  // For an explicit path, the same device and inode mean the output would overwrite the spool
  // being read; a target that does not exist yet passes the check.
  if (!target.batchFile) {
    struct stat spoolInfo, targetInfo;
    if (::stat(spoolPath.c_str(), &spoolInfo) == 0 &&
        ::stat(target.path.c_str(), &targetInfo) == 0 && spoolInfo.st_dev == targetInfo.st_dev &&
        spoolInfo.st_ino == targetInfo.st_ino) {
      return fail("the device line names the spool itself as the output: " + target.path);
    }
  }
  if (!options.labelsError.empty()) return fail(options.labelsError);

  // A label batch on a named sheet: everything that does not fit is said now.
  const bool onSheet =
      options.labels && target.kind != TargetKind::kText && !options.sheetName.empty();
  LabelPlacement placement;
  if (onSheet) {
    Catalogue catalogue;
    const LabelSheet* sheet =
        LoadSheet(options.catalogueFolder, options.sheetName, catalogue, reason);
    if (sheet == nullptr) {
      // An empty catalogue gets its own message; otherwise up to five names close to the one asked
      // for are suggested.
      if (catalogue.sheets.empty()) return fail(Say(Text::kNoCatalogue, {options.catalogueFolder}));
      std::string close;
      for (const std::string& name : CloseNames(catalogue, options.sheetName, 5)) {
        close += (close.empty() ? "" : ", ") + name;
      }
      if (!close.empty()) close = Say(Text::kCloseNames, {close});
      return fail(Say(Text::kUnknownSheet,
                      {options.sheetName.substr(0, 80), options.catalogueFolder, close}));
    }
    // The labels are placed before anything is written, so a batch that does not fit fails without
    // producing a file.
    if (!PlaceLabels(*sheet, options.batch, options.firstCell, placement, reason)) {
      return fail(reason);
    }
  }

  // Plain pages are measured first: the widest column sets the characters' size.
  SpoolSummary summary;
  // Sheet output skips measuring; ReadSpool fills summary during its one real pass below.
  if (!onSheet) {
    NullSink measure;
    if (!ReadSpool(spoolPath, measure, summary, reason)) return fail(reason);
    // An empty spool is no failure: it gives exit code 0 and a message, before any batch name is
    // reserved.
    if (summary.pages == 0) return outcome = {0, Say(Text::kNothingToPrint, {spoolPath}), ""};
  }

  const char* extension = target.kind == TargetKind::kText ? ".txt" : ".pdf";
  std::string path = target.path;
  if (target.batchFile) {
    // The batch folder is found by resolving zurprint.pdf in workDir and keeping everything up to
    // its last slash.
    const std::string folder = platform::ResolvePath(workDir + "zurprint" + extension);
    const std::string what = options.labels ? std::string("labels") : options.batchName;
    if (!ReserveBatchFile(folder.substr(0, folder.rfind('/') + 1), what, extension,
                          options.now != 0 ? options.now : std::time(nullptr), path, reason)) {
      return fail(Say(Text::kCannotWrite, {folder.substr(0, folder.rfind('/') + 1), reason}));
    }
  }
  // dropReserved deletes the empty reserved file on each failure after reservation, and an
  // explicit path is never removed.
  auto dropReserved = [&] {
    if (target.batchFile) std::remove(path.c_str());
  };

  // Written whole or not at all. A spool that cannot be laid out says so itself; a
  // file that cannot be written is named.
  long pages = 0;
  {
    platform::AtomicFile file;
    // The renderers write into this stream, and only Commit puts the finished file in place at
    // path.
    std::FILE* out = file.Open(path, reason);
    if (out == nullptr) {
      dropReserved();
      return fail(Say(Text::kCannotWrite, {path, reason}));
    }
    if (onSheet) {
      LabelSheetRenderer labels(placement);
      if (!labels.Open(out, reason) || !ReadSpool(spoolPath, labels, summary, reason)) {
        dropReserved();
        return fail(reason);
      }
      if (!labels.Close(reason)) {
        dropReserved();
        // An error the label renderer reports itself is passed on as it is; otherwise the failure
        // is reported as a write failure of path.
        return fail(labels.error().empty() ? Say(Text::kCannotWrite, {path, reason}) : reason);
      }
      // For sheets, the count reported is the sheets used rather than spool pages, and zero sheets
      // counts as nothing to print.
      pages = labels.sheets();
      if (pages == 0) {
        dropReserved();
        return outcome = {0, Say(Text::kNothingToPrint, {spoolPath}), ""};
      }
    } else if (target.kind == TargetKind::kText) {
      TextRenderer text(out);
      if (!Render(spoolPath, text, summary, reason)) {
        dropReserved();
        return fail(reason);
      }
      if (!text.Close()) {
        dropReserved();
        return fail(Say(Text::kCannotWrite, {path, "the file could not be written"}));
      }
      pages = summary.pages;
    } else {
      PdfRenderer pdf;
      // The PDF's column count is the widest column found by the measuring pass, and Render checks
      // that the second pass agrees.
      if (!pdf.Open(out, summary.widestColumn, reason) ||
          !Render(spoolPath, pdf, summary, reason)) {
        dropReserved();
        return fail(reason);
      }
      if (!pdf.Close(reason)) {
        dropReserved();
        return fail(Say(Text::kCannotWrite, {path, reason}));
      }
      pages = summary.pages;
    }
    if (!file.Commit(reason)) {
      dropReserved();
      return fail(Say(Text::kCannotWrite, {path, reason}));
    }
  }
  // The link is updated only after the commit, and its failures are ignored.
  if (target.batchFile) LinkNewest(path);
  outcome.file = path;

  const std::string pagesText = PagesText(pages, onSheet ? placement.sheetName : std::string());
  // The note says that labels went onto plain pages because no sheet was named; text targets get
  // no note.
  const std::string note = options.labels && !onSheet && target.kind != TargetKind::kText
                               ? Say(Text::kNoSheetNamed)
                               : std::string();
  // PDF and text targets are finished here, and only a printer target goes on to lp.
  if (target.kind != TargetKind::kPrinter) {
    outcome.message = Say(Text::kWrittenTo, {pagesText, path}) + note;
    return outcome;
  }
  // With an invalid queue name the PDF is kept and the run fails, quoting the problem and the kept
  // file.
  if (!queueProblem.empty()) return fail(Say(Text::kKeptIn, {queueProblem, pagesText, path}));
  std::string job;
  if (!SendToQueue(target.printer, path, job, reason)) {
    return fail(Say(Text::kKeptIn, {reason, pagesText, path}));
  }
  outcome.message = Say(Text::kSentToPrinter, {pagesText, target.printer, job, path}) + note;
  return outcome;
}

PrintOutcome RunPrintProgram() {
  session::LoadSession();
  const std::string module = platform::GetEnv("ZURMODUL");
  // ZURMODUL must be 1 to 8 letters, digits or underscores, since SafeBatchName changes any other
  // text; otherwise SpeakForModule is not called.
  if (!module.empty() && module.size() <= 8 && SafeBatchName(module) == module) {
    SpeakForModule(module);
  }
  const session::SessionContext& s = session::Session();
  // The spool is always zurprint.tmp in the session's work folder.
  return PrintSpool(platform::ResolvePath(s.workDir + "zurprint.tmp"), s.workDir,
                    OptionsFromSession());
}

}  // namespace zurprint
