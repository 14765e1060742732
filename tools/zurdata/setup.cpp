#include "tools/zurdata/setup.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/ascii_text.h"
#include "platform/atomic_file.h"
#include "platform/cp850.h"
#include "recman/record_manager.h"
#include "tools/zurdata/data_tool.h"

namespace zurdata {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLanguages[] = {"CAT", "SPA", "GLG", "OCI"};
// A settings value longer than this is refused: far beyond a printer name or path
// the module would use, and the reader's lines stay short.
constexpr size_t kMaxSettingBytes = 200;

// Text typed by the administrator as the code page 850 bytes the settings files hold;
// nullopt with the reason when it cannot be written there.
std::optional<std::string> SettingText(std::string_view utf8, size_t maxCharacters,
                                       std::string& reason) {
  bool lost = false;
  std::string bytes = platform::Utf8ToCp850(utf8, '?', &lost);
  if (lost) {
    reason = "has a character code page 850 lacks";
    return std::nullopt;
  }
  for (char c : bytes) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) {
      reason = "has a control character";
      return std::nullopt;
    }
    // The settings reader takes everything from a ";" on for a comment.
    if (c == ';') {
      reason = "has a \";\", which would start a comment in the settings file";
      return std::nullopt;
    }
  }
  if (bytes.size() > maxCharacters) {
    reason = "is longer than " + std::to_string(maxCharacters) + " characters";
    return std::nullopt;
  }
  return bytes;
}

bool ValidLanguage(const std::string& code) {
  for (const char* known : kLanguages) {
    if (code == known) return true;
  }
  return false;
}

// A working date: eight digits that name a day.
bool ValidDate(const std::string& text) {
  if (text.size() != 8) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const int year = std::stoi(text.substr(0, 4));
  const unsigned month = static_cast<unsigned>(std::stoi(text.substr(4, 2)));
  const unsigned day = static_cast<unsigned>(std::stoi(text.substr(6, 2)));
  return year >= 1 && std::chrono::year_month_day(std::chrono::year(year),
                                                  std::chrono::month(month),
                                                  std::chrono::day(day))
                          .ok();
}

// The terminal's settings checked and turned into code page 850; false with the
// reason (naming the option) when one cannot be used.
bool CheckTerminal(const TerminalSettings& in, TerminalSettings& out, std::string& reason) {
  if (!in.language.empty() && !ValidLanguage(in.language)) {
    reason = "--language: not one of CAT, SPA, GLG, OCI: " + in.language;
    return false;
  }
  if (!in.date.empty() && !ValidDate(in.date)) {
    reason = "--date: not a day of the form YYYYMMDD: " + in.date;
    return false;
  }
  out.language = in.language;
  out.date = in.date;
  const struct {
    const char* option;
    const std::string& value;
    std::string& result;
  } texts[] = {{"--output", in.output, out.output}, {"--labels", in.labelSheet, out.labelSheet}};
  for (const auto& t : texts) {
    std::string why;
    std::optional<std::string> bytes = SettingText(t.value, kMaxSettingBytes, why);
    if (!bytes) {
      reason = std::string(t.option) + ": \"" + t.value + "\" " + why;
      return false;
    }
    t.result = *bytes;
  }
  return true;
}

bool CheckOffice(const OfficeSettings& in, OfficeSettings& out, std::string& reason) {
  if (!in.language.empty() && !ValidLanguage(in.language)) {
    reason = "--language: not one of CAT, SPA, GLG, OCI: " + in.language;
    return false;
  }
  if (in.address.size() > kMaxAddressLines) {
    reason = "--address: at most " + std::to_string(kMaxAddressLines) +
             " lines (the letterhead has eight: the name, six address lines, the town)";
    return false;
  }
  out.language = in.language;
  std::vector<std::pair<std::string, std::string>> lines = {{"--name", in.name}};
  for (const std::string& line : in.address) lines.emplace_back("--address", line);
  lines.emplace_back("--town", in.town);
  out.address.clear();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string why;
    std::optional<std::string> bytes = SettingText(lines[i].second, kLetterheadWidth, why);
    if (!bytes) {
      reason = lines[i].first + ": \"" + lines[i].second + "\" " + why +
               " (a letterhead line holds at most " + std::to_string(kLetterheadWidth) +
               " characters)";
      return false;
    }
    if (i == 0) {
      out.name = *bytes;
    } else if (i + 1 == lines.size()) {
      out.town = *bytes;
    } else {
      out.address.push_back(*bytes);
    }
  }
  return true;
}

std::optional<std::string> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::string ErrnoText() {
  return std::strerror(errno);
}

