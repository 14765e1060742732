/*
 * Exercises the zurprint print job. ParseDevice is checked as it turns a spool's DEVICE text into
 * an OutputTarget. PrintSpool is checked as it reads a spool file and writes a PDF, a text file,
 * or a batch PDF that is handed to lp. PrintSpoolTest gives each test a fresh temporary folder,
 * made current, with a work folder and a bin folder, and Print rewrites the spool before each run.
 * Printer tests put shell scripts named lp and lpstat first on PATH, steer them through FAKE_*
 * variables and read back what those scripts recorded. Checks cover messages, exit codes, the
 * zurprint.pdf link, batch names and whether a dot-named temporary file is left behind.
 */
#include "tools/zurprint/print_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <vector>

#include "session/session.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::ScopedCurrentDir;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;
using zurprint::OutputTarget;
using zurprint::PrintOutcome;
using zurprint::PrintSpool;
using zurprint::TargetKind;

// A spool file: the device line, then the lines given, each ended by CR LF.
std::string SpoolBytes(const std::string& device, const std::vector<std::string>& lines) {
  // The device text follows "DEVICE" with no blank between them. For example,
  // SpoolBytes("PDF:a.pdf", {"PAGE 66 "}) gives "DEVICEPDF:a.pdf\r\nPAGE 66 \r\n", and an empty
  // device leaves a bare "DEVICE" line.
  std::string bytes = "DEVICE" + device + "\r\n";
  for (const std::string& l : lines) bytes += l + "\r\n";
  return bytes;
}

// Two PAGE lines, each followed by one text line. Every test that prints this expects the message
// to count "2 pages".
const std::vector<std::string> kTwoPages = {"PAGE 66 ", "*@e", " 1 ,first, 1 ", "PAGE 66 ",
                                            " 1 ,second, 1 "};

// Names in the folder that begin with "." (left-over temporary files).
std::vector<std::string> HiddenFiles(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    // The emptiness test keeps name[0] from being read on an empty name.
    if (!name.empty() && name[0] == '.') names.push_back(name);
  }
  return names;
}

bool IsPdf(const std::string& path) {
  std::string bytes = ReadFile(path).value_or("");
  // rfind with position 0 is a prefix test. A file that cannot be read becomes "" and so counts as
  // no PDF.
  return bytes.rfind("%PDF-", 0) == 0 && bytes.find("%%EOF") != std::string::npos;
}

// The cases show that the PDF: and TXT: prefixes are matched without regard to case and that
// blanks around the device and the path are dropped. Any other text is taken as a printer queue.
// The out folder is made first, and the expected "out/Carta.pdf" shows the backslash turned into a
// slash and OUT matched to that folder.
TEST(ParseDevice, Targets) {
  TempDir dir;
  ScopedCurrentDir cwd(dir.path());
  std::filesystem::create_directories(dir / "out");
  struct Case {
    std::string device;
    TargetKind kind;
    std::string path;  // "" for a batch file of the work folder
    std::string printer;
  } cases[] = {
      {"", TargetKind::kPdf, "", ""},
      {"   ", TargetKind::kPdf, "", ""},
      {"PDF:letters.pdf", TargetKind::kPdf, "letters.pdf", ""},
      {"pdf: letters.pdf ", TargetKind::kPdf, "letters.pdf", ""},
      {"PDF:", TargetKind::kPdf, "", ""},
      {"PDF:OUT\\Carta.pdf", TargetKind::kPdf, "out/Carta.pdf", ""},
      {"TXT:labels.txt", TargetKind::kText, "labels.txt", ""},
      {"TXT:", TargetKind::kText, "", ""},
      {"Oficina_1", TargetKind::kPrinter, "", "Oficina_1"},
      {" HP-LaserJet ", TargetKind::kPrinter, "", "HP-LaserJet"},
      {"cua.2@servidor", TargetKind::kPrinter, "", "cua.2@servidor"},
  };
  // An empty expected path stands for a batch file in the work folder, so batchFile must be true
  // exactly when path is empty.
  for (const Case& c : cases) {
    OutputTarget target;
    std::string reason;
    ASSERT_TRUE(zurprint::ParseDevice(c.device, target, reason)) << c.device << reason;
    EXPECT_EQ(target.kind, c.kind) << c.device;
    EXPECT_EQ(target.path, c.path) << c.device;
    EXPECT_EQ(target.batchFile, c.path.empty()) << c.device;
    EXPECT_EQ(target.printer, c.printer) << c.device;
  }
}

