/*
 * Runs the module's interactive loop: the selection screen, one batch into the print spool, and
 * the hand-off of that spool to the external print program. RunLetters repeats until Esc. Each
 * time it opens the spool, runs LetterRun with a progress window fed by its callback, closes the
 * spool, and shows a notice. The notice gives the batch's problem, a spool that could not be
 * written, or the print program's outcome. RunPrintProgram passes the batch's kind, its label
 * geometry or template code through environment variables, and reads the last line of the
 * program's log for its message.
 */
#include "app/main_flow.h"

#include <string>
#include <vector>

#include "app/letter_run.h"
#include "app/letter_state.h"
#include "app/module_notice.h"
#include "app/screen_hook.h"
#include "console/colour.h"
#include "console/screen.h"
#include "console/window_stack.h"
#include "format/number_mask.h"
#include "forms/form_runner.h"
#include "platform/cp850.h"
#include "platform/process.h"
#include "platform/text_file.h"
#include "print/spool.h"
#include "session/language.h"
#include "session/session.h"
#include "terminal/key_codes.h"
#include "terminal/terminal.h"

namespace app {
namespace {

// Catalan texts in code page 850; the language file translates them.
constexpr const char* kSpoolNotWrittenText = "NO ES POT ESCRIURE EL FITXER D'IMPRESSI\xE0 ";
constexpr const char* kPrintNotStartedText = "NO ES POT EXECUTAR EL PROGRAMA D'IMPRESSI\xE0 ";
constexpr const char* kPrintFailedText = "EL PROGRAMA D'IMPRESSI\xE0 HA FALLAT: ";
constexpr const char* kPrintDoneText = "TRAMESA ENVIADA A IMPRIMIR: ";
constexpr const char* kLettersCountText = "%1 CARTES";
constexpr const char* kOneLetterText = "1 CARTA";
constexpr const char* kLabelsCountText = "%1 ETIQUETES";
constexpr const char* kOneLabelText = "1 ETIQUETA";
constexpr const char* kProgressTitle = "Preparant la tramesa";
constexpr const char* kOwnersReadText = "Propietaris llegits: ";
constexpr const char* kLettersText = "Cartes: ";
constexpr const char* kLabelsText = "Etiquetes: ";

// The small window that shows how far a long batch has come.
class ProgressWindow {
 public:
  // Closing from the destructor pops the window at the end of its scope in RunLetters, before the
  // spool is closed and any notice appears.
  ~ProgressWindow() { Close(); }

  void Show(const LetterRunProgress& progress) {
    // The window is drawn on the first call only, so a batch that ends before the first progress
    // tick shows none; the labels are translated once, at that point.
    if (!open_) {
      console::SetColour("+rh");
      console::PushWindow(kTop, kLeft, kTop + 2, kRight);
      console::DrawWindowFrame(1);
      console::LocateInWindow(0, 2);
      console::Print(' ' + session::Translate(kProgressTitle) + ' ');
      ownersLabel_ = session::Translate(kOwnersReadText);
      lettersLabel_ = session::Translate(kLettersText);
      labelsLabel_ = session::Translate(kLabelsText);
      open_ = true;
    } else {
      console::SetColour("+rh");
    }
    const bool letters = Letters().selection.outputKind == "C";
    std::string line = ownersLabel_ + format::NumberText(progress.ownersRead) + "   " +
                       (letters ? lettersLabel_ + format::NumberText(progress.lettersWritten)
                                : labelsLabel_ + format::NumberText(progress.labelsWritten));
    // Padded or cut to 48 characters (66 - 15 - 3), so a shorter count overwrites all of the
    // previous one.
    line.resize(kRight - kLeft - 3, ' ');
    console::LocateInWindow(1, 2);
    console::Print(line);
    console::SetColour("-");
    // Flushed at once because the batch keeps running and no key wait follows.
    terminal::CurrentTerminal().Flush();
  }

  void Close() {
    if (!open_) return;
    console::PopWindow();
    console::SetColour("n");
    open_ = false;
  }

