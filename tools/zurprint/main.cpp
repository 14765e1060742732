// zurprint: the suite's print program. Prints the spool the letter module leaves in the
// session's work folder, then exits: 0 when printed (or when there was nothing to
// print), 1 with a one-line reason otherwise. Also lists the label sheets it knows,
// draws a sheet's calibration page, and shows a batch in the terminal.

#include <CLI/CLI.hpp>
#include <cstdio>

#include "tools/zurprint/commands.h"
#include "tools/zurprint/label_sheet.h"
#include "tools/zurprint/messages.h"
#include "tools/zurprint/page_layout.h"
#include "tools/zurprint/print_job.h"

#ifndef ZUR_VERSION
// When the build does not define ZUR_VERSION, --version prints "zurprint 0".
#define ZUR_VERSION "0"
#endif

namespace {

// The footer is built on the first call and kept in a function-local static. Its numbers come from
// the page_layout.h constants, so the help states the bounds that the layout enforces, for example
// "1 to 1000 lines" and "96 to 250 columns".
const std::string& HelpFooter() {
  static const std::string text =
      "Without an option, reads the spool zurprint.tmp in the session's work folder (ZURTMP,\n"
      "else the terminal folder of Sessio.ini or ZURTERM) and prints it as its DEVICE line\n"
      "says:\n"
      "  DEVICE            a PDF of its own in the work folder, zurprint-DATE-TIME-WHAT.pdf\n"
      "                    (zurprint.pdf links to the newest)\n"
      "  DEVICEPDF:path    a PDF at that path\n"
      "  DEVICETXT:path    plain UTF-8 text at that path, pages separated by form feeds\n"
      "  DEVICEname        the PDF sent to the printer queue name with lp -dname (the PDF\n"
      "                    is kept in the work folder)\n"
      "Pages are A4 portrait in DejaVu Sans Mono. A page holds 1 to " +
      std::to_string(zurprint::kMaxPageLines) +
      " lines (longer pages are\n"
      "cut to " +
      std::to_string(zurprint::kMaxPageLines) + ") and " + std::to_string(zurprint::kMinColumns) +
      " to " + std::to_string(zurprint::kMaxColumns) +
      " columns: the characters shrink to fit the widest\n"
      "column used; text beyond column " +
      std::to_string(zurprint::kMaxColumns) +
      " is refused. Output is written in full or not at all.\n"
      "Address labels: when ZURLABELS=WIDTH,LINES,PERPAGE is set (the module sets it after a\n"
      "label batch) and OrvaTerm.ini names a sheet in [Etiquetes] Full (for example\n"
      "Full=Avery L7163; Primera=N: the first free cell of a partly used sheet), each label\n"
      "goes into its cell of that sheet. The sheets come from " +
      std::string(zurprint::kDefaultCatalogueFolder) +
      "\n(package glabels-data; ZURSHEETS names another folder).\n"
      "Exit status: 0 printed or nothing to print, 1 failed (reason on standard error).";
  return text;
}

}  // namespace

// Parses the options and runs at most one mode. The three options exclude one another, so
// --sheets, --test-sheet and --view each return on their own. With none of them given, the spool
// is printed.
int main(int argc, char** argv) {
  CLI::App app{"zurprint: the suite's print program"};
  app.set_version_flag("--version", std::string("zurprint ") + ZUR_VERSION);
  app.footer(HelpFooter());
  std::string sheetsText;
  // Because of expected(0, 1), a bare --sheets still counts. ListSheets is then called with
  // sheetsText left empty.
  CLI::Option* sheets =
      app.add_option("--sheets", sheetsText,
                     "list the label sheets (two across, A4 or Letter) whose brand, part or "
                     "description holds TEXT")
          ->expected(0, 1)
          ->type_name("[TEXT]");
  std::vector<std::string> testSheet;
  // testSheet receives one or two values: the sheet name, then optionally the PDF path.
  CLI::Option* test = app.add_option("--test-sheet", testSheet,
                                     "write the calibration page of the sheet NAME (\"Avery "
                                     "L7163\") to PDF (default: the work folder's "
                                     "zurprint-test-sheet.pdf)")
                          ->expected(1, 2)
                          ->type_name("NAME [PDF]");
  std::string viewFile;
  CLI::Option* view = app.add_option("--view", viewFile,
                                     "show the newest batch of the work folder, or FILE, as "
                                     "text through the pager (PAGER, else less)")
                          ->expected(0, 1)
                          ->type_name("[FILE]");
  // These two lines cover all three pairs: sheets–test, sheets–view and test–view. CLI11 refuses
  // any combination during parsing, before a mode runs.
  sheets->excludes(test)->excludes(view);
  test->excludes(view);
  // On a parse error, --help or --version, this macro returns from main with the exit code that
  // CLI11 chooses.
  CLI11_PARSE(app, argc, argv);

  if (sheets->count() > 0) return zurprint::ListSheets(sheetsText, stdout, stderr);
  if (test->count() > 0) {
    // Reading testSheet[0] is sound because expected(1, 2) guarantees at least one value once the
    // option counts. When no path is given, "" is passed for it.
    return zurprint::WriteCalibrationPage(testSheet[0], testSheet.size() > 1 ? testSheet[1] : "",
                                          stdout, stderr);
  }
  if (view->count() > 0) return zurprint::ViewBatch(viewFile, stderr);

  zurprint::PrintOutcome outcome = zurprint::RunPrintProgram();
  // A success line goes to standard output and a failure line to standard error, as the help
  // footer promises.
  std::FILE* stream = outcome.exitCode == 0 ? stdout : stderr;
  // For a module, the line goes into its notice as it stands; by hand, the program says
  // who speaks.
  std::fprintf(stream, "%s%s\n", zurprint::SpeakingForModule() ? "" : "zurprint: ",
               outcome.message.c_str());
  return outcome.exitCode;
}
