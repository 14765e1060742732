#pragma once
// A preview of one owner's letter without running a batch: the template merged for that
// owner with the letter run's own code (the same field file, merge and spool), in a work
// folder of its own, printed with the print program's own renderers.

#include <cstdio>
#include <ostream>
#include <string>

namespace zurtext {

struct PreviewOptions {
  std::string code;           // the template
  std::string owner;          // "PROPERTY.OWNER", for example "3.5"
  std::string date;           // letter date YYYY-MM-DD; "": the session's working date
  std::string language;       // CAT, SPA, GLG or OCI; "": the session's
  std::string receipts = "T";  // receipts that count: a state letter, T for P and D
  std::string pdf;            // a PDF to write instead of the text on `text`
};

// Writes the letter of the owner, with the installation opened (OpenInstallation), as
// the print program's text rendering to `text` (pages after the first begin with a
// form feed), or as a PDF to options.pdf (replaced whole or left as it was; the print
// program's one-line report goes to `out`). Neither the session's work folder nor its
// spool or field file is touched. Returns 0, or 1 with the reason on `err`: options
// that are not valid, a missing owner, property, template or record file, an include
// that cannot be followed, a work file or output that cannot be written.
int Preview(const PreviewOptions& options, std::FILE* text, std::ostream& out, std::ostream& err);

}  // namespace zurtext
