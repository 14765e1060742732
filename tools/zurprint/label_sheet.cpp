/*
 * Lays label text from the print spool onto a catalogue sheet that has two labels across, and
 * draws a calibration page for any sheet. ParseLabelBatch reads the ZURLABELS triple. PlaceLabels
 * checks that triple against the sheet and derives a LabelPlacement: the cell corners, the inset,
 * and a font size that fits the batch's columns and lines in each cell. LabelSheetRenderer is
 * opened, then takes each spool page as BeginPage, DrawCells for each run and EndPage, and is then
 * closed. It gathers glyphs and underline rectangles per physical sheet and writes a sheet as a
 * PDF page once no later label can reach it.
 */
#include "tools/zurprint/label_sheet.h"

#include <algorithm>
#include <cmath>

#include "platform/cp850.h"
#include "tools/zurprint/messages.h"
#include "tools/zurprint/pdf_fonts.h"

namespace zurprint {
namespace {

constexpr int kMostLabelWidth = 96;
constexpr int kMostLabelLines = 100;
constexpr int kMostPerPage = 999;

// A whole number of up to `digits` digits, blanks around it allowed.
bool ParseWhole(std::string_view text, size_t digits, long& value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The digit cap also bounds the value, so it cannot overflow: three digits give at most 999.
  // Leading zeros count toward the cap, so "0007" fails where " 007 " passes. Only blanks are
  // trimmed; tabs are rejected.
  if (text.empty() || text.size() > digits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

bool ParseLabelBatch(std::string_view text, LabelBatch& batch, std::string& reason) {
  long values[3] = {0, 0, 0};
  size_t at = 0;
  bool ok = true;
  for (int k = 0; k < 3 && ok; ++k) {
    // The first two fields end at a comma and the third runs to the end, so "40,9,16" parses while
    // "40,9,16,2" fails on "16,2".
    const size_t comma = k < 2 ? text.find(',', at) : text.size();
    if (comma == std::string_view::npos) {
      ok = false;
      break;
    }
    ok = ParseWhole(text.substr(at, comma - at), 3, values[k]);
    at = comma + 1;
  }
  // ParseWhole never yields a negative, so a PERPAGE of 0 passes here. On failure, batch is left
  // untouched.
  ok = ok && values[0] >= 1 && values[0] <= kMostLabelWidth && values[1] >= 1 &&
       values[1] <= kMostLabelLines && values[2] <= kMostPerPage;
  if (!ok) {
    reason = "ZURLABELS=" + std::string(text.substr(0, 40)) +
             " is not WIDTH,LINES,PERPAGE (width 1 to 96, lines 1 to 100, labels per page 0 to "
             "999)";
    return false;
  }
  batch.width = static_cast<int>(values[0]);
  batch.lines = static_cast<int>(values[1]);
  batch.perPage = static_cast<int>(values[2]);
  return true;
}

bool PlaceLabels(const LabelSheet& sheet, const LabelBatch& batch, std::string_view firstCell,
                 LabelPlacement& placement, std::string& reason) {
  const std::string name = sheet.Name();
  if (batch.width * 2 > kLabelRowColumns) {
    reason = Say(Text::kTooWide, {std::to_string(batch.width)});
    return false;
  }
  std::string what;
  if (!IsTwoAcross(sheet, what)) {
    reason = Say(Text::kNotTwoAcross, {name, what});
    return false;
  }
  const SheetLayout& layout = sheet.layouts[0];
  const int cells = 2 * layout.ny;
  // One spool page must fill exactly one sheet: a sheet with ny rows has 2 × ny cells, so 8 rows
  // need a PERPAGE of 16.
  if (batch.perPage != cells) {
    reason = Say(Text::kPerPageMismatch, {std::to_string(batch.perPage), name,
                                          std::to_string(cells), std::to_string(layout.ny)});
    return false;
  }
  long first = 1;
  std::string_view trimmed = firstCell;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.remove_suffix(1);
  // A blank firstCell means cell 1. Otherwise it must lie between 1 and the cell count, and it is
  // stored zero-based.
  if (!trimmed.empty() && (!ParseWhole(trimmed, 6, first) || first < 1 || first > cells)) {
    reason = Say(Text::kBadFirstCell, {trimmed.substr(0, 20), std::to_string(cells)});
    return false;
  }
  const FontSet& fonts = Fonts();
  if (!fonts.error.empty()) {
    reason = fonts.error;
    return false;
  }

  LabelPlacement p;
  p.sheetName = name;
  p.pageWidth = sheet.pageWidth;
  p.pageHeight = sheet.pageHeight;
  p.cellWidth = sheet.labelWidth;
  p.cellHeight = sheet.labelHeight;
  p.cellRound = sheet.round;
  // Cells are ordered row by row, left before right, so a cell's index is row × 2 + side; index 5
  // is row 2, right side.
  for (int row = 0; row < layout.ny; ++row) {
    for (int side = 0; side < 2; ++side) {
      p.cells.emplace_back(layout.x0 + side * layout.dx, layout.y0 + row * layout.dy);
    }
  }
  p.inset = std::max(sheet.markupMargin, kLabelInset);
  p.columns = batch.width;
  p.lines = batch.lines;
  p.firstCell = static_cast<int>(first - 1);
  p.perPage = batch.perPage;
  const double boxWidth = p.cellWidth - 2 * p.inset;
  const double boxHeight = p.cellHeight - 2 * p.inset;
  // The largest size that fits both ways; the metrics are scaled by the size. For a 90-point box,
  // 30 columns and an advance of 0.6, the width allows 90 / 18 = 5 points, and the smaller of this
  // and the height bound is taken.
  p.fontSize = std::min(boxWidth / (p.columns * fonts.advance),
                        boxHeight / (p.lines * (fonts.ascent + fonts.descent)));
  // Written negated so that a NaN size also fails, as does a negative one when the inset leaves no
  // box.
  if (!(p.fontSize >= kSmallestLabelFont)) {
    reason = Say(Text::kCannotFit, {std::to_string(batch.width), std::to_string(batch.lines), name});
    return false;
  }
  p.advance = p.fontSize * fonts.advance;
  p.lineHeight = p.fontSize * (fonts.ascent + fonts.descent);
  placement = std::move(p);
  return true;
}

LabelSheetRenderer::~LabelSheetRenderer() {
  // An unfinished document is dropped: nothing more may reach the caller's file.
  out_ = nullptr;
  DropPdf(surface_, cr_, fonts_);
}

bool LabelSheetRenderer::Open(std::FILE* out, std::string& reason) {
  const FontSet& fonts = Fonts();
  if (!fonts.error.empty()) {
    reason = fonts.error;
    return false;
  }
  out_ = out;
  if (!StartPdf(&out_, placement_.pageWidth, placement_.pageHeight, surface_, cr_, reason)) {
    return false;
  }
  for (int k = 0; k < 4; ++k) fonts_[k] = ScaledFont(k, placement_.fontSize);
  baseline_ = placement_.fontSize * fonts.ascent;
  underlineHeight_ = placement_.fontSize * fonts.underlineThickness;
  // Cairo's y grows downward, so the position is negated. Taking off half the thickness puts the
  // rule's middle at that position, measured from the baseline.
  underlineY_ = -placement_.fontSize * fonts.underlinePosition - underlineHeight_ / 2;
  return true;
}

void LabelSheetRenderer::BeginPage(int lines) {
  ++spoolPage_;
  // At least one entry, so the modulo in DrawCells never divides by zero.
  seen_.assign(static_cast<size_t>(std::max(placement_.perPage, 1)), false);
  // A page needs LINES lines for each row of two labels: 9 lines and 16 labels per page expect 9 ×
  // 8 = 72. Only the first error is kept, and once one is set DrawCells draws nothing.
  const long expected = static_cast<long>(placement_.lines) * (placement_.perPage / 2);
  if (lines != expected && error_.empty()) {
    error_ = "the spool's pages have " + std::to_string(lines) + " lines, not the " +
             std::to_string(expected) + " of " + std::to_string(placement_.perPage) +
             " labels of " + std::to_string(placement_.lines) + " lines that ZURLABELS gives";
  }
}

LabelSheetRenderer::Sheet& LabelSheetRenderer::SheetFor(long number) {
  // open_ is kept in ascending sheet number. The search starts from the back, and a new sheet is
  // inserted before the first larger number, so EndPage can take sheets from the front.
  for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
    if (it->number == number) return *it;
  }
  Sheet sheet;
  sheet.number = number;
  auto at = std::find_if(open_.begin(), open_.end(),
                         [number](const Sheet& s) { return s.number > number; });
  return *open_.insert(at, std::move(sheet));
}

void LabelSheetRenderer::DrawCells(int line, int column, const Cell* cells, size_t count) {
  if (!error_.empty() || spoolPage_ < 0) return;
  const LabelPlacement& p = placement_;
  const long row = line / p.lines;
  const int lineInLabel = line % p.lines;
  const long cellsPerSheet = static_cast<long>(p.cells.size());
  size_t i = 0;
  while (i < count) {
    const int at = column + static_cast<int>(i);  // 1-based spool column
    const int side = (at - 1) / p.columns;
    const int inLabel = (at - 1) % p.columns;
    // The piece of the run that lies in this label.
    const size_t piece = std::min(count - i, static_cast<size_t>(p.columns - inLabel));
    // Columns past the second label may hold only invisible cells; anything else ends the batch
    // with an error.
    if (side >= 2) {
      for (size_t k = i; k < i + piece; ++k) {
        if (!IsInvisible(cells[k])) {
          error_ = "text at column " + std::to_string(column + static_cast<int>(k)) +
                   " lies beyond the two labels of " + std::to_string(p.columns) + " columns";
          return;
        }
      }
      i += piece;
      continue;
    }
    // label counts labels across the whole spool, and firstCell shifts them on the sheets. With
    // firstCell 4 and 16 cells per sheet, label 12 lands on cell 16, the first cell of sheet 1.
    const long label = spoolPage_ * p.perPage + row * 2 + side;
    const long cell = p.firstCell + label;
    Sheet& sheet = SheetFor(cell / cellsPerSheet);
    const auto& corner = p.cells[static_cast<size_t>(cell % cellsPerSheet)];
    const double left = corner.first + p.inset + inLabel * p.advance;
    const double top = corner.second + p.inset + lineInLabel * p.lineHeight;
    bool any = false;
    for (size_t k = 0; k < piece; ++k) {
      const Cell c = cells[i + k];
      // A blank byte keeps its place but adds no glyph. Glyphs are gathered per face on their
      // sheet and drawn only by DrawSheet.
      if (!IsBlankByte(c.byte)) {
        sheet.glyphs[FaceOf(c)].push_back(cairo_glyph_t{
            Fonts().glyphIndex[FaceOf(c)][c.byte], left + static_cast<double>(k) * p.advance,
            top + baseline_});
        any = true;
      }
      if ((c.style & kUnderline) != 0) {
        sheet.rules.push_back(cairo_rectangle_t{left + static_cast<double>(k) * p.advance,
                                                top + baseline_ + underlineY_, p.advance,
                                                underlineHeight_});
        any = true;
      }
    }
    if (any) seen_[static_cast<size_t>(row * 2 + side) % seen_.size()] = true;
    i += piece;
  }
}

void LabelSheetRenderer::EndPage() {
  labelsUsed_ += std::count(seen_.begin(), seen_.end(), true);
  // Sheets that no later label can reach are complete.
  const long cellsPerSheet = static_cast<long>(placement_.cells.size());
  // This is the sheet holding the next page's first label. With firstCell 4 and 16 cells, after
  // page 0 it is (4 + 16) / 16 = 1, so sheet 0 is drawn while sheet 1, holding page 0's last four
  // labels, stays open.
  const long nextSheet = (placement_.firstCell + (spoolPage_ + 1) * placement_.perPage) /
                         cellsPerSheet;
  while (!open_.empty() && open_.front().number < nextSheet) {
    DrawSheet(open_.front());
    open_.erase(open_.begin());
  }
}

void LabelSheetRenderer::DrawSheet(Sheet& sheet) {
  // One show_glyphs call for each face that has glyphs. All the sheet's underline rectangles form
  // one path that is filled once, and show_page then ends the PDF page.
  for (int k = 0; k < 4; ++k) {
    if (sheet.glyphs[k].empty()) continue;
    cairo_set_scaled_font(cr_, fonts_[k]);
    cairo_show_glyphs(cr_, sheet.glyphs[k].data(), static_cast<int>(sheet.glyphs[k].size()));
  }
  for (const cairo_rectangle_t& r : sheet.rules) cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
  if (!sheet.rules.empty()) cairo_fill(cr_);
  cairo_show_page(cr_);
  ++sheetsDrawn_;
}

bool LabelSheetRenderer::Close(std::string& reason) {
  // After an error no sheet is drawn and FinishPdf is not called; the document is left to the
  // destructor.
  if (!error_.empty()) {
    reason = error_;
    return false;
  }
  // Sheets still open, including a partly filled last one, are drawn in ascending order.
  for (Sheet& sheet : open_) DrawSheet(sheet);
  open_.clear();
  const bool ok = FinishPdf(out_, surface_, cr_, reason);
  // The fonts are released only after the document is finished, and each is set to null once
  // released.
  for (cairo_scaled_font_t*& f : fonts_) {
    if (f != nullptr) cairo_scaled_font_destroy(f);
    f = nullptr;
  }
  return ok;
}

namespace {

// Draws UTF-8 text in one face and size with its left end (or, centred, its middle) at
// x and its baseline at y.
void DrawText(cairo_t* cr, int face, double size, double x, double y, const std::string& utf8,
              bool centred) {
  const FontSet& fonts = Fonts();
  const std::string bytes = platform::Utf8ToCp850(utf8);
  const double advance = size * fonts.advance;
  // Every byte takes the same advance, so a centred text of n bytes starts n × advance / 2 to the
  // left of x.
  if (centred) x -= advance * static_cast<double>(bytes.size()) / 2;
  std::vector<cairo_glyph_t> glyphs;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (IsBlankByte(b)) continue;
    glyphs.push_back({fonts.glyphIndex[face][b], x + static_cast<double>(i) * advance, y});
  }
  cairo_scaled_font_t* font = ScaledFont(face, size);
  cairo_set_scaled_font(cr, font);
  cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  cairo_scaled_font_destroy(font);
}

void RoundedRectangle(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is capped at half the width and half the height, so r 5 on an 8-point-wide box
  // becomes 4. A radius of zero or less gives square corners.
  r = std::min({r, w / 2, h / 2});
  if (r <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// A ruler along the top (horizontal) or the left edge, a tick every millimetre and the
// centimetres numbered.
void DrawRuler(cairo_t* cr, double length, bool horizontal) {
  const double mm = kPointsPerMillimetre;
  const int count = static_cast<int>(length / mm);
  cairo_set_line_width(cr, 0.3);
  for (int k = 0; k <= count; ++k) {
    // Centimetres get 4 mm ticks, half centimetres 2.5 mm, and other millimetres 1.5 mm; all ticks
    // share one stroke.
    const double tick = (k % 10 == 0 ? 4.0 : k % 5 == 0 ? 2.5 : 1.5) * mm;
    const double at = k * mm;
    if (horizontal) {
      cairo_move_to(cr, at, 0);
      cairo_line_to(cr, at, tick);
    } else {
      cairo_move_to(cr, 0, at);
      cairo_line_to(cr, tick, at);
    }
  }
  cairo_stroke(cr);
  // The numbers are millimetres (10, 20, and so on) at each centimetre. They are centred below the
  // tick on the top ruler and placed to the right of it on the left ruler.
  for (int k = 10; k <= count; k += 10) {
    const std::string number = std::to_string(k);
    if (horizontal) {
      DrawText(cr, 0, 5, k * mm, 4 * mm + 5, number, true);
    } else {
      DrawText(cr, 0, 5, 4.5 * mm, k * mm + 1.8, number, false);
    }
  }
}

}  // namespace

bool WriteTestSheet(const LabelSheet& sheet, std::FILE* out, std::string& reason) {
  const FontSet& fonts = Fonts();
  if (!fonts.error.empty()) {
    reason = fonts.error;
    return false;
  }
  std::FILE* stream = out;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  bool ok = StartPdf(&stream, sheet.pageWidth, sheet.pageHeight, surface, cr, reason);
  if (ok) {
    const double inset = std::max(sheet.markupMargin, kLabelInset);
    const double w = sheet.labelWidth, h = sheet.labelHeight;
    // Round, cd and ellipse shapes are outlined as an ellipse filling the label's box; all other
    // shapes use the sheet's corner radius.
    const bool round = sheet.shape == "round" || sheet.shape == "cd" || sheet.shape == "ellipse";
    int number = 0;
    for (const SheetLayout& layout : sheet.layouts) {
      for (int row = 0; row < layout.ny; ++row) {
        for (int col = 0; col < layout.nx; ++col) {
          ++number;
          const double x = layout.x0 + col * layout.dx, y = layout.y0 + row * layout.dy;
          cairo_set_line_width(cr, 0.6);
          cairo_set_dash(cr, nullptr, 0, 0);
          if (round) {
            // The path is built under a scale that maps the unit circle onto the label, and the
            // scale is restored before stroking, so the line stays 0.6 points wide instead of
            // being scaled.
            cairo_save(cr);
            cairo_translate(cr, x + w / 2, y + h / 2);
            cairo_scale(cr, w / 2, h / 2);
            cairo_new_sub_path(cr);
            cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
            cairo_restore(cr);
          } else {
            RoundedRectangle(cr, x, y, w, h, sheet.round);
          }
          cairo_stroke(cr);
          // Where the label's text goes.
          const double dash[] = {2, 2};
          cairo_set_line_width(cr, 0.3);
          cairo_set_dash(cr, dash, 2, 0);
          // The dashed text box is drawn only when the inset leaves room inside the label.
          if (w > 2 * inset && h > 2 * inset) {
            cairo_rectangle(cr, x + inset, y + inset, w - 2 * inset, h - 2 * inset);
            cairo_stroke(cr);
          }
          // The number is 30% of the label height, kept between 6 and 24 points. Numbers run on
          // across all layouts, and only cell 1 also names the sheet.
          const double size = std::clamp(h * 0.3, 6.0, 24.0);
          DrawText(cr, 1, size, x + w / 2, y + h / 2 + size * 0.35, std::to_string(number), true);
          const std::string detail =
              number == 1 ? sheet.Name() + ", " + LabelSizeText(sheet) : LabelSizeText(sheet);
          DrawText(cr, 0, 6, x + w / 2, y + h / 2 + size * 0.35 + 9, detail, true);
        }
      }
    }
    cairo_set_dash(cr, nullptr, 0, 0);
    DrawRuler(cr, sheet.pageWidth, true);
    DrawRuler(cr, sheet.pageHeight, false);
    cairo_show_page(cr);
  }
  // FinishPdf runs first, so it is called even when StartPdf failed.
  return FinishPdf(stream, surface, cr, reason) && ok;
}

}  // namespace zurprint
