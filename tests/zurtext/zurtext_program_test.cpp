// zurtext itself on the demo installation (laid out by demo/layout.py, its records
// loaded with the data tool): import refusals that leave the template as it was,
// export and import through files, the checker's verdict on the demo, and the preview
// of an owner's letter compared with the letter the module prints in a real batch.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux.h"
#include "tests/zurtext/demo_installation.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::TmuxOptions;
using testing_support::TmuxSession;
using testing_support::WriteFile;

const std::string kSource = ZUR_SOURCE_DIR;

struct Result {
  int code = -1;
  std::string out, err;
};

// The demo installation in a folder of its own: templates, settings and records.
class DemoInstallation {
 public:
  DemoInstallation() {
    root_ = dir_.path();
    zurtext_test::MakeDemoInstallation(root_);
  }
  const std::string& root() const { return root_; }
  std::string Template(const std::string& name) const { return root_ + "TEXTOS/" + name + ".txt"; }

  // Runs zurtext with the arguments in the session of this installation (and TMPDIR
  // when given).
  Result Run(const std::string& args, const std::string& tmpdir = "") const {
    const std::string out = dir_ / ".out", err = dir_ / ".err";
    std::string command = "env -u ZURDB ZURROOT='" + root_ + "' ZURTMP='" + root_ + "TMP/' ";
    if (!tmpdir.empty()) command += "TMPDIR='" + tmpdir + "' ";
    command += std::string(ZURTEXT_PROGRAM) + " " + args + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFile(out).value_or("");
    r.err = ReadFile(err).value_or("");
    return r;
  }

 private:
  TempDir dir_;
  std::string root_;
};

ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The pages of a text rendering: a form feed begins each page after the first.
std::vector<std::string> Pages(const std::string& text) {
  std::vector<std::string> pages;
  std::stringstream in(text);
  std::string page;
  while (std::getline(in, page, '\f')) pages.push_back(page);
  return pages;
}

TEST(ZurtextProgram, ImportRefusalsLeaveTheTemplateByteIdentical) {
  DemoInstallation demo;
  const std::string target = demo.Template("RECORDA");
  // The bytes, the inode and the folder listing are all taken so that a refusal which rewrote
  // identical bytes, renamed a new file over the old one or left a stray file behind is still
  // caught.
  const std::string before = *ReadFile(target);
  const ino_t inode = Inode(target);
  const std::set<std::string> listing = Listing(demo.root() + "TEXTOS");
  TempDir files;
  struct Case {
    const char* name;
    std::string readable;
    std::vector<std::string> err;  // parts of standard error
  } cases[] = {
      {"not UTF-8", "⌂P66\nBenvolgut propietari,\nla carta \xe9s llesta.\n",
       {"RECORDA.txt:3:10: not UTF-8", "--from-encoding"}},
      {"outside code page 850", "⌂P66\nImport total: 12 \xe2\x82\xac \xe2\x89\x88 12,00\n",
       {"RECORDA.txt:2:20: ≈ (U+2248) is not a character of code page 850"}},
      {"a coded line that cannot be coded", "⌂C\nⒸBé\nⒸÇa no\n",
       {"RECORDA.txt:3:1: this line cannot be coded"}},
  };
  // Every case writes a file named RECORDA.txt, so each import aims at the RECORDA template.
  // Positions count characters, not bytes: in case two, "Import total: 12 " is 17 characters, € is
  // the 18th though three bytes long, and ≈ lands on column 20.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = files / "RECORDA.txt";
    WriteFile(file, c.readable);
    const Result r = demo.Run("import '" + file + "'");
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    for (const std::string& part : c.err) EXPECT_TRUE(Contains(r.err, part)) << r.err;
    EXPECT_TRUE(Contains(r.err, "nothing imported")) << r.err;
    EXPECT_EQ(ReadFile(target), before);
    EXPECT_EQ(Inode(target), inode);
    EXPECT_EQ(Listing(demo.root() + "TEXTOS"), listing);
  }

  // Several files: one bad one and nothing is written, the good one's template neither.
  const std::string good = files / "CONVOCA.txt", bad = files / "RECORDA.txt";
  WriteFile(good, "Una convocatòria nova.\n");
  WriteFile(bad, "caf\xe9\n");
  const std::string convoca = *ReadFile(demo.Template("CONVOCA"));
  const Result r = demo.Run("import '" + good + "' '" + bad + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.err, bad + ":1:4: not UTF-8")) << r.err;
  EXPECT_EQ(ReadFile(demo.Template("CONVOCA")), convoca);
  EXPECT_EQ(ReadFile(target), before);
  EXPECT_EQ(Listing(demo.root() + "TEXTOS"), listing);
}

