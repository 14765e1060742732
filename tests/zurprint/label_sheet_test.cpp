// Label batches on label sheets: the geometry the module passes in ZURLABELS, what is
// refused before anything is written, and the module's real label spools (the golden
// spools of its end-to-end tests) printed on sheets and read back with pdftotext -bbox:
// every label in its own cell, inside the text box, at the box's top left corner.

#include "tools/zurprint/label_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/zurprint/pdf_reading.h"
#include "tools/zurprint/messages.h"
#include "tools/zurprint/pdf_fonts.h"
#include "tools/zurprint/print_job.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using zurprint::LabelBatch;
using zurprint::LabelPlacement;
using zurprint::LabelSheet;
using zurprint::PrintOptions;
using zurprint::PrintOutcome;

constexpr double kMm = 72.0 / 25.4;
// Golden spools are read from the source tree, so the test works from any build directory. The
// trailing slash lets a spool's name be appended directly.
const std::string kSpoolDir = std::string(ZUR_SOURCE_DIR) + "/tests/e2e/golden/";

TEST(LabelBatch, ReadsWidthLinesAndLabelsPerPage) {
  struct Case {
    const char* text;
    bool ok;
    LabelBatch batch;
  } cases[] = {
      {"45,9,16", true, {45, 9, 16}},
      {" 45 , 9 , 16 ", true, {45, 9, 16}},
      {"1,1,0", true, {1, 1, 0}},
      {"96,100,999", true, {96, 100, 999}},
      {"", false, {}},
      {"45,9", false, {}},
      {"45,9,16,1", false, {}},
      {"0,9,16", false, {}},
      {"97,9,16", false, {}},
      {"45,0,16", false, {}},
      {"45,101,16", false, {}},
      {"45,9,1000", false, {}},
      {"-1,9,16", false, {}},
      {"4 5,9,16", false, {}},
      {"45;9;16", false, {}},
      {"a,b,c", false, {}},
      {"0045,9,16", false, {}},
  };
  for (const Case& c : cases) {
    LabelBatch batch;
    std::string reason;
    // The call must return false for every refused case; `batch` is checked only when it is
    // accepted.
    EXPECT_EQ(zurprint::ParseLabelBatch(c.text, batch, reason), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(batch.width, c.batch.width) << c.text;
      EXPECT_EQ(batch.lines, c.batch.lines) << c.text;
      EXPECT_EQ(batch.perPage, c.batch.perPage) << c.text;
    } else {
      // rfind with position 0 can only match at the start, so this is a starts-with check: the
      // reason must begin with the quoted text and may go on after it.
      EXPECT_EQ(reason.rfind(std::string("ZURLABELS=") + c.text + " is not WIDTH,LINES,PERPAGE", 0),
                0u)
          << reason;
    }
  }
}

// A sheet of rectangles, nx x ny, lengths in millimetres, on A4.
LabelSheet Sheet(const std::string& part, int nx, int ny, double width, double height,
                 double markup = 0) {
  // Builds an A4 sheet of nx by ny rectangles with every length converted to points, enough for
  // PlaceLabels without loading a catalogue.
  LabelSheet s;
  s.brand = "Test";
  s.part = part;
  s.paper = "A4";
  s.pageWidth = 210 * kMm;
  s.pageHeight = 297 * kMm;
  s.shape = "rectangle";
  s.labelWidth = width * kMm;
  s.labelHeight = height * kMm;
  s.markupMargin = markup * kMm;
  // Each step equals the label's own width and height, so the cells abut with no gap. The cell
  // checks below rely on the third value being a zero left offset.
  s.layouts.push_back({nx, ny, 0, 0.5 * kMm, width * kMm, height * kMm});
  return s;
}

