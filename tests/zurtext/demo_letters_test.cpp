// The demo's letters as the owners receive them: every demo letter template previewed
// for every owner of the demo (with the module's own merge, through zurtext's preview)
// on an ordinary day and on a day whose date in words is long, read as a reader would:
// counts that agree with their nouns, justified lines without gaping blanks, the date
// whole on its line, and the reminders of the other languages wholly in their language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/zurtext/demo_installation.h"
#include "tools/zurtext/installation.h"
#include "tools/zurtext/template_preview.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

const std::string kSource = ZUR_SOURCE_DIR;

std::vector<std::string> Owners() {
  std::vector<std::string> owners;
  std::ifstream in(kSource + "/demo/data/owners.csv");
  std::string row;
  std::getline(in, row);
  while (std::getline(in, row)) {
    const size_t first = row.find(','), second = row.find(',', first + 1);
    owners.push_back(row.substr(0, first) + "." + row.substr(first + 1, second - first - 1));
  }
  return owners;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '\f') line.erase(0, 1);
    lines.push_back(line);
  }
  return lines;
}

struct Letter {
  const char* code;
  const char* language;
  std::vector<std::string> foreign;  // words of other languages that must not appear
};

TEST(DemoLetters, ReadRightForEveryOwner) {
  TempDir dir;
  const std::string root = dir.path();
  zurtext_test::MakeDemoInstallation(root);
  ScopedEnv zurRoot("ZURROOT", root), zurTmp("ZURTMP", root + "TMP/"), zurDb("ZURDB", std::nullopt);

  const std::vector<std::string> catalan = {"Benvolgut", "rebut",      "rebuts",
                                            "Atentament", "Administració"};
  std::vector<std::string> catalanDates = catalan;
  catalanDates.insert(catalanDates.end(), {"març", "setembre"});
  const Letter letters[] = {
      {"RECORDA", "CAT", {"Estimado", "recibo", "recibos", "Atentamente"}},
      {"CONVOCA", "CAT", {}},
      {"CIRCULAR", "CAT", {}},
      {"RECUERDA", "SPA", catalanDates},
      {"LEMBRETE", "GLG", catalanDates},
      {"RAPEL", "OCI", catalan},
  };
  const std::regex countWithPlural("(^|[^0-9,.])1 (rebuts|recibos|recibi)\\b");
  const std::regex gap("[^ ]   +[^ ]");
  const std::regex receiptRow("[0-9]+/[0-9]+/[0-9]{4} +[0-9.]+,[0-9]{2}|^ *(Total|Totau) +");
  int checked = 0;
  for (const Letter& letter : letters) {
    std::vector<std::regex> foreign;
    for (const std::string& word : letter.foreign) {
      foreign.emplace_back("(^|[^[:alpha:]])" + word + "([^[:alpha:]]|$)");
    }
    for (const char* date : {"2026-03-15", "2027-09-27"}) {
      for (const std::string& owner : Owners()) {
        SCOPED_TRACE(std::string(letter.code) + " " + date + " " + owner);
        std::string why;
        ASSERT_TRUE(zurtext::OpenInstallation("", why)) << why;
        zurtext::PreviewOptions options;
        options.code = letter.code;
        options.owner = owner;
        options.date = date;
        options.language = letter.language;
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        std::ostringstream messages;
        ASSERT_EQ(zurtext::Preview(options, out, messages, messages), 0) << messages.str();
        std::rewind(out);
        std::string text;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
        std::fclose(out);

        const std::vector<std::string> lines = Lines(text);
        for (size_t i = 0; i < lines.size(); ++i) {
          const std::string& line = lines[i];
          EXPECT_FALSE(std::regex_search(line, countWithPlural)) << line;
          if (!std::regex_search(line, receiptRow)) {
            const std::string words = line.substr(std::min(line.size(), line.find_first_not_of(' ')));
            EXPECT_FALSE(std::regex_search(words, gap)) << "a gaping line:\n" << line;
          }
          // The place and date stand whole on their line: the line after is blank.
          if (line.find("Barcelona, ") != std::string::npos) {
            ASSERT_LT(i + 1, lines.size());
            EXPECT_EQ(lines[i + 1], "") << line << "\n" << lines[i + 1];
          }
          for (size_t w = 0; w < foreign.size(); ++w) {
            EXPECT_FALSE(std::regex_search(line, foreign[w]))
                << letter.foreign[w] << " in: " << line;
          }
        }
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 400);
}

}  // namespace
