/*
 * Fills the process-wide SessionContext, a function-local static, from environment variables and
 * ini files. Directories come from the environment first, because they locate the files:
 * Sessio.ini in the work directory, then OrvaTerm.ini in the work directory as finally settled,
 * and Orva.ini in the root directory.
 */
#include "session/session.h"

#include "platform/ascii_text.h"
#include "platform/env.h"
#include "platform/packed_digits.h"
#include "session/settings.h"

namespace session {
namespace {

using platform::IsBlank;
using platform::LeadingWholeNumber;

// Used when the selected colour setting is empty, and parsed the same way as one.
constexpr const char* kDefaultColourSet = "15000700000700070007";
constexpr size_t kLetterheadWidth = 35;

// Pads with spaces or cuts, so the result is exactly width characters.
std::string FitTo(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

}  // namespace

SessionContext& Session() {
  static SessionContext context;
  return context;
}

void ResetSession() {
  Session() = SessionContext{};
}

// An empty directory stays empty, so LoadSession can still tell that ZURTMP was unset; "C:\TMP"
// becomes "C:\TMP\".
std::string WithDirectorySeparator(std::string dir) {
  if (!dir.empty() && dir.back() != ':' && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir;
}

void LoadSession() {
  SessionContext& s = Session();
  // The module name is set before loading and would be lost by the reset below.
  const std::string moduleName = s.moduleName;
  s = SessionContext{};
  s.moduleName = moduleName;

  s.rootDir = platform::GetEnv("ZURROOT");
  s.programDir = platform::GetEnv("ZUREXE");
  s.workDir = WithDirectorySeparator(platform::GetEnv("ZURTMP"));

  const std::string sessionFile = s.workDir + "Sessio.ini";
  s.menuTitle = " " + ReadSetting(sessionFile, "Menu", "Titol") + " ";
  s.menuName = ReadSetting(sessionFile, "Menu", "NomMenu");
  s.terminalDir = ReadSetting(sessionFile, "Terminal", "Dir");
  if (s.terminalDir.empty()) s.terminalDir = platform::GetEnv("ZURTERM");
  s.terminalDir = WithDirectorySeparator(s.terminalDir);
  // With ZURTMP unset, Sessio.ini was looked up as a bare "Sessio.ini", and OrvaTerm.ini is then
  // taken from the terminal directory.
  if (s.workDir.empty()) s.workDir = s.terminalDir;

  const std::string terminalFile = s.workDir + "OrvaTerm.ini";
  // The selection number picks the colour key, so 2 reads "Col2".
  long selection = LeadingWholeNumber(ReadSetting(terminalFile, "Pantalla", "Seleccio"));
  std::string colours = ReadSetting(terminalFile, "Pantalla", "Col" + std::to_string(selection));
  if (colours.empty()) colours = kDefaultColourSet;
  for (size_t i = 0; i < s.palette.size(); ++i) {
    // Palette entry i takes characters 4i and 4i+1 as its foreground and 4i+2 and 4i+3 as its
    // background; pairs past the end of the string give 0.
    auto pair = [&](size_t at) -> int16_t {
      if (at >= colours.size()) return 0;
      return static_cast<int16_t>(LeadingWholeNumber(colours.substr(at, 2)));
    };
    s.palette[i].foreground = pair(4 * i);
    s.palette[i].background = pair(4 * i + 2);
  }

  std::string date = ReadSetting(terminalFile, "Sistema", "Data");
  s.sessionDate = date.empty() ? std::string() : platform::PackDigits(date);
  s.outputDevice = ReadSetting(terminalFile, "Sistema", "Sortida");

  const std::string userFile = s.rootDir + "Orva.ini";
  // Cut or padded to three characters; a blank code falls back to the user's setting in Orva.ini.
  s.languageCode = FitTo(ReadSetting(terminalFile, "Sistema", "Idioma"), 3);
  if (IsBlank(s.languageCode)) {
    s.languageCode = FitTo(ReadSetting(userFile, "Usuari", "Idioma"), 3);
  }

  // Web server variables win over Windows ones; with neither the session counts as DOS.
  if (!platform::GetEnv("HTTP_USER_AGENT").empty() || !platform::GetEnv("HTTP_ACCEPT").empty()) {
    s.sessionKind = "CGI";
  } else if (!platform::GetEnv("WINDIR").empty() || !platform::GetEnv("SYSTEMROOT").empty()) {
    s.sessionKind = "WIN";
  } else {
    s.sessionKind = "DOS";
  }

  for (size_t i = 0; i < s.letterhead.size(); ++i) {
    s.letterhead[i] = FitTo(ReadSetting(userFile, "Usuari", "Capcalera" + std::to_string(i + 1)),
                            kLetterheadWidth);
  }
}

}  // namespace session
