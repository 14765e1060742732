// zurdata new-installation and new-terminal, run as an administrator would: what they
// make, read back the way the module reads it, and what they refuse without touching
// anything. The settings writer on its own: every change reads back through the
// module's settings reader.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "session/settings.h"
#include "tests/support/temp_dir.h"
#include "tools/zurdata/setup.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The demo as the build lays it out, in the form the package installs it.
const std::string kShipped = ZUR_BINARY_DIR "/demo";

// Wraps text in single quotes for the shell, turning each embedded quote into '\'' (close, escaped
// quote, reopen). For example, it's becomes 'it'\''s'. This lets Run pass values with spaces,
// commas or semicolons, such as "Finques Puig, SL" or "Vic; Osona", to zurdata as one argument
// each.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Every file under a folder, relative to it, folders marked with a final "/".
std::set<std::string> Entries(const std::string& folder) {
  // A folder that does not exist gives an empty set rather than an exception, because the iterator
  // and increment report through ec. Directory links are listed but not followed, so a link back
  // to its own parent does not loop.
  std::set<std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    entries.insert(fs::relative(it->path(), folder).string() + (it->is_directory() ? "/" : ""));
  }
  return entries;
}

// The lines of a text, sorted: an export comes in key order, not in the file's.
std::multiset<std::string> LinesOf(const std::string& text) {
  std::multiset<std::string> lines;
  // Splits on '\n'. A final line end adds no empty line, because at then equals the size and the
  // loop stops. A blank line in the middle does add one: "x\ny\n" gives {x, y}, while "x\n\ny"
  // gives {"", x, y}.
  for (size_t at = 0; at < text.size();) {
    const size_t nl = text.find('\n', at);
    const size_t end = nl == std::string::npos ? text.size() : nl;
    lines.insert(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Reads through the module's own settings reader, so every check sees a value exactly as the
// module would.
std::string Setting(const std::string& file, const char* section, const char* key) {
  return session::ReadSetting(file, section, key);
}

// Each test gets fresh dir and place folders, so installations from one test never meet another's.
class ZurdataSetup : public ::testing::Test {
 protected:
  struct Result {
    int code;
    std::string out, err;
  };
  // The environment text goes before the program as shell assignments, so "ZURDB=" empties that
  // variable for this one command only. An abnormal exit gives code -1, and an output file that
  // cannot be read gives an empty string.
  Result Run(const std::vector<std::string>& args, const std::string& environment = "") {
    std::string cmd = environment + " " + ZURDATA_PATH;
    for (const std::string& a : args) cmd += " " + Quote(a);
    cmd += " >" + Quote(dir / "out.txt") + " 2>" + Quote(dir / "err.txt");
    const int status = std::system(cmd.c_str());
    return Result{WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                  ReadFile(dir / "out.txt").value_or(""), ReadFile(dir / "err.txt").value_or("")};
  }
  // new-installation with the shipped files of the build and the options given; the
  // name and town it requires are filled in when not given.
  Result NewInstallation(const std::string& folder, const std::vector<std::string>& options = {}) {
    // The shipped files always come from the build's demo. Each required flag is added with a
    // default only when the options lack that exact element.
    std::vector<std::string> args = {"new-installation", folder, "--from", kShipped};
    for (const char* required : {"--name", "--town"}) {
      if (std::find(options.begin(), options.end(), required) == options.end()) {
        args.insert(args.end(), {required, required == std::string("--name") ? "Finques Puig, SL"
                                                                               : "Girona"});
      }
    }
    // The caller's options follow the defaults, so a test that gives its own --name or --town
    // replaces the default rather than adding a second one.
    args.insert(args.end(), options.begin(), options.end());
    return Run(args);
  }

  TempDir dir;  // the command's output files
  TempDir place;  // where the installations go
};

TEST_F(ZurdataSetup, NewInstallationHoldsEverythingTheModuleReads) {
  // The folder does not exist beforehand; new-installation makes it.
  const std::string root = place / "office";
  // Each --address fills the next letterhead line after the name: here Capcalera2 and Capcalera3,
  // as the table below checks.
  Result r = NewInstallation(root, {"--address", "C. Major, 3", "--address", "17001 Girona",
                                    "--language", "SPA", "--output", "TXT:/tmp/out.txt",
                                    "--labels", "Avery L7163", "--date", "20260315"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The command prints the environment for the new installation; both folders end with a slash.
  EXPECT_NE(r.out.find("ZURROOT=" + root + "/ ZURTMP=" + root + "/TMP/"), std::string::npos)
      << r.out;

  // The shipped form, language file, help and templates, byte for byte; the demo's
  // letterhead and terminal are not taken over but written for the office.
  std::set<std::string> shipped = Entries(kShipped + "/root");
  for (const std::string& e : shipped) {
    // Folders, Orva.ini and everything under TMP/ are skipped, because those are written for this
    // office rather than copied. rfind(prefix, 0) == 0 is a starts-with test.
    if (e.back() == '/' || e == "Orva.ini" || e.rfind("TMP/", 0) == 0) continue;
    EXPECT_EQ(ReadFile(root + "/" + e), ReadFile(kShipped + "/root/" + e)) << e;
  }
  const std::set<std::string> made = Entries(root);
  for (const char* e : {"Orva.ini", "TMP/", "TMP/OrvaTerm.ini", "TMP/Sessio.ini", "ddf/",
                        "ddf/Textos.xdf", "ddf/FinquesH.xdf", "ddf/PropietH.xdf", "ddf/CobramH.xdf",
                        "DADES/", "DADES/Textos.dat", "DADES/FinquesH.dat", "DADES/PropietH.dat",
                        "DADES/CobramH.dat"}) {
    // count is 1 exactly when the entry exists in the set.
    EXPECT_EQ(made.count(e), 1u) << e;
  }
  // Nothing of SQLite's work files is left, and nothing but the shipped files and
  // the ones above.
  for (const std::string& e : made) {
    // Every entry must be a shipped file or lie under ddf/ or DADES/. No name may contain "-wal",
    // which catches an SQLite write-ahead log left after closing.
    const bool expected = shipped.count(e) || e.rfind("ddf/", 0) == 0 || e.rfind("DADES/", 0) == 0;
    EXPECT_TRUE(expected) << e;
    EXPECT_EQ(e.find("-wal"), std::string::npos) << e;
  }

  // The letterhead and language, as the module reads them.
  const std::string orva = root + "/Orva.ini";
  const struct {
    const char* key;
    const char* value;
  } letterhead[] = {{"Capcalera1", "Finques Puig, SL"}, {"Capcalera2", "C. Major, 3"},
                    {"Capcalera3", "17001 Girona"},      {"Capcalera4", ""},
                    {"Capcalera7", ""},                  {"Capcalera8", "Girona"},
                    {"Idioma", "SPA"},                   {"DatOrdre", "DMA"}};
  for (const auto& l : letterhead) EXPECT_EQ(Setting(orva, "Usuari", l.key), l.value) << l.key;

  // The first terminal: its settings, and its own folder named for the calculator.
  const std::string terminal = root + "/TMP/OrvaTerm.ini";
  // The terminal gets --date, --output and --labels, but Idioma stays empty because --language
  // went to Orva.ini. Primera is 1 although it was never given.
  EXPECT_EQ(Setting(terminal, "Sistema", "Data"), "20260315");
  EXPECT_EQ(Setting(terminal, "Sistema", "Sortida"), "TXT:/tmp/out.txt");
  EXPECT_EQ(Setting(terminal, "Sistema", "Idioma"), "");
  EXPECT_EQ(Setting(terminal, "Etiquetes", "Full"), "Avery L7163");
  EXPECT_EQ(Setting(terminal, "Etiquetes", "Primera"), "1");
  // Settings that no option covers come over from the shipped terminal file.
  EXPECT_EQ(Setting(terminal, "Pantalla", "Seleccio"),
            Setting(kShipped + "/root/TMP/OrvaTerm.ini", "Pantalla", "Seleccio"));
  // The session's terminal folder is the installation's TMP folder, with its trailing slash.
  EXPECT_EQ(Setting(root + "/TMP/Sessio.ini", "Terminal", "Dir"), root + "/TMP/");
  EXPECT_EQ(Setting(root + "/TMP/Sessio.ini", "Menu", "NomMenu"), "PLECAVUN");

  // The starter templates' records, so that they can be chosen on the screen.
  r = Run({"--root", root, "export", "texts"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LinesOf(r.out), LinesOf(ReadFile(kShipped + "/data/texts.csv").value_or("")));
  r = Run({"--root", root, "stat", "owners"});
  // The trailing "\n" keeps a count such as 0 from matching the start of a larger number.
  EXPECT_NE(r.out.find("records: 0\n"), std::string::npos) << r.out;
}

// Nothing listens on port 1, and connect_timeout bounds the wait, so if new-installation used
// ZURDB it would fail. Succeeding shows the record files were made as SQLite files.
TEST_F(ZurdataSetup, RecordFilesAreSqliteFilesWhateverZurdbSays) {
  const std::string root = place / "office";
  // Nothing listens on port 1: a database would be refused at once.
  Result r = Run({"new-installation", root, "--from", kShipped, "--name", "N", "--town", "T"},
                 "ZURDB=postgresql://zur@127.0.0.1:1/zur?connect_timeout=5");
  ASSERT_EQ(r.code, 0) << r.err;
  // "ZURDB=" sets the variable to empty for the export, so the installation's own SQLite files are
  // read.
  r = Run({"--root", root, "export", "texts"}, "ZURDB=");
  EXPECT_EQ(LinesOf(r.out), LinesOf(ReadFile(kShipped + "/data/texts.csv").value_or("")))
      << r.err;
}

TEST_F(ZurdataSetup, LetterheadTextsAreKeptAsTypedOrRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    // A null key marks a case that must be refused; value is then a piece of the expected error
    // text.
    const char* key;      // Orva.ini [Usuari] key to read back; nullptr for a refusal
    std::string value;    // read back as code page 850, or part of the reason
  } cases[] = {
      {"accented letters", {"--name", "Administració Gómez"}, "Capcalera1",
       "Administraci\xa2 G\xa2mez"},
      {"35 characters", {"--name", std::string(35, 'x')}, "Capcalera1", std::string(35, 'x')},
      {"quotes kept", {"--name", "\"Cal Puig\""}, "Capcalera1", "\"Cal Puig\""},
      {"six address lines",
       {"--address", "a2", "--address", "a3", "--address", "a4", "--address", "a5", "--address",
        "a6", "--address", "a7"},
       "Capcalera7", "a7"},
      {"36 characters", {"--name", std::string(36, 'x')}, nullptr, "longer than 35 characters"},
      {"a semicolon", {"--town", "Vic; Osona"}, nullptr, "\";\""},
      {"a character code page 850 lacks", {"--name", "Finques \xe2\x9c\x93"}, nullptr,
       "code page 850 lacks"},
      {"a control character", {"--address", "a\tb"}, nullptr, "control character"},
      {"seven address lines",
       {"--address", "1", "--address", "2", "--address", "3", "--address", "4", "--address", "5",
        "--address", "6", "--address", "7"},
       nullptr, "at most 6 lines"},
      {"an unknown language", {"--language", "ENG"}, nullptr, "CAT, SPA, GLG, OCI"},
      {"a day that does not exist", {"--date", "20260230"}, nullptr, "YYYYMMDD"},
      {"a date of another form", {"--date", "15/03/2026"}, nullptr, "YYYYMMDD"},
      {"a sheet name with a semicolon", {"--labels", "A;B"}, nullptr, "--labels"},
  };
  // Each case gets its own folder (office1, office2, …), so the no-folder check after a refusal
  // cannot be fooled by an earlier case's installation.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = place / ("office" + std::to_string(++n));
    Result r = NewInstallation(root, c.options);
    if (c.key != nullptr) {
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(Setting(root + "/Orva.ini", "Usuari", c.key), c.value);
    } else {
      // A refusal must exit with 1, name the reason on stderr and leave no target folder at all.
      EXPECT_EQ(r.code, 1);
      EXPECT_NE(r.err.find(c.value), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(root));
    }
  }
}

TEST_F(ZurdataSetup, NothingIsEverMadeOverWhatIsThere) {
  struct Case {
    const char* name;
    // The "installation" value is also used: it makes a complete installation in the folder first.
    std::string prepare;  // "", "empty", "file", "user", "link"
    bool missingShippedFiles;
    int code;
    const char* reason;
  } cases[] = {
      {"a new folder", "", false, 0, ""},
      {"an empty folder", "empty", false, 0, ""},
      {"a folder with files", "user", false, 1, "is not empty"},
      {"an earlier installation", "installation", false, 1, "is not empty"},
      {"a file", "file", false, 1, "exists and is not a folder"},
      {"a link to a folder", "link", false, 1, "exists and is not a folder"},
      {"shipped files missing", "", true, 1, "give their folder with --from"},
  };
  // Both commands must refuse the same targets for the same reasons.
  for (const char* command : {"new-installation", "new-terminal"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command) + ": " + c.name);
      // A fresh parent per case, so the before/after snapshot of the parent covers the target and
      // anything that might be left beside it.
      TempDir parent;
      const std::string folder = parent / "target";
      const std::string keep = "the administrator's own notes\n";
      if (c.prepare == "empty") fs::create_directory(folder);
      if (c.prepare == "user") WriteFile(folder + "/notes.txt", keep);
      if (c.prepare == "file") WriteFile(folder, keep);
      // The link points at the parent itself; Entries lists it without following it.
      if (c.prepare == "link") fs::create_directory_symlink(parent.path(), folder);
      if (c.prepare == "installation") {
        ASSERT_EQ(NewInstallation(folder).code, 0);
      }
      // Taken after preparing, so a refusal must leave exactly this tree.
      const std::set<std::string> before = Entries(parent.path());

      // For the missing-files case, --from names a folder that was never made.
      std::vector<std::string> args = {command, folder, "--from",
                                       c.missingShippedFiles ? parent / "nothing" : kShipped};
      // Only new-installation takes --name and --town; new-terminal is given just the folder and
      // --from.
      if (std::string(command) == "new-installation") {
        args.insert(args.end(), {"--name", "N", "--town", "T"});
      }
      Result r = Run(args);
      EXPECT_EQ(r.code, c.code) << r.out << r.err;
      if (c.code == 0) {
        // new-terminal writes OrvaTerm.ini in the folder itself, while new-installation puts it
        // under TMP/.
        EXPECT_TRUE(fs::is_regular_file(folder + "/" +
                                        (std::string(command) == "new-terminal"
                                             ? "OrvaTerm.ini"
                                             : "TMP/OrvaTerm.ini")));
      } else {
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // Everything as it was: no file touched, no work folder left beside.
        EXPECT_EQ(Entries(parent.path()), before);
      }
      // The administrator's file keeps its bytes whatever the outcome.
      if (c.prepare == "user") {
        EXPECT_EQ(ReadFile(folder + "/notes.txt"), keep);
      }
      if (c.prepare == "file") {
        EXPECT_EQ(ReadFile(folder), keep);
      }
      // No entry starting with ".zurdata" may remain beside the target, whether the run succeeded
      // or not.
      for (const auto& e : fs::directory_iterator(parent.path())) {
        EXPECT_EQ(e.path().filename().string().rfind(".zurdata", 0), std::string::npos);
      }
    }
  }
}

TEST_F(ZurdataSetup, NewTerminalWritesItsTwoSettingsFiles) {
  const std::string folder = place / "terminals/anna";
  // --root names the installation this terminal belongs to and becomes its ZURROOT; the terminal
  // folder becomes ZURTMP.
  Result r = Run({"--root", place / "office/", "new-terminal", folder, "--from", kShipped,
                  "--language", "OCI", "--output", "PDF:/srv/out/anna.pdf", "--labels",
                  "Apli 01277"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("ZURROOT=" + place / "office/ ZURTMP=" + folder + "/"), std::string::npos)
      << r.out;
  // A terminal gets only these two files, and none of the installation's.
  EXPECT_EQ(Entries(folder), (std::set<std::string>{"OrvaTerm.ini", "Sessio.ini"}));
  const std::string terminal = folder + "/OrvaTerm.ini";
  EXPECT_EQ(Setting(terminal, "Sistema", "Idioma"), "OCI");
  EXPECT_EQ(Setting(terminal, "Sistema", "Sortida"), "PDF:/srv/out/anna.pdf");
  // Data stays empty because no --date was given; Idioma is set here because a terminal has no
  // Orva.ini.
  EXPECT_EQ(Setting(terminal, "Sistema", "Data"), "");
  EXPECT_EQ(Setting(terminal, "Etiquetes", "Full"), "Apli 01277");
  EXPECT_EQ(Setting(folder + "/Sessio.ini", "Terminal", "Dir"), folder + "/");
  // Settings files keep the suite's CR LF line ends.
  const std::string bytes = ReadFile(terminal).value_or("");
  // The line end before and after the key shows that CR LF is kept.
  EXPECT_NE(bytes.find("\r\nIdioma=OCI\r\n"), std::string::npos);
}

TEST(ZurdataSettingsWriter, SetsOneKeyAndKeepsEveryOtherByte) {
  // The model has a comment line, a section header with blanks inside, a key in different case
  // with a trailing comment, and a second section of the same name. These test matching, and that
  // only the first matching section changes.
  const std::string model =
      "; comment\r\n[Pantalla]\r\nSeleccio=1\r\n[ Sistema ]\r\n; Data=in a comment\r\n"
      "data = 20250101 ; old\r\nSortida=\r\n\r\n[Sistema]\r\nData=second section\r\n";
  struct Case {
    const char* name;
    std::string bytes, section, key, value, expected;
  } cases[] = {
      {"a key in its section, compared without regard to case, its line end kept", model,
       "SISTEMA", "Data", "20260315",
       "; comment\r\n[Pantalla]\r\nSeleccio=1\r\n[ Sistema ]\r\n; Data=in a comment\r\n"
       "data =20260315\r\nSortida=\r\n\r\n[Sistema]\r\nData=second section\r\n"},
      {"a missing key goes after the section's last line", model, "Pantalla", "Col1", "x",
       "; comment\r\n[Pantalla]\r\nSeleccio=1\r\nCol1=x\r\n[ Sistema ]\r\n; Data=in a comment\r\n"
       "data = 20250101 ; old\r\nSortida=\r\n\r\n[Sistema]\r\nData=second section\r\n"},
      {"a missing section goes at the end", "[A]\r\nk=1", "Etiquetes", "Full", "Avery L7163",
       "[A]\r\nk=1\r\n[Etiquetes]\r\nFull=Avery L7163\r\n"},
      {"an empty file", "", "S", "k", "v", "[S]\r\nk=v\r\n"},
      {"a file of bare line ends keeps them", "[S]\nk=1\n", "S", "j", "2", "[S]\nk=1\nj=2\n"},
      {"a value in quotes is quoted again", "[S]\r\nk=\r\n", "S", "k", "\"q\"",
       "[S]\r\nk=\"\"q\"\"\r\n"},
      {"an emptied value", "[S]\r\nk=old\r\n", "S", "k", "", "[S]\r\nk=\r\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each written file is also read back through the module's reader, so the writer and the
    // reader must agree on every case.
    const std::string written = zurdata::WithSetting(c.bytes, c.section, c.key, c.value);
    EXPECT_EQ(written, c.expected);
    // And the module reads back what was set.
    WriteFile(dir / "s.ini", written);
    EXPECT_EQ(session::ReadSetting(dir / "s.ini", c.section, c.key), c.value);
  }
}

}  // namespace