// The first cell is 1-based and may carry spaces: " 16 " is the last cell of a 16-cell sheet and
// is accepted, while 0, 17 and non-numbers are refused. Two labels 60 wide need 120 columns, but
// two across take at most 96, hence the advice of 48. A 2 x 7 sheet holds 14, not 16.
TEST(PlaceLabels, RefusesWhatDoesNotFitTheSheet) {
  // A round shape and a duplicated second layout each keep an otherwise valid 2 x 8 grid, so the
  // refusal can only come from the shape or the layout count.
  LabelSheet round = Sheet("ROUND", 2, 8, 40, 40);
  round.shape = "round";
  LabelSheet twoLayouts = Sheet("TWO", 2, 4, 105, 37);
  twoLayouts.layouts.push_back(twoLayouts.layouts[0]);
  struct Case {
    const char* name;
    LabelSheet sheet;
    LabelBatch batch;
    std::string first;
    std::string reason;  // "" when it fits
  } cases[] = {
      {"the module's labels", Sheet("A", 2, 8, 105, 37), {45, 9, 16}, "", ""},
      {"a partly used sheet", Sheet("A", 2, 8, 105, 37), {45, 9, 16}, " 16 ", ""},
      {"labels too wide for two across", Sheet("A", 2, 8, 105, 37), {60, 9, 16}, "",
       "labels 60 columns wide lose their right-hand part: two across take at most 96 columns; "
       "set a width of 48 or less"},
      {"labels per page", Sheet("A", 2, 7, 99.1, 38.1), {45, 9, 16}, "",
       "the batch has 16 labels per page but the sheet Test A holds 14 (2 x 7): set 14 labels "
       "per page"},
      {"three across", Sheet("B", 3, 8, 70, 37), {45, 9, 16}, "",
       "the sheet Test B is not of two rectangular labels across (3 x 8): name another in "
       "OrvaTerm.ini [Etiquetes] Full"},
      {"round labels", round, {45, 9, 16}, "",
       "the sheet Test ROUND is not of two rectangular labels across (round labels): name "
       "another in OrvaTerm.ini [Etiquetes] Full"},
      {"two layouts", twoLayouts, {45, 9, 16}, "",
       "the sheet Test TWO is not of two rectangular labels across (2 layouts): name another "
       "in OrvaTerm.ini [Etiquetes] Full"},
      {"too many lines for 6 points", Sheet("A", 2, 8, 105, 37), {45, 20, 16}, "",
       "labels of 45 columns by 20 lines do not fit the labels of the sheet Test A at 6 points: "
       "lower the width or the lines"},
      {"the first cell 0", Sheet("A", 2, 8, 105, 37), {45, 9, 16}, "0",
       "the first label's cell (OrvaTerm.ini [Etiquetes] Primera=0) is not one of the sheet's 16 "
       "cells"},
      {"the first cell beyond the sheet", Sheet("A", 2, 8, 105, 37), {45, 9, 16}, "17",
       "the first label's cell (OrvaTerm.ini [Etiquetes] Primera=17) is not one of the sheet's "
       "16 cells"},
      {"the first cell not a number", Sheet("A", 2, 8, 105, 37), {45, 9, 16}, "tercera",
       "the first label's cell (OrvaTerm.ini [Etiquetes] Primera=tercera) is not one of the "
       "sheet's 16 cells"},
  };
  for (const Case& c : cases) {
    LabelPlacement placement;
    std::string reason;
    // A true result is expected exactly when no reason is expected.
    EXPECT_EQ(zurprint::PlaceLabels(c.sheet, c.batch, c.first, placement, reason),
              c.reason.empty())
        << c.name;
    // On success the reason must also stay empty, not merely go unused.
    EXPECT_EQ(reason, c.reason) << c.name;
  }
}

