// The Debian package as an administrator gets it: made with cpack from the build tree
// (or, when ZUR_TEST_DEB names one, the package scripts/package.sh built with the
// distribution's flags), unpacked into a clean folder without root rights, its
// control fields and file list read with dpkg-deb, checked by lintian and
// hardening-check, and the programs, the manual pages, the demo and a new office run
// from the unpacked files alone, with an environment that names neither the source
// nor the build tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::TmuxOptions;
using testing_support::TmuxSession;
using testing_support::WriteFile;

using Environment = std::vector<std::pair<std::string, std::string>>;

struct Result {
  int code = -1;  // exit code; -1 when it could not run, was killed or timed out
  std::string out, err;
};

// Runs argv[0] (looked up in PATH) with exactly the environment given, in `cwd`,
// standard input from /dev/null, and collects its output. Killed after timeoutMs.
Result RunCommand(const std::vector<std::string>& argv, const Environment& env,
                  const std::string& cwd = "", int timeoutMs = 120000) {
  Result result;
  TempDir io;
  const std::string outPath = io / "out", errPath = io / "err";
  std::vector<std::string> envText;
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : envText) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return result;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.err = "timed out: " + argv[0];
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(outPath).value_or("");
  result.err = ReadFile(errPath).value_or("");
  return result;
}

// The environment the installed programs run with: the system's folders and the
// unpacked package's bin/, nothing else.
Environment CleanEnvironment(const std::string& root, const std::string& home) {
  return {{"PATH", root + "usr/bin:/usr/bin:/bin"},
          {"HOME", home},
          {"LANG", "C.UTF-8"},
          {"TERM", "dumb"}};
}

Environment With(Environment env, const Environment& more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every regular file under a folder, as paths relative to it.
std::set<std::string> FilesUnder(const std::string& folder) {
  std::set<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file()) files.insert(fs::relative(it->path(), folder).string());
  }
  return files;
}

// The package, made and unpacked once for every test of this file; its folder goes
// when the program ends.
struct Package {
  std::unique_ptr<TempDir> dir;
  std::string deb;    // the .deb file
  std::string root;   // where it was unpacked, ending with "/"
  std::string error;  // why there is no package
  bool distributionBuild = false;  // given by ZUR_TEST_DEB: built with dpkg-buildflags
};

Package& ThePackage() {
  static Package package;
  return package;
}

class InstalledPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
#ifdef ZUR_SANITIZED
    return;
#else
    Package& p = ThePackage();
    if (p.dir != nullptr) return;  // made for an earlier suite of this file
    p.dir = std::make_unique<TempDir>();
    const char* given = std::getenv("ZUR_TEST_DEB");
    if (given != nullptr && *given != '\0') {
      p.deb = given;
      p.distributionBuild = true;
    } else {
      const std::string out = *p.dir / "out";
      Result made = RunCommand(
          {ZUR_CPACK, "-G", "DEB", "--config", ZUR_BINARY_DIR "/CPackConfig.cmake", "-B", out},
          {{"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
           {"HOME", p.dir->path()}},
          ZUR_BINARY_DIR, 240000);
      if (made.code != 0) {
        p.error = "cpack failed:\n" + made.out + made.err;
        return;
      }
      for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() == ".deb") p.deb = entry.path().string();
      }
      if (p.deb.empty()) {
        p.error = "cpack made no .deb in " + out + ":\n" + made.out;
        return;
      }
    }
    p.root = *p.dir / "root/";
    Result unpacked = RunCommand({"dpkg-deb", "-x", p.deb, p.root}, {{"PATH", "/usr/bin:/bin"}});
    if (unpacked.code != 0) p.error = "dpkg-deb -x failed:\n" + unpacked.err;
#endif
  }

  void SetUp() override {
#ifdef ZUR_SANITIZED
    GTEST_SKIP() << "a package of sanitized programs is not what is shipped";
#endif
    if (!ThePackage().error.empty()) FAIL() << ThePackage().error;
    home_ = std::make_unique<TempDir>();
  }

  static const std::string& Deb() {
    return ThePackage().deb;
  }
  static const std::string& Root() {
    return ThePackage().root;
  }
  std::string Bin(const std::string& program) const {
    return Root() + "usr/bin/" + program;
  }
  // The compiled programs of usr/bin (not the scripts), as paths.
  static std::vector<std::string> CompiledPrograms() {
    std::vector<std::string> programs;
    for (const auto& entry : fs::directory_iterator(Root() + "usr/bin")) {
      const std::string head = ReadFile(entry.path().string()).value_or("").substr(0, 4);
      if (head == "\x7f" "ELF") programs.push_back(entry.path().string());
    }
    std::sort(programs.begin(), programs.end());
    return programs;
  }
  Environment Env() const {
    return CleanEnvironment(Root(), home_->path());
  }

  std::string Field(const std::string& name) const {
    Result r = RunCommand({"dpkg-deb", "-f", Deb(), name}, Env());
    EXPECT_EQ(r.code, 0) << r.err;
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
  }

  std::unique_ptr<TempDir> home_;
};

