// The print program's words: English by hand, the session's language for a module, every
// text of the print program and of the module's notice listed in the demo's language file
// with its values kept.

#include "tools/zurprint/messages.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "platform/cp850.h"
#include "session/session.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using zurprint::Text;

// Only the texts listed here are checked for a translation in each language; a text left out of
// this list goes untested by the loop below.
constexpr Text kAllTexts[] = {
    Text::kPages,          Text::kOnePage,          Text::kSheets,        Text::kOneSheet,
    Text::kWrittenTo,      Text::kSentToPrinter,    Text::kNoSheetNamed,  Text::kNothingToPrint,
    Text::kCannotWrite,    Text::kKeptIn,           Text::kNotAQueueName, Text::kNoLp,
    Text::kServerNotRunning, Text::kNoSuchQueue,    Text::kLpFailed,      Text::kNoCatalogue,
    Text::kUnknownSheet,   Text::kCloseNames,       Text::kPerPageMismatch, Text::kNotTwoAcross,
    Text::kCannotFit,      Text::kTooWide,          Text::kBadFirstCell,
};

// The placeholders a text holds.
std::set<std::string> Placeholders(const std::string& text) {
  std::set<std::string> found;
  // One digit after the percent sign only, so "%0" is not counted and "%12" counts as "%1"; the
  // result is a set, so "%1%1" gives one entry and the comparison checks which placeholders
  // appear, not how often.
  const std::regex placeholder("%[1-9]");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
       it != std::sregex_iterator(); ++it) {
    found.insert(it->str());
  }
  return found;
}

// The cases fix FillIn's rules: each "%N" takes value N in any order; an inserted value is not
// scanned again, so "/a%2b" keeps its "%2"; "%3" and "%9" with no value, "%0" and a lone "%" stay
// as written; a placeholder may repeat.
TEST(FillIn, PutsTheValuesInOnce) {
  struct Case {
    const char* pattern;
    std::string expected;
  } cases[] = {
      {"%1 pages written to %2", "3 pages written to /a%2b"},
      {"%2 before %1", "/a%2b before 3"},
      {"%3 has no value, %9 neither", "%3 has no value, %9 neither"},
      {"100% sure, %0 and %", "100% sure, %0 and %"},
      {"%1%1", "33"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zurprint::FillIn(c.pattern, {"3", "/a%2b"}), c.expected) << c.pattern;
  }
}

class MessagesTest : public ::testing::Test {
 protected:
  // Copies the demo's language file into a temporary root, re-encoded from UTF-8 to code page 850,
  // and points the session there so that speaking for a module reads this copy; `lost` is set when
  // a character had to become '?'.
  MessagesTest() {
    // The demo's language file as the programs read it: code page 850.
    const std::string source =
        ReadFile(std::string(ZUR_SOURCE_DIR) + "/demo/root/LOCALE/PLECAVUN.LNG").value_or("");
    EXPECT_FALSE(source.empty());
    bool lost = false;
    WriteFile(dir_ / "LOCALE/PLECAVUN.LNG", platform::Utf8ToCp850(source, '?', &lost));
    EXPECT_FALSE(lost) << "the language file holds characters code page 850 lacks";
    // Reset first, so a language code or root left by another test cannot leak into this one.
    session::ResetSession();
    session::Session().rootDir = dir_.path();
  }
  // The speaking mode is held outside the fixture, so without SpeakEnglish the next test would
  // start out speaking for the module.
  ~MessagesTest() override {
    zurprint::SpeakEnglish();
    session::ResetSession();
  }
  TempDir dir_;
};

TEST_F(MessagesTest, EnglishUnlessAModuleAsks) {
  // The session's language alone changes nothing: it applies only once SpeakForModule is called,
  // and SpeakEnglish turns it off again.
  session::Session().languageCode = "SPA";
  EXPECT_FALSE(zurprint::SpeakingForModule());
  EXPECT_EQ(zurprint::Say(Text::kWrittenTo, {"2 pages", "/w/x.pdf"}), "2 pages written to /w/x.pdf");
  zurprint::SpeakForModule("PLECAVUN");
  EXPECT_TRUE(zurprint::SpeakingForModule());
  EXPECT_EQ(zurprint::Say(Text::kWrittenTo, {"2 PÁGINAS", "/w/x.pdf"}), "2 PÁGINAS EN /w/x.pdf");
  zurprint::SpeakEnglish();
  EXPECT_EQ(zurprint::Say(Text::kOnePage), "1 page");
}

// The Catalan text comes out as written for "CAT", for a blank code and for "ENG" alike.
TEST_F(MessagesTest, CatalanAsWrittenForCatalanAndAnUnknownLanguage) {
  zurprint::SpeakForModule("PLECAVUN");
  for (const char* code : {"CAT", "   ", "ENG"}) {
    session::Session().languageCode = code;
    EXPECT_EQ(zurprint::Say(Text::kPerPageMismatch, {"16", "Avery L7163", "14", "7"}),
              "LA TRAMESA TÉ 16 ETIQUETES PER PÀGINA I EL FULL Avery L7163 EN TÉ 14 (2 x 7): "
              "POSEU-HI 14 ETIQUETES PER PÀGINA")
        << code;
  }
}

// Each language must give every text something other than its Catalan text, and the same
// placeholders, so the values still land; CatalanText is code page 850 and is converted to UTF-8
// before comparing.
TEST_F(MessagesTest, EveryTextIsTranslatedWithItsValues) {
  zurprint::SpeakForModule("PLECAVUN");
  for (const char* code : {"GLG", "OCI", "SPA"}) {
    session::Session().languageCode = code;
    for (Text text : kAllTexts) {
      const std::string catalan = platform::Cp850ToUtf8(zurprint::CatalanText(text));
      const std::string translated = zurprint::Say(text);
      EXPECT_NE(translated, catalan) << code << ": no translation of \"" << catalan << "\"";
      EXPECT_EQ(Placeholders(translated), Placeholders(catalan)) << code << ": " << translated;
    }
  }
}

// Each count word must start a line of the copied file and be followed by a comma; the strings are
// plain ASCII, so the code page 850 copy can be searched as is.
TEST_F(MessagesTest, TheModulesCountsAreInTheLanguageFile) {
  const std::string file = ReadFile(dir_ / "LOCALE/PLECAVUN.LNG").value_or("");
  for (const char* text : {"\"%1 CARTES\",", "\"1 CARTA\",", "\"%1 ETIQUETES\",", "\"1 ETIQUETA\","}) {
    EXPECT_NE(file.find(std::string("\n") + text), std::string::npos) << text;
  }
}

}  // namespace
