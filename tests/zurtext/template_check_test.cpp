// The template checker on a table of broken templates: each finding on its file and
// line, with its suggestion, and nothing on templates that print right.
#include "tools/zurtext/template_check.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "session/session.h"
#include "tests/support/temp_dir.h"
#include "tools/zurtext/readable_form.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

struct Expected {
  std::string file;  // template name
  size_t line;
  std::vector<std::string> parts;  // parts of the message
};

// Only the template named by code is handed to the checker, and the others are reached through its
// includes; findings must match the report in number and in order.
struct Case {
  const char* name;
  std::map<std::string, std::string> templates;  // name -> readable form (or raw bytes)
  std::string code;                              // the template checked
  std::vector<Expected> findings;                // every finding, in order
};

// Writes the templates under root/TEXTOS: readable forms through the import, "raw:"
// texts as they are; their codes go into the texts file's codes.
void WriteTemplates(const std::string& root, const std::map<std::string, std::string>& templates,
                    zurtext::TextCodes& texts) {
  // A std::map walks its names in sorted order, so the templates are written as A, B, CAPCAL
  // whatever order a case lists them in.
  for (const auto& [name, text] : templates) {
    std::string bytes;
    // rfind with position 0 only matches the prefix at the very start: "raw:Text\r\n" is written
    // as the six bytes "Text\r\n", letting a case store UTF-8 text or a Ctrl-Z that the import
    // would turn into something else.
    if (text.rfind("raw:", 0) == 0) {
      bytes = text.substr(4);
    } else {
      zurtext::ImportProblem problem;
      // A readable form goes through the same import the tool uses, so "Text\n" is stored as
      // "Text\r\n" and a leading ⌂ as the byte 127.
      ASSERT_TRUE(zurtext::ImportTemplate(text, zurtext::Encoding::kUtf8, bytes, problem))
          << name << ": " << problem.reason;
    }
    // The root is joined without a separator, so it has to end with a slash.
    WriteFile(root + "TEXTOS/" + name + ".txt", bytes);
    // Every written template's code is offered by the texts file, so the cases get no finding
    // about codes missing from it.
    texts.codes.insert(name);
  }
}

// Each test starts and ends with a reset session, so a root set by one test is not seen by the
// next.
class TemplateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first, since it would otherwise clear the root set on the next line.
    session::ResetSession();
    session::Session().rootDir = dir.path();
  }
  void TearDown() override { session::ResetSession(); }

  // Codes collect in the fixture's texts across calls; a test may overwrite them afterwards, as
  // the codes test does.
  void Write(const std::map<std::string, std::string>& templates) {
    WriteTemplates(dir.path(), templates, texts);
  }

  TempDir dir;
  // Starts as a texts file that was read, with an empty message and no codes; the form with false
  // and a message, used in the codes test, gives a "not compared with the texts file" finding
  // instead.
  zurtext::TextCodes texts{true, "", {}};
};

// 100 characters, which the heading case expects to be reported as cut to its first 94.
const std::string kLong(100, 'x');