TEST_F(InstalledPackage, ControlFieldsNameTheProductAndItsRuntimeLibraries) {
  Result arch = RunCommand({"dpkg", "--print-architecture"}, Env());
  ASSERT_EQ(arch.code, 0) << arch.err;
  while (!arch.out.empty() && arch.out.back() == '\n') arch.out.pop_back();

  struct Case {
    const char* field;
    std::string wanted;
  } exact[] = {
      {"Package", "plecavun"}, {"Version", ZUR_PACKAGE_VERSION}, {"Architecture", arch.out},
      {"Section", "misc"},     {"Priority", "optional"},
  };
  for (const Case& c : exact) EXPECT_EQ(Field(c.field), c.wanted) << c.field;

  const std::string maintainer = Field("Maintainer");
  EXPECT_TRUE(Contains(maintainer, "<") && Contains(maintainer, "@") && maintainer.back() == '>')
      << maintainer;
  const std::vector<std::string> description = Lines(Field("Description"));
  ASSERT_GE(description.size(), 2u);
  EXPECT_TRUE(Contains(description[0], "letters")) << description[0];
  EXPECT_FALSE(Contains(Field("Description"), "\n\n")) << "a blank line ends the field";

  // The libraries the programs link, the font zurprint loads by path and the label sheets
  // it reads.
  const std::string depends = ", " + Field("Depends") + ",";
  for (const char* package : {"libc6", "libstdc++6", "libncursesw6", "libsqlite3-0", "libpq5",
                              "libcairo2", "libcsv3", "libxml2", "fonts-dejavu-core",
                              "glabels-data"}) {
    EXPECT_TRUE(Contains(depends, std::string(", ") + package + " ") ||
                Contains(depends, std::string(", ") + package + ","))
        << package << " missing from: " << depends;
  }
  // Nothing of the build: sanitizer runtimes, test and benchmark libraries, headers; and
  // only the label sheets, never the label program.
  for (const char* stray : {"libasan", "libubsan", "gtest", "benchmark", "-dev", ", glabels ",
                            ", glabels,"}) {
    EXPECT_FALSE(Contains(depends, stray)) << stray << " in: " << depends;
  }
  const std::string recommends = ", " + Field("Recommends") + ",";
  for (const char* package : {"cups-client", "poppler-utils"}) {
    EXPECT_TRUE(Contains(recommends, std::string(", ") + package + ","))
        << package << " missing from: " << recommends;
  }
}

TEST_F(InstalledPackage, HoldsTheProgramsPagesAndDemoAndNothingElse) {
  Result list = RunCommand({"dpkg-deb", "-c", Deb()}, Env());
  ASSERT_EQ(list.code, 0) << list.err;
  std::set<std::string> files;
  std::set<std::string> executables;
  for (const std::string& line : Lines(list.out)) {
    // "-rwxr-xr-x root/root   599112 2026-01-01 10:00 ./usr/bin/plecavun"
    const size_t at = line.find(" ./");
    ASSERT_NE(at, std::string::npos) << line;
    const std::string path = line.substr(at + 3);
    EXPECT_EQ(path.rfind("usr/", 0), 0u) << "outside /usr: " << line;
    EXPECT_TRUE(Contains(line, " root/root ")) << line;
    if (line[0] == '-') {
      files.insert(path);
      if (line[3] == 'x') executables.insert(path);
    } else {
      EXPECT_EQ(line[0], 'd') << "neither a file nor a folder: " << line;
    }
  }

  const std::set<std::string> programs = {"usr/bin/plecavun", "usr/bin/plecavun-demo",
                                          "usr/bin/zurprint", "usr/bin/zurdata",
                                          "usr/bin/zurtext"};
  EXPECT_EQ(executables, programs);
  std::set<std::string> wanted = programs;
  for (const char* page : {"plecavun", "plecavun-demo", "zurprint", "zurdata", "zurtext"}) {
    wanted.insert(std::string("usr/share/man/man1/") + page + ".1.gz");
  }
  wanted.insert("usr/share/man/man5/zurtemplate.5.gz");
  for (const char* kind : {"texts", "properties", "owners", "receipts"}) {
    wanted.insert(std::string("usr/share/plecavun/demo/data/") + kind + ".csv");
  }
  wanted.insert("usr/share/doc/plecavun/copyright");
  wanted.insert("usr/share/doc/plecavun/changelog.gz");
  // The demo installation exactly as the build laid it out.
  const std::set<std::string> layout = FilesUnder(ZUR_BINARY_DIR "/demo/root");
  ASSERT_FALSE(layout.empty());
  for (const std::string& f : layout) wanted.insert("usr/share/plecavun/demo/root/" + f);
  EXPECT_EQ(files, wanted);

  for (const std::string& f : layout) {
    EXPECT_EQ(ReadFile(Root() + "usr/share/plecavun/demo/root/" + f),
              ReadFile(ZUR_BINARY_DIR "/demo/root/" + f))
        << f;
  }
}