// The folder a new installation or terminal goes to, checked, and the work folder
// beside it where it is made. The work folder goes away with this object unless it
// was moved into place.
class NewFolder {
 public:
  NewFolder() = default;
  NewFolder(const NewFolder&) = delete;
  NewFolder& operator=(const NewFolder&) = delete;
  ~NewFolder() {
    if (!work_.empty()) {
      std::error_code ec;
      fs::remove_all(work_, ec);
    }
  }

  // False with the reason when the folder cannot be used: it holds something, it is
  // not a folder, or its name cannot be written in the suite's paths.
  bool Prepare(const std::string& folder, std::string& reason) {
    if (folder.empty()) {
      reason = "no folder given";
      return false;
    }
    for (char c : folder) {
      const unsigned char u = static_cast<unsigned char>(c);
      // The programs read "\" as a separator, and the settings reader cuts at ";".
      if (c == '\\' || c == ';' || u < 32 || u == 127) {
        reason = folder + ": a folder name with \"\\\", \";\" or a control character cannot be "
                          "used";
        return false;
      }
    }
    std::error_code ec;
    fs::path target = fs::absolute(folder, ec).lexically_normal();
    if (ec) {
      reason = folder + ": " + ec.message();
      return false;
    }
    if (!target.has_filename()) target = target.parent_path();
    if (target == target.root_path()) {
      reason = target.string() + ": choose a folder of its own";
      return false;
    }
    target_ = target.string();
    struct stat st;
    if (::lstat(target_.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        reason = target_ + " exists and is not a folder";
        return false;
      }
      if (!fs::is_empty(target, ec) || ec) {
        reason = target_ +
                 " is not empty: nothing is ever made over existing files; choose a new or "
                 "empty folder";
        return false;
      }
    } else if (errno != ENOENT) {
      reason = target_ + ": " + ErrnoText();
      return false;
    }
    const fs::path parent = target.parent_path();
    fs::create_directories(parent, ec);
    if (ec) {
      reason = "cannot make the folder " + parent.string() + ": " + ec.message();
      return false;
    }
    std::string pattern = (parent / ".zurdata-new.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      reason = "cannot write in " + parent.string() + ": " + ErrnoText();
      return false;
    }
    work_ = pattern;
    return true;
  }

  const std::string& target() const { return target_; }
  const std::string& work() const { return work_; }

  // Moves the finished work folder into place, with the permissions the umask gives
  // a new folder. False with the reason when the target was taken meanwhile.
  bool Place(std::string& reason) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(work_.c_str(), 0777 & ~mask) != 0) {
      reason = work_ + ": " + ErrnoText();
      return false;
    }
    // rename replaces an empty folder and refuses one that holds anything.
    if (::rename(work_.c_str(), target_.c_str()) != 0) {
      reason = errno == ENOTEMPTY || errno == EEXIST
                   ? target_ + " was filled while the new files were made; nothing was changed"
                   : "cannot move the new files into " + target_ + ": " + ErrnoText();
      return false;
    }
    work_.clear();
    // The rename is made durable with the parent folder.
    const std::string parent = fs::path(target_).parent_path().string();
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      (void)::fsync(fd);
      ::close(fd);
    }
    return true;
  }

 private:
  std::string target_;
  std::string work_;
};

bool WriteSettingsFile(const std::string& path, const std::string& bytes, std::string& reason) {
  std::string why;
  if (!platform::WriteFileAtomically(path, bytes, why)) {
    reason = path + ": " + why;
    return false;
  }
  return true;
}

// Reads a model file of the shipped installation.
bool ReadShipped(const std::string& shipped, const std::string& relative, std::string& bytes,
                 std::string& reason) {
  const std::string path = shipped + "/root/" + relative;
  std::optional<std::string> read = ReadBytes(path);
  if (!read) {
    reason = path + ": cannot be read (" + ErrnoText() +
             "); the files the package ships are missing (give their folder with --from)";
    return false;
  }
  bytes = std::move(*read);
  return true;
}

// Writes OrvaTerm.ini and Sessio.ini into `folder`, for a terminal whose folder will
// be `finalFolder` (absolute, ending with "/").
bool WriteTerminal(const std::string& folder, const std::string& finalFolder,
                   const TerminalSettings& t, const std::string& shipped, std::string& reason) {
  std::string terminal, session;
  if (!ReadShipped(shipped, "TMP/OrvaTerm.ini", terminal, reason) ||
      !ReadShipped(shipped, "TMP/Sessio.ini", session, reason)) {
    return false;
  }
  terminal = WithSetting(terminal, "Sistema", "Data", t.date);
  terminal = WithSetting(terminal, "Sistema", "Sortida", t.output);
  terminal = WithSetting(terminal, "Sistema", "Idioma", t.language);
  terminal = WithSetting(terminal, "Etiquetes", "Full", t.labelSheet);
  terminal = WithSetting(terminal, "Etiquetes", "Primera", "1");
  // The terminal's own folder holds the calculator's value; naming it here keeps it
  // apart from the other terminals' whatever ZURTERM says.
  session = WithSetting(session, "Terminal", "Dir", finalFolder);
  return WriteSettingsFile(folder + "/OrvaTerm.ini", terminal, reason) &&
         WriteSettingsFile(folder + "/Sessio.ini", session, reason);
}