TEST(ZurtextProgram, ExportAndImportThroughFiles) {
  DemoInstallation demo;
  TempDir out;
  // Every template to a folder: the demo's own sources.
  Result r = demo.Run("export --to '" + out.path() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  for (const auto& e : std::filesystem::directory_iterator(kSource + "/demo/root/TEXTOS")) {
    EXPECT_EQ(ReadFile(out / e.path().filename().string()), ReadFile(e.path().string()))
        << e.path();
  }
  // One to standard output.
  r = demo.Run("export CAPCAL");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, *ReadFile(kSource + "/demo/root/TEXTOS/CAPCAL.txt"));
  // Standard output takes one template only: two codes fail, as does an unknown one.
  EXPECT_EQ(demo.Run("export CAPCAL RECORDA").code, 1);
  EXPECT_EQ(demo.Run("export NOEXISTEIX").code, 1);

  // An edited template comes in whole, by a new file renamed over the old one.
  const std::string target = demo.Template("PEU");
  const ino_t inode = Inode(target);
  // The readable form is stored in code page 850 with CRLF line ends, ó becoming 0xa2, as the
  // expected bytes below spell out.
  WriteFile(out / "PEU.txt", "⌂0892  0I\n②Cordialment,\n②ⒷL'administracióⒷ\n");
  r = demo.Run("import '" + out / "PEU.txt" + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(target),
            std::string("\x7f" "0892  0I\r\n\x02" "Cordialment,\r\n\x02\x10L'administraci\xa2\x10\r\n"));
  // A different inode shows the template was replaced by a renamed new file rather than rewritten
  // in place.
  EXPECT_NE(Inode(target), inode);
  // Importing the same again leaves the file alone.
  const ino_t replaced = Inode(target);
  r = demo.Run("import '" + out / "PEU.txt" + "'");
  EXPECT_TRUE(Contains(r.out, "unchanged")) << r.out;
  EXPECT_EQ(Inode(target), replaced);

  // A Latin-1 file of an older office, under a code of its own; a new template.
  WriteFile(out / "nova.txt", "Carta per a @DES1: rebut pendent de pagament, s\xed.\n");
  r = demo.Run("import --from-encoding latin-1 --code NOVA '" + out / "nova.txt" + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(ReadFile(demo.Template("NOVA")),
            std::string("Carta per a @DES1: rebut pendent de pagament, s\xa1.\r\n"));
}

TEST(ZurtextProgram, TheCheckerPassesTheDemoAndNamesTheProblemsOfABrokenTemplate) {
  DemoInstallation demo;
  Result r = demo.Run("check");
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "templates checked, no problems")) << r.out;

  WriteFile(demo.Template("RECORDA"), "Benvolgut @DES1,\r\nRef. @DES0B\r\n@+CAPCALL\r\n");
  r = demo.Run("check RECORDA");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(Contains(r.out, demo.Template("RECORDA") + ":2: @DES0B is no field")) << r.out;
  EXPECT_TRUE(Contains(r.out, demo.Template("RECORDA") + ":3: \"@+CAPCALL\" names the template"))
      << r.out;
  EXPECT_TRUE(Contains(r.out, "zurtext check: 1 template checked, 2 problems in 1 file\n"))
      << r.out;
}