// Every case gets its own temporary root and its own texts codes, so the templates of one case
// never appear in another's report or template list.
TEST_F(TemplateCheck, FindsWhatPrintsWrongOrStopsTheBatch) {
  const Case cases[] = {
      {"a marker that runs on into letters",
       {{"A", "Benvolgut @DES1,\nRef. @DES0B\n"}},
       "A",
       {{"A", 2, {"@DES0B is no field", "did you mean @DES0 followed by a blank",
                  "Fields: MEM1 MEM2", "RELPEN"}}}},
      {"a misspelt field", {{"A", "Data: #FECAH\n"}}, "A",
       {{"A", 1, {"#FECAH is no field", "did you mean #FECHA?"}}}},
      {"an include of a missing template",
       {{"A", "Text\n@+CAPCALL\n"}, {"CAPCAL", "Capçalera\n"}},
       "A",
       {{"A", 2, {"names the template CAPCALL, but there is none", "templates: CAPCAL"}}}},
      {"an include without a name", {{"A", "@+\n"}}, "A", {{"A", 1, {"names no template"}}}},
      {"text after an include's name",
       {{"A", "@+B i més\n"}, {"B", "Peça\n"}},
       "A",
       {{"A", 1, {"after the name \"B\" is not read"}}}},
      {"an include cycle",
       {{"A", "Primer\n@+B\n"}, {"B", "Segon\n#+A\n"}},
       "A",
       {{"B", 2, {"already being read (A → B → A)", "remove it"}}}},
      {"a template that includes itself", {{"A", "@+A\n"}}, "A",
       {{"A", 1, {"already being read (A → A)"}}}},
      {"page lengths out of range or malformed",
       {{"A", "⌂Pxx\n⌂P0\n⌂P9\n⌂P66\n⌂S60\n"}},
       "A",
       {{"A", 1, {"not a number", "⌂P66"}},
        {"A", 2, {"out of range", "1 .. 1000"}},
        {"A", 3, {"leaves no line for text", "at least 11"}},
        {"A", 5, {"top skip of 60", "at least 71"}}}},
      {"a directive in small letters", {{"A", "⌂p66\n"}}, "A",
       {{"A", 1, {"read as a column line", "write ⌂P66"}}}},
      {"column lines that are malformed or out of range",
       {{"A", "⌂0892\n⌂0x92  0I\n⌂5040  0I\n⌂0899  0I\n⌂0892  0X\n⌂0292 -3I\n⌂1012  5I\n"}},
       "A",
       {{"A", 1, {"not a column line", "⌂0892  0I"}},
        {"A", 2, {"not a column line"}},
        {"A", 3, {"starts at 50, after its end at 40"}},
        {"A", 4, {"reaches column 99, beyond the page width of 96"}},
        {"A", 5, {"justification X is none of E L I N D R C A B"}},
        {"A", 6, {"indent -3 moves", "left of column 1"}},
        {"A", 7, {"indent 5 is not smaller than the 3 columns", "cut to 2"}}}},
      {"a 9th and a 10th column line",
       {{"A", "⌂0192  0I\n⌂0192  0I\n⌂0192  0I\n⌂0192  0I\n⌂0192  0I\n⌂0192  0I\n"
              "⌂0192  0I\n⌂0192  0I\n⌂0192  0I\n⌂0192  0I\n"}},
       "A",
       {{"A", 9, {"9th column line", "no selector can choose"}},
        {"A", 10, {"10th column line is ignored"}}}},
      {"a selector of a column no line has set", {{"A", "⌂0892  0I\n②Bé\n③Malament\n"}}, "A",
       {{"A", 3, {"③ chooses the column of the 2nd column line", "no column line has set it"}}}},
      {"an include that replaces the template's columns",
       {{"A", "⌂0892  0I\n②Abans\n#+B\nDesprés\n②Encara\n"}, {"B", "⌂1092  0I\n②Peu\n"}},
       "A",
       {{"A", 4, {"the 1st column line (②)", "B.txt:1", "columns 10 .. 92",
                  "give the included template the same column lines"}}}},
      {"an include that sets a column as the template does",
       {{"A", "⌂0892  0I\n②Abans\n#+B\nDesprés\n②Encara\n"}, {"B", "⌂0892  0I\n②Peu\n"}},
       "A",
       {}},
      {"a column selector inside a line", {{"A", "Primer ③ segon\n"}}, "A",
       {{"A", 1, {"the byte 3 (③) inside the line is dropped", "only first on a line"}}}},
      {"a word longer than its column", {{"A", "⌂0110  0I\n②Supercalifragilístic\n"}}, "A",
       {{"A", 2, {"\"Supercalifragilístic\" (20 characters)", "longer than its column (10",
                  "columns 1 .. 10"}}}},
      {"bold left on", {{"A", "ⒷNegreta sense tancar\nⓊbéⓊ\n"}}, "A",
       {{"A", 1, {"Ⓑ switches bold on", "end the line with Ⓑ"}}}},
      {"skip lines", {{"A", "@.xx\n  #.70\n@.20\n"}}, "A",
       {{"A", 1, {"needs a line number"}}, {"A", 2, {"goes to line 10", "write @.10"}}}},
      {"headings", {{"A", "⌂L" + kLong + "\n⌂L@MEM1\n"}}, "A",
       {{"A", 1, {"the heading has 100 characters", "first 94"}},
        {"A", 2, {"holds a field marker", "not replaced"}}}},
      {"a template saved as UTF-8", {{"A", "raw:Una carta extraordin\xc3\xa0ria\r\n"}}, "A",
       {{"A", 1, {"UTF-8 text", "à would print as ├á", "zurtext import"}}}},
      {"text after a Ctrl-Z", {{"A", "raw:Text\r\n\x1aM\xe9s\r\n"}}, "A",
       {{"A", 2, {"Ctrl-Z", "never printed"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    session::Session().rootDir = root.path();
    zurtext::TextCodes caseTexts{true, "", {}};
    WriteTemplates(root.path(), c.templates, caseTexts);
    const zurtext::CheckReport report = zurtext::CheckTemplates({c.code}, caseTexts);
    std::ostringstream shown;
    zurtext::PrintReport(report, shown);
    // A wrong count ends the whole test here, so later cases are not run; the printed report shows
    // what was found.
    ASSERT_EQ(report.findings.size(), c.findings.size()) << shown.str();
    for (size_t i = 0; i < c.findings.size(); ++i) {
      const zurtext::CheckFinding& f = report.findings[i];
      const Expected& e = c.findings[i];
      // The finding's file is compared with the full path under this case's root, not with the
      // bare template name.
      EXPECT_EQ(f.file, root / ("TEXTOS/" + e.file + ".txt")) << f.message;
      EXPECT_EQ(f.line, e.line) << f.message;
      for (const std::string& part : e.parts) {
        EXPECT_NE(f.message.find(part), std::string::npos) << "missing \"" << part << "\" in\n"
                                                           << f.message;
      }
    }
  }
}

// The leading ① in the list line and the ④ in PECA both depend on columns set by CARTA's own
// column lines, which PECA takes over when included.
TEST_F(TemplateCheck, TemplatesThatPrintRightGiveNoFinding) {
  Write({{"CARTA",
          "⌂P66\n⌂S2\n⌂LCapçalera\n⌂0892  0A\n⌂0110  0I\n⌂1050  0N\n@+PECA\n"
          // The receipts list opens with ① itself: the long word after it is laid out in
          // column entry 0, not in the 10 columns of ③.
          "③curt\n#RELPEN\nUnaParaulaBenLlarga\n"
          "②Benvolgut @des1, ⒷavísⒷ: @NUMREB rebuts, #TOTPEN euros. Correu: info#\n"
          "@.20\n#+PECA\n"},
         // A piece that uses its includer's columns.
         {"PECA", "④Peça de @MEM1\n"}});
  // An empty list of codes still checks both written templates, as the count of 2 shows.
  const zurtext::CheckReport report = zurtext::CheckTemplates({}, texts);
  std::ostringstream shown;
  zurtext::PrintReport(report, shown);
  EXPECT_TRUE(report.findings.empty()) << shown.str();
  EXPECT_EQ(report.templates, 2);
  EXPECT_EQ(shown.str(), "zurtext check: 2 templates checked, no problems\n");
}

// Three templates against the codes CARTA and PERDUDA give exactly three findings: a
// nine-character code, a code absent from the texts file, and an offered code with no template.
TEST_F(TemplateCheck, TemplateCodesAreComparedWithTheTextsFile) {
  Write({{"CARTA", "Text\n"}, {"PECA", "Text\n"}, {"MOLTLLARG", "Text\n"}});
  // Replaces the codes Write inserted, so only CARTA is both offered and written.
  texts.codes = {"CARTA", "PERDUDA"};
  const zurtext::CheckReport report = zurtext::CheckTemplates({}, texts);
  std::ostringstream shown;
  zurtext::PrintReport(report, shown);
  ASSERT_EQ(report.findings.size(), 3u) << shown.str();
  EXPECT_NE(shown.str().find("TEXTOS/MOLTLLARG.txt: the code MOLTLLARG is longer than the 8 "
                             "characters"),
            std::string::npos)
      << shown.str();
  EXPECT_NE(shown.str().find("TEXTOS/PECA.txt: the code PECA is not in the texts file"),
            std::string::npos);
  EXPECT_NE(shown.str().find("offers the code PERDUDA, but there is no template"),
            std::string::npos);
  EXPECT_NE(shown.str().find("zurtext check: 3 templates checked, 3 problems in 3 files\n"),
            std::string::npos);

  // A code asked for that has no template, and a texts file that cannot be read.
  texts = zurtext::TextCodes{false, "the texts file DADES/Textos.dat is missing", {}};
  // With the texts file unread, the finding that comparison was skipped comes before the one for
  // the asked code CAP, and no template is counted as checked.
  const zurtext::CheckReport missing = zurtext::CheckTemplates({"CAP"}, texts);
  ASSERT_EQ(missing.findings.size(), 2u);
  EXPECT_NE(missing.findings[0].message.find("not compared with the texts file"),
            std::string::npos);
  EXPECT_NE(missing.findings[1].message.find("there is no template CAP"), std::string::npos);
  EXPECT_EQ(missing.templates, 0);
}

// The comparison is of whole vectors, so both the names and their order are fixed: FECHA stands
// third among the dates and RELPEN last.
TEST_F(TemplateCheck, TheFieldNamesAreThoseTheLetterRunWrites) {
  EXPECT_EQ(zurtext::FieldNames(),
            (std::vector<std::string>{"MEM1", "MEM2", "MEM3", "MEM4", "MEM5", "MEM6", "MEM7",
                                      "MEM8", "FEC0", "FEC1", "FECHA", "FEC3", "FEC4", "DES0",
                                      "DES1", "DES2", "DES3", "DES4", "DES5", "NUMREB", "TOTPEN",
                                      "RELPEN"}));
}

}  // namespace