// For each sheet, checks that the character grid fits the text box (the label minus the inset on
// every side), that one of its two sides fills the box, and where a sample cell lies.
TEST(PlaceLabels, TheGridFillsTheTextBoxInsideTheMargins) {
  const zurprint::FontSet& fonts = zurprint::Fonts();
  ASSERT_EQ(fonts.error, "");
  struct Case {
    LabelSheet sheet;
    LabelBatch batch;
    double inset;  // millimetres
  } cases[] = {
      // No markup margin: 1.5 mm all round. A margin wider than that is kept.
      {Sheet("A", 2, 8, 105, 37), {45, 9, 16}, 1.5},
      {Sheet("B", 2, 7, 99.1, 38.1, 3), {45, 9, 14}, 3},
      {Sheet("C", 2, 7, 99.1, 38.1, 1), {20, 3, 14}, 1.5},
      {Sheet("D", 2, 2, 100, 140), {48, 2, 4}, 1.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet.Name());
    LabelPlacement p;
    std::string reason;
    ASSERT_TRUE(zurprint::PlaceLabels(c.sheet, c.batch, "", p, reason)) << reason;
    // The inset is the larger of 1.5 mm and the markup margin. Sheet B's 3 mm margin gives 3 mm,
    // while sheet C's 1 mm margin is raised to 1.5 mm.
    EXPECT_NEAR(p.inset, c.inset * kMm, 1e-9);
    const double boxWidth = c.sheet.labelWidth - 2 * p.inset;
    const double boxHeight = c.sheet.labelHeight - 2 * p.inset;
    // The 1e-9 tolerance absorbs floating-point rounding, so a grid that exactly fills its side
    // still passes.
    EXPECT_LE(p.columns * p.advance, boxWidth + 1e-9);
    EXPECT_LE(p.lines * p.lineHeight, boxHeight + 1e-9);
    // As large as the box allows: one of the two fills it.
    EXPECT_TRUE(std::abs(p.columns * p.advance - boxWidth) < 1e-6 ||
                std::abs(p.lines * p.lineHeight - boxHeight) < 1e-6);
    // Scaling to fill the box must not push the font below the smallest size allowed for labels.
    EXPECT_GE(p.fontSize, zurprint::kSmallestLabelFont);
    // There are two cells per row and ny rows: 16 cells on an 8-row sheet.
    EXPECT_EQ(p.cells.size(), static_cast<size_t>(2 * c.sheet.layouts[0].ny));
    // Cells are 0-based and row-major, two across. Index 3 is the second column of the second row,
    // so x is x0 + dx, which is dx since Sheet sets x0 to 0, and y is y0 + dy.
    EXPECT_NEAR(p.cells[3].first, c.sheet.layouts[0].dx, 1e-9);
    EXPECT_NEAR(p.cells[3].second, c.sheet.layouts[0].y0 + c.sheet.layouts[0].dy, 1e-9);
  }
}

// A small catalogue for the print program, and the spools of the module's tests.
class LabelPrintTest : public ::testing::Test {
 protected:
  // Writes a three-sheet catalogue into its own temporary folder. The sheets mix units
  // (millimetres, bare numbers and "5pt"), so loading them goes through each way a length can be
  // written.
  LabelPrintTest() {
    // Builds one template of two rectangles across and ny down. Every length is passed as text so
    // the unit travels with it.
    auto sheet = [](const std::string& part, int ny, const std::string& w, const std::string& h,
                    const std::string& x0, const std::string& y0, const std::string& dx,
                    const std::string& dy, const std::string& markup) {
      return "<Template brand=\"Test\" part=\"" + part + "\" size=\"A4\" _description=\"t\">\n"
             "<Label-rectangle id=\"0\" width=\"" + w + "\" height=\"" + h + "\" round=\"0\">\n"
             "<Markup-margin size=\"" + markup + "\"/>\n"
             "<Layout nx=\"2\" ny=\"" + std::to_string(ny) + "\" x0=\"" + x0 + "\" y0=\"" + y0 +
             "\" dx=\"" + dx + "\" dy=\"" + dy + "\"/>\n</Label-rectangle>\n</Template>\n";
    };
    WriteFile(catalogue_ / "test-templates.xml",
              "<?xml version=\"1.0\"?>\n<Glabels-templates>\n" +
                  sheet("2x8", 8, "105mm", "37mm", "0mm", "0.5mm", "105mm", "37mm", "0mm") +
                  sheet("2x7", 7, "280.9", "108", "9.5", "43", "292", "108", "3mm") +
                  sheet("2x2", 2, "99.1mm", "60mm", "5mm", "20mm", "100mm", "70mm", "5pt") +
                  "</Glabels-templates>\n");
    // The work folder must exist before a spool is written into it, since print output is written
    // there too.
    std::filesystem::create_directories(work_);
  }

