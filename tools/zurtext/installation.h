#pragma once
// The installation zurtext works on: its root (the folder of TEXTOS, DADES, Orva.ini),
// its templates and its record files, reached through the module's own session and
// record access layer.

#include <cstdint>
#include <string>
#include <vector>

namespace zurtext {

// The root as a path prefix: a separator appended when missing ("" stays "", the
// current folder).
std::string RootPrefix(const std::string& root);

// Makes `root` (ZURROOT when empty) the session's rootDir and the record manager's
// root, loads the session from the environment and the settings files (the letterhead,
// the working date and language, the formatting settings) and sets the formatting
// currency as the module's start-up does. False, with the reason, when the root holds
// no TEXTOS folder.
bool OpenInstallation(const std::string& root, std::string& why);

// The installation's templates: the names of the files TEXTOS/*.txt (the extension in
// any case) without it, sorted.
std::vector<std::string> TemplateNames();

// The template's file as this system names it (the existing file whatever the case
// of its name, else the name as given): rootDir + TEXTOS + name + ".txt".
std::string TemplateFile(const std::string& name);

// The record access layer's messages go to standard error as UTF-8, and a file that
// cannot be opened returns its status instead of ending the process.
void UseToolRecordMessages();

// Why a record file could not be opened, for a message: the status, and the database
// server's own words when it could not be reached.
std::string OpenFailure(int16_t status);

// True when the record files can be read without making any: on a database (ZURDB
// set) always; on SQLite files when every one of `baseNames` (for example "Textos")
// exists as DADES/<name>.dat. missing: the first that does not.
bool RecordFilesPresent(const std::vector<std::string>& baseNames, std::string& missing);

// A folder of its own under TMPDIR (or /tmp), removed with what it holds when the
// object goes. path() ends with "/"; empty when it could not be made.
class PrivateFolder {
 public:
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace zurtext
