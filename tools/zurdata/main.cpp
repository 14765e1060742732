// zurdata: the data tool of the suite. Makes new installations and terminal folders,
// writes the creation blocks, creates the record files, and imports and exports them
// as CSV.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/env.h"
#include "recman/record_manager.h"
#include "tools/zurdata/data_tool.h"
#include "tools/zurdata/setup.h"

namespace {

// The folder this program runs from; "" when it cannot be told.
std::string ProgramFolder() {
  std::error_code ec;
  // The link /proc/self/exe names the running program's file; when it cannot be read, ec is set
  // and the folder comes back empty.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

// The options that say what a terminal's OrvaTerm.ini holds.
void AddTerminalOptions(CLI::App* command, zurdata::TerminalSettings& t) {
  // Each option writes straight into a field of t, so a field whose option is not given keeps its
  // earlier value; CheckTerminal treats an empty language or date as none set.
  command->add_option("--language", t.language,
                      "the terminal's language: CAT, SPA, GLG or OCI (default: the "
                      "installation's)");
  command->add_option("--output", t.output,
                      "the output device (default: a PDF in the terminal folder; PDF:path, "
                      "TXT:path or a printer queue)");
  command->add_option("--labels", t.labelSheet,
                      "the label sheet, e.g. \"Avery L7163\" (default: none)");
  command->add_option("--date", t.date, "the working date YYYYMMDD (default: none)");
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "zurdata: makes an office's installation and its terminal folders, creates the record "
      "files and moves their records to and from CSV.\n"
      "KIND is texts, properties, owners or receipts. CSV files are UTF-8 with a header row:\n"
      "  texts       code,description,group\n"
      "  properties  property,address1,address2,address3\n"
      "  owners      property,owner,name,unit,mail1,mail2,mail3\n"
      "  receipts    property,owner,date,amount,state\n"
      "An import is all or nothing: the first bad line stops it with FILE:LINE and the reason.\n"
      "The record files are SQLite files under the root, or the PostgreSQL database ZURDB names\n"
      "(a libpq connection string, e.g. postgresql://user@host/zur); copy moves an\n"
      "installation's records from one to the other."};
  app.set_version_flag("--version", std::string(ZUR_VERSION));
  // ZURROOT is read before parsing and becomes the default; CLI11 overwrites root only when --root
  // is given.
  std::string root = platform::GetEnv("ZURROOT");
  app.add_option("--root", root, "the installation's root folder (default: ZURROOT)");
  // Exactly one subcommand must be given, so at most one of the parsed() tests below holds.
  app.require_subcommand(1);

  auto kindCheck = CLI::IsMember({"texts", "properties", "owners", "receipts"});
  // kindName, file and replace are shared by import, export, stat and copy; only one subcommand
  // runs, so they never hold values from two commands.
  std::string kindName, file;
  bool replace = false;

  CLI::App* init = app.add_subcommand(
      "init", "write the creation blocks to ddf/ and create the missing DADES/*.dat files");
  CLI::App* import = app.add_subcommand("import", "import a CSV file into a record file");
  import->add_option("KIND", kindName, "what the file holds")->required()->check(kindCheck);
  import->add_option("FILE", file, "the CSV file")->required();
  import->add_flag("--replace", replace, "empty the record file first (in the same transaction)");
  CLI::App* exportCommand =
      app.add_subcommand("export", "write a record file as CSV, in key order");
  exportCommand->add_option("KIND", kindName, "what to export")->required()->check(kindCheck);
  // Left empty when FILE is not given, and Export then writes to standard output.
  exportCommand->add_option("FILE", file, "the CSV file to write (default: standard output)");
  CLI::App* stat = app.add_subcommand("stat", "show a record file's layout and record count");
  stat->add_option("KIND", kindName, "which file")->required()->check(kindCheck);

  CLI::App* copy = app.add_subcommand(
      "copy",
      "copy record files between the SQLite files under the root and a PostgreSQL database, "
      "all in one transaction");
  std::string from = platform::GetEnv("ZURDB"), to = platform::GetEnv("ZURDB");
  copy->add_option("KIND", kindName, "what to copy: texts, properties, owners, receipts or all")
      ->required()
      ->check(CLI::IsMember({"texts", "properties", "owners", "receipts", "all"}));
  CLI::Option* fromOption = copy->add_option(
      "--from", from,
      "where the records are: sqlite (the files under the root) or a PostgreSQL connection "
      "string (default: ZURDB, or sqlite when it is empty)");
  CLI::Option* toOption = copy->add_option(
      "--to", to, "where they go, in the same form (default: ZURDB, or sqlite when it is empty)");
  copy->add_flag("--replace", replace,
                 "empty target files that hold records first (in the same transaction)");

  // The files the package ships live beside the programs (ZUR_DEMO_FROM_BINDIR is
  // their folder relative to the programs' folder).
  const std::string programFolder = ProgramFolder();
  // The default for --from on both new-installation and new-terminal; either option overwrites it.
  std::string shipped = programFolder + "/" + ZUR_DEMO_FROM_BINDIR;
  const std::string fromHelp =
      "the folder of the files the package ships, holding root/ and data/ (default: " +
      std::string(ZUR_DEMO_FROM_BINDIR) + " beside zurdata)";
  std::string folder;
  zurdata::OfficeSettings office;
  zurdata::TerminalSettings terminal;
  CLI::App* newInstallation = app.add_subcommand(
      "new-installation",
      "make a new office's installation in FOLDER (new or empty): form, language file, help, "
      "starter templates, Orva.ini with the letterhead, record files, terminal folder TMP/");
  newInstallation->add_option("FOLDER", folder, "where the installation goes")->required();
  newInstallation->add_option("--name", office.name, "the office's name (letterhead line 1)")
      ->required();
  // allow_extra_args(false) makes each --address take one value, so a letterhead of three address
  // lines needs the option three times.
  newInstallation
      ->add_option("--address", office.address,
                   "an address line of the letterhead (lines 2 to 7; give it once per line)")
      ->allow_extra_args(false);
  newInstallation->add_option("--town", office.town, "the town before the letters' date (line 8)")
      ->required();
  newInstallation->add_option("--language", office.language,
                              "the language of terminals that set none (default: CAT)");
  newInstallation->add_option("--output", terminal.output,
                              "the first terminal's output device (default: a PDF)");
  newInstallation->add_option("--labels", terminal.labelSheet,
                              "the first terminal's label sheet (default: none)");
  newInstallation->add_option("--date", terminal.date,
                              "the first terminal's working date YYYYMMDD (default: none)");
  newInstallation->add_option("--from", shipped, fromHelp);
  CLI::App* newTerminal = app.add_subcommand(
      "new-terminal",
      "make a terminal folder for another operator in FOLDER (new or empty): OrvaTerm.ini "
      "and Sessio.ini");
  newTerminal->add_option("FOLDER", folder, "the terminal folder (the operator's ZURTMP)")
      ->required();
  AddTerminalOptions(newTerminal, terminal);
  newTerminal->add_option("--from", shipped, fromHelp);

  // On a parse error, or after --help or --version, this returns from main with CLI11's exit code.
  CLI11_PARSE(app, argc, argv);

  // The folder of zurprint, for the command shown after a new installation or terminal.
  const std::string programDir =
      ::access((programFolder + "/zurprint").c_str(), X_OK) == 0 ? programFolder : "";
  // The two setup commands return before the record manager's root is set; MakeRecordFiles sets
  // and clears its own root inside the work folder.
  if (newInstallation->parsed()) {
    return zurdata::NewInstallation(folder, office, terminal, shipped, programDir, std::cout,
                                    std::cerr);
  }
  if (newTerminal->parsed()) {
    // root is passed only so the printed start command can name the installation's folder.
    return zurdata::NewTerminal(folder, terminal, shipped, root, programDir, std::cout,
                                std::cerr);
  }

  // PostgreSQL files are named relative to the installation's root.
  recman::SetRecordManagerRoot(root.empty() ? "." : root.c_str());

  // kTexts stays in place when ParseKind fails, which happens for "all" and for init, where no
  // KIND is given.
  zurdata::Kind kind = zurdata::Kind::kTexts;
  // CLI11 has checked the name; "all" (copy only) is no kind and is taken apart below.
  (void)zurdata::ParseKind(kindName, kind);
  if (init->parsed()) return zurdata::Init(root, std::cout, std::cerr);
  if (import->parsed()) {
    // The running line count is shown only when standard error is a terminal, so redirected error
    // output gets no progress lines.
    return zurdata::Import(root, kind, file, replace, ::isatty(2) != 0, std::cout, std::cerr);
  }
  if (exportCommand->parsed()) return zurdata::Export(root, kind, file, std::cout, std::cerr);
  if (stat->parsed()) return zurdata::Stat(root, kind, std::cout, std::cerr);
  if (copy->parsed()) {
    // count() is zero for an option not given on the command line, even when ZURDB has filled its
    // variable.
    if (fromOption->count() == 0 && toOption->count() == 0) {
      std::cerr << "copy: give --from, --to or both\n";
      return 1;
    }
    zurdata::Store source, target;
    // An empty value, such as an unset ZURDB with no option given, means the SQLite files. A store
    // text that ParseStore refuses ends the command with exit code 1.
    if (!zurdata::ParseStore(from.empty() ? "sqlite" : from, source) ||
        !zurdata::ParseStore(to.empty() ? "sqlite" : to, target)) {
      return 1;
    }
    std::vector<zurdata::Kind> kinds;
    // "all" expands to the four kinds in this fixed order, and Copy moves all of them in one
    // transaction.
    if (kindName == "all") {
      kinds = {zurdata::Kind::kTexts, zurdata::Kind::kProperties, zurdata::Kind::kOwners,
               zurdata::Kind::kReceipts};
    } else {
      kinds.push_back(kind);
    }
    return zurdata::Copy(root, kinds, source, target, replace, std::cout, std::cerr);
  }
  // Reached only if a subcommand parsed without matching any branch above; it reports failure.
  return 1;
}