// Copies the shipped installation into `folder`, leaving out its letterhead
// (Orva.ini) and its terminal (TMP/), which are written for the office.
bool CopyShippedInstallation(const std::string& shipped, const std::string& folder,
                             std::string& reason) {
  const fs::path root = fs::path(shipped) / "root";
  std::error_code ec;
  fs::recursive_directory_iterator it(root, ec), end;
  if (ec) {
    reason = root.string() + ": " + ec.message() +
             "; the files the package ships are missing (give their folder with --from)";
    return false;
  }
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path relative = it->path().lexically_relative(root);
    const std::string first = relative.begin()->string();
    if (first == "TMP" || relative == "Orva.ini") {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    const fs::path target = fs::path(folder) / relative;
    if (it->is_directory()) {
      fs::create_directory(target, ec);
      if (ec) {
        reason = target.string() + ": " + ec.message();
        return false;
      }
      continue;
    }
    std::optional<std::string> bytes = ReadBytes(it->path().string());
    if (!bytes) {
      reason = it->path().string() + ": cannot be read (" + ErrnoText() + ")";
      return false;
    }
    if (!WriteSettingsFile(target.string(), *bytes, reason)) return false;
  }
  if (ec) {
    reason = root.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// The record files of the new installation, as SQLite files under `folder`, with
// the starter templates' texts.
bool MakeRecordFiles(const std::string& folder, const std::string& shipped,
                     std::string& reason) {
  const std::string root = folder + "/";
  recman::SetRecordManagerDatabase("");
  recman::SetRecordManagerRoot(root.c_str());
  std::ostringstream quiet, problems;
  bool ok = Init(root, quiet, problems) == 0 &&
            Import(root, Kind::kTexts, shipped + "/data/texts.csv", false, false, quiet,
                   problems) == 0;
  // Every file closed, so that nothing of SQLite's is left open in the work folder
  // when it moves.
  const int16_t reset = recman::BTRCALL(recman::kOpReset, nullptr, nullptr, nullptr, nullptr,
                                        0, 0);
  recman::SetRecordManagerDatabase(nullptr);
  recman::SetRecordManagerRoot(nullptr);
  if (ok && reset != 0) {
    problems << "closing the record files: status " << reset << "\n";
    ok = false;
  }
  if (!ok) {
    reason = "the record files could not be made:\n" + problems.str();
    while (!reason.empty() && reason.back() == '\n') reason.pop_back();
  }
  return ok;
}

// The lines that tell how to start the module on a terminal folder.
void StartHint(std::ostream& out, const std::string& root, const std::string& terminal,
               const std::string& programDir) {
  std::string programs = programDir.empty() ? "<the folder of zurprint>" : programDir;
  if (programs.back() != '/') programs += '/';
  out << "Start the module with:\n"
      << "  ZURROOT=" << (root.empty() ? "<the installation's folder>/" : root)
      << " ZURTMP=" << terminal << " ZUREXE=" << programs << " plecavun\n";
}

}  // namespace

std::string WithSetting(std::string_view bytes, std::string_view section, std::string_view key,
                        std::string_view value) {
  std::string written(value);
  if (written.size() >= 2 && written.front() == '"' && written.back() == '"') {
    written = '"' + written + '"';
  }
  // Lines with their ends: [begin, end) without the end, next = start of next line.
  struct Line {
    size_t begin, end, next;
  };
  std::vector<Line> lines;
  for (size_t at = 0; at < bytes.size();) {
    size_t nl = bytes.find('\n', at);
    const size_t next = nl == std::string_view::npos ? bytes.size() : nl + 1;
    size_t end = nl == std::string_view::npos ? bytes.size() : nl;
    if (end > at && bytes[end - 1] == '\r') --end;
    lines.push_back({at, end, next});
    at = next;
  }
  // The meaningful part of a line: without its comment and leading blanks.
  auto meaningful = [&](const Line& l) {
    std::string_view text = bytes.substr(l.begin, l.end - l.begin);
    const size_t semicolon = text.find(';');
    if (semicolon != std::string_view::npos) text = text.substr(0, semicolon);
    return platform::TrimBlanks(text);
  };
  auto sectionOf = [](std::string_view header) {
    std::string_view rest = header.substr(1);
    const size_t close = rest.find(']');
    if (close != std::string_view::npos) rest = rest.substr(0, close);
    return platform::TrimBlanks(rest);
  };

  const std::string eol = bytes.find("\r\n") != std::string_view::npos ||
                                  bytes.find('\n') == std::string_view::npos
                              ? "\r\n"
                              : "\n";
  bool inSection = false;
  size_t insertAt = std::string_view::npos;  // after the section's last meaningful line
  for (const Line& l : lines) {
    const std::string_view text = meaningful(l);
    if (text.empty()) continue;
    if (text[0] == '[') {
      if (inSection) break;
      inSection = platform::EqualIgnoringAsciiCase(sectionOf(text), section);
      if (inSection) insertAt = l.next;
      continue;
    }
    if (!inSection) continue;
    insertAt = l.next;
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    if (!platform::EqualIgnoringAsciiCase(platform::TrimBlanks(text.substr(0, eq)), key)) {
      continue;
    }
    // Replace from after "=" to the end of the line, the line end kept.
    const size_t valueAt = static_cast<size_t>(text.data() - bytes.data()) + eq + 1;
    std::string result(bytes.substr(0, valueAt));
    result += written;
    result += bytes.substr(l.end);
    return result;
  }
  std::string added = std::string(key) + "=" + written + eol;
  if (insertAt == std::string_view::npos) {
    std::string result(bytes);
    if (!result.empty() && result.back() != '\n') result += eol;
    result += "[" + std::string(section) + "]" + eol + added;
    return result;
  }
  std::string result(bytes.substr(0, insertAt));
  // The section's last line may be the file's last, without an end.
  if (!result.empty() && result.back() != '\n') result += eol;
  result += added;
  result += bytes.substr(insertAt);
  return result;
}

int NewInstallation(const std::string& folder, const OfficeSettings& office,
                    const TerminalSettings& terminal, const std::string& shipped,
                    const std::string& programDir, std::ostream& out, std::ostream& err) {
  OfficeSettings letterhead;
  TerminalSettings settings;
  std::string reason;
  if (!CheckOffice(office, letterhead, reason) || !CheckTerminal(terminal, settings, reason)) {
    err << "new-installation: " << reason << "\n";
    return 1;
  }
  std::string orva;
  if (!ReadShipped(shipped, "Orva.ini", orva, reason)) {
    err << "new-installation: " << reason << "\n";
    return 1;
  }
  if (!letterhead.language.empty()) {
    orva = WithSetting(orva, "Usuari", "Idioma", letterhead.language);
  }
  for (int i = 1; i <= 8; ++i) {
    std::string line;
    if (i == 1) {
      line = letterhead.name;
    } else if (i == 8) {
      line = letterhead.town;
    } else if (static_cast<size_t>(i - 2) < letterhead.address.size()) {
      line = letterhead.address[static_cast<size_t>(i - 2)];
    }
    orva = WithSetting(orva, "Usuari", "Capcalera" + std::to_string(i), line);
  }

  NewFolder target;
  if (!target.Prepare(folder, reason)) {
    err << "new-installation: " << reason << "\n";
    return 1;
  }
  const std::string work = target.work();
  const std::string terminalFolder = target.target() + "/TMP/";
  if (!CopyShippedInstallation(shipped, work, reason) ||
      !WriteSettingsFile(work + "/Orva.ini", orva, reason) ||
      !MakeRecordFiles(work, shipped, reason)) {
    err << "new-installation: " << reason << "\n";
    return 1;
  }
  std::error_code ec;
  if (!fs::create_directory(work + "/TMP", ec) || ec) {
    err << "new-installation: " << work << "/TMP: " << ec.message() << "\n";
    return 1;
  }
  if (!WriteTerminal(work + "/TMP", terminalFolder, settings, shipped, reason) ||
      !target.Place(reason)) {
    err << "new-installation: " << reason << "\n";
    return 1;
  }
  out << "New installation in " << target.target() << "/, its first terminal folder "
      << terminalFolder << ".\n"
      << "Load its records with zurdata import (properties, owners, receipts), add a "
         "terminal for each operator with zurdata new-terminal.\n";
  StartHint(out, target.target() + "/", terminalFolder, programDir);
  return 0;
}

int NewTerminal(const std::string& folder, const TerminalSettings& terminal,
                const std::string& shipped, const std::string& root,
                const std::string& programDir, std::ostream& out, std::ostream& err) {
  TerminalSettings settings;
  std::string reason;
  NewFolder target;
  if (!CheckTerminal(terminal, settings, reason) || !target.Prepare(folder, reason) ||
      !WriteTerminal(target.work(), target.target() + "/", settings, shipped, reason) ||
      !target.Place(reason)) {
    err << "new-terminal: " << reason << "\n";
    return 1;
  }
  out << "New terminal folder " << target.target() << "/.\n";
  std::string rootText = root;
  if (!rootText.empty() && rootText.back() != '/') rootText += '/';
  StartHint(out, rootText, target.target() + "/", programDir);
  return 0;
}

}  // namespace zurdata
