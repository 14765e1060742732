#include "app/startup.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/installation_check.h"
#include "app/letter_files.h"
#include "app/letter_state.h"
#include "app/main_flow.h"
#include "app/module_notice.h"
#include "app/screen_hook.h"
#include "console/screen.h"
#include "console/window_stack.h"
#include "format/number_mask.h"
#include "forms/form_model.h"
#include "forms/form_runner.h"
#include "forms/keys.h"
#include "platform/cp850.h"
#include "platform/env.h"
#include "platform/path.h"
#include "print/spool.h"
#include "recman/record_manager.h"
#include "records/record_access.h"
#include "records/record_access_ui.h"
#include "session/language.h"
#include "session/session.h"
#include "terminal/terminal.h"
#include "terminal/terminal_ncurses.h"

namespace app {
namespace {

constexpr const char* kWorkFolderText = "NO ES POT ESCRIURE A LA CARPETA DE TREBALL ";

// Closes every sequential file the module may hold open (the spool between batches).
void CloseSequentialFiles() {
  // A batch closes its spool itself and reports a failure there; a spool still open
  // here is a batch cut short, whose file nobody is going to print.
  (void)print::Spool().spoolFile.Close();
}

// Leaves the terminal as the shell had it, writes the reason (when there is one) to
// standard error, then ends the process.
[[noreturn]] void EndModule(int exitCode, const std::string& reason = {}) {
  terminal::StopRealTerminal();
  if (!reason.empty()) std::fprintf(stderr, "plecavun: %s\n", reason.c_str());
  std::exit(exitCode);
}

// Stops a start-up that cannot go on: the terminal is given back and the reason
// written to standard error as UTF-8.
int StopStartUp(const std::string& reason) {
  terminal::StopRealTerminal();
  std::fprintf(stderr, "plecavun: %s\n", platform::Cp850ToUtf8(reason).c_str());
  return 1;
}

// The record access layer's messages go to the console.
void InstallRecordMessages() {
  records::RecordAccessUi& ui = records::RecordUi();
  ui.showOpenFailure = [](const std::string& message) { ShowNotice(message); };
  ui.closeSequentialFiles = CloseSequentialFiles;
  // A record file on a database server that could not be reached: the message window
  // only gives the status, so the server's own words follow on standard error for
  // whoever must mend the connection string.
  ui.endModule = [] { EndModule(0, recman::RecordManagerConnectionError()); };
  ui.showLockNotice = [](const std::string& message) {
    console::ShowMessage(24, message);
    terminal::CurrentTerminal().Flush();
  };
  ui.removeLockNotice = [] { console::PopWindow(); };
}

// The folder the work files go to (the spool, the field file, saved screens) must
// take new files. A file is really made there and removed again: permission bits
// alone say nothing for a privileged user or a read-only file system.
bool WorkFolderWritable(const std::string& workDir) {
  const std::string folder = workDir.empty() ? "." : workDir;
  if (!platform::DirectoryExists(folder)) return false;
  std::string probe = platform::ResolvePath(folder);
  if (probe.empty() || probe.back() != '/') probe += '/';
  probe += ".plecavun-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace

int RunModule() {
  // The text columns of the template merge, shared by every letter.
  Letters().columnTable = {};

  // Without an installation nothing below can work: say so before the terminal is
  // taken, in words that lead to one.
  std::error_code ec;
  const std::string here = std::filesystem::current_path(ec).string();
  const std::string problem =
      InstallationProblem(platform::GetEnv("ZURROOT"), kModuleName, ec ? "." : here);
  if (!problem.empty()) {
    std::fprintf(stderr, "plecavun: %s\n", problem.c_str());
    return 1;
  }

  std::string message;
  if (!terminal::StartRealTerminal("plecavun", message)) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  terminal::CurrentTerminal().ShowCursor(false);

  session::LoadSession();
  format::SetCurrency("a,E");
  const session::SessionContext& s = session::Session();
  // A root that cannot be entered cannot be read either: the form definition below,
  // read from rootDir, fails next and says so.
  if (!s.rootDir.empty()) (void)platform::ChangeDirectory(s.rootDir);
  session::Session().moduleName = kModuleName;
  if (!WorkFolderWritable(s.workDir)) {
    return StopStartUp(session::Translate(kWorkFolderText) +
                       (s.workDir.empty() ? std::string(".") : s.workDir));
  }

  forms::InstallConsoleKeyReader();
  InstallRecordMessages();
  forms::SetRunScreenHook(ModuleScreenHook);

  if (forms::LoadFormDefinition(message) != forms::kFormLoaded) return StopStartUp(message);
  // A file that cannot be opened ends the module inside, the record access layer
  // showing why; the status only comes back where that end returns (tests).
  (void)OpenLetterFiles();

  RunLetters();

  CloseSequentialFiles();
  int16_t status = 0;
  records::ResetRecordManager(status);
  terminal::StopRealTerminal();
  return 0;
}

}  // namespace app