TEST(ParseDevice, RefusesWhatNoPrinterQueueIsCalled) {
  // Blanks, separators, shell characters and a leading "-" (which lp could take for an
  // option) are refused; the target stays the printer so that the PDF can be kept.
  const std::string bad[] = {"two words",
                             "a/b",
                             "a\\b",
                             "queue#1",
                             "tab\there",
                             "caf\x82",
                             std::string(128, 'p'),
                             "-",
                             "-o",
                             "-dOther",
                             "_hidden",
                             "$(reboot)",
                             "`id`",
                             "a;rm",
                             "a|b",
                             "a&b",
                             "a>b",
                             "q'1",
                             "q\"1",
                             "*",
                             std::string("nul\0x", 5)};
  // Each name must be refused with the stated reason. The target is still left as a printer with
  // batchFile set, so the batch PDF is still written and its path can be given. The 128-letter
  // name is refused for its length, and the last entry is built with an explicit length so that
  // its NUL byte stays inside the string.
  for (const std::string& device : bad) {
    OutputTarget target;
    std::string reason;
    EXPECT_FALSE(zurprint::ParseDevice(device, target, reason)) << device;
    EXPECT_NE(reason.find("is not a printer queue name"), std::string::npos) << reason;
    EXPECT_EQ(target.kind, TargetKind::kPrinter) << device;
    EXPECT_TRUE(target.batchFile) << device;
  }
}

// Fixture for whole print runs: a temporary folder that is also the current folder, with a work
// folder holding the spool and a bin folder for scripts.
class PrintSpoolTest : public ::testing::Test {
 protected:
  // cwd_ is built from dir_, which is declared before it, so the folder exists before it is made
  // current. work_ and bin_ are already set when the body creates them.
  PrintSpoolTest() : cwd_(dir_.path()) {
    std::filesystem::create_directories(work_);
    std::filesystem::create_directories(bin_);
  }
  // The spool is rewritten on every call, so a test can print several times in a row. The
  // two-argument PrintSpool runs with its default options.
  PrintOutcome Print(const std::string& device, const std::vector<std::string>& lines) {
    WriteFile(spool_, SpoolBytes(device, lines));
    return PrintSpool(spool_, work_);
  }
  // Stand-ins for lp and lpstat first on PATH. lp records its arguments and its
  // environment's LC_ALL, keeps a copy of the file it was given, says what FAKE_LP_SAYS
  // (by default a request id) and exits with the code in FAKE_LP_EXIT. lpstat -r says the
  // scheduler is running unless FAKE_CUPS_DOWN is set; lpstat -pNAME fails for a NAME
  // other than Oficina_1.
  void InstallFakeLp() {
    // The script copies "$3" because lp is expected to get -dQUEUE, "--" and then the file.
    // FAKE_LP_SAYS uses "-" without a colon, so an empty value prints an empty line instead of the
    // default request id. FAKE_LP_EXIT uses ":-", so an empty value exits 0.
    WriteFile(bin_ + "lp",
              "#!/bin/sh\n"
              "printf '%s\\n' \"$@\" > \"" +
                  work_ +
                  "lp-args\"\n"
                  "echo \"$LC_ALL\" > \"" +
                  work_ +
                  "lp-locale\"\n"
                  "/bin/cp \"$3\" \"" +
                  work_ +
                  "lp-copy.pdf\"\n"
                  "echo \"${FAKE_LP_SAYS-request id is Oficina_1-7 (1 file(s))}\"\n"
                  "exit ${FAKE_LP_EXIT:-0}\n");
    // Only -r and -pOficina_1 are understood. Any other argument writes an error to stderr and
    // exits 1, which is how a missing queue shows up.
    WriteFile(bin_ + "lpstat",
              "#!/bin/sh\n"
              "case \"$1\" in\n"
              "  -r) if [ -n \"$FAKE_CUPS_DOWN\" ]; then echo 'scheduler is not running';"
              " else echo 'scheduler is running'; fi ;;\n"
              "  -pOficina_1) echo 'printer Oficina_1 is idle.' ;;\n"
              "  *) echo \"lpstat: Invalid destination name in list\" >&2; exit 1 ;;\n"
              "esac\n");
    ::chmod((bin_ + "lp").c_str(), 0755);
    ::chmod((bin_ + "lpstat").c_str(), 0755);
  }
  // The work folder's batch files, sorted.
  std::vector<std::string> BatchFiles() const {
    // The prefix "zurprint-" includes the hyphen, so zurprint.pdf and zurprint.tmp are not counted
    // as batches.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work_)) {
      std::string name = e.path().filename().string();
      if (name.rfind("zurprint-", 0) == 0) names.push_back(name);
    }
    // Sorting gives a fixed order, so tests can compare the list or pick its first name.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  ScopedCurrentDir cwd_;
  // The trailing slash lets names be appended directly, as in work_ + "lp-args".
  const std::string work_ = dir_ / "work/";
  const std::string bin_ = dir_ / "bin/";
  // The spool sits inside the work folder, so PrintSpool's own output there must never land on
  // this name.
  const std::string spool_ = dir_ / "work/zurprint.tmp";
};

