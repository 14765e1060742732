// The zurprint program itself, run as the letter module runs it: no arguments, the
// session in the environment, one line of output and the exit status.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// exitCode stays -1 when the program did not exit normally.
struct Outcome {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string Program() {
  // The program's path comes from the ZURPRINT_PROGRAM macro.
  return ZURPRINT_PROGRAM;
}

// Runs the program with the given arguments in folder `cwd`, with ZURTMP set to workDir
// and the environment's assignments `env` ("NAME=value ...", shell-quoted).
Outcome RunProgram(const TempDir& dir, const std::string& cwd, const std::string& workDir,
                   const std::string& args = "", const std::string& env = "") {
  // Built as one shell line: cd into cwd, clear the session variables with env -u, set ZURTMP, add
  // env, then run the program with args. stdout and stderr go to files in dir and stdin is
  // /dev/null. Example: cd '/t/root' && env -u … ZURTMP='/t/work' '/prog' >'/t/stdout'
  // 2>'/t/stderr' </dev/null.
  std::string command = "cd '" + cwd +
                        "' && env -u ZURROOT -u ZURTERM -u ZURMODUL -u ZURLABELS -u ZURBATCH "
                        "ZURTMP='" +
                        workDir + "' " + env + " '" + Program() + "' " + args + " >'" +
                        (dir / "stdout") + "' 2>'" + (dir / "stderr") + "' </dev/null";
  int status = std::system(command.c_str());
  Outcome o;
  // std::system returns a wait status. WIFEXITED and WEXITSTATUS take the exit code from it, and a
  // run killed by a signal gives -1.
  o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // An output file that cannot be read counts as empty output.
  o.out = ReadFile(dir / "stdout").value_or("");
  o.err = ReadFile(dir / "stderr").value_or("");
  return o;
}

TEST(ZurprintProgram, PrintsTheSpoolOfTheSession) {
  TempDir dir;
  WriteFile(dir / "work/zurprint.tmp",
            "DEVICEPDF:OUT\\letter.pdf\r\nPAGE 66 \r\n*@\r\n*e\r\n"
            " 10 ,Benvolgut senyor, 1 \r\n");
  // The keep file makes root/out exist, so the relative PDF path can be resolved and written from
  // the root folder.
  WriteFile(dir / "root/out/keep", "");
  Outcome o = RunProgram(dir, dir / "root", dir / "work");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // On success the one line goes to stdout with the "zurprint: " prefix.
  EXPECT_EQ(o.out, "zurprint: 1 page written to out/letter.pdf\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(ReadFile(dir / "root/out/letter.pdf").value_or("").rfind("%PDF-", 0), 0u);
}

TEST(ZurprintProgram, FailuresGiveOneLineAndAnExitStatus) {
  struct Case {
    const char* name;
    const char* spool;  // nullptr: no spool
    std::string err;
  } cases[] = {
      {"missing spool", nullptr, "zurprint: cannot read the spool "},
      {"no device line", "PAGE 66 \r\n", "does not begin with a DEVICE line\n"},
      {"a bad line", "DEVICE\r\nPAGE 66 \r\n1 ,no end\r\n", ", line 3: not a spool line"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Each case gets a fresh folder. The keep file makes the work folder exist even in the case
    // without a spool.
    if (c.spool != nullptr) WriteFile(dir / "work/zurprint.tmp", c.spool);
    WriteFile(dir / "work/keep", "");
    Outcome o = RunProgram(dir, dir.path(), dir / "work");
    EXPECT_EQ(o.exitCode, 1) << c.name;
    EXPECT_EQ(o.out, "") << c.name;
    EXPECT_NE(o.err.find(c.err), std::string::npos) << c.name << ": " << o.err;
    // The first newline must be the last character, so the error is exactly one line.
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << c.name << ": " << o.err;
  }
}

TEST(ZurprintProgram, ForAModuleTheLineIsInTheSessionsLanguageAlone) {
  TempDir dir;
  // Each line of the language file holds four quoted forms. %1 receives the count and %2 the path.
  WriteFile(dir / "root/LOCALE/PLECAVUN.LNG",
            "\"%1 A %2\",\"%1 EM %2\",\"%1 EN %2\",\"%1 EN %2\"\r\n"
            "\"%1 P\xb7GINES\",\"%1 P\xb5GINAS\",\"%1 PAGINES\",\"%1 P\xb5GINAS\"\r\n");
  WriteFile(dir / "work/OrvaTerm.ini", "[Sistema]\r\nIdioma=SPA\r\n");
  // One text line before the first PAGE line and one after it make 2 pages.
  WriteFile(dir / "work/zurprint.tmp", "DEVICE\r\n 1 ,Benvolgut, 1 \r\nPAGE 66 \r\n 1 ,x, 1 \r\n");
  Outcome o = RunProgram(dir, dir.path(), dir / "work",
                         "", "ZURROOT='" + (dir / "root/") + "' ZURMODUL=PLECAVUN ZURBATCH=RECORDA");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  // With a module set, the line holds the language's wording alone, without the "zurprint: "
  // prefix, and the batch name RECORDA ends the file name.
  const std::regex line("2 PÁGINAS EN " + (dir / "work/") + "zurprint-[0-9]{8}-[0-9]{6}-RECORDA\\.pdf\n");
  EXPECT_TRUE(std::regex_match(o.out, line)) << o.out;
  // A module name that is no file name is not followed: English, as by hand.
  o = RunProgram(dir, dir.path(), dir / "work", "", "ZURROOT='" + (dir / "root/") + "' ZURMODUL=../x");
  EXPECT_EQ(o.out.rfind("zurprint: 2 pages written to ", 0), 0u) << o.out;
}

TEST(ZurprintProgram, ListsTheSheetsAndDrawsACalibrationPage) {
  TempDir dir;
  // Only the first template is two across. The second, three across, is left out of the list even
  // though its description holds "across".
  WriteFile(dir / "sheets/test-templates.xml",
            "<?xml version=\"1.0\"?>\n<Glabels-templates>\n"
            "<Template brand=\"Test\" part=\"L7163\" size=\"A4\" _description=\"Mailing labels\">\n"
            "<Label-rectangle id=\"0\" width=\"99.1mm\" height=\"38.1mm\" round=\"2mm\">\n"
            "<Layout nx=\"2\" ny=\"7\" x0=\"4.65mm\" y0=\"15.15mm\" dx=\"101.6mm\" dy=\"38.1mm\"/>\n"
            "</Label-rectangle>\n</Template>\n"
            "<Template brand=\"Test\" part=\"3x8\" size=\"A4\" _description=\"Three across\">\n"
            "<Label-rectangle id=\"0\" width=\"70mm\" height=\"37mm\">\n"
            "<Layout nx=\"3\" ny=\"8\" x0=\"0\" y0=\"0\" dx=\"70mm\" dy=\"37mm\"/>\n"
            "</Label-rectangle>\n</Template>\n</Glabels-templates>\n");
  const std::string sheets = "ZURSHEETS='" + (dir / "sheets") + "'";
  // The listing shows brand and part, paper, label size, nx x ny and description, followed by a
  // count line.
  Outcome o = RunProgram(dir, dir.path(), dir / "work/", "--sheets", sheets);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out,
            "Test L7163                   A4        99.1 x 38.1 mm     2 x 7   Mailing labels\n"
            "1 sheets of two labels across\n");
  o = RunProgram(dir, dir.path(), dir / "work/", "--sheets across", sheets);
  EXPECT_EQ(o.out, "0 sheets of two labels across matching \"across\"\n");

  WriteFile(dir / "work/keep", "");
  // The sheet name is matched without regard to case. The expected count 14 is 2 x 7. With no
  // output name, the page goes to zurprint-test-sheet.pdf in the work folder.
  o = RunProgram(dir, dir.path(), dir / "work/", "--test-sheet 'test l7163'", sheets);
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(o.out, "zurprint: calibration page of Test L7163 (99.1 x 38.1 mm, 14 labels) written to " +
                       (dir / "work/zurprint-test-sheet.pdf") + "\n");
  EXPECT_EQ(ReadFile(dir / "work/zurprint-test-sheet.pdf").value_or("").rfind("%PDF-", 0), 0u);
  // A misspelt name exits 1, suggests the close name, and writes nothing to here.pdf.
  o = RunProgram(dir, dir.path(), dir / "work/", "--test-sheet 'Test L7136' here.pdf", sheets);
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.err, "zurprint: there is no label sheet Test L7136 in " + (dir / "sheets") +
                       "; close names: Test L7163 (zurprint --sheets lists them)\n");
  EXPECT_FALSE(ReadFile(dir / "here.pdf").has_value());
  // A catalogue folder that does not exist exits 1 and points to the package that provides one.
  o = RunProgram(dir, dir.path(), dir / "work/", "--sheets", "ZURSHEETS='" + (dir / "none") + "'");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.err.find("install the package glabels-data"), std::string::npos) << o.err;
}

