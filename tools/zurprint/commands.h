#pragma once
// The print program's commands for the people who set it up and use it, beside printing
// the spool: listing the label sheets, a calibration page, and looking at a batch.

#include <cstdio>
#include <string>

namespace zurprint {

// Lists on `out` the sheets of the catalogue the module's labels can go on (two across,
// A4 or US-Letter) whose brand, part or description holds `text`, one to a line: name,
// paper, label size, layout, description. 0, or 1 with a reason on `err` when the
// catalogue cannot be read or holds none.
int ListSheets(const std::string& text, std::FILE* out, std::FILE* err);

// Writes the calibration page of the sheet `name` to `pdfPath` (a suite path; "" for
// the work folder's zurprint-test-sheet.pdf) and says where on `out`. 0, or 1 with a
// reason on `err` (an unknown name with the closest names).
int WriteCalibrationPage(const std::string& name, const std::string& pdfPath, std::FILE* out,
                         std::FILE* err);

// Shows `file` (a suite path; "" for the newest batch file of the work folder) as text
// through the pager (PAGER, else less): a PDF by way of pdftotext -layout, a text file as
// it is. The pager's exit code, or 1 with a reason on `err`.
int ViewBatch(const std::string& file, std::FILE* err);

// The newest batch file (zurprint-*.pdf or .txt, by time of change and then by name) of
// the folder (a path of this system); "" when there is none.
std::string NewestBatchFile(const std::string& folder);

}  // namespace zurprint
