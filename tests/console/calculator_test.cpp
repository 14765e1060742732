/*
 * Tests the calculator from single keys up to its window. Keys go through CalculatorKey into a
 * CalculatorState, and the test checks its display value, decimals, pending operator and 22-line
 * tape. CalculatorResult and CalculatorNumber turn values into the returned text and into the
 * 22-character tape column. SaveCalculatorState and LoadCalculatorState carry the state through a
 * file, and any unsound file must load as the default state. ShowCalculator runs on a
 * MemoryConsole whose recorded screens are read back cell by cell to check the tape, the window's
 * moves and the screen restored underneath.
 */
#include "console/calculator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_state.h"
#include "format/format_state.h"
#include "terminal/key_codes.h"
#include "tests/support/memory_console.h"

namespace {

using namespace testing_support;

// Feeds keys to the state: every character of the text, as typed; each must be one
// the calculator takes.
void Type(console::CalculatorState& s, const std::string& keys) {
  for (char ch : keys) {
    // The cast keeps bytes above 127 from becoming negative key codes where char is signed. The
    // message names both the sequence and the key that was refused.
    EXPECT_TRUE(console::CalculatorKey(s, static_cast<unsigned char>(ch))) << keys << ": " << ch;
  }
}

const console::TapeLine& Tape(const console::CalculatorState& s, int line) {
  return s.tape[static_cast<size_t>(line - 1)];
}

// The expected TapeLines are written as {value, pointTyped, decimals, op}, and -1 marks a typed
// point. An empty newestTape skips the tape check.
struct SequenceCase {
  const char* name;
  std::string keys;
  double display;
  int16_t decimals;
  std::string pending;
  std::vector<console::TapeLine> newestTape;  // tape lines ending with line 22
};

TEST(CalculatorKeys, Sequences) {
  // Worked cases: for "200+10%" the 10% is taken of the pending 200, giving 20 with "+" still
  // pending, and "=" then adds it for 220. R rounds to two decimals: a half after an even digit
  // stays (0.125 gives 0.12), a half after an odd digit goes up (0.375 gives 0.38), and -0.126 is
  // cut toward zero to -0.12.
  const SequenceCase cases[] = {
      {"2 + 3 =", "2+3=", 5, 0, "", {{2, 0, 0, "+"}, {3, 0, 0, "="}, {5, 0, 0, " "}}},
      {"7 / 2 = keeps one decimal", "7/2=", 3.5, 1, "", {{2, 0, 0, "="}, {3.5, -1, 1, " "}}},
      {"1 / 3 = has 15 decimals", "1/3=", 0.333333333333333, 15, "", {}},
      {"typed decimals show while typing", "1.50", 1.5, 2, "", {}},
      {"the tape keeps the typed decimals", "1.50+", 1.5, 1, "+", {{1.5, -1, 2, "+"}}},
      {"an operator repeated applies to the result",
       "5++",
       10,
       0,
       "+",
       {{5, 0, 0, "+"}, {5, 0, 0, "+"}}},
      {"percent of the pending sum", "200+10%", 20, 0, "+", {{200, 0, 0, "+"}, {10, 0, 0, "%"}}},
      {"percent then =", "200+10%=", 220, 0, "", {{20, 0, 0, "="}, {220, 0, 0, " "}}},
      {"percent without a sum divides by 100", "50%", 0.5, 1, "", {{50, 0, 0, "%"}}},
      {"rounding, a half on an even whole stays", "0.125R", 0.12, 2, "", {{0.12, -1, 2, "R"}}},
      {"rounding, a half on an odd whole goes up", "0.375R", 0.38, 2, "", {}},
      {"rounding a negative value cuts toward zero", "0.126TR", -0.12, 2, "", {}},
      {"T changes the sign", "12T", -12, 0, "", {}},
      {"Enter is =", std::string("4*5") + static_cast<char>(terminal::kKeyEnter), 20, 0, "", {}},
      {"= without an entry does nothing", "4*5==", 20, 0, "", {{5, 0, 0, "="}, {20, 0, 0, " "}}},
      {"dividing by zero leaves the accumulator",
       "5/0=",
       5,
       0,
       "",
       {{0, 0, 0, "="}, {5, 0, 0, " "}}},
      {"C during an entry brings the accumulator back", "5+3C", 5, 0, "+", {{5, 0, 0, "+"}}},
      {"subtraction and multiplication", "10-4*3=", 18, 0, "", {}},
      {"backspace without a point",
       std::string("123") + static_cast<char>(terminal::kKeyBackspace),
       12,
       0,
       "",
       {}},
      {"backspace drops a decimal",
       std::string("1.25") + static_cast<char>(terminal::kKeyBackspace),
       1.2,
       1,
       "",
       {}},
  };
  // Each case starts from a fresh default state, so no case depends on the keys of another.
  for (const SequenceCase& c : cases) {
    console::CalculatorState s;
    Type(s, c.keys);
    EXPECT_DOUBLE_EQ(s.displayValue, c.display) << c.name;
    EXPECT_EQ(s.decimals, c.decimals) << c.name;
    EXPECT_EQ(s.pendingOperator, c.pending) << c.name;
    const size_t n = c.newestTape.size();
    for (size_t i = 0; i < n; ++i) {
      // The expected lines are matched against the last n slots of the tape. With 22 slots and n =
      // 3, slots 19, 20 and 21 are compared.
      const console::TapeLine& got = s.tape[console::kTapeLines - n + i];
      EXPECT_DOUBLE_EQ(got.value, c.newestTape[i].value) << c.name << " tape " << i;
      // Only zero against nonzero is compared, because the cases write -1 for a typed point.
      EXPECT_EQ(got.pointTyped != 0, c.newestTape[i].pointTyped != 0) << c.name << " tape " << i;
      EXPECT_EQ(got.decimals, c.newestTape[i].decimals) << c.name << " tape " << i;
      EXPECT_EQ(got.op, c.newestTape[i].op) << c.name << " tape " << i;
    }
  }
}

// Backspace undoes an entry one step at a time: first a decimal, then the point, then a digit.
// Once the entry is down to 0, it is no longer in progress.
TEST(CalculatorKeys, BackspaceDownToNothingEndsTheEntry) {
  console::CalculatorState s;
  Type(s, "1.5");
  EXPECT_TRUE(console::CalculatorKey(s, terminal::kKeyBackspace));  // 1.
  EXPECT_EQ(s.decimals, 0);
  EXPECT_NE(s.pointTyped, 0);
  EXPECT_TRUE(console::CalculatorKey(s, terminal::kKeyBackspace));  // the point goes
  EXPECT_EQ(s.pointTyped, 0);
  EXPECT_NE(s.entryInProgress, 0);
  EXPECT_TRUE(console::CalculatorKey(s, terminal::kKeyBackspace));  // 0
  EXPECT_EQ(s.displayValue, 0);
  EXPECT_EQ(s.entryInProgress, 0);
}

TEST(CalculatorKeys, ClearTwiceAfterAResultClearsValuesThenTheTapeDisplay) {
  console::CalculatorState s;
  Type(s, "2+3=");
  EXPECT_EQ(s.firstVisible, 20);
  EXPECT_TRUE(console::CalculatorKey(s, 'C'));
  EXPECT_EQ(s.displayValue, 0);
  EXPECT_EQ(s.accumulator, 0);
  EXPECT_NE(s.clearPressed, 0);
  EXPECT_EQ(s.firstVisible, 20);
  EXPECT_TRUE(console::CalculatorKey(s, 'C'));
  EXPECT_EQ(s.firstVisible, console::kNoTapeShown);
  EXPECT_EQ(Tape(s, 22).value, 5) << "the tape stays in the state";
}

TEST(CalculatorKeys, TheTwentyThirdTapeLinePushesTheOldestOut) {
  console::CalculatorState s;
  // Each number followed by + adds one tape line holding that number. The 23rd line overflows the
  // 22 slots by one, so the line holding 1 drops off.
  for (int i = 1; i <= 23; ++i) Type(s, std::to_string(i) + "+");
  EXPECT_EQ(Tape(s, 1).value, 2);
  EXPECT_EQ(Tape(s, 22).value, 23);
  EXPECT_EQ(s.firstVisible, 2) << "at most 21 lines shown, the top rule on row 1";
}

// The result is the display's absolute value in hundredths with no trailing zeros. For example,
// 12.5 gives 1250, 0.0005 gives .05 with no leading zero, and 1/3 keeps its 15 decimals as
// 33.3333333333333. An untouched state gives 0, and the "12.5T" case shows that the sign is
// dropped.
TEST(CalculatorResult, ValueInHundredthsWithoutSign) {
  struct Case {
    const char* keys;
    const char* result;
  } cases[] = {
      {"12.5", "1250"}, {"7", "700"},
      {"0.05", "5"},    {"1.234", "123.4"},
      {"", "0"},        {"12.5T", "1250"},
      {"2+3=", "500"},  {"0.0005", ".05"},
      {"7/2=", "350"},  {"1/3=", "33.3333333333333"},
  };
  for (const auto& c : cases) {
    console::CalculatorState s;
    Type(s, c.keys);
    EXPECT_EQ(console::CalculatorResult(s), c.result) << c.keys;
  }
}

// Numbers are right-aligned in 22 characters, grouped with the separators taken from the shared
// format state, and keep the typed decimals, so 1.5 with two decimals becomes 1.50. For -12 the
// tail holds only the digits, and the last check places the minus sign in the first character.
TEST(CalculatorNumber, TwentyTwoCharactersWithTheTypedDecimals) {
  MemoryConsole mc;
  // With these separators, '.' marks decimals and ',' groups thousands, as 1.50 and 1,234,567
  // show.
  format::State().numberFormat = {'.', ','};
  struct Case {
    double value;
    int16_t point, decimals;
    const char* tail;
  } cases[] = {{5, 0, 0, " 5"},
               {1.5, -1, 2, "1.50"},
               {1234567, 0, 0, "1,234,567"},
               {0.5, -1, 1, " 0.5"},
               {-12, 0, 0, "12"}};
  for (const auto& c : cases) {
    const std::string text = console::CalculatorNumber(c.value, c.point, c.decimals);
    EXPECT_EQ(text.size(), 22u) << c.value;
    const std::string tail = c.tail;
    EXPECT_EQ(text.substr(22 - tail.size()), tail) << "[" << text << "]";
  }
  EXPECT_EQ(console::CalculatorNumber(-12, 0, 0).front(), '-');
}

// Path is the state file in the console's directory. ShowCalculator uses the same file, as the
// later tests read it back with LoadCalculatorState.
class CalculatorFile : public ::testing::Test {
 protected:
  std::string Path() const { return mc_.dir() / "ZURCALC.TMP"; }
  MemoryConsole mc_;
};

TEST_F(CalculatorFile, TheStateSurvivesAWriteAndARead) {
  console::CalculatorState s;
  Type(s, "1/3=12.5");
  // No key sets column, so it is set by hand to send a value other than the default through the
  // file.
  s.column = 30;
  ASSERT_TRUE(console::SaveCalculatorState(Path(), s));
  const console::CalculatorState back = console::LoadCalculatorState(Path());
  EXPECT_EQ(back, s);
  const std::string text = *ReadFile(Path());
  // The first line begins with the column, firstVisible (20 after one result), the display value
  // 12.5 and then 1/3. Only 23 characters are compared, so the number of digits written after the
  // tenth 3 does not matter.
  EXPECT_EQ(text.substr(0, text.find("\r\n")).substr(0, 23), "30,20,12.5,0.3333333333");
  // Lines end in CR LF, and the file must contain a line made only of two empty quoted fields.
  EXPECT_NE(text.find("\r\n\"\",\"\"\r\n"), std::string::npos) << text;
}

TEST_F(CalculatorFile, AnythingButASoundStateGivesTheEmptyState) {
  console::CalculatorState good;
  Type(good, "2+3=");
  ASSERT_TRUE(console::SaveCalculatorState(Path(), good));
  const std::string valid = *ReadFile(Path());
  std::string thousand;
  // These are 1000 extra lines in the tape-line shape, far more than the 22 that a tape holds.
  for (int i = 0; i < 1000; ++i) thousand += "1,0,0,\"+\"\r\n";
  const std::string cases[] = {
      "",
      "garbage",
      std::string("\0\xff\x01,\"", 5),
      valid + thousand,                                   // 1000 more tape lines
      valid.substr(0, valid.size() - 20),                 // cut short
      "99" + valid.substr(valid.find(',')),               // column off the screen
      "1,1" + valid.substr(valid.find(',', 2)),           // first visible 1
      "nan" + valid.substr(valid.find(',')),              // not a number
      "1,23,1e999,0" + valid.substr(valid.find("\r\n")),  // infinite
      std::string(100000, '"'),                           // unterminated texts
      std::string(200000, '9'),                           // one endless number
  };
  // Each case overwrites the same file, so each load sees only its own bytes. The message shows
  // the first 40 bytes.
  for (const std::string& bytes : cases) {
    WriteFile(Path(), bytes);
    EXPECT_EQ(console::LoadCalculatorState(Path()), console::CalculatorState{})
        << bytes.substr(0, 40);
  }
  EXPECT_EQ(console::LoadCalculatorState(mc_.dir() / "missing.tmp"), console::CalculatorState{});
}

// One screen is recorded per key wait, so screens 0 to 4 show the state before "2", "+", "3", "="
// and "f". The "f" key closes the calculator and returns CalculatorResult, which is 500 for a
// display of 5.
TEST_F(CalculatorFile, ShowCalculatorDrawsTheTapeAndKeepsItForNextTime) {
  terminal::MemoryTerminal& t = mc_.terminal();
  t.RecordScreens(true);
  t.Write("under");
  t.PushText("2+3=");
  t.PushCharacter('f');
  EXPECT_EQ(console::ShowCalculator(), "500");
  ASSERT_EQ(t.ScreenCount(), 5u);
  // Before "f": tape lines 20 .. 22 under a rule on row 19.
  EXPECT_EQ(t.ScreenCell(4, 19, 1).character, 0xDA);
  EXPECT_EQ(t.ScreenCell(4, 19, 26).character, 0xBF);
  EXPECT_EQ(t.ScreenLine(4, 20).substr(0, 26), "\xB3                     2 +\xB3");
  EXPECT_EQ(t.ScreenLine(4, 21).substr(0, 26), "\xB3                     3 =\xB3");
  EXPECT_EQ(t.ScreenLine(4, 22).substr(0, 26), "\xB3                     5  \xB3");
  EXPECT_EQ(t.ScreenCell(4, 23, 1).character, 0xC3);
  // Row 24 is the entry line showing the display value, framed by rows 23 and 25.
  EXPECT_EQ(t.ScreenLine(4, 24).substr(0, 26), "\xB3                     5  \xB3");
  EXPECT_EQ(t.ScreenCell(4, 25, 1).character, 0xC0);
  EXPECT_EQ(t.ScreenCell(4, 24, 2).attribute, kNormal);
  // The text written before opening is still on row 1, because the window covers only rows 19 to
  // 25.
  EXPECT_EQ(t.ScreenLine(4, 1).substr(0, 5), "under");
  // Closed: the screen is back, the cursor on, the colour and key lists restored.
  EXPECT_EQ(t.Line(24), std::string(80, ' '));
  EXPECT_EQ(t.Text(1, 1, 5), "under");
  EXPECT_TRUE(t.CursorVisible());
  EXPECT_EQ(console::Console().colourStack, "");
  EXPECT_EQ(console::Console().window.windowDepth, 0);

  // Opened again: the same tape and display, and Esc gives no result.
  t.PushCharacter(27);
  EXPECT_EQ(console::ShowCalculator(), "");
  ASSERT_EQ(t.ScreenCount(), 6u);
  // The reopened screen matches the last screen before closing on rows 19 to 25, so the tape,
  // firstVisible and display came back from the file.
  for (int16_t r = 19; r <= 25; ++r) EXPECT_EQ(t.ScreenLine(5, r), t.ScreenLine(4, r)) << r;
  EXPECT_FALSE(t.Starved());
}

// Left from column 1 wraps to 55, the last column where the window, 26 columns wide, still fits 80
// (55 + 25 = 80). Right from 55 wraps back to 1.
TEST_F(CalculatorFile, LeftAndRightMoveTheCalculatorAndWrapAtTheEdges) {
  terminal::MemoryTerminal& t = mc_.terminal();
  t.RecordScreens(true);
  t.PushScan(terminal::scan::kLeft);                       // from column 1 to 55
  t.PushScan(terminal::scan::kRight);                      // from 55 back to 1
  t.PushScan(terminal::scan::kRight);                      // to 2
  t.PushScan(terminal::scan::kLeft, terminal::kLeftCtrl);  // Ctrl+Left, back to 1
  t.PushCharacter(27);
  console::ShowCalculator();
  ASSERT_EQ(t.ScreenCount(), 5u);
  const int16_t columns[] = {1, 55, 1, 2, 1};
  for (size_t i = 0; i < 5; ++i) {
    // Each screen's bottom corners sit at the window's column and 25 columns to its right.
    EXPECT_EQ(t.ScreenCell(i, 25, columns[i]).character, 0xC0) << i;
    EXPECT_EQ(t.ScreenCell(i, 25, static_cast<int16_t>(columns[i] + 25)).character, 0xD9) << i;
  }
  // Screen 1 has the window at column 55, so column 1 of row 25 shows the blank screen again.
  EXPECT_EQ(t.ScreenCell(1, 25, 1).character, ' ') << "the old place is restored";
  // Closing saves the final column to the state file.
  EXPECT_EQ(console::LoadCalculatorState(Path()).column, 1);
}

TEST_F(CalculatorFile, ClearingTheTapeDisplayPutsBackTheScreenUnderIt) {
  terminal::MemoryTerminal& t = mc_.terminal();
  t.RecordScreens(true);
  t.MoveCursor(10, 1);
  t.Write("behind the tape");
  // The lowercase "c" acts as C here: the first one clears the values and the second hides the
  // tape.
  t.PushText("2+3=cc");
  t.PushCharacter(27);
  console::ShowCalculator();
  ASSERT_EQ(t.ScreenCount(), 7u);
  EXPECT_NE(t.ScreenLine(5, 19).substr(0, 1), " ");  // the tape still shows after one C
  // After the second "c" the rows the tape covered show what lay under them again: the text on row
  // 10 returns and row 19 is blank.
  EXPECT_EQ(t.ScreenLine(6, 10).substr(0, 15), "behind the tape");
  EXPECT_EQ(t.ScreenLine(6, 19).substr(0, 26), std::string(26, ' '));
  EXPECT_EQ(t.ScreenCell(6, 23, 1).character, 0xDA) << "no tape: a top corner over the entry";
}

}  // namespace
