// zurtext: the letter templates of an installation in a readable form (export,
// import), their checker, and a preview of one owner's letter.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tools/zurtext/installation.h"
#include "tools/zurtext/template_preview.h"
#include "tools/zurtext/text_tool.h"

#ifndef ZUR_VERSION
// Used when the build defines no ZUR_VERSION, so --version still prints something.
#define ZUR_VERSION "0"
#endif

// Parses the command line, opens the installation, then runs the one parsed subcommand; its return
// value becomes the exit status.
int main(int argc, char** argv) {
  CLI::App app{
      "zurtext: the letter templates of an installation (TEXTOS/CODE.txt, code page 850)\n"
      "in a readable form, their checker, and a preview of one owner's letter.\n"
      "The readable form is UTF-8 with LF line ends; symbols stand for the control bytes:\n"
      "  ⌂ directive line (127)   ①..⑨ column selectors (1..9)   Ⓑ Ⓤ Ⓘ bold, underline,\n"
      "  italic (16, 17, 18)   ⍽ byte 255   Ⓒ first on a line: a coded line   ␀..␟ other\n"
      "  control bytes (␊ an LF alone, ␍ a CR alone). See zurtemplate(5)."};
  app.set_version_flag("--version", std::string("zurtext ") + ZUR_VERSION);
  app.footer(
      "Exit status: 0 done (check: no problems), 1 failed or problems found (reasons on\n"
      "standard error; check's findings on standard output).");
  std::string root;
  app.add_option("--root", root, "the installation's root folder (default: ZURROOT)");
  // Exactly one subcommand must be given, so only one of the blocks below ever runs.
  app.require_subcommand(1);

  // export and check both bind their CODE option to codes; this works because only one subcommand
  // is parsed.
  std::vector<std::string> codes, files;
  std::string output, folder, code, encodingName = "utf-8";

  CLI::App* exportCommand = app.add_subcommand(
      "export", "write templates in the readable form: one CODE to standard output or -o FILE; "
                "several, or every template when no CODE is given, to --to FOLDER");
  exportCommand->add_option("CODE", codes, "the templates");
  exportCommand->add_option("-o,--output", output, "the file to write (one template)");
  exportCommand->add_option("--to", folder, "the folder to write CODE.txt files to");

  CLI::App* importCommand = app.add_subcommand(
      "import", "turn readable files into templates (CODE from each file's name), all or "
                "nothing: a problem is reported as FILE:LINE:COLUMN and nothing is written");
  importCommand->add_option("FILE", files, "the readable files")->required();
  importCommand->add_option("--code", code, "the template's code (one FILE only)");
  // The IsMember check admits only names that ParseEncoding also knows, in any case.
  importCommand
      ->add_option("--from-encoding", encodingName,
                   "the files' encoding: utf-8 (default), latin-1 or windows-1252")
      ->check(CLI::IsMember({"utf-8", "utf8", "latin-1", "latin1", "iso-8859-1", "windows-1252",
                             "cp1252"},
                            CLI::ignore_case));

  CLI::App* checkCommand = app.add_subcommand(
      "check", "check templates (every template when no CODE is given) as the merge reads "
               "them; findings as FILE:LINE: problem; suggestion");
  checkCommand->add_option("CODE", codes, "the templates");

  zurtext::PreviewOptions preview;
  CLI::App* previewCommand = app.add_subcommand(
      "preview", "print one owner's letter as the print program's text (or a PDF) without "
                 "running a batch; the session's work files are not touched");
  previewCommand->add_option("CODE", preview.code, "the template")->required();
  previewCommand->add_option("--owner", preview.owner, "the owner: PROPERTY.OWNER, e.g. 3.5")
      ->required();
  previewCommand->add_option("--date", preview.date,
                             "the letter's date, YYYY-MM-DD (default: the working date)");
  previewCommand->add_option("--language", preview.language,
                             "dates in words in CAT, SPA, GLG or OCI (default: the session's)");
  previewCommand->add_option("--receipts", preview.receipts,
                             "the receipts that count: a state letter, T for P and D (default T)");
  previewCommand->add_option("--pdf", preview.pdf, "write a PDF to this file instead");

  // On --help, --version or a bad command line this returns from main, before the installation is
  // opened.
  CLI11_PARSE(app, argc, argv);

  std::string why;
  // Every subcommand needs the installation, so a root without a TEXTOS folder ends the run here
  // with status 1.
  if (!zurtext::OpenInstallation(root, why)) {
    std::cerr << "zurtext: " << why << "\n";
    return 1;
  }
  if (exportCommand->parsed()) {
    return zurtext::ExportTemplates(codes, output, folder, std::cout, std::cerr);
  }
  if (importCommand->parsed()) {
    zurtext::Encoding encoding = zurtext::Encoding::kUtf8;
    // The result can be ignored: the option's check already refused unknown names, so kUtf8 stays
    // only for the default "utf-8".
    zurtext::ParseEncoding(encodingName, encoding);
    return zurtext::ImportTemplates(files, code, encoding, std::cout, std::cerr);
  }
  if (checkCommand->parsed()) return zurtext::CheckCommand(codes, std::cout);
  if (previewCommand->parsed()) {
    // Preview writes to the C stream stdout as well as to std::cout; flushing first keeps earlier
    // C++ output ahead of it.
    std::cout.flush();
    return zurtext::Preview(preview, stdout, std::cout, std::cerr);
  }
  // Reached only when no handled subcommand was parsed; it reports failure.
  return 1;
}
