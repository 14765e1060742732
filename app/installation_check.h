#pragma once
// Whether the session names an installation at all, asked before the terminal is
// taken: a module started where there is none says where it looked and what to do,
// on standard error, instead of only naming the form definition it could not open.

#include <string>

namespace app {

// "" when root + FORMS\<moduleName>.ZPN exists. Otherwise the message (several lines,
// without a final line end): what ZURROOT (`root`, "" when not set) made the module
// look for and where (`currentFolder` when root is empty), why it is not there when
// that can be told (a root without its final "/", a folder that does not exist), and
// how to make an installation or open the demo.
std::string InstallationProblem(const std::string& root, const std::string& moduleName,
                                const std::string& currentFolder);

}  // namespace app
