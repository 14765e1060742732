/*
 * Tells whether root + FORMS/<module>.ZPN exists and, when it does not, builds a message naming
 * what was looked for, the likeliest reason and how to make an installation.
 */
#include "app/installation_check.h"

#include "platform/path.h"

namespace app {

std::string InstallationProblem(const std::string& root, const std::string& moduleName,
                                const std::string& currentFolder) {
  const std::string form = "FORMS/" + moduleName + ".ZPN";
  // The module puts file names right after ZURROOT, as the suite does.
  if (platform::FileExists(root + form)) return {};

  std::string problem;
  // An empty root makes the form path relative to the current folder, which the message therefore
  // names.
  if (root.empty()) {
    problem = "no installation in the current folder " + currentFolder +
              ": ZURROOT is not set, and " + form + " is not there.";
  } else {
    const bool separated = root.back() == '/' || root.back() == '\\';
    const std::string folder = separated ? root : root + "/";
    const std::string missing = !platform::DirectoryExists(folder)
                                    ? "that folder does not exist."
                                    : folder + form + " is not there.";
    if (separated) {
      problem = "no installation at ZURROOT=" + root + ": " + missing;
    } else if (platform::FileExists(folder + form)) {
      return "ZURROOT=" + root + " must end with \"/\": the module puts file names right after "
             "it. Set ZURROOT=" + folder + ".";
    } else {
      problem = "ZURROOT=" + root + " must end with \"/\" (the module puts file names right "
                "after it), and " + folder + " holds no installation either: " + missing;
    }
  }
  // Every other case ends with the same three hint lines.
  return problem +
         "\nTo make an installation: zurdata new-installation FOLDER --name NAME --town TOWN"
         "\n(it shows how to start the module there; see zurdata(1))."
         "\nTo try the module on sample data: plecavun-demo FOLDER.";
}

}  // namespace app
