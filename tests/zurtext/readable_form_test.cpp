// The readable form of letter templates: every byte has one form, so a template goes
// out and comes back byte for byte; what cannot become a template is refused with its
// line, column and reason.
#include "tools/zurtext/readable_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/cp850.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using zurtext::Encoding;
using zurtext::ExportTemplate;
using zurtext::ImportProblem;
using zurtext::ImportTemplate;

std::string Import(const std::string& readable, Encoding encoding = Encoding::kUtf8) {
  std::string bytes;
  ImportProblem problem;
  EXPECT_TRUE(ImportTemplate(readable, encoding, bytes, problem))
      << problem.line << ":" << problem.column << ": " << problem.reason;
  return bytes;
}

// A line stored coded: each byte 33 .. 222 as 255 minus it.
std::string Coded(std::string line) {
  for (char& c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 33 && u <= 222) c = static_cast<char>(255 - u);
  }
  return line;
}

TEST(ReadableForm, EveryDemoTemplateComesBackAsTheLayoutMakesIt) {
  TempDir laid;
  ASSERT_EQ(std::system(("python3 '" + std::string(ZUR_SOURCE_DIR) + "/demo/layout.py' '" +
                         laid.path() + "'")
                            .c_str()),
            0);
  const std::filesystem::path sources = std::string(ZUR_SOURCE_DIR) + "/demo/root/TEXTOS";
  int templates = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sources)) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const std::string readable = *ReadFile(entry.path().string());
    const std::string bytes = Import(readable);
    // The layout of the demo and the import read the one symbol table alike.
    EXPECT_EQ(bytes, ReadFile(laid / ("TEXTOS/" + name)).value_or("<missing>"));
    EXPECT_EQ(ExportTemplate(bytes), readable);
    ++templates;
  }
  EXPECT_GE(templates, 5);
}