TEST_F(InstalledPackage, NothingInstalledPointsIntoTheSourceOrBuildTree) {
  std::vector<std::string> trees = {ZUR_SOURCE_DIR, ZUR_BINARY_DIR};
  // A package built elsewhere: nor into the tree it was built in.
  if (ThePackage().distributionBuild) {
    trees.push_back(fs::path(Deb()).parent_path().parent_path().string());
  }
  for (const std::string& f : FilesUnder(Root())) {
    const std::string bytes = ReadFile(Root() + f).value_or("");
    for (const std::string& tree : trees) {
      EXPECT_FALSE(Contains(bytes, tree)) << f << " names " << tree;
    }
  }
  for (const char* program : {"plecavun", "zurprint", "zurdata", "zurtext"}) {
    Result r = RunCommand({"readelf", "-d", Bin(program)}, Env());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(Contains(r.out, "RPATH") || Contains(r.out, "RUNPATH")) << program << r.out;
    // Every library it needs is one of the system's.
    r = RunCommand({"ldd", Bin(program)}, Env());
    ASSERT_EQ(r.code, 0) << r.err;
    for (const std::string& line : Lines(r.out)) {
      EXPECT_FALSE(Contains(line, "not found")) << program << ":" << line;
      const size_t arrow = line.find("=> ");
      if (arrow == std::string::npos) continue;
      const std::string path = line.substr(arrow + 3);
      EXPECT_TRUE(path.rfind("/lib", 0) == 0 || path.rfind("/usr/lib", 0) == 0)
          << program << ":" << line;
    }
  }
}

