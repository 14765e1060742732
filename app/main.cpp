// plecavun: circular letters and address labels for the owners of the administered
// properties. The module takes no arguments: everything comes from the session. Only
// --help and --version are answered, without touching the terminal.
#include <cstdio>
#include <string_view>

#include "app/startup.h"

namespace {

// Shown on standard error for any call other than a lone --help, -h or --version.
constexpr const char* kUsage = "Usage: plecavun [--help | --version]";

constexpr const char* kHelp =
    "Usage: plecavun\n"
    "       plecavun --help | --version\n"
    "\n"
    "The letter module of the property-administration suite: circular letters and\n"
    "address labels for the owners of the administered buildings, in a terminal of at\n"
    "least 80x25. It takes no arguments: the session comes from the environment.\n"
    "\n"
    "  ZURROOT  the installation's folder, ending with / (forms, language file,\n"
    "           templates, record files, Orva.ini)\n"
    "  ZURTMP   the terminal's work folder (Sessio.ini, OrvaTerm.ini, the print spool)\n"
    "  ZUREXE   the folder of the print program zurprint, ending with /\n"
    "  ZURDB    empty: the record files are SQLite files under ZURROOT; otherwise the\n"
    "           connection string of the PostgreSQL database that holds them\n"
    "\n"
    "A new office: zurdata new-installation FOLDER --name NAME --town TOWN, and\n"
    "zurdata new-terminal FOLDER for each further operator. Sample data: plecavun-demo\n"
    "FOLDER. More in plecavun(1) and zurdata(1).\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view option = argv[1];
    // Only a single argument is recognised, and -h is accepted as well as --help; two or more
    // arguments always get the usage line.
    if (argc == 2 && (option == "--help" || option == "-h")) {
      std::fputs(kHelp, stdout);
      // A failed flush, e.g. output to a closed pipe, gives exit status 1, so the caller sees that
      // the text was not fully written.
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && option == "--version") {
      std::printf("plecavun %s\n", ZUR_VERSION);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    std::fprintf(stderr, "%s (the module takes no other argument; see plecavun(1))\n", kUsage);
    // Status 2 marks a wrong call, apart from the 1 of a failed write.
    return 2;
  }
  // With no argument the whole module runs, and its status becomes the process's status.
  return app::RunModule();
}