 private:
  static constexpr int16_t kTop = 11, kLeft = 15, kRight = 66;
  bool open_ = false;
  std::string ownersLabel_, lettersLabel_, labelsLabel_;
};

// The last line of the print program's output that holds more than blanks, cut to
// what a message window can show.
std::string LastOutputLine(const std::string& path) {
  platform::TextReader in;
  std::string line, last;
  if (!in.Open(path)) return last;
  while (in.ReadLine(line)) {
    if (line.find_first_not_of(" \t") != std::string::npos) last = line;
  }
  // Capped at 400 bytes; a log that cannot be opened gives an empty line.
  if (last.size() > 400) last.resize(400);
  return last;
}

// "17 CARTES", "1 ETIQUETA": the batch's count in the session's language.
std::string CountText(const PrintedBatch& batch) {
  const char* text = batch.labels ? (batch.count == 1 ? kOneLabelText : kLabelsCountText)
                                  : (batch.count == 1 ? kOneLetterText : kLettersCountText);
  std::string translated = session::Translate(text);
  const size_t at = translated.find("%1");
  // Only the first %1 is replaced; the singular texts hold none, and a translation without one is
  // shown as it is.
  if (at != std::string::npos) translated.replace(at, 2, std::to_string(batch.count));
  return translated;
}

}  // namespace

std::string RunPrintProgram(const PrintedBatch& batch, bool& ok) {
  const session::SessionContext& s = session::Session();
  const std::string program = s.programDir + kPrintProgram;
  const std::string log = s.workDir + kPrintLogName;
  std::vector<std::string> environment = {"ZURMODUL=" + s.moduleName};
  if (batch.labels) {
    // Labels get ZURLABELS=width,lines,perPage, e.g. ZURLABELS=40,9,16, plus a bare ZURBATCH;
    // letters get the opposite pair, with the template code stripped of trailing blanks.
    environment.push_back("ZURLABELS=" + std::to_string(batch.labelWidth) + "," +
                          std::to_string(batch.labelLines) + "," +
                          std::to_string(batch.labelsPerPage));
    environment.push_back("ZURBATCH");
  } else {
    environment.push_back("ZURLABELS");
    std::string code = batch.templateCode;
    while (!code.empty() && code.back() == ' ') code.pop_back();
    environment.push_back("ZURBATCH=" + code);
  }
  std::string why;
  const int rc = platform::RunProgram(program, {}, &why, log, environment);
  // The program's own words are UTF-8; the message window shows code page 850.
  const std::string said = platform::Utf8ToCp850(LastOutputLine(log));
  // ok is true only for exit code 0. Each failure message names what can be told: why the program
  // did not start, its last output line, or else its exit code, or interromput when it was killed
  // with no output.
  ok = rc == 0;
  if (rc == platform::kProgramNotStarted) {
    return session::Translate(kPrintNotStartedText) + program + " (" + why + ")";
  }
  if (rc != 0) {
    std::string reason = said.empty() ? "codi " + std::to_string(rc) : said;
    if (rc == platform::kProgramKilled) reason = said.empty() ? "interromput" : said;
    return session::Translate(kPrintFailedText) + reason;
  }
  return session::Translate(kPrintDoneText) + CountText(batch) + ", " + said;
}

void RunLetters() {
  for (;;) {
    console::SetColour("n");
    terminal::CurrentTerminal().Clear();
    int16_t screen = kSelectionScreen, upExit = 0, downExit = 0, key = 0;
    forms::RunScreen(screen, upExit, downExit, key);
    if (key == terminal::kKeyEsc) return;

    // A spool that cannot be opened brings the selection screen back without running anything.
    if (!print::OpenSpool(session::Session().outputDevice)) {
      ShowNotice(session::Translate(kSpoolNotWrittenText) + print::SpoolPath());
      continue;
    }
    // The currency is set for the batch only and cleared before the spool is closed.
    format::SetCurrency("p");
    LetterRunResult result;
    {
      ProgressWindow progress;
      LetterRunOptions options;
      options.progress = [&progress](const LetterRunProgress& p) { progress.Show(p); };
      result = LetterRun(options);
    }
    format::SetCurrency("");
    // The spool is closed even after a failed batch, and the batch's problem is reported ahead of
    // a spool write failure.
    const bool spoolWritten = print::CloseSpool();
    if (result.status != kLetterOk) {
      ShowNotice(LetterProblemMessage({result.status, result.name}));
      continue;
    }
    if (!spoolWritten) {
      ShowNotice(session::Translate(kSpoolNotWrittenText) + print::SpoolPath());
      continue;
    }
    PrintedBatch batch;
    const LetterSelection& selection = Letters().selection;
    batch.labels = selection.outputKind != "C";
    batch.labelWidth = selection.labelWidth;
    batch.labelLines = selection.labelLines;
    batch.labelsPerPage = selection.labelsPerPage;
    batch.templateCode = selection.templateCode;
    // The count matches the kind printed: labels for a label batch, letters otherwise.
    batch.count = batch.labels ? result.counts.labelsWritten : result.counts.lettersWritten;
    bool printed = false;
    ShowNotice(RunPrintProgram(batch, printed));
  }
}

}  // namespace app
