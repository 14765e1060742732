/*
 * Tests for platform::RunProgram: its exit code for a program that exits, is killed or cannot
 * start (with the reason it then reports), environment edits that reach only the child, a program
 * path matched without regard to case, both output streams sent to a log file, and the hooks from
 * SetChildHooks, which run once around each child.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Bumped by the hooks in the output test; each must end at exactly one after one run.
int g_before = 0, g_after = 0;

TEST(RunProgram, ExitCodesAndReasons) {
  TempDir dir;
  WriteFile(dir / "plain.txt", "not a program");
  WriteFile(dir / "ok.sh", "#!/bin/sh\nexit 0\n");
  ::chmod((dir / "ok.sh").c_str(), 0755);
  struct Case {
    std::string program;
    std::vector<std::string> args;
    int expected;
    // Expected reason text, checked only when the program could not start.
    const char* reason;
  } cases[] = {
      {dir / "ok.sh", {}, 0, ""},
      {"/bin/sh", {"-c", "exit 3"}, 3, ""},
      {"/bin/sh", {"-c", "kill -9 $$"}, platform::kProgramKilled, ""},
      {dir / "missing", {}, platform::kProgramNotStarted, "not found"},
      {dir / "plain.txt", {}, platform::kProgramNotStarted, "not executable"},
      {dir.path(), {}, platform::kProgramNotStarted, "not executable"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(platform::RunProgram(c.program, c.args, &why), c.expected) << c.program;
    if (c.expected == platform::kProgramNotStarted) {
      EXPECT_EQ(why, c.reason) << c.program;
    }
  }
}

TEST(RunProgram, EnvironmentChangesReachOnlyTheChild) {
  TempDir dir;
  testing_support::ScopedEnv kept("ZUR_TEST_KEPT", "kept");
  testing_support::ScopedEnv dropped("ZUR_TEST_DROPPED", "old");
  testing_support::ScopedEnv replaced("ZUR_TEST_REPLACED", "old");
  EXPECT_EQ(platform::RunProgram(
                "/bin/sh",
                {"-c",
                 "echo \"$ZUR_TEST_KEPT|${ZUR_TEST_DROPPED-unset}|$ZUR_TEST_REPLACED|$ZUR_TEST_NEW\""},
                nullptr, dir / "log.txt",
                {"ZUR_TEST_DROPPED", "ZUR_TEST_REPLACED=new=value", "ZUR_TEST_NEW=1,2 3"}),
            0);
  EXPECT_EQ(ReadFile(dir / "log.txt"), std::optional<std::string>("kept|unset|new=value|1,2 3\n"));
  // The test's own environment still holds the old values afterwards.
  EXPECT_STREQ(std::getenv("ZUR_TEST_REPLACED"), "old");
  EXPECT_STREQ(std::getenv("ZUR_TEST_DROPPED"), "old");
}

TEST(RunProgram, FindsTheProgramWithoutRegardToCase) {
  TempDir dir;
  WriteFile(dir / "bin/zurprint", "#!/bin/sh\nexit 7\n");
  ::chmod((dir / "bin/zurprint").c_str(), 0755);
  // The upper-case, backslash-separated path must still reach bin/zurprint, shown by its exit code
  // 7.
  EXPECT_EQ(platform::RunProgram(dir.path() + "BIN\\ZURPRINT"), 7);
}

TEST(RunProgram, OutputGoesToTheFileAndHooksRunAroundTheChild) {
  TempDir dir;
  platform::SetChildHooks([] { ++g_before; }, [] { ++g_after; });
  EXPECT_EQ(platform::RunProgram("/bin/sh", {"-c", "echo out; echo err >&2"}, nullptr,
                                 dir / "log.txt"),
            0);
  // Cleared so that later tests run without the hooks.
  platform::SetChildHooks(nullptr, nullptr);
  EXPECT_EQ(ReadFile(dir / "log.txt"), std::optional<std::string>("out\nerr\n"));
  EXPECT_EQ(g_before, 1);
  EXPECT_EQ(g_after, 1);

  std::string why;
  // A log file in a folder that does not exist keeps the program from starting.
  EXPECT_EQ(platform::RunProgram("/bin/sh", {"-c", "true"}, &why, dir / "no/such/log.txt"),
            platform::kProgramNotStarted);
  EXPECT_FALSE(why.empty());
}

}  // namespace