  // Turns on label mode for the given batch. An empty sheet name means no sheet (plain pages), and
  // an empty first cell starts at the first cell.
  PrintOptions Options(LabelBatch batch, const std::string& sheetName,
                       const std::string& first = "") {
    PrintOptions o;
    o.labels = true;
    o.batch = batch;
    o.sheetName = sheetName;
    o.firstCell = first;
    o.catalogueFolder = catalogue_.path();
    return o;
  }

  // Copies a golden spool to work/zurprint.tmp and prints it there. A missing golden records a
  // failure and prints an empty spool instead of aborting.
  PrintOutcome PrintGolden(const std::string& golden, const PrintOptions& options) {
    const std::optional<std::string> spool = ReadFile(kSpoolDir + golden);
    EXPECT_TRUE(spool.has_value()) << golden;
    WriteFile(work_ + "zurprint.tmp", spool.value_or(""));
    return zurprint::PrintSpool(work_ + "zurprint.tmp", work_, options);
  }

  // Sorted file names of the work folder. Tests compare them with just the spool to prove that a
  // refusal or an empty spool wrote nothing.
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work_)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir_;
  TempDir catalogue_;
  // dir_ is declared before work_, and members are built in declaration order, so the temporary
  // folder exists when this path is formed.
  const std::string work_ = dir_ / "work/";
};

// The labels' references (H + 6 digits) in the order the spool gives them: its label
// order.
std::vector<std::string> References(const std::string& spool) {
  // Every match is kept in order of appearance. If a reference occurred twice, the lookup in
  // CheckLabels would find only its first place.
  std::vector<std::string> refs;
  const std::regex ref("H[0-9]{6}");
  for (auto it = std::sregex_iterator(spool.begin(), spool.end(), ref); it != std::sregex_iterator();
       ++it) {
    refs.push_back(it->str());
  }
  return refs;
}

struct CheckedLabels {
  int labels = 0;
  double worstOffset = 0;  // points between a label's text box and its box's top left
  // Starts far above any real gap so that the first word's gap replaces it through std::min.
  double leastInset = 1e9;  // points between any word and its cell's edge
};

