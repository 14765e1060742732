// zurprint and a real print server (ZUR_TEST_CUPS, see tests/support/cups.h): a batch
// sent to the cups-pdf queue comes out as a PDF with its pages and text; a queue that
// does not exist, a server that does not answer and a device text with shell characters
// are each refused with a clear line, and the batch's PDF is kept.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/cups.h"
#include "tests/support/temp_dir.h"
#include "tests/zurprint/pdf_reading.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::TestCups;
using testing_support::WriteFile;

struct Outcome {
  int exitCode = -1;
  std::string out, err;
};

class CupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<TestCups> cups = testing_support::TestCupsServer();
    if (!cups) GTEST_SKIP() << testing_support::kNoTestCups;
    cups_ = *cups;
  }

  // The print program as the module starts it, the spool's device line naming `device`.
  Outcome Print(const std::string& device, const std::string& server) {
    WriteFile(dir_ / "work/zurprint.tmp",
              "DEVICE" + device +
                  "\r\nPAGE 66 \r\n*@e\r\n 10 ,Benvolguda senyora Serra, 2 \r\n"
                  " 10 ,Primera p\x85gina de la carta., 1 \r\nPAGE 66 \r\n"
                  " 10 ,Segona p\x85gina de la carta., 1 \r\n");
    const std::string command = "env -u ZURROOT -u ZURTERM -u ZURMODUL -u ZURLABELS ZURTMP='" +
                                (dir_ / "work/") + "' CUPS_SERVER='" + server + "' '" +
                                ZURPRINT_PROGRAM + "' >'" + (dir_ / "out") + "' 2>'" +
                                (dir_ / "err") + "' </dev/null";
    const int status = std::system(command.c_str());
    Outcome o;
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.out = ReadFile(dir_ / "out").value_or("");
    o.err = ReadFile(dir_ / "err").value_or("");
    return o;
  }

  // The batch file the line names after "kept in " or "the PDF kept in ".
  std::string KeptFile(const std::string& line) {
    const size_t at = line.rfind(" kept in ");
    if (at == std::string::npos) return {};
    std::string path = line.substr(at + 9);
    while (!path.empty() && path.back() == '\n') path.pop_back();
    return path;
  }

  TestCups cups_;
  TempDir dir_;
};

TEST_F(CupsTest, ALetterBatchComesOutOfTheQueue) {
  Outcome o = Print(cups_.queue, cups_.server);
  ASSERT_EQ(o.exitCode, 0) << o.err;
  const long job = testing_support::JobNumber(o.out, cups_.queue);
  ASSERT_GT(job, 0) << o.out;
  const std::string kept = KeptFile(o.out);
  EXPECT_EQ(o.out, "zurprint: 2 pages sent to printer " + cups_.queue + " (job " + cups_.queue +
                       "-" + std::to_string(job) + "), the PDF kept in " + kept + "\n");
  EXPECT_EQ(pdf_reading::PageCount(kept), 2);
  const std::string printed = testing_support::WaitForJobPdf(cups_, job, 60000);
  ASSERT_FALSE(printed.empty()) << "no PDF of job " << job << " in " << cups_.folder;
  EXPECT_EQ(pdf_reading::PageCount(printed), 2);
  const std::string text = pdf_reading::RunCommand("pdftotext -layout '" + printed + "' -").output;
  for (const char* words : {"Benvolguda senyora Serra", "Primera pàgina de la carta.",
                            "Segona pàgina de la carta."}) {
    EXPECT_NE(text.find(words), std::string::npos) << words << " not in\n" << text;
  }
}

TEST_F(CupsTest, WhatTheServerCannotTakeIsRefusedAndThePdfKept) {
  const std::string stopped = "127.0.0.1:" + std::to_string(testing_support::FreeLocalPort());
  struct Case {
    const char* name;
    std::string device;
    std::string server;
    std::string why;
  } cases[] = {
      {"a queue that does not exist", "Cap_Cua_Aixi", cups_.server,
       "there is no printer queue Cap_Cua_Aixi (lpstat -p lists the queues)"},
      {"a stopped server", cups_.queue, stopped, "the print server (CUPS) is not running"},
      {"shell characters", cups_.queue + ";touch${IFS}pwned", cups_.server,
       "\"" + cups_.queue + ";touch${IFS}pwned\" is not a printer queue name"},
      {"an option", "-oraw", cups_.server, "\"-oraw\" is not a printer queue name"},
  };
  for (const Case& c : cases) {
    Outcome o = Print(c.device, c.server);
    EXPECT_EQ(o.exitCode, 1) << c.name;
    EXPECT_EQ(o.out, "") << c.name;
    EXPECT_EQ(o.err.rfind("zurprint: " + c.why, 0), 0u) << c.name << ": " << o.err;
    const std::string kept = KeptFile(o.err);
    EXPECT_NE(o.err.find("; 2 pages kept in " + kept + "\n"), std::string::npos) << o.err;
    EXPECT_EQ(pdf_reading::PageCount(kept), 2) << c.name;
  }
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "work/pwned"));
}

}  // namespace