TEST_F(InstalledPackage, ProgramsAnswerFromTheUnpackedFiles) {
  const std::string version = ZUR_PACKAGE_VERSION;
  // The demo installation as shipped: enough for the module to get past its check.
  const Environment shippedRoot = {{"ZURROOT", Root() + "usr/share/plecavun/demo/root/"}};
  struct Case {
    const char* program;
    std::vector<std::string> args;
    int code;
    std::vector<std::string> out;  // parts of standard output
    std::vector<std::string> err;  // parts of standard error
    Environment environment = {};  // besides the clean one
  } cases[] = {
      {"zurdata",
       {"--help"},
       0,
       {"import", "export", "property,owner,date,amount,state", "new-installation",
        "new-terminal"},
       {}},
      {"zurdata", {"--version"}, 0, {version + "\n"}, {}},
      {"zurprint", {"--version"}, 0, {"zurprint " + version + "\n"}, {}},
      {"zurprint", {"--help"}, 0, {"DEVICEPDF:path", "DEVICETXT:path", "lp -d"}, {}},
      {"zurtext", {"--help"}, 0, {"export", "import", "check", "preview", "zurtemplate(5)"}, {}},
      {"zurtext", {"--version"}, 0, {"zurtext " + version + "\n"}, {}},
      {"plecavun-demo", {"--help"}, 0, {"Usage: plecavun-demo", "--layout-only"}, {}},
      {"plecavun-demo", {}, 2, {}, {"Usage: plecavun-demo"}},
      {"plecavun-demo", {"--colour", "x"}, 2, {}, {"unknown option --colour"}},
      // On an installation but without a terminal: it says why.
      {"plecavun", {}, 1, {}, {"terminal"}, shippedRoot},
      // Without ZURROOT, in a folder that holds no installation: where it looked and
      // what to do, before the terminal is needed.
      {"plecavun",
       {},
       1,
       {},
       {"no installation in the current folder " + home_->path().substr(
                                                       0, home_->path().size() - 1),
        "ZURROOT is not set", "FORMS/PLECAVUN.ZPN", "zurdata new-installation FOLDER",
        "plecavun-demo FOLDER"}},
      // Help and version without a terminal, and nothing else taken.
      {"plecavun", {"--version"}, 0, {"plecavun " + version + "\n"}, {}},
      {"plecavun",
       {"--help"},
       0,
       {"Usage: plecavun", "ZURROOT", "ZURTMP", "ZUREXE", "ZURDB", "zurdata new-installation",
        "plecavun-demo"},
       {}},
      {"plecavun", {"--colour"}, 2, {}, {"Usage: plecavun [--help | --version]"}},
      {"plecavun", {"--help", "x"}, 2, {}, {"Usage: plecavun [--help | --version]"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {Bin(c.program)};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    Result r = RunCommand(argv, With(Env(), c.environment), home_->path());
    const std::string what = std::string(c.program) + " " + (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(r.code, c.code) << what << "\n" << r.out << r.err;
    for (const std::string& part : c.out)
      EXPECT_TRUE(Contains(r.out, part)) << what << ": " << r.out;
    for (const std::string& part : c.err)
      EXPECT_TRUE(Contains(r.err, part)) << what << ": " << r.err;
    // An answer on one stream only, and no terminal control sequence in it.
    EXPECT_TRUE(c.out.empty() ? r.out.empty() : r.err.empty()) << what << r.out << r.err;
    EXPECT_FALSE(Contains(r.out + r.err, "\x1b")) << what;
  }
}

// The page's source with the escapes for "-" and "\" read, so that it can be searched
// for the words a reader looks for.
std::string PageText(const std::string& source) {
  std::string text;
  for (size_t i = 0; i < source.size(); ++i) {
    if (source.compare(i, 2, "\\-") == 0) {
      text += '-';
      ++i;
    } else if (source.compare(i, 2, "\\e") == 0) {
      text += '\\';
      ++i;
    } else if (source.compare(i, 3, "\\fP") == 0 || source.compare(i, 3, "\\fB") == 0 ||
               source.compare(i, 3, "\\fI") == 0 || source.compare(i, 3, "\\fR") == 0) {
      i += 2;
    } else {
      text += source[i];
    }
  }
  return text;
}

TEST_F(InstalledPackage, ManualPagesRenderWithoutWarningsAndCoverTheirSubjects) {
  struct Case {
    const char* page;
    std::vector<std::string> words;
    const char* section = "1";
  } cases[] = {
      {"plecavun",
       {// The environment.
        "ZURROOT", "ZUREXE", "ZURTMP", "ZURTERM", "TERM", "HTTP_USER_AGENT", "HTTP_ACCEPT",
        "WINDIR", "SYSTEMROOT", "COMSPEC", "ZURTODAY",
        // The settings files and every key the programs read.
        "Sessio.ini", "OrvaTerm.ini", "Orva.ini", "[Menu]", "Titol", "NomMenu", "[Terminal]", "Dir",
        "[Pantalla]", "Seleccio", "Col", "[Sistema]", "Data", "Sortida", "Idioma", "[Usuari]",
        "DecCaracter", "MilCaracter", "DatCaracter", "DatOrdre", "Capcalera1", "Capcalera8",
        // The record files, forms, language, help and templates.
        "DADES/Textos", "DADES/FinquesH", "DADES/PropietH", "DADES/CobramH", "ddf/", ".xdf",
        "FORMS/PLECAVUN.ZPN", "LOCALE/PLECAVUN.LNG", "AJUDA/", ".HLP", "TEXTOS/", "RELPEN", "FECHA",
        "MEM1", "@+", "#+",
        // The work files, exit status and examples.
        "zurprint.tmp", "merge.tmp", "WinPush.tmp", "Browse.tmp", "ZURCALC.TMP", "EXIT STATUS",
        "EXAMPLES", "zurprint (1)",
        // Its options and where an installation comes from.
        "--help", "--version", "zurdata new-installation", "zurdata new-terminal"}},
      {"zurprint",
       {"DEVICE", "PDF:", "TXT:", "lp -d", "zurprint.pdf", "zurprint.txt", "ZURTMP", "ZURTERM",
        "Sessio.ini", "Sortida", "PAGE", "JUS", "DejaVu", "--version", "EXIT STATUS", "EXAMPLES"}},
      {"zurdata",
       {"init", "import", "export", "stat", "--replace", "--root", "ZURROOT",
        "code,description,group", "property,address1,address2,address3",
        "property,owner,name,unit,mail1,mail2,mail3", "property,owner,date,amount,state",
        "DADES/Textos.dat", "ddf/", ".xdf", "--version", "EXIT STATUS", "EXAMPLES",
        // Setting up an office, and every settings key the setup commands write.
        "new-installation", "new-terminal", "--name", "--address", "--town", "--language",
        "--output", "--labels", "--date", "--from", "Orva.ini", "OrvaTerm.ini", "Sessio.ini",
        "Capcalera1", "Capcalera8", "Idioma", "Sortida", "Data", "[Etiquetes]", "Full",
        "Primera"}},
      {"plecavun-demo",
       {"--date", "--language", "--layout-only", "RECORDA", "zurprint.pdf", "EXIT STATUS",
        "EXAMPLES"}},
      {"zurtext",
       {"export", "import", "check", "preview", "--root", "--to", "--code", "--from-encoding",
        "--owner", "--date", "--language", "--receipts", "--pdf", "ZURROOT", "ZURTMP", "TMPDIR",
        "DADES/Textos", "EXIT STATUS", "EXAMPLES", "zurtemplate (5)"}},
      {"zurtemplate",
       {"TEXTOS/", "Directive lines", "Column lines", "Include lines", "Skip lines",
        "Coded lines", "@+", "#+", "MEM1", "MEM8", "FEC0", "FEC1", "FECHA", "FEC3", "FEC4",
        "DES0", "DES5", "NUMREB", "TOTPEN", "RELPEN", "EXAMPLE", "zurtext (1)"},
       "5"},
  };
  for (const Case& c : cases) {
    const std::string page =
        Root() + "usr/share/man/man" + c.section + "/" + c.page + "." + c.section + ".gz";
    Result shown =
        RunCommand({"man", "--warnings", "-l", page},
                   With(Env(), {{"MANPAGER", "cat"}, {"PAGER", "cat"}, {"MANWIDTH", "80"}}));
    EXPECT_EQ(shown.code, 0) << c.page << shown.err;
    EXPECT_EQ(shown.err, "") << c.page;
    EXPECT_TRUE(Contains(shown.out, "NAME")) << c.page << shown.out;
    EXPECT_TRUE(Contains(shown.out, "SYNOPSIS")) << c.page;

    Result source = RunCommand({"gzip", "-dc", page}, Env());
    ASSERT_EQ(source.code, 0) << c.page << source.err;
    ASSERT_FALSE(source.out.empty()) << c.page;
    const std::string plain = *home_ / (std::string(c.page) + "." + c.section);
    WriteFile(plain, source.out);
    Result checked = RunCommand({"groff", "-man", "-ww", "-z", plain}, Env());
    EXPECT_EQ(checked.code, 0) << c.page;
    EXPECT_EQ(checked.err, "") << c.page;

    EXPECT_TRUE(Contains(Lines(source.out).front(), "\"plecavun " ZUR_PACKAGE_VERSION "\""))
        << c.page << ": " << Lines(source.out).front();

    const std::string text = PageText(source.out);
    for (const std::string& word : c.words) {
      EXPECT_TRUE(Contains(text, word)) << c.page << "(1) does not mention " << word;
    }
  }
}

// The demo laid out by the installed script with the installed data tool.
class InstalledDemo : public InstalledPackage {
 protected:
  Result Demo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {Bin("plecavun-demo")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, Env(), home_->path());
  }

  // The demo files as the package ships them.
  static std::string Shipped(const std::string& relative) {
    return Root() + "usr/share/plecavun/demo/" + relative;
  }
};

TEST_F(InstalledDemo, LaysTheInstallationOutAndLoadsItsRecords) {
  const std::string folder = *home_ / "a/b/demo";
  Result r = Demo({"--layout-only", "--date", "20260315", "--language", "SPA", folder});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, folder + "/TMP/zurprint.pdf")) << r.out;

  // Every shipped file is there, byte for byte, except the terminal settings, where
  // only the date and the language changed; the settings keep their CR LF.
  for (const std::string& f : FilesUnder(Shipped("root"))) {
    if (f == "TMP/OrvaTerm.ini") continue;
    EXPECT_EQ(ReadFile(folder + "/" + f), ReadFile(Shipped("root/" + f))) << f;
  }
  std::string terminal = ReadFile(Shipped("root/TMP/OrvaTerm.ini")).value_or("");
  for (auto [key, value] :
       {std::pair<std::string, std::string>{"Data=", "20260315"}, {"Idioma=", "SPA"}}) {
    const size_t at = terminal.find("\n" + key);
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = terminal.find('\r', at);
    terminal.replace(at + 1 + key.size(), end - at - 1 - key.size(), value);
  }
  EXPECT_EQ(ReadFile(folder + "/TMP/OrvaTerm.ini"), terminal);

  // The record files hold every row of the shipped CSV files.
  for (const char* kind : {"texts", "properties", "owners", "receipts"}) {
    const std::string csv = ReadFile(Shipped(std::string("data/") + kind + ".csv")).value_or("");
    const size_t rows = Lines(csv).size() - 1;
    Result stat = RunCommand({Bin("zurdata"), "--root", folder + "/", "stat", kind}, Env());
    EXPECT_EQ(stat.code, 0) << stat.err;
    EXPECT_TRUE(Contains(stat.out, "records: " + std::to_string(rows) + "\n"))
        << kind << ": " << stat.out;
  }
  // Nothing is left beside the folder.
  std::set<std::string> beside;
  for (const auto& e : fs::directory_iterator(*home_ / "a/b")) {
    beside.insert(e.path().filename().string());
  }
  EXPECT_EQ(beside, std::set<std::string>{"demo"});
}