// Every word of the PDF in a cell's text box, each label's reference in the cell its
// place in the batch gives (from firstCell, 0-based, on), and each label's text starting
// at its box's top left corner.
CheckedLabels CheckLabels(const std::string& pdf, const LabelPlacement& p, int firstCell,
                          const std::vector<std::string>& refs) {
  CheckedLabels result;
  const int cellsPerSheet = static_cast<int>(p.cells.size());
  const int pages = pdf_reading::PageCount(pdf);
  // The expected page count is the ceiling of (first cell + labels) / cells per sheet. For
  // example, first cell 3 and 16 labels on a 16-cell sheet give (3 + 16 + 15) / 16 = 2 pages.
  EXPECT_EQ(pages, (firstCell + static_cast<int>(refs.size()) + cellsPerSheet - 1) / cellsPerSheet);
  for (int page = 1; page <= pages; ++page) {
    struct Box {
      double xMin = 1e9, yMin = 1e9;
      bool used = false;
    };
    std::vector<Box> boxes(static_cast<size_t>(cellsPerSheet));
    for (const pdf_reading::Word& w : pdf_reading::PageWords(pdf, page)) {
      int in = -1;
      for (int c = 0; c < cellsPerSheet; ++c) {
        const auto& [x, y] = p.cells[static_cast<size_t>(c)];
        // A word belongs to a cell only if its whole box lies inside the cell. A word straddling
        // two cells matches none and fails below.
        if (w.xMin >= x && w.xMax <= x + p.cellWidth && w.yMin >= y && w.yMax <= y + p.cellHeight) {
          in = c;
        }
      }
      if (in < 0) {
        // Positions are reported in millimetres so they can be compared with the sheet's
        // measurements.
        ADD_FAILURE() << "page " << page << ": " << w.text << " at " << w.xMin / kMm << " mm, "
                      << w.yMin / kMm << " mm lies in no cell";
        continue;
      }
      const auto& [x, y] = p.cells[static_cast<size_t>(in)];
      // The smallest of the word's four gaps to its cell's edges, kept over all words.
      result.leastInset = std::min({result.leastInset, w.xMin - x, w.yMin - y,
                                    x + p.cellWidth - w.xMax, y + p.cellHeight - w.yMax});
      Box& box = boxes[static_cast<size_t>(in)];
      box.used = true;
      box.xMin = std::min(box.xMin, w.xMin);
      // Each cell's box grows to the top-left-most corner of any word in it, which is where its
      // label's text starts.
      box.yMin = std::min(box.yMin, w.yMin);
      const auto ref = std::find(refs.begin(), refs.end(), w.text);
      if (ref != refs.end()) {
        // A reference's label number is its place in the spool shifted by the first cell. With
        // first cell 3, the third reference (index 2) is number 5: page 1, cell 5.
        const int n = static_cast<int>(ref - refs.begin()) + firstCell;
        EXPECT_EQ(page - 1, n / cellsPerSheet) << w.text;
        EXPECT_EQ(in, n % cellsPerSheet) << w.text << " on page " << page;
      }
    }
    // Every cell that received text counts as one label. Its text must start at the cell's corner
    // plus the inset, and the largest miss in either direction is kept.
    for (int c = 0; c < cellsPerSheet; ++c) {
      const Box& box = boxes[static_cast<size_t>(c)];
      if (!box.used) continue;
      ++result.labels;
      const auto& [x, y] = p.cells[static_cast<size_t>(c)];
      result.worstOffset = std::max({result.worstOffset, std::abs(box.xMin - (x + p.inset)),
                                     std::abs(box.yMin - (y + p.inset))});
    }
  }
  return result;
}

TEST_F(LabelPrintTest, TheModulesLabelSpoolsLandInTheirCells) {
  struct Case {
    const char* golden;
    const char* sheet;
    LabelBatch batch;
    const char* first;
  } cases[] = {
      {"labels-default.spool", "Test 2x8", {45, 9, 16}, ""},
      {"labels-odd.spool", "Test 2x8", {45, 9, 16}, ""},
      // A partly used sheet: the first labels go from cell 4 on and run onto the next.
      {"labels-default.spool", "Test 2x8", {45, 9, 16}, "4"},
      {"labels-default.spool", "Test 2x8", {45, 9, 16}, "16"},
      {"labels-3-lines.spool", "Test 2x2", {45, 3, 4}, ""},
      {"labels-3-lines.spool", "Test 2x2", {45, 3, 4}, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.golden) + " on " + c.sheet + " from cell " + c.first);
    const PrintOptions options = Options(c.batch, c.sheet, c.first);
    const PrintOutcome r = PrintGolden(c.golden, options);
    ASSERT_EQ(r.exitCode, 0) << r.message;
    const std::vector<std::string> refs = References(ReadFile(kSpoolDir + c.golden).value_or(""));
    ASSERT_FALSE(refs.empty());

    zurprint::Catalogue catalogue;
    std::string reason;
    // Loads the same sheet from the same catalogue the print used and places it again, so the
    // expected cells come from PlaceLabels rather than from the PDF.
    const LabelSheet* sheet = zurprint::LoadSheet(catalogue_.path(), c.sheet, catalogue, reason);
    ASSERT_NE(sheet, nullptr);
    LabelPlacement p;
    ASSERT_TRUE(zurprint::PlaceLabels(*sheet, c.batch, c.first, p, reason)) << reason;
    // The option is a 1-based cell number and CheckLabels wants a 0-based one. An empty option
    // means the first cell, 0.
    const int firstCell = *c.first == '\0' ? 0 : std::atoi(c.first) - 1;
    const CheckedLabels checked = CheckLabels(r.file, p, firstCell, refs);
    EXPECT_EQ(checked.labels, static_cast<int>(refs.size()));
    EXPECT_LE(checked.worstOffset, 0.5 * kMm);
    // At least the 1.5 mm floor and at least the placement's own inset, less 0.01 points for the
    // coordinates pdftotext rounds.
    EXPECT_GE(checked.leastInset, 1.5 * kMm - 0.01);
    EXPECT_GE(checked.leastInset, p.inset - 0.01);
    const long sheets = pdf_reading::PageCount(r.file);
    // "sheet" is singular only for exactly one page.
    EXPECT_EQ(r.message, std::to_string(sheets) + (sheets == 1 ? " sheet of " : " sheets of ") +
                             c.sheet + " written to " + r.file);
  }
}

