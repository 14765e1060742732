/*
 * Checks the in-memory terminal used by screen tests. Its grid is 80x25 cells of character and
 * attribute, addressed from row 1 and column 1. Writes wrap at the right edge but never scroll,
 * cursor moves are clamped, and ScrollRect moves only a rectangle. Input is scripted and polled.
 * The current terminal, the insert toggle and the clipboard are shared state. Tests that install a
 * terminal end with InstallTerminal(nullptr), which leaves a fresh in-memory terminal for the
 * tests after them.
 */
#include "terminal/terminal.h"

#include <gtest/gtest.h>

#include "terminal/clipboard.h"
#include "terminal/terminal_memory.h"

namespace {

using terminal::Cell;
using terminal::MemoryTerminal;

TEST(TerminalGrid, StartsBlankGreyOnBlackWithTheCursorHome) {
  MemoryTerminal t;
  EXPECT_EQ(t.Rows(), 25);
  EXPECT_EQ(t.Columns(), 80);
  EXPECT_EQ(t.ReadCell(1, 1), (Cell{' ', 0x07}));
  EXPECT_EQ(t.ReadCell(25, 80), (Cell{' ', 0x07}));
  EXPECT_EQ(t.CursorRow(), 1);
  EXPECT_EQ(t.CursorColumn(), 1);
}

TEST(TerminalGrid, WriteAdvancesAndWrapsButNeverScrolls) {
  MemoryTerminal t;
  t.SetAttribute(0x1E);
  // "abc" from row 1, column 79 puts a and b on row 1, wraps c to row 2, column 1, and leaves the
  // cursor at 2,2.
  t.MoveCursor(1, 79);
  t.Write("abc");
  EXPECT_EQ(t.Text(1, 79, 80), "ab");
  EXPECT_EQ(t.ReadCell(2, 1), (Cell{'c', 0x1E}));
  EXPECT_EQ(t.CursorRow(), 2);
  EXPECT_EQ(t.CursorColumn(), 2);

  // At the bottom-right corner the overflowing character is dropped and the cursor stays clamped
  // at 25,80; the last cell itself can still be written.
  t.MoveCursor(25, 79);
  t.Write("xyz");  // z has no room: dropped, nothing scrolls
  EXPECT_EQ(t.Text(25, 79, 80), "xy");
  EXPECT_EQ(t.ReadCell(1, 1).character, ' ');
  EXPECT_EQ(t.ReadCell(2, 1).character, 'c');
  EXPECT_EQ(t.CursorRow(), 25);
  EXPECT_EQ(t.CursorColumn(), 80);
  t.MoveCursor(25, 80);
  t.Write("w");
  EXPECT_EQ(t.ReadCell(25, 80).character, 'w');
}

TEST(TerminalGrid, ControlBytesAreCharactersLikeAnyOther) {
  MemoryTerminal t;
  t.Write(std::string("\x10\x11\r\n\0", 5));
  EXPECT_EQ(t.Text(1, 1, 5), std::string("\x10\x11\r\n\0", 5));
  // Five bytes stored as five cells leave the cursor at column 6; the explicit length keeps the
  // trailing NUL.
  EXPECT_EQ(t.CursorColumn(), 6);
}

TEST(TerminalGrid, CursorPositionsAreKeptOnTheGrid) {
  struct Case {
    int16_t row, column, wantRow, wantColumn;
  } cases[] = {{0, 0, 1, 1}, {-5, 90, 1, 80}, {26, 40, 25, 40}, {12, 40, 12, 40}};
  for (const Case& c : cases) {
    MemoryTerminal t;
    t.MoveCursor(c.row, c.column);
    EXPECT_EQ(t.CursorRow(), c.wantRow) << c.row << "," << c.column;
    EXPECT_EQ(t.CursorColumn(), c.wantColumn) << c.row << "," << c.column;
  }
}

TEST(TerminalGrid, ReadingOutsideTheGridGivesABlankCell) {
  MemoryTerminal t;
  t.SetAttribute(0x4F);
  t.Clear();
  // Reads outside the grid give a default Cell, not one in the attribute that Clear filled the
  // grid with.
  EXPECT_EQ(t.ReadCell(0, 1), Cell{});
  EXPECT_EQ(t.ReadCell(26, 1), Cell{});
  EXPECT_EQ(t.ReadCell(1, 81), Cell{});
  EXPECT_EQ(t.ReadCell(1, 1), (Cell{' ', 0x4F}));
}

// Rows 1..5 hold "1".."5" in columns 1..3, and "#" in column 4.
void NumberRows(MemoryTerminal& t) {
  // Row r gets "rrr#" in columns 1..4, so a scroll of columns 1..3 leaves the "#" column as a
  // fixed marker.
  for (int16_t r = 1; r <= 5; ++r) {
    t.MoveCursor(r, 1);
    t.Write(std::string(3, static_cast<char>('0' + r)) + "#");
  }
}

TEST(TerminalGrid, ScrollMovesOnlyTheRectangle) {
  struct Case {
    int16_t lines;
    const char* rows[5];  // columns 1..4 of rows 1..5 afterwards
  } cases[] = {
      {1, {"111#", "333#", "444#", "   #", "555#"}},
      {-1, {"111#", "   #", "222#", "333#", "555#"}},
      {2, {"111#", "444#", "   #", "   #", "555#"}},
      {3, {"111#", "   #", "   #", "   #", "555#"}},
      {-7, {"111#", "   #", "   #", "   #", "555#"}},
      {0, {"111#", "222#", "333#", "444#", "555#"}},
  };
  for (const Case& c : cases) {
    MemoryTerminal t;
    NumberRows(t);
    t.SetAttribute(0x70);
    // The rectangle is rows 2..4, columns 1..3. A positive count moves its lines up: with 1, row 2
    // gets "333", row 3 gets "444" and row 4 is blanked. A negative count moves them down. A count
    // at least the rectangle's height, 3 or -7, blanks it all, and 0 changes nothing. Rows 1 and 5
    // and column 4 never move.
    t.ScrollRect(2, 1, 4, 3, c.lines);
    for (int16_t r = 1; r <= 5; ++r) EXPECT_EQ(t.Text(r, 1, 4), c.rows[r - 1]) << c.lines;
    if (c.lines > 0) {
      // The lines blanked take the current attribute, 0x70 here.
      EXPECT_EQ(t.ReadCell(4, 1).attribute, 0x70);
    }
  }
}

TEST(TerminalGrid, ScrollClipsARectanglePastTheEdges) {
  MemoryTerminal t;
  NumberRows(t);
  // The rectangle is clipped to the whole grid, so every row moves up one: row 1 shows "222#" and
  // row 25 is blank.
  t.ScrollRect(-3, -3, 99, 99, 1);
  EXPECT_EQ(t.Text(1, 1, 4), "222#");
  EXPECT_EQ(t.Text(25, 1, 4), "    ");
}

TEST(MemoryTerminalInput, ScriptedEventsComeInOrderThenNothing) {
  MemoryTerminal t;
  t.PushText("a");
  t.PushScan(terminal::scan::kF1, terminal::kShift);
  terminal::InputEvent e;
  ASSERT_TRUE(t.PollEvent(e));
  EXPECT_EQ(e.character, 'a');
  ASSERT_TRUE(t.PollEvent(e));
  EXPECT_EQ(e.scanCode, terminal::scan::kF1);
  EXPECT_EQ(e.modifiers, terminal::kShift);
  // With the script used up, PollEvent returns false and sets the event kind to kNone. Starved
  // stays false because nothing waited.
  EXPECT_FALSE(t.PollEvent(e));
  EXPECT_EQ(e.kind, terminal::EventKind::kNone);
  EXPECT_FALSE(t.Starved());
}

TEST(MemoryTerminalInput, MouseEventsArriveOnlyWhileReportingIsOn) {
  MemoryTerminal t;
  t.PushMouseRelease(3, 4, 1);
  terminal::InputEvent e;
  // A mouse release pushed while reporting is off is dropped, not held back, so the first event
  // after reporting is turned on is button 2.
  EXPECT_FALSE(t.PollEvent(e));
  t.SetMouseReporting(true);
  t.PushMouseRelease(3, 4, 2);
  ASSERT_TRUE(t.PollEvent(e));
  EXPECT_EQ(e.kind, terminal::EventKind::kMouse);
  EXPECT_EQ(e.button, 2);
  EXPECT_EQ(e.row, 3);
  EXPECT_EQ(e.column, 4);
}

TEST(MemoryTerminalInput, DiscardDropsWhatWasTypedBeforeTheMarkOnly) {
  MemoryTerminal t;
  t.PushText("ab");
  t.PushTypedLater();
  t.PushText("c");
  // DiscardInput drops only the events queued before the PushTypedLater mark, so "c" survives. The
  // later "d" has no mark and is dropped.
  t.DiscardInput();
  terminal::InputEvent e;
  ASSERT_TRUE(t.PollEvent(e));
  EXPECT_EQ(e.character, 'c');
  t.PushText("d");
  t.DiscardInput();
  EXPECT_FALSE(t.PollEvent(e));
}

TEST(MemoryTerminalInput, AWaitWithNothingLeftIsAnsweredWithEscAndFlagged) {
  MemoryTerminal t;
  // A wait with nothing scripted still returns true and supplies an Esc. It also sets Starved, so
  // a test can tell its script ran out.
  EXPECT_TRUE(t.WaitForInput(-1));
  EXPECT_TRUE(t.Starved());
  terminal::InputEvent e;
  ASSERT_TRUE(t.PollEvent(e));
  EXPECT_EQ(e.character, 27);
}

TEST(TerminalAccess, InstallingReplacesTheCurrentTerminal) {
  auto owned = std::make_unique<MemoryTerminal>();
  MemoryTerminal* raw = owned.get();
  terminal::InstallTerminal(std::move(owned));
  EXPECT_EQ(&terminal::CurrentTerminal(), raw);
  terminal::CurrentTerminal().Write("x");
  terminal::InstallTerminal(nullptr);  // a fresh in-memory terminal
  EXPECT_EQ(terminal::CurrentTerminal().ReadCell(1, 1).character, ' ');
}

TEST(TerminalAccess, InsertToggleStartsOffAndIsShared) {
  EXPECT_FALSE(terminal::InsertToggle());
  // The toggle is global, so the test turns it off again for the tests after it.
  terminal::SetInsertToggle(true);
  EXPECT_TRUE(terminal::InsertToggle());
  terminal::SetInsertToggle(false);
}

TEST(Clipboard, KeepsTheTextAndHandsItToTheTerminalAsUtf8) {
  auto owned = std::make_unique<MemoryTerminal>();
  MemoryTerminal& t = *owned;
  terminal::InstallTerminal(std::move(owned));
  // The clipboard keeps the code page 850 text as given, and the terminal receives UTF-8, so 0x87
  // becomes C3 A7. The literal is split because "a" is a hex digit that "\x87a" would swallow.
  terminal::SetClipboardText(
      "Pla\x87"
      "a");  // "Plaça" in code page 850
  EXPECT_EQ(terminal::ClipboardText(),
            "Pla\x87"
            "a");
  EXPECT_EQ(t.ClipboardSent(),
            "Pla\xC3\xA7"
            "a");
  terminal::InstallTerminal(nullptr);
}

}  // namespace