TEST_F(InstalledDemo, ReplacesOnlyAnEarlierDemoAndRefusesWhatItCannotUse) {
  struct Case {
    const char* name;
    std::string prepare;  // "": nothing there; "empty"; "earlier"; "user"; "file"
    std::vector<std::string> options;
    int code;
    const char* err;  // part of the reason, for a refusal
  } cases[] = {
      {"a new folder", "", {}, 0, ""},
      {"an empty folder", "empty", {}, 0, ""},
      {"an earlier demo", "earlier", {}, 0, ""},
      {"a folder of the user's", "user", {}, 1, "not empty"},
      {"a file", "file", {}, 1, "not a folder"},
      {"a day that does not exist", "", {"--date", "20260230"}, 1, "no such day"},
      {"a date of another form", "", {"--date", "15/03/2026"}, 1, "YYYYMMDD"},
      {"an unknown language", "", {"--language", "ENG"}, 1, "CAT, SPA, GLG, OCI"},
  };
  for (const Case& c : cases) {
    TempDir parent;
    const std::string folder = parent / "demo";
    const std::string keep = "the user's own work\n";
    if (c.prepare == "empty") fs::create_directory(folder);
    if (c.prepare == "user") WriteFile(folder + "/notes.txt", keep);
    if (c.prepare == "file") WriteFile(folder, keep);
    if (c.prepare == "earlier") {
      ASSERT_EQ(Demo({"--layout-only", folder}).code, 0) << c.name;
      WriteFile(folder + "/left-over.txt", keep);
      WriteFile(folder + "/TMP/zurprint.tmp", "DEVICE\r\n");
    }
    std::vector<std::string> args = c.options;
    args.push_back("--layout-only");
    args.push_back(folder);
    Result r = Demo(args);
    EXPECT_EQ(r.code, c.code) << c.name << "\n" << r.out << r.err;
    if (c.code == 0) {
      EXPECT_TRUE(fs::is_regular_file(folder + "/DADES/PropietH.dat")) << c.name;
      EXPECT_TRUE(fs::is_regular_file(folder + "/.plecavun-demo")) << c.name;
      EXPECT_FALSE(fs::exists(folder + "/left-over.txt")) << c.name;
      EXPECT_FALSE(fs::exists(folder + "/TMP/zurprint.tmp")) << c.name;
    } else {
      EXPECT_TRUE(Contains(r.err, c.err)) << c.name << ": " << r.err;
    }
    if (c.prepare == "user") {
      EXPECT_EQ(ReadFile(folder + "/notes.txt"), keep) << c.name;
    }
    if (c.prepare == "file") {
      EXPECT_EQ(ReadFile(folder), keep) << c.name;
    }
    if (c.code != 0 && c.prepare.empty()) {
      EXPECT_FALSE(fs::exists(folder)) << c.name;
    }
    // No work folder is left beside the target, whatever the outcome.
    for (const auto& e : fs::directory_iterator(parent.path())) {
      EXPECT_EQ(e.path().filename().string(), "demo") << c.name;
    }
  }
}