// Each case must fail with exit code 1, no output file and nothing but the spool left in the work
// folder.
TEST_F(LabelPrintTest, MismatchesAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string spool;  // a golden spool's name, or the spool's bytes after "="
    PrintOptions options;
    std::string message;
  } cases[] = {
      {"labels 60 wide", "labels-60-wide.spool", Options({60, 9, 16}, "Test 2x8"),
       "labels 60 columns wide lose their right-hand part: two across take at most 96 columns; "
       "set a width of 48 or less"},
      {"labels per page", "labels-default.spool", Options({45, 9, 16}, "Test 2x7"),
       "the batch has 16 labels per page but the sheet Test 2x7 holds 14 (2 x 7): set 14 labels "
       "per page"},
      {"the spool's pages are not the batch's", "labels-default.spool",
       Options({45, 9, 14}, "Test 2x7"),
       "the spool's pages have 72 lines, not the 63 of 14 labels of 9 lines that ZURLABELS gives"},
      {"text beyond the two labels", "=DEVICE\r\nPAGE 72 \r\n 1 ,a, 0 \r\n 91 ,beyond, 1 \r\n",
       Options({45, 9, 16}, "Test 2x8"), "text at column 91 lies beyond the two labels of 45 columns"},
      {"an unknown sheet", "labels-default.spool", Options({45, 9, 16}, "Test 2x9"),
       "there is no label sheet Test 2x9 in " + catalogue_.path() +
           "; close names: Test 2x2, Test 2x7, Test 2x8 (zurprint --sheets lists them)"},
      {"no catalogue", "labels-default.spool",
       [&] {
         PrintOptions o = Options({45, 9, 16}, "Avery L7163");
         o.catalogueFolder = dir_ / "none";
         return o;
       }(),
       "no label sheets in " + (dir_ / "none") + ": install the package glabels-data"},
      {"ZURLABELS unreadable", "labels-default.spool",
       [] {
         PrintOptions o;
         o.labelsError = "ZURLABELS=x is not WIDTH,LINES,PERPAGE";
         return o;
       }(),
       "ZURLABELS=x is not WIDTH,LINES,PERPAGE"},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty work folder, so the file check sees only what this case left.
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
    PrintOutcome r;
    // A leading '=' marks inline spool bytes instead of a golden name.
    if (c.spool[0] == '=') {
      WriteFile(work_ + "zurprint.tmp", c.spool.substr(1));
      r = zurprint::PrintSpool(work_ + "zurprint.tmp", work_, c.options);
    } else {
      r = PrintGolden(c.spool, c.options);
    }
    EXPECT_EQ(r.exitCode, 1) << c.name;
    EXPECT_EQ(r.message, c.message) << c.name;
    EXPECT_EQ(r.file, "") << c.name;
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{"zurprint.tmp"}) << c.name;
  }
}

