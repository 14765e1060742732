// The demo's help files as the help viewer lays them out: no line may hold more than
// the 76 characters the viewer shows, or the word at its end is cut.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/help.h"
#include "platform/cp850.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

constexpr size_t kRecord = 80;

TEST(DemoHelp, TheViewerLeavesColourBytesOutAndShows76Characters) {
  // 78 characters and two colour bytes: the last two characters are not shown.
  std::string line = "\x1e" + std::string(38, 'a') + "\x1e" + std::string(38, 'b') + "cd";
  EXPECT_EQ(console::UnshownHelpText(line), "cd");
  EXPECT_EQ(console::UnshownHelpText(std::string(76, 'x') + "\x1f    "), "    ");
  EXPECT_EQ(console::UnshownHelpText("short"), "");
}

TEST(DemoHelp, EveryLineFitsTheViewer) {
  TempDir laid;
  ASSERT_EQ(std::system(("python3 '" + std::string(ZUR_SOURCE_DIR) + "/demo/layout.py' '" +
                         laid.path() + "' >/dev/null")
                            .c_str()),
            0);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(laid / "AJUDA")) {
    if (entry.path().extension() != ".HLP") continue;
    ++files;
    const std::string bytes = ReadFile(entry.path().string()).value_or("");
    ASSERT_EQ(bytes.size() % kRecord, 0u) << entry.path();
    for (size_t at = 0; at < bytes.size(); at += kRecord) {
      const std::string record = bytes.substr(at, kRecord);
      const std::string unshown = console::UnshownHelpText(record);
      EXPECT_EQ(unshown.find_first_not_of(' '), std::string::npos)
          << "AJUDA/" << entry.path().filename().string() << ":" << at / kRecord + 1
          << ": the viewer cuts \""
          << platform::Cp850ToUtf8(unshown.substr(0, unshown.find_last_not_of(' ') + 1))
          << "\" off at column 76:\n"
          << platform::Cp850ToUtf8(record);
    }
  }
  EXPECT_GE(files, 2);
}

}  // namespace
