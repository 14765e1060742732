/*
 * Prepares an installation for the tool. OpenInstallation takes the root, sets ZURROOT to it
 * before loading the session, and hands it to the session's rootDir and the record manager.
 * TemplateNames and RecordFilesPresent both build paths from that rootDir, so OpenInstallation
 * must run before them. UseToolRecordMessages swaps the record access layer's callbacks for
 * standard-error messages and no-ops. PrivateFolder owns a fresh temporary folder for the life of
 * the object.
 */
#include "tools/zurtext/installation.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/template_merge.h"
#include "format/number_mask.h"
#include "platform/cp850.h"
#include "platform/env.h"
#include "platform/path.h"
#include "recman/record_manager.h"
#include "records/record_access_ui.h"
#include "session/session.h"

namespace zurtext {
namespace {

void ShowMessage(const std::string& message) {
  std::fprintf(stderr, "zurtext: %s\n", platform::Cp850ToUtf8(message).c_str());
}
void Nothing() {}

bool HasTxtExtension(const std::string& name) {
  // A name of four characters or fewer is refused, so a file called just ".txt" never yields an
  // empty template name.
  if (name.size() <= 4) return false;
  std::string ext = name.substr(name.size() - 4);
  // Only ASCII letters are lowered, which is enough for the extension: ".TXT" and ".Txt" both
  // match.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return ext == ".txt";
}

}  // namespace

std::string RootPrefix(const std::string& root) {
  if (root.empty() || root.back() == '/' || root.back() == '\\') return root;
  return root + "/";
}

bool OpenInstallation(const std::string& root, std::string& why) {
  // When both --root and ZURROOT are empty, the prefix is "" and every path is taken relative to
  // the current folder.
  const std::string prefix = RootPrefix(root.empty() ? platform::GetEnv("ZURROOT") : root);
  // The session reads Orva.ini from ZURROOT, as the module does.
  ::setenv("ZURROOT", prefix.c_str(), 1);
  session::LoadSession();
  session::Session().rootDir = prefix;
  recman::SetRecordManagerRoot(prefix.empty() ? "." : prefix.c_str());
  format::SetCurrency("a,E");
  // The session and record manager are already set up when this check fails; the caller only gets
  // the reason and stops.
  if (!platform::DirectoryExists(prefix + "TEXTOS")) {
    why = (prefix.empty() ? std::string("the current folder") : prefix) +
          " is not an installation: it has no TEXTOS folder (give --root or set ZURROOT)";
    return false;
  }
  return true;
}

std::vector<std::string> TemplateNames() {
  std::vector<std::string> names;
  const std::string folder = platform::ResolvePath(session::Session().rootDir + "TEXTOS");
  std::error_code ec;
  // The error_code form means a missing or unreadable TEXTOS folder gives an empty list instead of
  // an exception.
  for (const auto& entry : std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (HasTxtExtension(name) && entry.is_regular_file(ec)) {
      names.push_back(name.substr(0, name.size() - 4));
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string TemplateFile(const std::string& name) {
  return platform::ResolvePath(app::TemplatePath(name));
}

void UseToolRecordMessages() {
  records::RecordAccessUi& ui = records::RecordUi();
  ui.showOpenFailure = ShowMessage;
  ui.closeSequentialFiles = Nothing;
  ui.endModule = Nothing;
  ui.showLockNotice = ShowMessage;
  ui.removeLockNotice = Nothing;
}

bool RecordFilesPresent(const std::vector<std::string>& baseNames, std::string& missing) {
  // With ZURDB set the records come from a database server, so no DADES file is looked for.
  if (!platform::GetEnv("ZURDB").empty()) return true;
  for (const std::string& base : baseNames) {
    const std::string path = session::Session().rootDir + "DADES\\" + base + ".dat";
    if (!platform::FileExists(path)) {
      // The message names the resolved form of the first absent file; later names are not checked.
      missing = platform::ResolvePath(path);
      return false;
    }
  }
  return true;
}

std::string OpenFailure(int16_t status) {
  std::string why = "status " + std::to_string(status);
  const std::string server = recman::RecordManagerConnectionError();
  if (!server.empty()) why += ": " + server;
  return why;
}

PrivateFolder::PrivateFolder() {
  std::string base = platform::GetEnv("TMPDIR");
  if (base.empty()) base = "/tmp";
  std::string pattern = base + "/zurtext-XXXXXX";
  // mkdtemp fills in the XXXXXX in place; when it fails path_ stays empty, which is what path()
  // reports.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern + "/";
}

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  // The error_code form keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

}  // namespace zurtext
