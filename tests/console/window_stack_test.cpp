/*
 * Checks the window stack that PushWindow and PopWindow keep in WinPush.tmp in the work folder.
 * The file starts with a four-byte little-endian header holding 5 plus the length of all records,
 * followed by one record per push. Each record holds the cursor, the rectangle, every cell's
 * character and attribute, and a five-digit record length. PushWindow saves the rectangle and
 * makes it the current window; PopWindow writes the cells and cursor back and deletes the file
 * once the stack it holds is empty. The tests also plant other programs' records, short files and
 * random bytes, and still expect the screen to come back.
 */
#include "console/window_stack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "console/colour.h"
#include "console/console_state.h"
#include "console/screen.h"
#include "platform/path.h"
#include "tests/support/memory_console.h"

namespace {

using namespace testing_support;

// Fills the screen with characters and colours that differ from cell to cell.
void Paint(terminal::MemoryTerminal& t) {
  // The attribute (r * 7 + c) % 256 and the character '!' + (r * 80 + c) % 90 change from each
  // cell to the next. A cell restored to the wrong place or in the wrong colour therefore shows up
  // in a comparison.
  for (int16_t r = 1; r <= 25; ++r) {
    for (int16_t c = 1; c <= 80; ++c) {
      t.SetAttribute(static_cast<uint8_t>((r * 7 + c) % 256));
      t.MoveCursor(r, c);
      t.Write(std::string(1, static_cast<char>('!' + (r * 80 + c) % 90)));
    }
  }
}

// Row-major order, so cell (r, c) sits at index (r - 1) * 80 + (c - 1).
std::vector<terminal::Cell> Cells(const terminal::MemoryTerminal& t) {
  std::vector<terminal::Cell> cells;
  for (int16_t r = 1; r <= 25; ++r) {
    for (int16_t c = 1; c <= 80; ++c) cells.push_back(t.ReadCell(r, c));
  }
  return cells;
}

// Reads the first four bytes as a little-endian signed 32-bit value, so the file must hold at
// least four. Bytes FE 0B 00 00 give 3070.
int32_t Header(const std::string& file) {
  return static_cast<int32_t>(static_cast<uint8_t>(file[0]) | (static_cast<uint8_t>(file[1]) << 8) |
                              (static_cast<uint8_t>(file[2]) << 16) |
                              (static_cast<uint32_t>(static_cast<uint8_t>(file[3])) << 24));
}

// The inverse of Header: 3070 becomes FE 0B 00 00, and -5 becomes FB FF FF FF.
std::string HeaderBytes(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

class WindowStack : public ::testing::Test {
 protected:
  std::string FilePath() const { return mc_.dir() / "WinPush.tmp"; }
  // Empty when the file does not exist, which is how the tests see that a pop deleted it.
  std::optional<std::string> File() const { return ReadFile(FilePath()); }

  MemoryConsole mc_;
};

// Rectangle (4, 1, 22, 80) holds 19 x 80 = 1520 cells. At two bytes each, plus 20 leading digits
// and the five-digit length, the record is 3040 + 25 = 3065 bytes, and the header is 5 + 3065 =
// 3070.
TEST_F(WindowStack, AHelpSizedWindowWritesA3065ByteRecord) {
  Paint(mc_.terminal());
  mc_.terminal().MoveCursor(7, 9);
  console::PushWindow(4, 1, 22, 80);
  auto file = File();
  ASSERT_TRUE(file);
  ASSERT_EQ(file->size(), 4u + 3065u);
  EXPECT_EQ(Header(*file), 3070);
  // Cursor row 07 and column 09, eight zeros, then the rectangle as 04 01 22 80, two digits each.
  EXPECT_EQ(file->substr(4, 20), "07090000000004012280");
  EXPECT_EQ(file->substr(file->size() - 5), "03065");
  // The first saved cell is (4, 1): character, then attribute.
  const terminal::Cell first = mc_.terminal().ReadCell(4, 1);
  // Cell bytes start at offset 4 + 20 = 24.
  EXPECT_EQ(static_cast<uint8_t>((*file)[24]), first.character);
  EXPECT_EQ(static_cast<uint8_t>((*file)[25]), first.attribute);
  EXPECT_EQ(console::Console().window.windowDepth, 1);
  EXPECT_EQ(console::Console().window.currentWindow, (std::array<int16_t, 4>{4, 1, 22, 80}));

  console::PopWindow();
  EXPECT_FALSE(File()) << "the pop that empties the stack deletes the file";
  EXPECT_EQ(console::Console().window.windowDepth, 0);
  EXPECT_EQ(console::Console().window.currentWindow, (std::array<int16_t, 4>{0, 0, 0, 0}));
}

// The inner window overlaps the outer one's frame. The first pop must therefore restore the outer
// frame as drawn, not the painted screen beneath it.
TEST_F(WindowStack, NestedPopsRestoreCharactersColoursAndCursorExactly) {
  terminal::MemoryTerminal& t = mc_.terminal();
  Paint(t);
  t.MoveCursor(3, 4);
  const auto original = Cells(t);

  console::PushWindow(2, 10, 12, 50);
  console::SetColour("r");
  console::DrawWindowFrame(2);
  console::LocateInWindow(1, 1);
  const auto withFirst = Cells(t);
  const int16_t firstRow = t.CursorRow();
  const int16_t firstColumn = t.CursorColumn();
  // LocateInWindow(1, 1) in window (2, 10, 12, 50) puts the cursor at (2 + 1, 10 + 1).
  ASSERT_EQ(firstRow, 3);
  ASSERT_EQ(firstColumn, 11);

  console::PushWindow(8, 40, 20, 70);
  console::SetColour("u");
  console::DrawWindowFrame(1);
  console::LocateInWindow(1, 1);
  console::Print("inner");
  // Each record is 25 + 2 x rows x columns bytes: the outer window has 11 x 41 cells and the inner
  // one 13 x 31.
  EXPECT_EQ(Header(*File()), 5 + (25 + 2 * 11 * 41) + (25 + 2 * 13 * 31));

  console::PopWindow();
  EXPECT_EQ(Cells(t), withFirst);
  EXPECT_EQ(t.CursorRow(), firstRow);
  EXPECT_EQ(t.CursorColumn(), firstColumn);
  EXPECT_EQ(console::Console().window.currentWindow, (std::array<int16_t, 4>{2, 10, 12, 50}));
  EXPECT_EQ(console::Console().window.windowDepth, 1);
  // The output colour is the last restored cell's (the rectangle's bottom-right).
  EXPECT_EQ(t.Attribute(), withFirst[(20 - 1) * 80 + (70 - 1)].attribute);

  console::PopWindow();
  EXPECT_EQ(Cells(t), original);
  EXPECT_EQ(t.CursorRow(), 3);
  EXPECT_EQ(t.CursorColumn(), 4);
  EXPECT_EQ(console::Console().window.windowDepth, 0);
  EXPECT_FALSE(File());
}

// Each case has a side outside rows 1 to 25 or columns 1 to 80. None of them changes the depth or
// creates the file.
TEST_F(WindowStack, RectanglesOffTheConsoleAreNotPushed) {
  struct Case {
    int16_t top, left, bottom, right;
  } cases[] = {{0, 1, 5, 5},  {1, 0, 5, 5},   {1, 1, 26, 5},
               {1, 1, 5, 81}, {26, 1, 26, 5}, {-1, -1, 2, 2}};
  for (const Case& c : cases) {
    console::PushWindow(c.top, c.left, c.bottom, c.right);
    EXPECT_EQ(console::Console().window.windowDepth, 0) << c.top << "," << c.left;
    EXPECT_FALSE(File());
  }
}

// A single cell costs 27 bytes. A rectangle whose bottom is above its top, or whose right is left
// of its left, saves no cells and costs 25, yet is still pushed and popped.
TEST_F(WindowStack, RecordLengthsOfSmallAndEmptyRectangles) {
  struct Case {
    int16_t top, left, bottom, right;
    int32_t length;
  } cases[] = {{5, 5, 5, 5, 27}, {5, 5, 4, 9, 25}, {5, 9, 9, 5, 25}, {9, 9, 5, 5, 25}};
  for (const Case& c : cases) {
    console::PushWindow(c.top, c.left, c.bottom, c.right);
    EXPECT_EQ(Header(*File()), 5 + c.length);
    console::PopWindow();
    EXPECT_FALSE(File());
    EXPECT_EQ(console::Console().window.windowDepth, 0);
  }
}

TEST_F(WindowStack, APopWithNothingSavedCreatesNothing) {
  // A pop on a missing file leaves it missing.
  console::PopWindow();
  EXPECT_FALSE(File());
  WriteFile(FilePath(), "ab");  // too short to hold a header: deleted
  console::PopWindow();
  EXPECT_FALSE(File());
  EXPECT_EQ(console::Console().window.windowDepth, 0);
}

TEST_F(WindowStack, OtherProgramsRecordsStayBelowAndAreLeftAlone) {
  // Another program of the terminal left a one-cell record.
  const std::string theirs = std::string("0101") + "00000000" + "01010101" + "A\x07" + "00027";
  // The header 5 + 27 ends the stack right after their record, so the trailing bytes lie beyond
  // it.
  const std::string file = HeaderBytes(5 + 27) + theirs + "leftover bytes";
  WriteFile(FilePath(), file);

  console::PushWindow(3, 3, 3, 4);  // 29 bytes
  auto after = File();
  ASSERT_TRUE(after);
  EXPECT_EQ(Header(*after), 5 + 27 + 29);
  EXPECT_EQ(after->substr(4, 27), theirs);
  // Popping removes only this process's record: the header drops back to 5 + 27 and the file
  // stays.
  console::PopWindow();
  after = File();
  ASSERT_TRUE(after) << "their record is still in it";
  EXPECT_EQ(Header(*after), 5 + 27);

  // With no window of this process open, a pop touches nothing.
  console::PopWindow();
  EXPECT_EQ(File(), after);
  EXPECT_EQ(mc_.terminal().ReadCell(1, 1).character, ' ');
  EXPECT_EQ(console::Console().window.windowDepth, 0);
}

TEST_F(WindowStack, AHeaderPointingPastTheEndStartsAFreshStack) {
  // Headers past the file's end, at the int32 maximum, negative, zero or too small to point past
  // the header itself. None of them is followed: the push writes a stack holding only its own
  // 29-byte record.
  for (int32_t header : {1000000, 2147483647, -5, 0, 3}) {
    WriteFile(FilePath(), HeaderBytes(header) + "junk");
    console::PushWindow(1, 1, 1, 2);
    auto file = File();
    ASSERT_TRUE(file);
    EXPECT_EQ(Header(*file), 5 + 29) << header;
    EXPECT_LT(file->size(), 100u) << header;
    console::PopWindow();
    EXPECT_FALSE(File()) << header;
  }
}

TEST_F(WindowStack, RandomBytesInTheFileNeverCrashAndTheScreenComesBack) {
  // A fixed seed makes the 50 rounds of junk, each up to 4999 bytes, the same on every run.
  std::mt19937 random(20260315);
  for (int round = 0; round < 50; ++round) {
    std::string junk(static_cast<size_t>(random() % 5000), '\0');
    for (char& ch : junk) ch = static_cast<char>(random());
    Paint(mc_.terminal());
    const auto before = Cells(mc_.terminal());

    // Garbage already there, then a push and a pop of our own.
    WriteFile(FilePath(), junk);
    console::PushWindow(5, 5, 15, 60);
    console::SetColour("u");
    console::DrawWindowFrame(1);
    console::PopWindow();
    EXPECT_EQ(Cells(mc_.terminal()), before) << "round " << round;

    // Our record overwritten by garbage between the push and the pop.
    console::PushWindow(5, 5, 15, 60);
    console::DrawWindowFrame(2);
    // The record the pop would read is now junk, yet the screen must still match what was painted.
    WriteFile(FilePath(), junk);
    console::PopWindow();
    EXPECT_EQ(Cells(mc_.terminal()), before) << "round " << round;
    EXPECT_EQ(console::Console().window.windowDepth, 0);

    // A pop with nothing of ours open leaves the garbage to whoever wrote it.
    WriteFile(FilePath(), junk);
    console::PopWindow();
    EXPECT_EQ(Cells(mc_.terminal()), before) << "round " << round;
    // The last pop left the junk in place, so it is removed before the next round.
    ASSERT_TRUE(platform::RemoveFile(FilePath()));
  }
}

TEST_F(WindowStack, ADamagedRecordIsNotTrustedAndTheOwnCopyIsRestored) {
  Paint(mc_.terminal());
  const auto before = Cells(mc_.terminal());
  console::PushWindow(2, 2, 6, 30);
  console::PushWindow(4, 4, 9, 40);
  console::DrawWindowFrame(1);
  // A record whose coordinates lie off the console.
  std::string file = *File();
  // Counting from the end: 5 length digits, then the 2 x 6 x 37 cell bytes of the inner window (4,
  // 4, 9, 40), then its 8 rectangle digits. Their first two, the top row, become 99.
  file.replace(file.size() - 5 - 2 * 6 * 37 - 8, 2, "99");
  WriteFile(FilePath(), file);
  console::PopWindow();
  console::PopWindow();
  // Both pops still bring back the painted screen, and the emptied stack deletes the file.
  EXPECT_EQ(Cells(mc_.terminal()), before);
  EXPECT_FALSE(File());
}

TEST_F(WindowStack, AnUnwritableWorkDirectoryStillRestoresTheScreen) {
  // The work folder does not exist, so the file cannot be written. The push is still counted and
  // the pop still restores the cells.
  session::Session().workDir = mc_.dir() / "missing/dir/";
  Paint(mc_.terminal());
  const auto before = Cells(mc_.terminal());
  console::PushWindow(3, 3, 20, 70);
  console::DrawWindowFrame(2);
  EXPECT_EQ(console::Console().window.windowDepth, 1);
  console::PopWindow();
  EXPECT_EQ(Cells(mc_.terminal()), before);
  EXPECT_EQ(console::Console().window.windowDepth, 0);
}

}  // namespace
