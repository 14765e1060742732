#pragma once
// Setting up an office: a new installation made from the files the package ships
// (the form, the language file, the help and the starter templates of the demo), and
// a terminal folder for each operator. Neither ever writes over anything: the target
// folder must not exist or be empty; everything is made in a folder beside it and
// moved into place only when complete, so a failure leaves nothing half-made.
//
// The shipped folder (share/plecavun/demo once installed) holds
//   root/            an installation as the programs read it; its Orva.ini and its
//                    terminal folder TMP/ (OrvaTerm.ini, Sessio.ini) are the models
//                    of the files written here
//   data/texts.csv   the records of the starter templates

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zurdata {

// What a terminal's OrvaTerm.ini says. Every text is UTF-8 as typed; "" leaves the
// key empty.
struct TerminalSettings {
  std::string language;    // [Sistema] Idioma: CAT, SPA, GLG, OCI; "" the installation's
  std::string output;      // [Sistema] Sortida: the output device; "" a PDF in the folder
  std::string labelSheet;  // [Etiquetes] Full: the label sheet (e.g. "Avery L7163")
  std::string date;        // [Sistema] Data: the working date YYYYMMDD; "" none
};

// What an installation's Orva.ini says: the letterhead (MEM1 .. MEM8 of the letters)
// and the language of terminals that set none.
struct OfficeSettings {
  std::string name;                  // Capcalera1
  std::vector<std::string> address;  // Capcalera2 .. Capcalera7, at most six lines
  std::string town;                  // Capcalera8 (the town before the letter's date)
  std::string language;              // [Usuari] Idioma; "" keeps the shipped one
};

// Longest letterhead line, in characters.
inline constexpr size_t kLetterheadWidth = 35;
// Most address lines of the letterhead.
inline constexpr size_t kMaxAddressLines = 6;

// Makes a new installation in `folder`: the shipped files but the demo's letterhead,
// Orva.ini with the office's letterhead, the creation blocks and the record files
// (SQLite files under the folder, whatever ZURDB says: `zurdata copy` moves them to
// a database), the starter templates' text records, and the terminal folder TMP/.
// `shipped` is the shipped folder; `programDir` the folder of zurprint, for the
// command that starts the module shown at the end ("" when unknown). Returns 0, or
// 1 with the reason on err.
int NewInstallation(const std::string& folder, const OfficeSettings& office,
                    const TerminalSettings& terminal, const std::string& shipped,
                    const std::string& programDir, std::ostream& out, std::ostream& err);

// Makes a terminal folder for another operator: OrvaTerm.ini and Sessio.ini, the
// latter naming the folder as the terminal's own ([Terminal] Dir). Returns 0, or 1
// with the reason on err. `root` (the installation, for the command shown at the
// end; "" when not known) and `programDir` as above.
int NewTerminal(const std::string& folder, const TerminalSettings& terminal,
                const std::string& shipped, const std::string& root,
                const std::string& programDir, std::ostream& out, std::ostream& err);

// The settings file's bytes with key=value in [section]: the first such key of the
// first such section (compared without regard to case, comments skipped, as the
// module reads them) gets the value, every other byte kept; a missing key is added
// at the end of its section, a missing section at the end of the file. `value` is
// code page 850; one that begins and ends with a double quote is written in quotes
// so that the reader, which drops one pair, gives it back as it was.
std::string WithSetting(std::string_view bytes, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace zurdata