TEST_F(InstalledDemo, OpensTheModuleWhichPrintsThroughTheInstalledPrintProgram) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string folder = *home_ / "demo";
  TmuxOptions options;
  options.command = {Bin("plecavun-demo"), "--date", "20260315", folder};
  // TERM is the one tmux gives its terminal.
  for (const auto& [name, value] : With(Env(), {{"ZURTODAY", "2026-03-15"}})) {
    if (name != "TERM") options.environment.emplace_back(name, value);
  }
  options.workingDirectory = home_->path();
  TmuxSession s(options);
  ASSERT_TRUE(s.Started()) << s.Error();
  ASSERT_TRUE(s.WaitForText("Cartes i etiquetes als propietaris", 30000)) << s.LastScreen();
  ASSERT_TRUE(s.WaitForText("Data de les cartes")) << s.LastScreen();

  // Reminders of pending receipts: the date as it stands, the template RECORDA, the
  // screen accepted with F10 and the batch confirmed.
  s.SendKeys({"Enter", "C-y"});
  s.SendText("RECORDA");
  s.SendKeys({"F10"});
  ASSERT_TRUE(s.WaitForText("Imprimeixo la tramesa?")) << s.LastScreen();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("TRAMESA ENVIADA A IMPRIMIR", 60000)) << s.LastScreen();
  const std::optional<std::string> pdf = ReadFile(folder + "/TMP/zurprint.pdf");
  ASSERT_TRUE(pdf.has_value());
  EXPECT_EQ(pdf->rfind("%PDF-", 0), 0u);

  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor([](const std::string& screen) {
    return !Contains(screen, "TRAMESA ENVIADA A IMPRIMIR") &&
           Contains(screen, "Data de les cartes");
  })) << s.LastScreen();
  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(20000), 0) << s.LastScreen();
}


// Every lintian warning the package still draws, with the reason it stays. Anything
// else lintian finds, and every error, fails.
const std::map<std::string, std::string>& ExplainedLintianWarnings() {
  static const std::map<std::string, std::string> warnings = {
      {"national-encoding",
       "the demo's language file is code page 850, the encoding the module reads and the "
       "suite's other programs write; the module's files are never UTF-8"},
  };
  return warnings;
}

TEST_F(InstalledPackage, LintianFindsNoErrorAndNoUnexplainedWarning) {
  Result r = RunCommand({"lintian", "--tag-display-limit", "0", Deb()}, Env(), home_->path(),
                        240000);
  ASSERT_NE(r.code, 127) << "lintian is not installed (scripts/install-deps.sh --test)";
  ASSERT_TRUE(r.code == 0 || r.code == 1) << "lintian could not check the package:\n"
                                          << r.out << r.err;
  for (const std::string& line : Lines(r.out)) {
    // "W: plecavun: national-encoding [usr/share/...]"
    if (line.size() < 3 || line[1] != ':') continue;
    const size_t tagAt = line.find(": ", 3);
    const std::string tag =
        tagAt == std::string::npos ? line : line.substr(tagAt + 2, line.find(' ', tagAt + 2) -
                                                                       tagAt - 2);
    if (line[0] == 'E') ADD_FAILURE() << "lintian error: " << line;
    if (line[0] == 'W' && ExplainedLintianWarnings().count(tag) == 0) {
      ADD_FAILURE() << "lintian warning without a reason to keep it: " << line;
    }
  }
}

TEST_F(InstalledPackage, ProgramsCarryTheDistributionsHardening) {
  if (!ThePackage().distributionBuild) {
    GTEST_SKIP() << "the package of the build tree is not built with dpkg-buildflags; "
                    "scripts/test.sh checks the one scripts/package.sh builds (ZUR_TEST_DEB)";
  }
  // What this system's dpkg-buildflags asks for with all hardening on is what the
  // programs must show: control-flow protection only where it adds -fcf-protection.
  Result flags = RunCommand({"dpkg-buildflags", "--get", "CFLAGS"},
                            With(Env(), {{"DEB_BUILD_MAINT_OPTIONS", "hardening=+all"}}));
  ASSERT_EQ(flags.code, 0) << flags.err;
  std::vector<std::string> argv = {"hardening-check"};
  if (!Contains(flags.out, "-fcf-protection")) argv.push_back("--nocfprotection");
  const std::vector<std::string> programs = CompiledPrograms();
  ASSERT_GE(programs.size(), 3u);
  argv.insert(argv.end(), programs.begin(), programs.end());
  Result r = RunCommand(argv, Env());
  ASSERT_NE(r.code, 127) << "hardening-check is not installed (scripts/install-deps.sh --test)";
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  for (const char* feature :
       {"Position Independent Executable: yes", "Stack protected: yes",
        "Fortify Source functions: yes", "Read-only relocations: yes", "Immediate binding: yes"}) {
    size_t count = 0;
    for (const std::string& line : Lines(r.out)) count += Contains(line, feature) ? 1 : 0;
    EXPECT_EQ(count, programs.size()) << feature << "\n" << r.out;
  }
}

