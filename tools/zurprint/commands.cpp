/*
 * Carries out the print program's side commands: listing label sheets, writing a calibration page
 * for one sheet, and paging through a batch file. ListSheets and WriteCalibrationPage each load
 * the catalogue from CatalogueFolder afresh. The calibration page goes through an AtomicFile,
 * which is opened, written and then committed, in that order. ViewBatch falls back on
 * NewestBatchFile, which picks among the names IsBatchFileName accepts, and turns a PDF into a
 * temporary text file with pdftotext before starting the pager. On failure each command writes one
 * reason on err and returns 1.
 */
#include "tools/zurprint/commands.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/process.h"
#include "session/session.h"
#include "tools/zurprint/label_sheet.h"
#include "tools/zurprint/print_job.h"
#include "tools/zurprint/sheet_catalogue.h"

namespace zurprint {
namespace {

// "zurprint-YYYYMMDD-HHMMSS" and what may follow it, ending in .pdf or .txt.
bool IsBatchFileName(const std::string& name) {
  // The prefix fills indexes 0 to 8, the date 9 to 16, the dash 17 and the time 18 to 23, so with
  // a four-character extension the shortest accepted name has 28 characters.
  constexpr size_t kStamp = 9 + 15;  // "zurprint-" + "YYYYMMDD-HHMMSS"
  if (name.size() < kStamp + 4 || name.compare(0, 9, "zurprint-") != 0) return false;
  for (size_t i = 9; i < kStamp; ++i) {
    const bool dash = i == 17;
    if (dash ? name[i] != '-' : (name[i] < '0' || name[i] > '9')) return false;
  }
  // The extension is checked only after the stamp, so anything between the two, such as a suffix,
  // is accepted.
  const std::string end = name.substr(name.size() - 4);
  return end == ".pdf" || end == ".txt";
}

// Only widens: a longer text comes back whole, so an overlong name pushes the later columns right
// rather than being cut.
std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

int ListSheets(const std::string& text, std::FILE* out, std::FILE* err) {
  Catalogue catalogue;
  std::string reason;
  const std::string folder = CatalogueFolder();
  if (!LoadCatalogue(folder, catalogue, reason) || catalogue.sheets.empty()) {
    std::fprintf(err, "zurprint: no label sheets in %s: install the package glabels-data\n",
                 folder.c_str());
    return 1;
  }
  const std::vector<const LabelSheet*> sheets = SheetsForLabels(catalogue, text);
  for (const LabelSheet* sheet : sheets) {
    const SheetLayout& l = sheet->layouts[0];
    std::fprintf(out, "%s %s %s %s %s\n", Padded(sheet->Name(), 28).c_str(),
                 Padded(sheet->paper, 9).c_str(), Padded(LabelSizeText(*sheet), 18).c_str(),
                 Padded(std::to_string(l.nx) + " x " + std::to_string(l.ny), 7).c_str(),
                 sheet->description.c_str());
  }
  std::fprintf(out, "%zu sheets of two labels across%s%s%s\n", sheets.size(),
               text.empty() ? "" : " matching \"", text.c_str(), text.empty() ? "" : "\"");
  return 0;
}

int WriteCalibrationPage(const std::string& name, const std::string& pdfPath, std::FILE* out,
                         std::FILE* err) {
  Catalogue catalogue;
  std::string reason;
  const std::string folder = CatalogueFolder();
  const LabelSheet* sheet = LoadSheet(folder, name, catalogue, reason);
  if (sheet == nullptr) {
    // With an empty catalogue no name could match, so the hint is the package rather than close
    // names.
    if (catalogue.sheets.empty()) {
      std::fprintf(err, "zurprint: no label sheets in %s: install the package glabels-data\n",
                   folder.c_str());
      return 1;
    }
    std::string close;
    // At most five suggestions are added after the folder, as "; close names: a, b"; when there
    // are none, nothing is added.
    for (const std::string& n : CloseNames(catalogue, name, 5)) {
      close += (close.empty() ? "; close names: " : ", ") + n;
    }
    std::fprintf(err, "zurprint: there is no label sheet %s in %s%s (zurprint --sheets lists them)\n",
                 name.substr(0, 80).c_str(), folder.c_str(), close.c_str());
    return 1;
  }
  std::string path = pdfPath;
  if (path.empty()) {
    // The default is the session's work folder with the file name appended directly, so
    // LoadSession must run first to fill Session().
    session::LoadSession();
    path = session::Session().workDir + "zurprint-test-sheet.pdf";
  }
  path = platform::ResolvePath(path);
  platform::AtomicFile file;
  std::FILE* stream = file.Open(path, reason);
  // The order matters: the page is written only to an opened stream and committed only after a
  // complete write, and reason holds whichever step failed.
  if (stream == nullptr || !WriteTestSheet(*sheet, stream, reason) || !file.Commit(reason)) {
    std::fprintf(err, "zurprint: cannot write %s: %s\n", path.c_str(), reason.c_str());
    return 1;
  }
  std::fprintf(out, "zurprint: calibration page of %s (%s, %d labels) written to %s\n",
               sheet->Name().c_str(), LabelSizeText(*sheet).c_str(), sheet->Cells(), path.c_str());
  return 0;
}

std::string NewestBatchFile(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()),
                                          ::closedir);
  if (!dir) return {};
  std::string best;
  struct timespec bestTime {};
  while (dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (!IsBatchFileName(name)) continue;
    struct stat st;
    // Names are joined to folder with no separator, so folder must end in a slash or be empty.
    // stat follows links, and anything that is not a regular file is skipped.
    if (::stat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // The newest modification time wins, seconds first and then nanoseconds. On an exact tie the
    // larger name wins, so the result does not depend on the order in which readdir lists entries.
    const bool newer = best.empty() || st.st_mtim.tv_sec > bestTime.tv_sec ||
                       (st.st_mtim.tv_sec == bestTime.tv_sec &&
                        (st.st_mtim.tv_nsec > bestTime.tv_nsec ||
                         (st.st_mtim.tv_nsec == bestTime.tv_nsec && name > best)));
    if (newer) {
      best = name;
      bestTime = st.st_mtim;
    }
  }
  return best.empty() ? std::string() : folder + best;
}

int ViewBatch(const std::string& file, std::FILE* err) {
  std::string path;
  if (file.empty()) {
    session::LoadSession();
    // Only the folder of the resolved path is kept. If it holds no slash, rfind gives npos, npos +
    // 1 wraps to 0, and the folder is "", which NewestBatchFile reads as the current directory.
    const std::string folder = platform::ResolvePath(session::Session().workDir + "zurprint.pdf");
    path = NewestBatchFile(folder.substr(0, folder.rfind('/') + 1));
    if (path.empty()) {
      std::fprintf(err, "zurprint: no batch to show in the work folder %s\n",
                   folder.substr(0, folder.rfind('/') + 1).c_str());
      return 1;
    }
  } else {
    path = platform::ResolvePath(file);
  }
  // Never a name that a program could read as an option.
  if (!path.empty() && path[0] != '/') path = "./" + path;
  struct stat st;
  // access tells an existing non-file apart from a missing one; a missing one is reported with the
  // system's text for ENOENT.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(err, "zurprint: cannot show %s: %s\n", path.c_str(),
                 ::access(path.c_str(), F_OK) == 0 ? "not a file" : std::strerror(ENOENT));
    return 1;
  }

  // The pager: PAGER's words (no shell), else less.
  std::vector<std::string> words;
  const std::string pagerText = platform::GetEnv("PAGER");
  // Splits only on blanks and tabs, with no quoting: PAGER="less -R" gives the program less and
  // the argument -R.
  for (size_t at = 0; at < pagerText.size();) {
    const size_t start = pagerText.find_first_not_of(" \t", at);
    if (start == std::string::npos) break;
    const size_t end = std::min(pagerText.find_first_of(" \t", start), pagerText.size());
    words.push_back(pagerText.substr(start, end - start));
    at = end;
  }
  if (words.empty()) words.push_back("less");
  const std::string pager =
      words[0].find('/') != std::string::npos ? words[0] : FindOnPath(words[0]);
  if (pager.empty()) {
    std::fprintf(err, "zurprint: the pager %s is not found (set PAGER)\n", words[0].c_str());
    return 1;
  }
  std::vector<std::string> args(words.begin() + 1, words.end());

  std::string shown = path;
  std::string textFile;
  // Any file not ending in .txt is treated as a PDF and converted, whatever its extension.
  if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".txt") != 0) {
    const std::string pdftotext = FindOnPath("pdftotext");
    if (pdftotext.empty()) {
      std::fprintf(err, "zurprint: pdftotext not found: install the package poppler-utils\n");
      return 1;
    }
    const char* tmp = std::getenv("TMPDIR");
    textFile = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zurprint-view.XXXXXX";
    // mkstemp fills in the X's in place and creates the file. Its descriptor is closed at once
    // because pdftotext writes to the name.
    const int fd = ::mkstemp(textFile.data());
    if (fd < 0) {
      std::fprintf(err, "zurprint: cannot make a temporary file: %s\n", std::strerror(errno));
      return 1;
    }
    ::close(fd);
    std::string why;
    const int rc = platform::RunProgram(pdftotext, {"-layout", "-enc", "UTF-8", path, textFile},
                                        &why);
    // For kProgramNotStarted the reason is in why; any other nonzero value is the converter's exit
    // code. The temporary file is removed in both cases.
    if (rc != 0) {
      std::remove(textFile.c_str());
      std::fprintf(err, "zurprint: cannot read %s as a PDF (pdftotext: %s)\n", path.c_str(),
                   rc == platform::kProgramNotStarted ? why.c_str()
                                                      : ("exit code " + std::to_string(rc)).c_str());
      return 1;
    }
    shown = textFile;
  }
  args.push_back(shown);
  std::string why;
  const int rc = platform::RunProgram(pager, args, &why);
  // The temporary text is removed only after the pager exits, because the pager reads it by name.
  if (!textFile.empty()) std::remove(textFile.c_str());
  if (rc == platform::kProgramNotStarted) {
    std::fprintf(err, "zurprint: cannot start the pager %s: %s\n", pager.c_str(), why.c_str());
    return 1;
  }
  // Any other negative result becomes 1; otherwise the pager's own exit code passes through.
  return rc < 0 ? 1 : rc;
}

}  // namespace zurprint
