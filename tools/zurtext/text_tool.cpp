/*
 * Carries out the zurtext commands on template files. Export reads each template and writes its
 * readable form to a stream, a file or a folder. Import converts every readable file first and
 * writes only when none was refused. Check reads the texts file's codes and prints the checker's
 * report. Reads go through ReadWhole, which refuses anything that is not a regular file or is
 * larger than 16 MiB, and writes replace each target atomically.
 */
#include "tools/zurtext/text_tool.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/template_merge.h"
#include "platform/atomic_file.h"
#include "platform/path.h"
#include "session/session.h"
#include "tools/zurtext/installation.h"
#include "tools/zurtext/template_check.h"

namespace zurtext {
namespace {

// The selection screen's code width; import only warns past it, since include lines carry longer
// codes.
constexpr size_t kScreenCodeWidth = 8;
// A readable template larger than this is refused rather than read whole.
constexpr std::uintmax_t kMaxReadableBytes = 16u << 20;

bool ReadWhole(const std::string& path, std::string& bytes, std::string& why) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    why = "no such file";
    return false;
  }
  // With `ec` set, file_size returns the largest uintmax_t, so a size that cannot be read also
  // takes this branch.
  if (std::filesystem::file_size(path, ec) > kMaxReadableBytes) {
    why = "larger than 16 MiB: not a template";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // Reading to the end of the file is expected here; only a hard stream error fails.
  if (in.bad()) {
    why = "cannot be read";
    return false;
  }
  return true;
}

// The file name without its folder and its last extension.
std::string CodeOfFile(const std::string& file) {
  // For "dir/LETTER.txt" the stem is "LETTER"; "x.tar.txt" keeps "x.tar", which ValidTemplateCode
  // then refuses for its dot.
  return std::filesystem::path(file).stem().string();
}

}  // namespace

bool ValidTemplateCode(const std::string& code, std::string& why) {
  // Each byte must be printable ASCII from '!' to '~' and not one of these stops, so blanks,
  // control bytes, non-ASCII bytes and path separators all fail: "A1" passes, "A.1" fails.
  static constexpr std::string_view kStops = "\" *+,./:;<=>?[\\]|";
  if (code.empty()) {
    why = "an empty template code";
    return false;
  }
  for (char c : code) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || u > '~' || kStops.find(c) != std::string_view::npos) {
      why = "the template code " + code +
            " holds a character an include line cannot carry; use letters and digits";
      return false;
    }
  }
  return true;
}

int ExportTemplates(const std::vector<std::string>& codes, const std::string& output,
                    const std::string& folder, std::ostream& out, std::ostream& err) {
  // An empty list means every template, which, like several codes, needs a folder; one code with
  // neither output nor folder goes to `out`.
  const std::vector<std::string> names = codes.empty() ? TemplateNames() : codes;
  if (folder.empty() && names.size() != 1) {
    err << "zurtext: " << (codes.empty() ? "every template" : "several templates")
        << " go to a folder: give --to FOLDER\n";
    return 1;
  }
  if (!folder.empty() && !std::filesystem::is_directory(folder)) {
    err << "zurtext: " << folder << " is not a folder\n";
    return 1;
  }
  for (const std::string& name : names) {
    const std::string file = TemplateFile(name);
    std::string bytes, why;
    // The first template that is missing or unreadable stops the export with 1; templates already
    // written stay written.
    if (!platform::FileExists(app::TemplatePath(name)) || !ReadWhole(file, bytes, why)) {
      err << "zurtext: there is no template " << name << " (" << file << ")\n";
      return 1;
    }
    const std::string readable = ExportTemplate(bytes);
    std::string target = output;
    if (!folder.empty()) {
      // In a folder, the target takes the template file's own name, not the code.
      target = (std::filesystem::path(folder) / std::filesystem::path(file).filename()).string();
    }
    if (target.empty()) {
      out << readable;
      continue;
    }
    if (!platform::WriteFileAtomically(target, readable, why)) {
      err << "zurtext: cannot write " << target << ": " << why << "\n";
      return 1;
    }
    out << "zurtext: " << name << " written to " << target << "\n";
  }
  return 0;
}

int ImportTemplates(const std::vector<std::string>& files, const std::string& code,
                    Encoding encoding, std::ostream& out, std::ostream& err) {
  if (!code.empty() && files.size() != 1) {
    err << "zurtext: --code names the template of one file only\n";
    return 1;
  }
  struct Ready {
    std::string name;
    std::string target;
    std::string bytes;
  };
  std::vector<Ready> ready;
  bool refused = false;
  // First pass: each file is validated and converted, and the loop continues after a failure, so
  // one run reports every refused file.
  for (const std::string& file : files) {
    Ready r;
    r.name = code.empty() ? CodeOfFile(file) : code;
    std::string readable, why;
    if (!ValidTemplateCode(r.name, why)) {
      err << file << ": " << why << " (give --code CODE)\n";
      refused = true;
      continue;
    }
    if (!ReadWhole(file, readable, why)) {
      err << file << ": " << why << "\n";
      refused = true;
      continue;
    }
    ImportProblem problem;
    if (!ImportTemplate(readable, encoding, r.bytes, problem)) {
      err << file;
      if (problem.line > 0) err << ":" << problem.line;
      if (problem.column > 0) err << ":" << problem.column;
      err << ": " << problem.reason << "\n";
      refused = true;
      continue;
    }
    r.target = TemplateFile(r.name);
    ready.push_back(std::move(r));
  }
  if (refused) {
    err << "zurtext: nothing imported\n";
    return 1;
  }
  for (const Ready& r : ready) {
    std::string old, why;
    // Second pass: a target whose bytes already equal the new ones is not rewritten. A failed
    // write returns 1 and leaves the earlier targets written.
    if (ReadWhole(r.target, old, why) && old == r.bytes) {
      out << "zurtext: " << r.name << " unchanged (" << r.target << ")\n";
      continue;
    }
    if (!platform::WriteFileAtomically(r.target, r.bytes, why)) {
      err << "zurtext: cannot write " << r.target << ": " << why << "\n";
      return 1;
    }
    out << "zurtext: " << r.name << " imported to " << r.target << "\n";
    if (r.name.size() > kScreenCodeWidth) {
      err << "zurtext: note: the code " << r.name
          << " is longer than the 8 characters the selection screen takes; an include line "
             "can still name it\n";
    }
  }
  return 0;
}

int CheckCommand(const std::vector<std::string>& codes, std::ostream& out) {
  UseToolRecordMessages();
  const TextCodes texts = ReadTextCodes();
  const CheckReport report = CheckTemplates(codes, texts);
  PrintReport(report, out);
  // The exit code depends only on whether the report holds any finding.
  return report.findings.empty() ? 0 : 1;
}

}  // namespace zurtext