// Package names of a Depends field: each group of alternatives ("a (>= 1) | b") as
// its names.
std::vector<std::vector<std::string>> DependencyGroups(const std::string& field) {
  std::vector<std::vector<std::string>> groups;
  std::istringstream in(field);
  for (std::string group; std::getline(in, group, ',');) {
    std::vector<std::string> names;
    std::istringstream alternatives(group);
    for (std::string alternative; std::getline(alternatives, alternative, '|');) {
      const size_t begin = alternative.find_first_not_of(' ');
      if (begin == std::string::npos) continue;
      std::string name = alternative.substr(begin, alternative.find_first_of(" (:", begin) - begin);
      names.push_back(name);
    }
    if (!names.empty()) groups.push_back(names);
  }
  return groups;
}

// The packages that installing `wanted` brings, as this system's installed packages
// say: their Depends and Pre-Depends, followed as apt resolves them (the first
// alternative that is installed; a virtual package through what provides it).
std::set<std::string> InstalledClosure(const std::vector<std::string>& wanted,
                                       std::string& error) {
  Result list = RunCommand({"dpkg-query", "-W", "-f",
                            "${db:Status-Abbrev}\t${Package}\t${Pre-Depends}, ${Depends}\t"
                            "${Provides}\n"},
                           {{"PATH", "/usr/bin:/bin"}});
  if (list.code != 0) {
    error = "dpkg-query failed: " + list.err;
    return {};
  }
  std::map<std::string, std::vector<std::vector<std::string>>> depends;
  std::map<std::string, std::vector<std::string>> providers;
  for (const std::string& line : Lines(list.out)) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    if (fields.size() < 3 || fields[0].rfind("ii", 0) != 0) continue;
    depends[fields[1]] = DependencyGroups(fields[2]);
    if (fields.size() > 3) {
      for (const auto& group : DependencyGroups(fields[3])) providers[group[0]].push_back(fields[1]);
    }
  }
  // The installed package that stands for a name: itself, or the first provider.
  auto resolve = [&](const std::string& name) -> std::string {
    if (depends.count(name)) return name;
    auto p = providers.find(name);
    return p == providers.end() ? std::string() : p->second.front();
  };
  std::set<std::string> closure;
  std::vector<std::string> todo;
  for (const std::string& name : wanted) {
    const std::string installed = resolve(name);
    if (installed.empty()) {
      error += name + " is not installed; ";
      continue;
    }
    todo.push_back(installed);
  }
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    if (!closure.insert(name).second) continue;
    for (const auto& group : depends[name]) {
      for (const std::string& alternative : group) {
        const std::string installed = resolve(alternative);
        if (installed.empty()) continue;
        todo.push_back(installed);
        break;
      }
    }
  }
  return closure;
}

TEST_F(InstalledPackage, EveryLibraryTheProgramsNeedComesWithTheRunSet) {
  // The libraries the programs link, as dpkg-shlibdeps finds them in the programs
  // themselves (it runs where a source package's control file is).
  TempDir work;
  WriteFile(work / "debian/control",
            "Source: plecavun\n\nPackage: plecavun\nArchitecture: any\n");
  std::vector<std::string> argv = {"dpkg-shlibdeps", "-O"};
  const std::vector<std::string> programs = CompiledPrograms();
  argv.insert(argv.end(), programs.begin(), programs.end());
  Result shlibs = RunCommand(argv, Env(), work.path());
  ASSERT_EQ(shlibs.code, 0) << shlibs.err;
  const std::string prefix = "shlibs:Depends=";
  std::string needed;
  for (const std::string& line : Lines(shlibs.out)) {
    if (line.rfind(prefix, 0) == 0) needed = line.substr(prefix.size());
  }
  ASSERT_FALSE(needed.empty()) << shlibs.out;
  // And what the package depends on besides (the font zurprint loads by path).
  std::vector<std::vector<std::string>> groups = DependencyGroups(needed + "," + Field("Depends"));

  // The run set: what scripts/demo.sh installs on a fresh machine.
  Result runSet =
      RunCommand({ZUR_SOURCE_DIR "/scripts/install-deps.sh", "--print", "run"}, Env());
  ASSERT_EQ(runSet.code, 0) << runSet.err;
  std::string error;
  const std::set<std::string> brought = InstalledClosure(Lines(runSet.out), error);
  ASSERT_EQ(error, "") << "the run set of scripts/install-deps.sh must be installed";
  for (const auto& group : groups) {
    bool found = false;
    for (const std::string& name : group) found = found || brought.count(name) > 0;
    EXPECT_TRUE(found) << group.front() << " is needed by the programs but comes with no "
                       << "package of the run set of scripts/install-deps.sh";
  }
}

