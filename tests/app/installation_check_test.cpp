// The start-up's word when the session names no installation: where it looked, why
// nothing is there, and how to make one.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/installation_check.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Substring test, so each expected part of a message can be checked wherever it falls in the text.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each case calls InstallationProblem with a root, the form name PLECAVUN and a shell folder. A
// real installation must give an empty message. Any other root must give a message that holds
// every listed part, holds the advice lines exactly when `advises` is set, and does not end in a
// newline.
TEST(InstallationProblem, SaysWhereItLookedAndHowToMakeOne) {
  TempDir dir;
  const std::string office = dir / "office";  // an installation, found without regard to case
  WriteFile(office + "/forms/plecavun.zpn", "1,1\r\n");
  const std::string empty = dir / "empty";
  WriteFile(empty + "/notes.txt", "");
  // The message must hold this line exactly when the case advises, and "plecavun-demo FOLDER"
  // under the same rule.
  const std::string advice = "zurdata new-installation FOLDER";

  struct Case {
    const char* name;
    std::string root;
    std::vector<std::string> parts;  // all in the message; none for an installation
    // Only the case that names a real installation without its final "/" sets this false; its
    // message tells to add the "/" instead.
    bool advises = true;             // the message tells how to make one
  } cases[] = {
      {"an installation", office + "/", {}},
      {"ZURROOT not set",
       "",
       {"no installation in the current folder /the/shell/folder: ZURROOT is not set",
        "FORMS/PLECAVUN.ZPN is not there"}},
      {"a folder without the form",
       empty + "/",
       {"no installation at ZURROOT=" + empty + "/: " + empty + "/FORMS/PLECAVUN.ZPN is not there."}},
      {"a folder that does not exist",
       dir / "nowhere/",
       {"no installation at ZURROOT=" + dir / "nowhere/: that folder does not exist."}},
      {"an installation named without its final /",
       office,
       {"ZURROOT=" + office + " must end with \"/\"", "Set ZURROOT=" + office + "/."},
       false},
      {"no installation, named without its final /",
       dir / "nowhere",
       {"ZURROOT=" + dir / "nowhere must end with \"/\"",
        dir / "nowhere/ holds no installation either: that folder does not exist."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The third argument is the folder the message names when the root is empty, as the "ZURROOT
    // not set" case expects.
    const std::string problem = app::InstallationProblem(c.root, "PLECAVUN", "/the/shell/folder");
    if (c.parts.empty()) {
      EXPECT_EQ(problem, "");
      continue;
    }
    for (const std::string& part : c.parts) EXPECT_TRUE(Contains(problem, part)) << problem;
    EXPECT_EQ(Contains(problem, advice), c.advises) << problem;
    EXPECT_EQ(Contains(problem, "plecavun-demo FOLDER"), c.advises) << problem;
    // The parts are checked to be present, so the message is not empty here and back() has a
    // character to read.
    EXPECT_NE(problem.back(), '\n');
  }
}

}  // namespace
