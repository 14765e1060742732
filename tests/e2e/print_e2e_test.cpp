// The module and the real print program end to end: plecavun in tmux on an installation
// made by the test (the demo's files, the record files of tests/e2e/data), printing
// through zurprint. Before the print program runs, a small wrapper keeps a copy of the
// spool and of ZURLABELS, so that each test can also check that the module's spool is
// still the golden one. Label batches go on the sheet the terminal's settings name, from
// the catalogue Debian installs (glabels-data); the CUPS case prints through the test
// print server of ZUR_TEST_CUPS (see tests/support/cups.h).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/cups.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmux.h"
#include "tests/zurprint/pdf_reading.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::TmuxOptions;
using testing_support::TmuxSession;
using testing_support::WriteFile;

constexpr int kWait = 20000;
constexpr const char* kCatalogue = "/usr/share/libglabels-3.0/templates";
constexpr const char* kSheet = "Igepa EA-1050x370";  // 2 x 8 labels of 105 x 37 mm

// Field numbers of the selection screen that these tests fill.
enum Field { kTemplate = 2, kOutputKind = 12, kLabelsPerPage = 15 };

struct Language {
  const char* code;
  const char* dateLabel;
  const char* confirmation;
};
const Language kCatalan{"CAT", "Data de les cartes", "Imprimeixo la tramesa?"};
const Language kSpanish{"SPA", "Fecha de las cartas", "Imprimo la remesa?"};
const Language kAranese{"OCI", "Data des letres", "Imprimisqui mandat?"};

// The text of a message window as one line: frame characters and line ends dropped,
// runs of blanks as one.
std::string WindowText(const std::string& screen) {
  std::string text;
  size_t i = 0;
  while (i < screen.size()) {
    const unsigned char c = static_cast<unsigned char>(screen[i]);
    // U+2500 .. U+257F, the box drawing characters, are E2 94 xx and E2 95 xx.
    if (c == 0xE2 && i + 2 < screen.size() &&
        (static_cast<unsigned char>(screen[i + 1]) == 0x94 ||
         static_cast<unsigned char>(screen[i + 1]) == 0x95)) {
      text += ' ';
      i += 3;
      continue;
    }
    text += (c == '\n') ? ' ' : screen[i];
    ++i;
  }
  return std::regex_replace(text, std::regex(" +"), " ");
}

class PrintEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    struct stat st;
    if (::stat(kCatalogue, &st) != 0) GTEST_SKIP() << "the package glabels-data is not installed";
  }

  // A fresh installation for the language, the terminal's settings changed as given
  // ("Full=", "Sortida=", ... lines of the demo's OrvaTerm.ini).
  void Install(const Language& language, const std::map<std::string, std::string>& settings = {}) {
    session_.reset();
    dir_ = std::make_unique<TempDir>();
    root_ = dir_->path();
    language_ = language;
    ASSERT_EQ(std::system(("python3 '" + std::string(ZUR_SOURCE_DIR) + "/demo/layout.py' '" +
                           root_ + "' --date 20260315 --language " + language.code)
                              .c_str()),
              0);
    const std::string data = std::string(ZUR_SOURCE_DIR) + "/tests/e2e/data/";
    const std::string zurdata = std::string(ZUR_ZURDATA) + " --root '" + root_ + "' ";
    ASSERT_EQ(std::system((zurdata + "init >/dev/null").c_str()), 0);
    for (const char* kind : {"texts", "properties", "owners", "receipts"}) {
      ASSERT_EQ(std::system((zurdata + "import " + kind + " '" + data + kind + ".csv' >/dev/null")
                                .c_str()),
                0);
    }
    std::string terminal = ReadFile(root_ + "TMP/OrvaTerm.ini").value_or("");
    for (const auto& [key, value] : settings) {
      const std::regex line("\r\n" + key + "=[^\r]*\r\n");
      ASSERT_TRUE(std::regex_search(terminal, line)) << key;
      terminal = std::regex_replace(terminal, line, "\r\n" + key + "=" + value + "\r\n",
                                    std::regex_constants::format_first_only);
    }
    WriteFile(root_ + "TMP/OrvaTerm.ini", terminal);
    WriteFile(root_ + "bin/zurprint",
              "#!/bin/sh\n"
              "n=$(cat \"${ZURTMP}count\" 2>/dev/null || echo 0)\n"
              "n=$((n + 1))\n"
              "echo $n > \"${ZURTMP}count\"\n"
              "cp \"${ZURTMP}zurprint.tmp\" \"${ZURTMP}spool-$n.tmp\" || exit 2\n"
              "echo \"${ZURLABELS-none}\" > \"${ZURTMP}labels-$n.txt\"\n"
              "exec '" + std::string(ZUR_ZURPRINT) + "'\n");
    ::chmod((root_ + "bin/zurprint").c_str(), 0755);
  }

  void Start(const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    TmuxOptions options;
    options.command = {ZUR_PLECAVUN};
    options.environment = {{"ZURROOT", root_},
                           {"ZUREXE", root_ + "bin/"},
                           {"ZURTMP", root_ + "TMP/"},
                           {"ZURTODAY", "2026-03-15"},
                           {"ZURDB", ""},
                           {"ZURLABELS", ""}};
    options.environment.insert(options.environment.end(), environment.begin(), environment.end());
    options.workingDirectory = root_;
    session_ = std::make_unique<TmuxSession>(options);
    ASSERT_TRUE(session_->Started()) << session_->Error();
    ASSERT_TRUE(session_->WaitForText(language_.dateLabel, kWait)) << session_->LastScreen();
  }

  // Walks the fifteen fields with Enter, typing the entries given (a text field cleared
  // first), confirms the batch and returns the notice that follows, as one line; the
  // notice is put away again.
  std::string Batch(const std::map<int, std::string>& entries) {
    std::vector<std::string> keys;
    for (int f = 1; f <= 15; ++f) {
      auto it = entries.find(f);
      if (it != entries.end()) {
        if (f != kOutputKind) keys.push_back("C-y");
        session_->SendKeys(keys);
        keys.clear();
        session_->SendText(it->second);
      }
      keys.push_back("Enter");
    }
    session_->SendKeys(keys);
    EXPECT_TRUE(session_->WaitForText(language_.confirmation, kWait)) << session_->LastScreen();
    session_->SendKeys({"Enter"});
    // The notice ends the program's line with the module's frame around it.
    EXPECT_TRUE(session_->WaitFor(
        [](const std::string& screen) {
          const std::string text = WindowText(screen);
          return std::regex_search(text, std::regex("IMPRIMIR: |IMPRESSI|IMPRESI")) &&
                 screen.find("Propietaris llegits") == std::string::npos &&
                 screen.find("Propietarios le") == std::string::npos &&
                 screen.find("Proprietaris legidi") == std::string::npos;
        },
        kWait))
        << session_->LastScreen();
    const std::string notice = WindowText(session_->LastScreen());
    session_->SendKeys({"Enter"});
    EXPECT_TRUE(session_->WaitFor(
        [&](const std::string& screen) {
          return screen.find(language_.dateLabel) != std::string::npos &&
                 WindowText(screen).find(" IMPRIMIR: ") == std::string::npos;
        },
        kWait))
        << session_->LastScreen();
    return notice;
  }

  void Leave() {
    session_->SendKeys({"Escape"});
    const std::optional<int> code = session_->WaitForExit(kWait);
    ASSERT_TRUE(code.has_value()) << session_->LastScreen();
    EXPECT_EQ(*code, 0);
  }

  // The work folder's batch files, sorted by name.
  std::vector<std::string> BatchFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(root_ + "TMP")) {
      const std::string name = e.path().filename().string();
      if (std::regex_match(name, std::regex("zurprint-[0-9]{8}-[0-9]{6}-.*\\.(pdf|txt)"))) {
        names.push_back(name);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string Copy(const std::string& what, int n) const {
    return ReadFile(root_ + "TMP/" + what + "-" + std::to_string(n) + "." +
                    (what == "spool" ? "tmp" : "txt"))
        .value_or("<none>");
  }

  std::string Golden(const std::string& name) const {
    return ReadFile(std::string(ZUR_SOURCE_DIR) + "/tests/e2e/golden/" + name).value_or("<none>");
  }

  std::unique_ptr<TempDir> dir_;
  std::string root_;
  Language language_ = kCatalan;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(PrintEndToEnd, ALabelBatchGoesOnTheNamedSheet) {
  Install(kCatalan);  // the demo names the sheet
  Start();
  const std::string notice = Batch({{kOutputKind, "E"}});
  Leave();
  // The module's spool is what it always was; the print program learns the geometry from
  // its environment.
  EXPECT_EQ(Copy("spool", 1), Golden("labels-default.spool"));
  EXPECT_EQ(Copy("labels", 1), "45,9,16\n");
  const std::vector<std::string> files = BatchFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NE(files[0].find("-labels.pdf"), std::string::npos) << files[0];
  const std::string pdf = root_ + "TMP/" + files[0];
  EXPECT_NE(notice.find("TRAMESA ENVIADA A IMPRIMIR: "), std::string::npos) << notice;
  EXPECT_TRUE(std::regex_search(notice, std::regex("IMPRIMIR: [0-9]+ ETIQUETES, 1 FULL " +
                                                   std::string(kSheet) + " A ")))
      << notice;
  ASSERT_EQ(pdf_reading::PageCount(pdf), 1);
  // The first label's reference in the first cell, 1.5 mm inside it; the second one's in
  // the cell to its right.
  constexpr double kMm = 72.0 / 25.4;
  for (const pdf_reading::Word& w : pdf_reading::PageWords(pdf, 1)) {
    if (w.text == "H001001") {
      EXPECT_NEAR(w.yMin, 2 * kMm, 0.5 * kMm);
      EXPECT_LT(w.xMax, 105 * kMm - 1.5 * kMm);
    }
    if (w.text == "H001003") {
      EXPECT_GT(w.xMin, 105 * kMm + 1.5 * kMm);
    }
  }
}

TEST_F(PrintEndToEnd, AMismatchIsRefusedInTheSessionsLanguage) {
  struct Case {
    Language language;
    std::string notice;
  } cases[] = {
      {kCatalan,
       "EL PROGRAMA D'IMPRESSIÓ HA FALLAT: LA TRAMESA TÉ 14 ETIQUETES PER PÀGINA I EL FULL " +
           std::string(kSheet) + " EN TÉ 16 (2 x 8): POSEU-HI 16 ETIQUETES PER PÀGINA"},
      {kSpanish,
       "EL PROGRAMA DE IMPRESIÓN HA FALLADO: LA REMESA TIENE 14 ETIQUETAS POR PÁGINA Y LA HOJA " +
           std::string(kSheet) + " TIENE 16 (2 x 8): PONGA 16 ETIQUETAS POR PÁGINA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language.code);
    Install(c.language);
    Start();
    const std::string notice = Batch({{kOutputKind, "E"}, {kLabelsPerPage, "14"}});
    Leave();
    EXPECT_NE(notice.find(c.notice), std::string::npos) << notice;
    EXPECT_EQ(Copy("labels", 1), "45,9,14\n");
    EXPECT_TRUE(BatchFiles().empty()) << BatchFiles()[0];
  }
}

TEST_F(PrintEndToEnd, TwoBatchesAreKeptAsTwoFiles) {
  Install(kCatalan);
  Start();
  const std::string letters = Batch({{kTemplate, "RECORDA"}});
  const std::string labels = Batch({{kOutputKind, "E"}});
  Leave();
  EXPECT_TRUE(std::regex_search(letters, std::regex("IMPRIMIR: [0-9]+ CARTES, [0-9]+ PÀGINES A ")))
      << letters;
  EXPECT_EQ(Copy("spool", 1), Golden("letters-default.spool"));
  EXPECT_EQ(Copy("labels", 1), "none\n");
  EXPECT_EQ(Copy("spool", 2), Golden("labels-default.spool"));
  std::string lettersFile, labelsFile;
  for (const std::string& f : BatchFiles()) {
    if (f.find("-RECORDA.pdf") != std::string::npos) lettersFile = f;
    if (f.find("-labels.pdf") != std::string::npos) labelsFile = f;
  }
  EXPECT_EQ(BatchFiles().size(), 2u);
  ASSERT_FALSE(lettersFile.empty());
  ASSERT_FALSE(labelsFile.empty());
  // Each notice names its own file.
  EXPECT_NE(letters.find("/TMP/" + lettersFile), std::string::npos) << letters;
  EXPECT_NE(labels.find("/TMP/" + labelsFile), std::string::npos) << labels;
  EXPECT_GE(pdf_reading::PageCount(root_ + "TMP/" + lettersFile), 1);
  EXPECT_EQ(pdf_reading::PageCount(root_ + "TMP/" + labelsFile), 1);
  // zurprint.pdf is the newest: the labels.
  EXPECT_NE(std::filesystem::read_symlink(root_ + "TMP/zurprint.pdf").string().find("-labels.pdf"),
            std::string::npos);
}

TEST_F(PrintEndToEnd, TheNoticeInAranese) {
  Install(kAranese, {{"Full", ""}});
  Start();
  const std::string letters = Batch({{kTemplate, "RECORDA"}});
  const std::string labels = Batch({{kOutputKind, "E"}});
  Leave();
  EXPECT_TRUE(std::regex_search(
      letters, std::regex("MANDAT ENVIAT A IMPRIMIR: [0-9]+ LETRES, [0-9]+ PAGINES EN /.*/TMP/"
                          "zurprint-[0-9]{8}-[0-9]{6}-RECORDA\\.pdf")))
      << letters;
  EXPECT_TRUE(std::regex_search(
      labels, std::regex("MANDAT ENVIAT A IMPRIMIR: [0-9]+ ETIQUETES, 1 PAGINA EN /.*-labels\\.pdf ?; "
                         "CAP FUELHA D'ETIQUETES TRIADA \\(OrvaTerm\\.ini \\[Etiquetes\\] Full\\): "
                         "ETIQUETES EN PAGINES PLANES")))
      << labels;
  EXPECT_EQ(letters.find("pages"), std::string::npos) << letters;
  EXPECT_EQ(letters.find("zurprint:"), std::string::npos) << letters;
}

TEST_F(PrintEndToEnd, BatchesGoThroughAPrintQueue) {
  const std::optional<testing_support::TestCups> cups = testing_support::TestCupsServer();
  if (!cups) GTEST_SKIP() << testing_support::kNoTestCups;
  Install(kCatalan, {{"Sortida", cups->queue}});
  Start({{"CUPS_SERVER", cups->server}});
  const std::string letters = Batch({{kTemplate, "RECORDA"}});
  const std::string labels = Batch({{kOutputKind, "E"}});
  Leave();
  // The device line names the queue; the spools are the golden ones but for that line.
  const auto withDevice = [&](std::string spool) {
    return "DEVICE" + cups->queue + spool.substr(std::string("DEVICE").size());
  };
  EXPECT_EQ(Copy("spool", 1), withDevice(Golden("letters-default.spool")));
  EXPECT_EQ(Copy("spool", 2), withDevice(Golden("labels-default.spool")));
  struct Printed {
    const std::string& notice;
    std::vector<std::string> words;
    int pages;  // 0: as the batch file kept
  } printed[] = {
      {letters, {"Benvolgut propietari", "Referència: H001001"}, 0},
      {labels, {"H001001", "H001003", "Anna Serra Pujol"}, 1},
  };
  for (const Printed& p : printed) {
    EXPECT_NE(p.notice.find(" A LA CUA D'IMPRESSIÓ " + cups->queue + " (TREBALL " + cups->queue +
                            "-"),
              std::string::npos)
        << p.notice;
    const long job = testing_support::JobNumber(p.notice, cups->queue);
    ASSERT_GT(job, 0) << p.notice;
    const std::string pdf = testing_support::WaitForJobPdf(*cups, job, 60000);
    ASSERT_FALSE(pdf.empty()) << "no PDF of job " << job << " in " << cups->folder;
    const std::string text = pdf_reading::RunCommand("pdftotext -layout '" + pdf + "' -").output;
    for (const std::string& w : p.words) {
      EXPECT_NE(text.find(w), std::string::npos) << w << " not in\n" << text;
    }
    if (p.pages > 0) {
      EXPECT_EQ(pdf_reading::PageCount(pdf), p.pages);
    }
  }
  // Each batch is kept in the work folder as well.
  EXPECT_EQ(BatchFiles().size(), 2u);
}

}  // namespace