TEST(ZurprintProgram, ShowsTheNewestBatchThroughThePager) {
  TempDir dir;
  // Two batches; the newer is shown. The pager here copies what it is given.
  WriteFile(dir / "work/zurprint.tmp", "DEVICE\r\n 1 ,older letter, 1 \r\n");
  // Two runs in a row leave two batches. The second, named with ZURBATCH=Z, is the one --view must
  // show.
  ASSERT_EQ(RunProgram(dir, dir.path(), dir / "work/").exitCode, 0);
  WriteFile(dir / "work/zurprint.tmp", "DEVICE\r\n 1 ,Benvolguda senyora, 1 \r\n");
  ASSERT_EQ(RunProgram(dir, dir.path(), dir / "work/", "", "ZURBATCH=Z").exitCode, 0);
  // The pager script exits 9 unless its first argument is -x, so the test passes only if PAGER is
  // split into words and the file follows them.
  WriteFile(dir / "pager", "#!/bin/sh\n[ \"$1\" = -x ] || exit 9\ncat \"$2\" > \"" + (dir / "shown") + "\"\n");
  ASSERT_EQ(std::system(("chmod +x '" + (dir / "pager") + "'").c_str()), 0);
  Outcome o = RunProgram(dir, dir.path(), dir / "work/", "--view", "PAGER='" + (dir / "pager") + " -x'");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_NE(ReadFile(dir / "shown").value_or("").find("Benvolguda senyora"), std::string::npos);
  // A text file is shown as it is; a file that is not there is said.
  WriteFile(dir / "-letter.txt", "plain text\n");
  // The "=" form passes a name that begins with "-" without it being taken for an option.
  o = RunProgram(dir, dir.path(), dir / "work/", "--view=-letter.txt",
                 "PAGER='" + (dir / "pager") + " -x'");
  EXPECT_EQ(o.exitCode, 0) << o.err;
  EXPECT_EQ(ReadFile(dir / "shown").value_or(""), "plain text\n");
  o = RunProgram(dir, dir.path(), dir / "work/", "--view missing.pdf", "PAGER=cat");
  EXPECT_EQ(o.exitCode, 1);
  // A name without a folder is reported with "./" in front.
  EXPECT_EQ(o.err, "zurprint: cannot show ./missing.pdf: No such file or directory\n");
  // The empty folder holds no batches, so --view without a name has nothing to show.
  o = RunProgram(dir, dir.path(), dir / "empty/", "--view", "PAGER=cat");
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_NE(o.err.find("no batch to show"), std::string::npos) << o.err;
}

TEST(ZurprintProgram, HelpAndVersion) {
  TempDir dir;
  Outcome help = RunProgram(dir, dir.path(), dir.path(), "--help");
  EXPECT_EQ(help.exitCode, 0);
  // The help text must mention the spool, both device forms, lp, the column limits, every option
  // and the label settings.
  for (const char* text : {"zurprint.tmp", "DEVICEPDF:path", "DEVICETXT:path", "lp -d", "1 to 1000",
                           "96 to 250", "beyond column 250 is refused", "--sheets", "--test-sheet",
                           "--view", "ZURLABELS", "[Etiquetes] Full", "glabels-data"}) {
    EXPECT_NE(help.out.find(text), std::string::npos) << text << "\n" << help.out;
  }
  Outcome version = RunProgram(dir, dir.path(), dir.path(), "--version");
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("zurprint ", 0), 0u) << version.out;

  Outcome unknown = RunProgram(dir, dir.path(), dir.path(), "--bogus");
  EXPECT_NE(unknown.exitCode, 0);
}

}  // namespace
