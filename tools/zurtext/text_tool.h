#pragma once
// The commands of zurtext. Each works on the installation opened with OpenInstallation
// and returns the process exit code; normal output goes to `out`, problems to `err`.

#include <ostream>
#include <string>
#include <vector>

#include "tools/zurtext/readable_form.h"

namespace zurtext {

// Writes templates in the readable form: one code to `output` (a file, replaced whole)
// or to `out` when both output and folder are empty; several codes, or every template
// when codes is empty, to folder/<name>.txt (replaced whole). 1 when a template is
// missing or a file cannot be written (the templates before it are written).
int ExportTemplates(const std::vector<std::string>& codes, const std::string& output,
                    const std::string& folder, std::ostream& out, std::ostream& err);

// Imports readable files as templates: each file's name without its extension is the
// template's code, or `code` for a single file. Every file is read and turned into a
// template first; the first problem of each is reported as FILE:LINE:COLUMN and then
// nothing at all is written. Otherwise each template is replaced whole (a temporary
// file renamed over it), or made; one whose bytes do not change is left untouched.
int ImportTemplates(const std::vector<std::string>& files, const std::string& code,
                    Encoding encoding, std::ostream& out, std::ostream& err);

// Checks the templates (every one when codes is empty) and prints the findings and a
// summary line: 0 when there is none, 1 otherwise.
int CheckCommand(const std::vector<std::string>& codes, std::ostream& out);

// A template's code: a name the selection screen and an include line can carry (no
// blank, path separator, control byte or any of "\"*+,./:;<=>?[]|"). False with the
// reason otherwise.
bool ValidTemplateCode(const std::string& code, std::string& why);

}  // namespace zurtext