// Each form both ways: the template's bytes and their readable form.
TEST(ReadableForm, SymbolsLineEndsAndCodedLines) {
  struct Case {
    std::string bytes;
    std::string readable;
  } cases[] = {
      {"\x7fP66\r\n\x7f" "0892  0A\r\n", "⌂P66\n⌂0892  0A\n"},
      {"\x01@DES1\r\n\x02#RELPEN\r\n\x09.\r\n", "①@DES1\n②#RELPEN\n⑨.\n"},
      {"a \x10" "bold\x10 \x11under\x11 \x12it\x12\r\n", "a ⒷboldⒷ ⓊunderⓊ ⒾitⒾ\n"},
      {"\x85 \x82 \x87 \xd5 \xfa \xff.", "à é ç € · ⍽."},
      {std::string("\x00\x0b\x0c\x0e\x0f\x13\x1a\x1b\x1f", 9), "␀␋␌␎␏␓␚␛␟"},
      // Line ends: CR LF is the readable line end; an LF alone is ␊ (and the line break
      // after it adds nothing); a CR that ends no line is ␍; no end at the end stays so.
      {"one\r\ntwo\nthree\r\r\nfour\rfive", "one\ntwo␊\nthree␍\nfour␍five"},
      {"\n\n\r\n", "␊\n␊\n\n"},
      // A coded block: its text lines are shown decoded and marked; directive and
      // include lines in it are stored plain, as the merge reads them.
      {"\x7f" "C\r\n" + Coded("Benvolgut @DES1,") + "\r\n\r\n@+PEU\r\n\x7f" "C prou\r\nplain\r\n",
       "⌂C\nⒸBenvolgut @DES1,\nⒸ\n@+PEU\n⌂C prou\nplain\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readable);
    EXPECT_EQ(ExportTemplate(c.bytes), c.readable);
    EXPECT_EQ(Import(c.readable), c.bytes);
  }
}

TEST(ReadableForm, ATemplateWithEveryKindOfLineComesBackByteForByte) {
  std::string everyByte;
  for (int b = 0; b < 256; ++b) {
    if (b != '\n' && b != '\r') everyByte += static_cast<char>(b);
  }
  const std::string bytes =
      "\x7fP66\r\n\x7fS2\r\n\x7fLComunicat als propietaris\r\n\x7f" "A any 2026\r\n"
      "\x7fT circular\r\n\x7f" "0140  0I\r\n\x7f" "4892  0I\r\n\x7f" "1292 -3N\r\n"
      "@+CAPCAL\r\n#+PEU \"peu\"\r\n  @.20\r\n#.70\r\n"
      "\x01Primera columna, \x10negreta\x10, \x11subratllat\x11, \x12" "cursiva\x12.\r\n"
      "\x02@DES1 #DES2 @des3, @NUMREB rebut(s)\r\n\x03\x04\x05\x06\x07\x08\x09\r\n"
      "\x7f" "C\r\n" + Coded("\x02Text codificat per a @DES1.") + "\r\n" + Coded("") +
      "\r\n@+INCLOS\r\n\x7fP60\r\n" + Coded("  @.12") + "\r\n\x7f" "C fi\r\n" + everyByte +
      "\r\n\x7f" "C\x7f\r\ntext\x7f" "amb 127\r\nLF sol\nCR sol\r enmig\r\nCR CR LF\r\r\n"
      "\x1a" "després del Ctrl-Z\r\nsense final";
  const std::string readable = ExportTemplate(bytes);
  EXPECT_EQ(Import(readable), bytes);
  // Valid UTF-8 that an editor keeps: no control character but the line feed.
  for (char c : readable) {
    const unsigned char u = static_cast<unsigned char>(c);
    EXPECT_TRUE(u >= 32 || u == '\n') << static_cast<int>(u);
  }
  EXPECT_NE(readable.find("\nⒸ②Text codificat per a @DES1.\nⒸ\n@+INCLOS\n⌂P60\nⒸ  @.12\n"),
            std::string::npos)
      << readable;
}

// Random bytes, weighted towards what gives lines their kinds, all come back.
TEST(ReadableForm, RandomTemplatesComeBackByteForByte) {
  const unsigned start = 2026;  // the generator's starting value, printed on failure
  std::mt19937 random(start);
  const std::string likely = "\r\n\x7f\x7f@#+.CPSLAT \x01\x09\x10\x1a\xff" "0123";
  for (int round = 0; round < 3000; ++round) {
    std::string bytes(random() % 40, '\0');
    for (char& c : bytes) {
      c = random() % 2 ? likely[random() % likely.size()] : static_cast<char>(random() % 256);
    }
    std::string back;
    ImportProblem problem;
    ASSERT_TRUE(ImportTemplate(ExportTemplate(bytes), Encoding::kUtf8, back, problem))
        << "starting value " << start << " round " << round << ": " << problem.reason;
    ASSERT_EQ(back, bytes) << "starting value " << start << " round " << round;
  }
}

TEST(ReadableForm, EveryByteHasOneFormAndNoSymbolIsACharacterOfTheCodePage) {
  std::set<std::string> forms;
  for (int b = 0; b < 256; ++b) {
    if (b == '\n' || b == '\r') continue;
    const std::string byte(1, static_cast<char>(b));
    const std::string form = ExportTemplate(byte);
    EXPECT_TRUE(forms.insert(form).second) << "byte " << b << " shares its form " << form;
    EXPECT_EQ(Import(form), byte) << "byte " << b;
  }
  for (const zurtext::ReadableSymbol& s : zurtext::ReadableSymbols()) {
    uint8_t byte = 0;
    EXPECT_FALSE(platform::UnicodeToCp850(s.symbol, byte)) << s.meaning;
  }
}

TEST(ReadableForm, RefusalsNameTheLineTheColumnAndTheReason) {
  struct Case {
    const char* name;
    std::string readable;
    Encoding encoding;
    size_t line, column;
    std::vector<std::string> reason;  // parts of the reason
  } cases[] = {
      {"not UTF-8", "Benvolgut,\nla factura del mes d'agost\n\xe9s a punt.\n", Encoding::kUtf8, 3,
       1, {"not UTF-8", "0xE9", "--from-encoding latin-1", "windows-1252"}},
      {"a curly quote", "Bon dia,\nl\xe2\x80\x99import\n", Encoding::kUtf8, 2, 2,
       {"’ (U+2019)", "code page 850", "write '"}},
      {"a dash", "1 \xe2\x80\x94 2", Encoding::kUtf8, 1, 3, {"U+2014", "write -"}},
      {"a letter of another script", "\xe4\xb8\xad", Encoding::kUtf8, 1, 1,
       {"中 (U+4E2D) is not a character of code page 850"}},
      {"a combining accent", "cafe\xcc\x81", Encoding::kUtf8, 1, 5, {"combining accent", "NFC"}},
      {"a tab", "a\tb", Encoding::kUtf8, 1, 2, {"tab", "⑨"}},
      {"a raw control character", "a\x01" "b", Encoding::kUtf8, 1, 2, {"U+0001", "write ①"}},
      {"a lone carriage return", "a\rb", Encoding::kUtf8, 1, 2, {"carriage return", "␍"}},
      {"a help symbol", "ⒽTítolⒽ", Encoding::kUtf8, 1, 1, {"help files"}},
      {"a PC glyph for bold", "\xe2\x96\xba" "bold", Encoding::kUtf8, 1, 1,
       {"byte 16", "write Ⓑ"}},
      {"a coded mark inside a line", "⌂C\nabcⒸ", Encoding::kUtf8, 2, 4, {"only first on a line"}},
      {"a coded line outside a coded block", "⌂P66\nⒸBenvolgut\n", Encoding::kUtf8, 2, 1,
       {"no ⌂C line"}},
      {"a plain text line in a coded block", "⌂C\nⒸcodificat\nsense marca\n", Encoding::kUtf8,
       3, 1, {"coded block", "begin it with Ⓒ"}},
      {"a plain line in a coded block, beginning with Ç", "⌂C\nÇa va\n", Encoding::kUtf8, 2,
       1, {"coded block"}},
      {"a coded line that would read as a directive", "⌂C\nⒸÇa va\n", Encoding::kUtf8, 2, 1,
       {"cannot be coded", "directive"}},
      {"a coded line that would read as an include", "⌂C\nⒸok\nⒸ┐Èx\n", Encoding::kUtf8, 3,
       1, {"cannot be coded", "include"}},
      {"a byte Windows-1252 lacks", "a\x81", Encoding::kWindows1252, 1, 2,
       {"0x81", "WINDOWS-1252"}},
      {"a Windows-1252 quote", "\x93" "cometes\x94", Encoding::kWindows1252, 1, 1,
       {"“ (U+201C)", "write \""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = "untouched";
    ImportProblem problem;
    EXPECT_FALSE(ImportTemplate(c.readable, c.encoding, bytes, problem));
    EXPECT_EQ(problem.line, c.line) << problem.reason;
    EXPECT_EQ(problem.column, c.column) << problem.reason;
    for (const std::string& part : c.reason) {
      EXPECT_NE(problem.reason.find(part), std::string::npos) << problem.reason;
    }
  }
}

TEST(ReadableForm, OlderEncodingsAndEditorHabits) {
  // Latin-1 and Windows-1252 files of older offices.
  EXPECT_EQ(Import("caf\xe9 i pa\xe7\n", Encoding::kLatin1), "caf\x82 i pa\x87\r\n");
  EXPECT_EQ(Import("\x80 5, l\xb7l\n", Encoding::kWindows1252), "\xd5 5, l\xfal\r\n");
  // A byte-order mark and CR LF line ends, as some editors save.
  EXPECT_EQ(Import("\xef\xbb\xbf⌂P66\r\nText\r\n"), "\x7fP66\r\nText\r\n");
  // A no-break space is the byte 255, as ⍽ is.
  EXPECT_EQ(Import("a\xc2\xa0" "b"), "a\xff" "b");

  Encoding e = Encoding::kUtf8;
  EXPECT_TRUE(zurtext::ParseEncoding("Latin-1", e));
  EXPECT_EQ(e, Encoding::kLatin1);
  EXPECT_TRUE(zurtext::ParseEncoding("CP1252", e));
  EXPECT_EQ(e, Encoding::kWindows1252);
  EXPECT_TRUE(zurtext::ParseEncoding("utf-8", e));
  EXPECT_EQ(e, Encoding::kUtf8);
  EXPECT_FALSE(zurtext::ParseEncoding("cp850", e));
}

}  // namespace
