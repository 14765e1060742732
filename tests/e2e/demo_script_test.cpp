// scripts/demo.sh refuses what it cannot use before it installs or builds anything:
// a command line it does not understand, no terminal, a terminal smaller than 80x25.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::TmuxOptions;
using testing_support::TmuxSession;

// ZUR_SOURCE_DIR is a string literal, joined at compile time with the script's path.
const std::string kDemo = ZUR_SOURCE_DIR "/scripts/demo.sh";

// Each case gives the arguments, the exit code and a fragment of standard error. All cases share
// one folder.
TEST(DemoScript, RefusesBeforeItBuildsAnything) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string args;
    int code;
    const char* reason;
  } cases[] = {
      {"an unknown language", "--language ENG", 2, "not one of CAT, SPA, GLG, OCI: ENG"},
      {"a day that does not exist", "--date 20260230", 2, "not a day of the form YYYYMMDD"},
      {"an unknown option", "--colour", 2, "unknown option --colour"},
      {"two folders", "a b", 2, "Usage: scripts/demo.sh"},
      {"no terminal", "--language SPA " + dir / "demo", 1, "run it in a terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Standard input comes from /dev/null, so no case has a terminal. Output and errors go to
    // files that each case overwrites.
    const std::string cmd = kDemo + " " + c.args + " </dev/null >'" + dir / "out" + "' 2>'" +
                            dir / "err" + "'";
    // std::system returns a wait status; WIFEXITED rules out a death by signal before the code is
    // read.
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.code);
    const std::string err = ReadFile(dir / "err").value_or("");
    EXPECT_NE(err.find(c.reason), std::string::npos) << err;
  }
  // Checked after all cases, including the one given dir/demo: nothing was installed there.
  EXPECT_FALSE(ReadFile(dir / "demo/FORMS/PLECAVUN.ZPN").has_value());
}

TEST(DemoScript, ASmallTerminalIsRefusedWithTheSizeItNeeds) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  TmuxOptions options;
  // One column short of 80, while 30 rows is more than 25, so only the width can cause the
  // refusal.
  options.columns = 79;
  options.rows = 30;
  options.command = {kDemo, dir / "demo"};
  options.workingDirectory = dir.path();
  TmuxSession s(options);
  ASSERT_TRUE(s.Started()) << s.Error();
  // Gives the script up to 20000 ms; no code means it never ended.
  std::optional<int> code = s.WaitForExit(20000);
  ASSERT_TRUE(code.has_value()) << s.LastScreen();
  EXPECT_EQ(*code, 1);
  EXPECT_TRUE(s.WaitForTextWithHistory("this terminal is 79x30; the module needs at least 80x25"))
      << s.LastScreen();
  EXPECT_FALSE(ReadFile(dir / "demo/FORMS/PLECAVUN.ZPN").has_value());
}

}  // namespace