// The preexisting files stand for another session's spool and merge file, one holding a byte that
// is not valid text; the preview gets its own TMPDIR and must leave both folders as they were.
TEST(ZurtextProgram, PreviewLeavesTheSessionsWorkFilesAlone) {
  DemoInstallation demo;
  const std::string work = demo.root() + "TMP/";
  WriteFile(work + "zurprint.tmp", "DEVICE\r\nthe spool of a batch at work\r\n");
  WriteFile(work + "merge.tmp", "\x7fMEM1\r\nsomeone else's letter\xff\r\n");
  const std::set<std::string> listing = Listing(work);
  TempDir tmp;
  // The second argument becomes TMPDIR, the only place the preview may use as work space.
  const Result r = demo.Run("preview RECORDA --owner 1.1", tmp.path());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "Eulàlia Casals Prat")) << r.out;
  EXPECT_EQ(ReadFile(work + "zurprint.tmp"), "DEVICE\r\nthe spool of a batch at work\r\n");
  EXPECT_EQ(ReadFile(work + "merge.tmp"), "\x7fMEM1\r\nsomeone else's letter\xff\r\n");
  EXPECT_EQ(Listing(work), listing);
  // Its own work folder is gone again.
  EXPECT_TRUE(Listing(tmp.path()).empty());
}

TEST(ZurtextProgram, PreviewInAnotherLanguageAndAsAPdf) {
  DemoInstallation demo;
  Result r = demo.Run("preview RECORDA --owner 1.1 --date 2026-05-04 --language SPA");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "4 de mayo de 2026")) << r.out;

  TempDir out;
  r = demo.Run("preview RECORDA --owner 1.1 --pdf '" + out / "carta.pdf" + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Contains(r.out, "1 page written to")) << r.out;
  // rfind at position 0 tests for the prefix; value_or turns a missing file into a failed
  // comparison instead of a throw.
  EXPECT_EQ(ReadFile(out / "carta.pdf").value_or("").rfind("%PDF-", 0), 0u);
}