TEST_F(InstalledPackage, CopyrightAndChangelogAreWhereDebianLooks) {
  const std::string doc = Root() + "usr/share/doc/plecavun/";
  const std::string copyright = ReadFile(doc + "copyright").value_or("");
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u)
      << copyright;
  for (const char* field : {"\nUpstream-Name: plecavun\n", "\nFiles: *\n", "\nCopyright: ",
                            "\nLicense: "}) {
    EXPECT_TRUE(Contains(copyright, field)) << field;
  }
  // The changelog's latest entry is this version's, signed by the package's maintainer.
  Result unpacked = RunCommand({"gzip", "-dc", doc + "changelog.gz"}, Env());
  ASSERT_EQ(unpacked.code, 0) << unpacked.err;
  const std::string changelog = *home_ / "changelog";
  WriteFile(changelog, unpacked.out);
  for (auto [field, wanted] : {std::pair<const char*, std::string>{"Version", ZUR_PACKAGE_VERSION},
                               {"Source", "plecavun"},
                               {"Maintainer", Field("Maintainer")}}) {
    Result r = RunCommand({"dpkg-parsechangelog", "-l", changelog, "-S", field}, Env());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, wanted + "\n") << field;
  }
}

// A new office from the installed programs alone: the installation and a second
// operator's terminal made by zurdata, a small list of owners imported, and a letter
// batch printed from that terminal, in tmux, in the terminal's own language.
TEST_F(InstalledPackage, ANewOfficeMadeImportedAndPrintedFrom) {
  if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string office = *home_ / "finques";
  const std::string terminal = office + "/TERM/ANNA";
  const std::string letters = office + "/cartes.pdf";

  // The shipped files are found beside the unpacked zurdata, without --from.
  Result r = RunCommand({Bin("zurdata"), "new-installation", office, "--name",
                         "Finques Puig, SL", "--address", "C. Major, 3", "--address",
                         "17001 Girona", "--town", "Girona"},
                        Env(), home_->path());
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "ZUREXE=" + Root() + "usr/bin/ plecavun")) << r.out;
  r = RunCommand({Bin("zurdata"), "--root", office + "/", "new-terminal", terminal, "--language",
                  "SPA", "--date", "20260315", "--output", "PDF:" + letters},
                 Env(), home_->path());
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_TRUE(Contains(r.out, "ZURROOT=" + office + "/ ZURTMP=" + terminal + "/")) << r.out;

  const struct {
    const char* kind;
    const char* csv;
  } data[] = {
      {"properties", "property,address1,address2,address3\n7,\"Rambla, 1\",17002 Girona,\n"},
      {"owners",
       "property,owner,name,unit,mail1,mail2,mail3\n7,1,Soler Vila*Marta,1r 1a,,,\n"
       "7,2,Pons Roca*Jordi,1r 2a,,,\n"},
      {"receipts",
       "property,owner,date,amount,state\n7,1,2026-01-01,85.50,P\n7,2,2026-01-01,85.50,C\n"},
  };
  for (const auto& d : data) {
    const std::string csv = *home_ / (std::string(d.kind) + ".csv");
    WriteFile(csv, d.csv);
    r = RunCommand({Bin("zurdata"), "--root", office + "/", "import", d.kind, csv}, Env());
    ASSERT_EQ(r.code, 0) << d.kind << ": " << r.err;
  }

  TmuxOptions options;
  options.command = {Bin("plecavun")};
  for (const auto& [name, value] :
       With(Env(), {{"ZURROOT", office + "/"}, {"ZURTMP", terminal + "/"},
                    {"ZUREXE", Root() + "usr/bin/"}, {"ZURTODAY", "2026-03-15"}})) {
    if (name != "TERM") options.environment.emplace_back(name, value);
  }
  options.workingDirectory = home_->path();
  TmuxSession s(options);
  ASSERT_TRUE(s.Started()) << s.Error();
  // The terminal's language is Spanish; the installation's stays Catalan.
  ASSERT_TRUE(s.WaitForText("Fecha de las cartas", 30000)) << s.LastScreen();

  // Reminders of pending receipts, from the starter template RECORDA.
  s.SendKeys({"Enter", "C-y"});
  s.SendText("RECORDA");
  s.SendKeys({"F10"});
  ASSERT_TRUE(s.WaitForText("Imprimo la remesa?")) << s.LastScreen();
  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitForText("REMESA ENVIADA A IMPRIMIR", 60000)) << s.LastScreen();

  // The letter went to the terminal's own output, with the office's letterhead, to the
  // one owner with a pending receipt.
  Result text = RunCommand({"pdftotext", "-layout", letters, "-"}, Env());
  ASSERT_EQ(text.code, 0) << text.err;
  for (const char* part : {"Finques Puig, SL", "C. Major, 3", "17001 Girona", "Marta Soler Vila",
                           "Rambla, 1", "Girona, 15 de marzo de 2026"}) {
    EXPECT_TRUE(Contains(text.out, part)) << part << "\n" << text.out;
  }
  EXPECT_FALSE(Contains(text.out, "Jordi")) << text.out;

  s.SendKeys({"Enter"});
  ASSERT_TRUE(s.WaitFor([](const std::string& screen) {
    return !Contains(screen, "REMESA ENVIADA A IMPRIMIR") && Contains(screen, "Fecha de las cartas");
  })) << s.LastScreen();
  s.SendKeys({"Escape"});
  EXPECT_EQ(s.WaitForExit(20000), 0) << s.LastScreen();
  // The terminal's work files stayed in its own folder.
  EXPECT_TRUE(fs::exists(terminal + "/zurprint.tmp"));
  EXPECT_FALSE(fs::exists(office + "/TMP/zurprint.tmp"));
}

}  // namespace
