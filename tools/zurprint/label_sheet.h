#pragma once
// Address labels on a real label sheet.
//
// The letter module spools a label batch as pages of rows: a page line of
// lines x (perPage / 2) lines, then each row of two labels line by line, the left label
// at columns 1 .. width and the right one at width + 1 .. 2 x width. The spool says
// nothing of that; the module tells the print program in its environment:
//   ZURLABELS=WIDTH,LINES,PERPAGE   (width 1 .. 96, lines 1 .. 100, per page 0 .. 999)
// With a sheet named in the terminal's settings (OrvaTerm.ini [Etiquetes] Full), the
// label of row r, side s of spool page p is label n = p x perPage + 2r + s of the batch,
// and goes into cell (first - 1 + n) of the sheets, counted row by row across the
// sheet and going on to the next sheet ([Etiquetes] Primera = first, 1-based, default 1:
// the first cell still free on a partly used sheet; later sheets start at cell 1).
//
// In its cell, a label's WIDTH columns and LINES lines are a grid set as large as the
// text box allows, the same for every label: the text box is the cell less the sheet's
// markup margin, and never less than kLabelInset on every side. The grid starts at the
// box's top left corner; line k of the label has its top k x the line height below it.
// Characters are DejaVu Sans Mono at the largest size at which the grid fits the box.
// A label's text can reach no other cell.

#include <cairo.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zurprint/page_layout.h"
#include "tools/zurprint/sheet_catalogue.h"

namespace zurprint {

inline constexpr double kPointsPerMillimetre = 72.0 / 25.4;
inline constexpr double kLabelInset = 1.5 * kPointsPerMillimetre;  // at least, from every edge
inline constexpr double kSmallestLabelFont = 6.0;                  // points
inline constexpr int kLabelRowColumns = 96;  // the module spools label rows up to column 96

struct LabelBatch {
  int width = 0;    // columns of one label
  int lines = 0;    // lines of one label
  int perPage = 0;  // labels on one spooled page
};

// Reads the ZURLABELS text. False, with a reason, for anything but three whole numbers
// in range separated by commas.
bool ParseLabelBatch(std::string_view text, LabelBatch& batch, std::string& reason);

// Where each label goes and how large its characters are, in points from the page's
// top left.
struct LabelPlacement {
  std::string sheetName;
  double pageWidth = 0, pageHeight = 0;
  double cellWidth = 0, cellHeight = 0, cellRound = 0;
  std::vector<std::pair<double, double>> cells;  // each cell's top left, in fill order
  double inset = 0;                              // from the cell's edges to the text box
  int columns = 0, lines = 0;                    // the grid
  int firstCell = 0;                             // 0-based cell of the batch's first label
  int perPage = 0;                               // labels on one spooled page
  double fontSize = 0;
  double advance = 0;     // a column's width
  double lineHeight = 0;  // a line's height
};

// Checks that the batch can go on the sheet and places it. False, with the reason the
// operator reads (in the session's language, see messages.h), when the labels are too
// wide for two across, the sheet is not two rectangular labels across, the batch's
// labels per page are not the sheet's 2 x rows, the first cell is not on the sheet, or
// the grid does not fit the text box at kSmallestLabelFont. `firstCell` is the setting's
// text ("" for 1).
bool PlaceLabels(const LabelSheet& sheet, const LabelBatch& batch, std::string_view firstCell,
                 LabelPlacement& placement, std::string& reason);

// The pages of a label batch drawn on label sheets: a PageSink for the spooled pages
// that writes a PDF with one page per sheet. Glyphs are gathered per sheet and drawn
// when the spool has passed the sheet, so a spooled page may fill the end of one sheet
// and the start of the next.
class LabelSheetRenderer : public PageSink {
 public:
  explicit LabelSheetRenderer(const LabelPlacement& placement) : placement_(placement) {}
  LabelSheetRenderer(const LabelSheetRenderer&) = delete;
  LabelSheetRenderer& operator=(const LabelSheetRenderer&) = delete;
  ~LabelSheetRenderer() override;

  // Starts the document written to `out` (kept open; the caller closes it). False, with
  // a reason, when the fonts cannot be loaded or cairo cannot start.
  bool Open(std::FILE* out, std::string& reason);

  void BeginPage(int lines) override;
  void DrawCells(int line, int column, const Cell* cells, size_t count) override;
  void EndPage() override;

  // Draws the sheets still open and completes the document. False, with a reason, when
  // the spool did not match the batch (error()) or a byte did not reach `out`.
  bool Close(std::string& reason);

  // Sheets drawn, and labels that had any text.
  long sheets() const { return sheetsDrawn_; }
  long labels() const { return labelsUsed_; }
  // Why the spool does not fit the batch; "" while it does.
  const std::string& error() const { return error_; }

 private:
  struct Sheet {
    long number = -1;  // 0-based sheet of the batch
    std::vector<cairo_glyph_t> glyphs[4];
    std::vector<cairo_rectangle_t> rules;
  };
  Sheet& SheetFor(long number);
  void DrawSheet(Sheet& sheet);

  const LabelPlacement& placement_;
  std::FILE* out_ = nullptr;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  cairo_scaled_font_t* fonts_[4] = {nullptr, nullptr, nullptr, nullptr};
  double baseline_ = 0;
  double underlineY_ = 0, underlineHeight_ = 0;

  long spoolPage_ = -1;
  std::vector<Sheet> open_;  // sheets with something on them, not drawn yet, in order
  long sheetsDrawn_ = 0;
  long labelsUsed_ = 0;
  std::vector<bool> seen_;  // the labels of the spooled page that had text
  std::string error_;
};

// The calibration page of a sheet: every cell outlined with its number and the text box
// inside it, and rulers in millimetres along the top and the left edge. False, with a
// reason, when it cannot be drawn.
bool WriteTestSheet(const LabelSheet& sheet, std::FILE* out, std::string& reason);

}  // namespace zurprint