// With no sheet name the labels still print, on plain pages, and the message says why.
TEST_F(LabelPrintTest, WithoutASheetLabelsGoOnPlainPagesAndTheMessageSaysSo) {
  PrintOutcome r = PrintGolden("labels-default.spool", Options({45, 9, 16}, ""));
  ASSERT_EQ(r.exitCode, 0) << r.message;
  EXPECT_EQ(r.message, "1 page written to " + r.file +
                           "; no label sheet is set (OrvaTerm.ini [Etiquetes] Full), so the "
                           "labels are on plain pages");
  // As text, a sheet means nothing: the text as the spool lays it out, and no note.
  WriteFile(work_ + "zurprint.tmp",
            "DEVICETXT:\r\n" + ReadFile(kSpoolDir + "labels-default.spool").value_or("").substr(8));
  r = zurprint::PrintSpool(work_ + "zurprint.tmp", work_, Options({45, 9, 16}, "Test 2x8"));
  ASSERT_EQ(r.exitCode, 0) << r.message;
  EXPECT_EQ(r.message, "1 page written to " + r.file);
  // Text output goes to a .txt file rather than a PDF, even though a sheet is named.
  EXPECT_EQ(r.file.substr(r.file.size() - 4), ".txt");
  EXPECT_NE(ReadFile(r.file).value_or("").find("H001001"), std::string::npos);
}

TEST_F(LabelPrintTest, NothingToPrintLeavesNoFile) {
  // The only text lines hold blanks or nothing, so there is nothing to place and no file may be
  // created.
  WriteFile(work_ + "zurprint.tmp", "DEVICE\r\nPAGE 72 \r\n*@e\r\n 1 ,   , 0 \r\n 0 ,, 1 \r\n");
  PrintOutcome r = zurprint::PrintSpool(work_ + "zurprint.tmp", work_, Options({45, 9, 16}, "Test 2x8"));
  EXPECT_EQ(r.exitCode, 0) << r.message;
  EXPECT_EQ(r.message, "nothing to print: the spool " + work_ + "zurprint.tmp holds no text");
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"zurprint.tmp"});
}

// Prints the calibration page of the 2 x 7 sheet and reads its words back from the PDF.
TEST_F(LabelPrintTest, TheCalibrationPageOutlinesAndNumbersEveryCell) {
  zurprint::Catalogue catalogue;
  std::string reason;
  const LabelSheet* sheet = zurprint::LoadSheet(catalogue_.path(), "Test 2x7", catalogue, reason);
  ASSERT_NE(sheet, nullptr);
  const std::string pdf = dir_ / "test.pdf";
  std::FILE* out = std::fopen(pdf.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(zurprint::WriteTestSheet(*sheet, out, reason)) << reason;
  // The file is closed before pdftotext reads it, so everything written is flushed.
  std::fclose(out);
  ASSERT_EQ(pdf_reading::PageCount(pdf), 1);
  // Each cell's number in its cell; the ruler's centimetres along the top.
  std::vector<pdf_reading::Word> words = pdf_reading::PageWords(pdf, 1);
  for (int n = 1; n <= 14; ++n) {
    // Cell n is 1-based: its column is (n - 1) % 2 and its row (n - 1) / 2. For n = 4 that is
    // column 1, row 1.
    const double x = sheet->layouts[0].x0 + ((n - 1) % 2) * sheet->layouts[0].dx;
    const double y = sheet->layouts[0].y0 + ((n - 1) / 2) * sheet->layouts[0].dy;
    bool found = false;
    for (const pdf_reading::Word& w : words) {
      found = found || (w.text == std::to_string(n) && w.xMin > x && w.xMax < x + sheet->labelWidth &&
                        w.yMin > y && w.yMax < y + sheet->labelHeight);
    }
    EXPECT_TRUE(found) << "cell " << n;
  }
  bool ruler = false;
  for (const pdf_reading::Word& w : words) {
    // The ruler's "200" must be centred within one point of 200 mm across the page and lie in the
    // top 8 mm.
    ruler = ruler || (w.text == "200" && std::abs((w.xMin + w.xMax) / 2 - 200 * kMm) < 1 &&
                      w.yMax < 8 * kMm);
  }
  EXPECT_TRUE(ruler);
}

}  // namespace