// "zurprint-YYYYMMDD-HHMMSS" + rest in the work folder.
::testing::AssertionResult IsBatchFile(const std::string& path, const std::string& work,
                                       const std::string& rest) {
  // Every regex metacharacter in the work path gets a backslash, so a temporary path such as
  // "/tmp/a.b/work/" matches only literally, as "/tmp/a\.b/work/". rest is left as regex, which is
  // why callers write "\\.pdf".
  const std::regex pattern(std::regex_replace(work, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                           "zurprint-[0-9]{8}-[0-9]{6}" + rest);
  if (std::regex_match(path, pattern)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << path << " is not " << work << "zurprint-DATE-TIME" << rest;
}

// With no device, the output is a batch PDF named after its time in the work folder, and the
// message counts its pages.
TEST_F(PrintSpoolTest, PdfInTheWorkFolderByDefault) {
  PrintOutcome r = Print("", kTwoPages);
  EXPECT_EQ(r.exitCode, 0) << r.message;
  EXPECT_TRUE(IsBatchFile(r.file, work_, R"(\.pdf)"));
  EXPECT_EQ(r.message, "2 pages written to " + r.file);
  EXPECT_TRUE(IsPdf(r.file));
  // zurprint.pdf points at the newest batch, by its name in the same folder.
  EXPECT_EQ(std::filesystem::read_symlink(work_ + "zurprint.pdf").string(),
            std::filesystem::path(r.file).filename().string());
  EXPECT_TRUE(IsPdf(work_ + "zurprint.pdf"));
  // A successful run must leave no dot-named temporary file behind.
  EXPECT_TRUE(HiddenFiles(work_).empty());
}

TEST_F(PrintSpoolTest, EveryBatchIsKeptUnderANameOfItsOwn) {
  // A plain zurprint.pdf from before is kept too, under the name of its own time.
  WriteFile(work_ + "zurprint.pdf", "an earlier batch");
  // batchName becomes a suffix of the file name, so the first batch ends "-RECORDA.pdf".
  zurprint::PrintOptions letters;
  letters.batchName = "RECORDA";
  // A fixed now makes all three batches share one timestamp, so the name clashes below are
  // certain.
  letters.now = 1781341815;  // the same second for every batch below
  // A copy of letters with labels set. The expected name shows "-labels" taking the place of the
  // batch name.
  zurprint::PrintOptions labels = letters;
  labels.labels = true;
  labels.batch = {45, 9, 16};
  std::vector<std::string> files;
  // The letters options are used twice on purpose, so the second run finds its name taken.
  for (const zurprint::PrintOptions* options : {&letters, &letters, &labels}) {
    WriteFile(spool_, SpoolBytes("", kTwoPages));
    PrintOutcome r = PrintSpool(spool_, work_, *options);
    ASSERT_EQ(r.exitCode, 0) << r.message;
    EXPECT_TRUE(IsPdf(r.file)) << r.file;
    files.push_back(r.file);
  }
  EXPECT_TRUE(IsBatchFile(files[0], work_, "-RECORDA\\.pdf"));
  // On a clash, "-2" goes before ".pdf". For example, "...-RECORDA.pdf" becomes
  // "...-RECORDA-2.pdf".
  EXPECT_EQ(files[1], files[0].substr(0, files[0].size() - 4) + "-2.pdf");
  EXPECT_TRUE(IsBatchFile(files[2], work_, "-labels\\.pdf"));
  std::vector<std::string> names = BatchFiles();
  // Four batches: the three new ones and the earlier plain zurprint.pdf, moved to a name ending in
  // "-earlier.pdf".
  ASSERT_EQ(names.size(), 4u);
  std::string earlier;
  for (const std::string& name : names) {
    if (name.find("-earlier.pdf") != std::string::npos) earlier = name;
  }
  ASSERT_FALSE(earlier.empty()) << names[0];
  EXPECT_EQ(ReadFile(work_ + earlier).value_or(""), "an earlier batch");
  // The link follows the last batch written, which is the labels one.
  EXPECT_EQ(std::filesystem::read_symlink(work_ + "zurprint.pdf").string(),
            std::filesystem::path(files[2]).filename().string());
  EXPECT_TRUE(HiddenFiles(work_).empty());
}

TEST_F(PrintSpoolTest, BatchNamesAreMadeSafe) {
  // Only letters, digits and "_" of ZURBATCH reach a file's name.
  ScopedEnv batch("ZURBATCH", "../Carta 1;$(id)");
  ScopedEnv tmp("ZURTMP", work_);
  ScopedEnv labels("ZURLABELS", std::nullopt);
  // OptionsFromSession is called only after LoadSession has read the variables set above.
  session::LoadSession();
  EXPECT_EQ(zurprint::OptionsFromSession().batchName, "Carta1id");
}

TEST_F(PrintSpoolTest, PdfPathRelativeToTheCurrentFolder) {
  std::filesystem::create_directories(dir_ / "out");
  PrintOutcome r = Print("PDF:OUT\\Carta.pdf", {" 1 ,x, 1 "});
  EXPECT_EQ(r.exitCode, 0) << r.message;
  // With one page, the message uses the singular "page".
  EXPECT_EQ(r.message, "1 page written to out/Carta.pdf");
  EXPECT_TRUE(IsPdf(dir_ / "out/Carta.pdf"));
  EXPECT_FALSE(std::filesystem::exists(work_ + "zurprint.pdf"));
}

TEST_F(PrintSpoolTest, PlainText) {
  // Code page 850: 0x87 is ç, 0xA0 á, 0xD5 the euro sign.
  PrintOutcome r =
      Print("TXT:labels.txt", {"PAGE 4 ", "*@e",
                               " 1 ,Fran\x87"
                               "a   , 0 ",
                               " 20 ,Tom\xa0s, 2 ", " 5 ,12 \xd5  , 1 ", "PAGE 0 ", " 1 ,, 1 ",
                               "*u", " 1 ,next,1", "PAGE 3 ", "JUSN 8 \\.\\", " 2 ,ab, 1 "});
  // Three PAGE lines give three pages, and each page after the first begins with a form feed. Text
  // goes at its column counted from 1. "Tomás" at column 20 follows the six letters of "França"
  // after 13 blanks. Trailing blanks of a line are not written.
  EXPECT_EQ(r.exitCode, 0) << r.message;
  EXPECT_EQ(r.message, "3 pages written to labels.txt");
  EXPECT_EQ(ReadFile(dir_ / "labels.txt").value_or(""),
            "França             Tomás\n"
            "\n"
            "    12 €\n"
            "\fnext\n"
            "\f ab....\n");
}

TEST_F(PrintSpoolTest, PrinterQueueThroughLp) {
  // PATH starts with bin_ so the scripts are found before any system lp or lpstat.
  InstallFakeLp();
  ScopedEnv path("PATH", bin_ + ":/usr/bin:/bin");
  ScopedEnv exitCode("FAKE_LP_EXIT", "0");
  PrintOutcome r = Print("Oficina_1", kTwoPages);
  EXPECT_EQ(r.exitCode, 0) << r.message;
  EXPECT_TRUE(IsBatchFile(r.file, work_, R"(\.pdf)"));
  // The job id Oficina_1-7 is taken from the script's default line "request id is Oficina_1-7 (1
  // file(s))".
  EXPECT_EQ(r.message,
            "2 pages sent to printer Oficina_1 (job Oficina_1-7), the PDF kept in " + r.file);
  // The queue's name glued to -d and "--" before the file: nothing is read as an option.
  EXPECT_EQ(ReadFile(work_ + "lp-args").value_or(""), "-dOficina_1\n--\n" + r.file + "\n");
  // lp is run with LC_ALL set to C.
  EXPECT_EQ(ReadFile(work_ + "lp-locale").value_or(""), "C\n");
  EXPECT_TRUE(IsPdf(work_ + "lp-copy.pdf"));
  // The batch is kept once lp has it.
  EXPECT_TRUE(IsPdf(r.file));
}

TEST_F(PrintSpoolTest, WhatLpRefusesKeepsThePdf) {
  InstallFakeLp();
  ScopedEnv path("PATH", bin_ + ":/usr/bin:/bin");
  // Each case runs lp with exit code 3. When the queue is unknown or lpstat -r reports the
  // scheduler stopped, the message gives that cause instead of lp's own text.
  struct Case {
    const char* name;
    std::string device;
    std::optional<std::string> cupsDown;
    std::string lpSays;
    std::string why;
  } cases[] = {
      {"lp fails", "Oficina_1", std::nullopt, "lp: Error - something broke",
       "lp failed: lp: Error - something broke"},
      {"lp fails silently", "Oficina_1", std::nullopt, "", "lp failed: exit code 3"},
      {"no such queue", "Cap_cua", std::nullopt, "lp: Error - The printer or class does not exist.",
       "there is no printer queue Cap_cua (lpstat -p lists the queues)"},
      {"the server is stopped", "Oficina_1", "1",
       "lp: Error - The printer or class does not exist.",
       "the print server (CUPS) is not running"},
  };
  for (const Case& c : cases) {
    // An empty FAKE_LP_SAYS makes lp print an empty line, which gives the "exit code 3" wording. A
    // nullopt cupsDown leaves FAKE_CUPS_DOWN unset.
    ScopedEnv exitCode("FAKE_LP_EXIT", "3");
    ScopedEnv says("FAKE_LP_SAYS", c.lpSays);
    ScopedEnv down("FAKE_CUPS_DOWN", c.cupsDown);
    PrintOutcome r = Print(c.device, kTwoPages);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_EQ(r.message, c.why + "; 2 pages kept in " + r.file) << c.name;
    // All cases may run within one second, so later batches may carry a "-2" or "-3" style suffix;
    // the pattern allows for it.
    EXPECT_TRUE(IsBatchFile(r.file, work_, R"((-[0-9]+)?\.pdf)")) << c.name;
    EXPECT_TRUE(IsPdf(r.file)) << c.name;
  }
}

TEST_F(PrintSpoolTest, MissingLpKeepsThePdf) {
  // bin_ holds no scripts in this test, so PATH offers no lp at all.
  ScopedEnv path("PATH", bin_);
  PrintOutcome r = Print("Oficina_1", kTwoPages);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.message, "lp not found: install the package cups-client; 2 pages kept in " + r.file);
  EXPECT_TRUE(IsPdf(r.file));
}

TEST_F(PrintSpoolTest, ABadQueueNameNeverReachesLpAndKeepsThePdf) {
  InstallFakeLp();
  ScopedEnv path("PATH", bin_ + ":/usr/bin:/bin");
  // Each name is refused before any program runs, so lp-args is never written and the $(touch …)
  // command never makes its file.
  for (const std::string device : {"two words", "-o", "$(touch pwned)", "a;b"}) {
    PrintOutcome r = Print(device, kTwoPages);
    EXPECT_EQ(r.exitCode, 1) << device;
    EXPECT_NE(r.message.find("\"" + device + "\" is not a printer queue name"), std::string::npos)
        << r.message;
    EXPECT_NE(r.message.find("; 2 pages kept in " + r.file), std::string::npos) << r.message;
    EXPECT_TRUE(IsPdf(r.file)) << device;
  }
  EXPECT_FALSE(ReadFile(work_ + "lp-args").has_value());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
}

TEST_F(PrintSpoolTest, NothingToPrint) {
  // Output with no text counts as nothing to print. That covers no lines at all, and PAGE and text
  // lines whose text is empty, whatever the device.
  struct Case {
    std::string device;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"TXT:out.txt", {"PAGE 66 ", "*@", "*e", " 0 ,, 3 ", " 95 ,, 2 "}},
      {"Oficina_1", {}},
  };
  for (const Case& c : cases) {
    // PATH holds only the empty bin_, so the printer case also shows that lp is never looked for.
    ScopedEnv path("PATH", bin_);
    PrintOutcome r = Print(c.device, c.lines);
    EXPECT_EQ(r.exitCode, 0) << r.message;
    EXPECT_EQ(r.message, "nothing to print: the spool " + spool_ + " holds no text");
    EXPECT_FALSE(std::filesystem::exists(work_ + "zurprint.pdf"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.txt"));
    // BatchFiles()[0] is evaluated only when the check fails, that is when the list is not empty.
    EXPECT_TRUE(BatchFiles().empty()) << BatchFiles()[0];
    EXPECT_EQ(r.file, "");
  }
}

TEST_F(PrintSpoolTest, SpoolErrors) {
  struct Case {
    const char* name;
    // The "<missing>" marker is the only value that leaves no spool.
    std::string bytes;  // nullopt-like: "<missing>" leaves no spool
    std::string message;
  } cases[] = {
      {"missing spool", "<missing>", "cannot read the spool " + spool_ + ": No such file"},
      {"empty spool", "", "the spool " + spool_ + " does not begin with a DEVICE line"},
      {"no device line", "PAGE 66 \r\n 1 ,x, 1 \r\n",
       "the spool " + spool_ + " does not begin with a DEVICE line"},
      {"random bytes", "\x89PNG\r\n\x1a\n\0\0", "does not begin with a DEVICE line"},
      {"a line that is no spool line", "DEVICE\r\nPAGE 66 \r\nhello\r\n",
       "spool " + spool_ + ", line 3: not a spool line"},
      {"a text line without commas", "DEVICE\r\n 1 text 1 \r\n", "line 2: not a spool line"},
      {"text beyond the last column", "DEVICE\r\n 30000 ,x, 1 \r\n",
       "line 2: text at column 30000 lies beyond the 250 columns a page holds"},
      {"a line of more than 1 MB",
       "DEVICE\r\n 1 ," + std::string(zurprint::kMaxSpoolLineBytes, ' ') + ", 1 \r\n",
       "line 2: longer than 1048576 bytes"},
  };
  // Each case starts with no spool and a plain zurprint.pdf holding "old". Any error must exit 1,
  // keep that file as it was, and leave neither temporary nor batch files.
  for (const Case& c : cases) {
    std::filesystem::remove(spool_);
    if (c.bytes != "<missing>") WriteFile(spool_, c.bytes);
    WriteFile(work_ + "zurprint.pdf", "old");
    PrintOutcome r = PrintSpool(spool_, work_);
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_NE(r.message.find(c.message), std::string::npos) << c.name << ": " << r.message;
    EXPECT_EQ(ReadFile(work_ + "zurprint.pdf").value_or(""), "old") << c.name;
    EXPECT_TRUE(HiddenFiles(work_).empty()) << c.name;
    EXPECT_TRUE(BatchFiles().empty()) << c.name;
  }
}

TEST_F(PrintSpoolTest, SpoolThatIsAFolder) {
  // A folder at the spool's path is reported as a spool that cannot be read.
  std::filesystem::create_directories(spool_);
  PrintOutcome r = PrintSpool(spool_, work_);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.message.find("cannot read the spool"), std::string::npos) << r.message;
}

TEST_F(PrintSpoolTest, UnwritableTargets) {
  // locked is made read-only (0555) after old.pdf is written into it, so only a later write is
  // refused.
  std::filesystem::create_directories(dir_ / "locked");
  std::filesystem::create_directories(dir_ / "folder.pdf");
  WriteFile(dir_ / "locked/old.pdf", "old");
  ::chmod((dir_ / "locked").c_str(), 0555);
  struct Case {
    std::string device;
    std::string message;
  } cases[] = {
      {"PDF:missing/letter.pdf", "cannot write missing/letter.pdf: No such file or directory"},
      {"TXT:missing/letter.txt", "cannot write missing/letter.txt: No such file or directory"},
      {"PDF:folder.pdf", "cannot write folder.pdf: Is a directory"},
  };
  // Each error message gives the path as written plus the system's error text. A failed write must
  // leave no dot-named temporary file in the current folder.
  for (const Case& c : cases) {
    PrintOutcome r = Print(c.device, kTwoPages);
    EXPECT_EQ(r.exitCode, 1) << c.device;
    EXPECT_EQ(r.message, c.message) << c.device;
    EXPECT_TRUE(HiddenFiles(dir_.path()).empty()) << c.device;
  }
  if (::geteuid() != 0) {
    // Permissions do not stop the superuser.
    PrintOutcome r = Print("PDF:locked/old.pdf", kTwoPages);
    EXPECT_EQ(r.exitCode, 1);
    // The refused write keeps the earlier content of old.pdf.
    EXPECT_EQ(ReadFile(dir_ / "locked/old.pdf").value_or(""), "old");
  }
}

TEST_F(PrintSpoolTest, NeverWritesOverTheSpool) {
  // Both devices resolve to the spool itself. The second spells it in upper case with a backslash,
  // which the parser matches to the existing work/zurprint.tmp.
  for (const std::string device : {"PDF:work/zurprint.tmp", "TXT:WORK\\ZURPRINT.TMP"}) {
    const std::string bytes = SpoolBytes(device, kTwoPages);
    WriteFile(spool_, bytes);
    PrintOutcome r = PrintSpool(spool_, work_);
    EXPECT_EQ(r.exitCode, 1) << device;
    EXPECT_NE(r.message.find("names the spool itself"), std::string::npos) << r.message;
    // The spool must still hold exactly the bytes written before the run.
    EXPECT_EQ(ReadFile(spool_).value_or(""), bytes) << device;
  }
}

TEST_F(PrintSpoolTest, TheWholeProgramFindsTheSpoolThroughTheSession) {
  // ZURTMP names the work folder where RunPrintProgram finds zurprint.tmp. The other session
  // variables are unset so that only that folder decides.
  ScopedEnv tmp("ZURTMP", work_);
  ScopedEnv root("ZURROOT", std::nullopt);
  ScopedEnv term("ZURTERM", std::nullopt);
  WriteFile(spool_, SpoolBytes("", kTwoPages));
  ScopedEnv labels("ZURLABELS", std::nullopt);
  ScopedEnv module("ZURMODUL", std::nullopt);
  PrintOutcome r = zurprint::RunPrintProgram();
  EXPECT_EQ(r.exitCode, 0) << r.message;
  EXPECT_TRUE(IsPdf(r.file));
  EXPECT_TRUE(IsPdf(work_ + "zurprint.pdf"));
}

}  // namespace