TEST(ZurtextProgram, PreviewRefusesWhatItCannotShow) {
  DemoInstallation demo;
  TempDir empty;
  // An installation holding one template and no records, used by the last case, which needs a
  // template that exists.
  WriteFile(empty / "TEXTOS/CARTA.txt", "Text\r\n");
  WriteFile(demo.Template("TRENCADA"), "Inici\r\n@+NOEXISTEIX\r\n");
  struct Case {
    std::string args;
    std::string err;
  } cases[] = {
      {"preview RECORDA --owner 9.99", "there is no owner 9.99 in the owners file"},
      {"preview RECORDA --owner 1", "--owner 1: not an owner"},
      {"preview RECORDA --owner 1.x", "not an owner"},
      {"preview NOEXISTEIX --owner 1.1", "there is no template NOEXISTEIX"},
      {"preview TRENCADA --owner 1.1", "the template NOEXISTEIX cannot be opened"},
      {"preview RECORDA --owner 1.1 --date 2026-02-30", "not a day of the form YYYY-MM-DD"},
      {"preview RECORDA --owner 1.1 --language XX", "not one of CAT, SPA, GLG, OCI"},
      {"preview RECORDA --owner 1.1 --pdf \"$(printf 'a\\nPAGE 1.pdf')\"", "control character"},
      {"--root '" + empty / "none" + "' preview RECORDA --owner 1.1", "is not an installation"},
      {"--root '" + empty.path() + "' preview CARTA --owner 1.1", "DADES/FinquesH.dat is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = demo.Run(c.args);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(Contains(r.err, c.err)) << r.err;
    // No refusal may write anything to standard output.
    EXPECT_EQ(r.out, "");
  }
  // Nothing was made in the installation without records.
  EXPECT_EQ(Listing(empty.path()), (std::set<std::string>{"TEXTOS"}));
}

// The module prints a batch of the demo's reminders through the real print program
// as text; the preview of each owner gives that owner's letter, page for page, and
// the previews of the owners in the batch, in order, give the whole batch.
TEST(ZurtextProgram, PreviewIsTheOwnersLetterOfABatchsTextRendering) {
  // The module is driven through a terminal, so without tmux the test cannot run at all.
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  DemoInstallation demo;
  const std::string batch = demo.root() + "batch.txt";
  const std::string settings = demo.root() + "TMP/OrvaTerm.ini";
  std::string ini = *ReadFile(settings);
  // Eight is the length of "Sortida=", so "TXT:" and the batch path go directly after the equals
  // sign, ahead of any value already set there.
  const size_t at = ini.find("Sortida=");
  ASSERT_NE(at, std::string::npos);
  ini.insert(at + 8, "TXT:" + batch);
  WriteFile(settings, ini);

  TmuxOptions options;
  // ZURTODAY fixes the module's date, and ZURDB is set empty for the module, where Run instead
  // removes it for zurtext.
  options.command = {ZUR_PLECAVUN};
  options.environment = {{"ZURROOT", demo.root()},
                         {"ZUREXE", ZUR_ZURPRINT_DIR},
                         {"ZURTMP", demo.root() + "TMP/"},
                         {"ZURTODAY", "2026-03-15"},
                         {"ZURDB", ""}};
  options.workingDirectory = demo.root();
  {
    TmuxSession s(options);
    ASSERT_TRUE(s.Started()) << s.Error();
    ASSERT_TRUE(s.WaitForText("Data de les cartes", 15000)) << s.LastScreen();
    // The keys follow the module's screens as given; each wait gives up after the stated
    // milliseconds and prints the last screen.
    s.SendKeys({"Enter", "C-y"});
    s.SendText("RECORDA");
    s.SendKeys({"F10"});
    ASSERT_TRUE(s.WaitForText("Imprimeixo la tramesa?", 15000)) << s.LastScreen();
    s.SendKeys({"Enter"});
    ASSERT_TRUE(s.WaitForText("TRAMESA ENVIADA A IMPRIMIR", 30000)) << s.LastScreen();
    s.SendKeys({"Enter"});
    // Waits until the confirmation is gone and the date prompt is back, so Escape reaches the main
    // screen rather than the message.
    ASSERT_TRUE(s.WaitFor([](const std::string& screen) {
      return screen.find("TRAMESA ENVIADA") == std::string::npos &&
             screen.find("Data de les cartes") != std::string::npos;
    })) << s.LastScreen();
    s.SendKeys({"Escape"});
    EXPECT_EQ(s.WaitForExit(15000), 0) << s.LastScreen();
  }
  // Pages splits on form feeds; a batch missing or unreadable yields no pages and fails the next
  // check.
  const std::vector<std::string> pages = Pages(ReadFile(batch).value_or(""));
  ASSERT_GT(pages.size(), 3u);

  // Owners in key order, as the batch walks them.
  std::ifstream owners(kSource + "/demo/data/owners.csv");
  std::string row;
  // Drops the CSV header row.
  std::getline(owners, row);
  size_t next = 0;
  int letters = 0;
  while (std::getline(owners, row)) {
    // comma is the second comma, so the key joins the first two columns: a row starting "1,1,"
    // gives owner "1.1".
    const size_t comma = row.find(',', row.find(',') + 1);
    const std::string owner = row.substr(0, row.find(',')) + "." +
                              row.substr(row.find(',') + 1, comma - row.find(',') - 1);
    SCOPED_TRACE(owner);
    const Result r = demo.Run("preview RECORDA --owner " + owner);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> letter = Pages(r.out);
    ASSERT_FALSE(letter.empty());
    // Matching is greedy: an owner whose preview equals the next pages of the batch uses them up,
    // and an owner with no letter in the batch is skipped. The size check keeps std::equal within
    // the batch.
    if (next + letter.size() <= pages.size() &&
        std::equal(letter.begin(), letter.end(), pages.begin() + static_cast<long>(next))) {
      next += letter.size();
      ++letters;
    }
  }
  // Every batch page has to be taken up by some preview; otherwise the message shows the first
  // page no owner produced.
  EXPECT_EQ(next, pages.size()) << "the batch's page " << next + 1
                                << " is no owner's preview:\n"
                                << (next < pages.size() ? pages[next] : "");
  // More than three matched letters shows the comparison covered several owners, not a single
  // letter.
  EXPECT_GT(letters, 3);
}

}  // namespace
