/*
 * Draws laid-out pages into a cairo PDF. Open fixes the column count and cell width and starts the
 * document. BeginPage sizes the characters for the page's line count, DrawCells sets the glyphs
 * and underline rules for a run of cells, and EndPage emits the page. Close finishes the stream.
 * The four scaled fonts are rebuilt only when a page's line count differs from the last one, and
 * Close resets that count so a reopened renderer builds them again.
 */
#include "tools/zurprint/pdf_renderer.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cstdint>

#include "tools/zurprint/pdf_fonts.h"

namespace zurprint {

PdfRenderer::~PdfRenderer() {
  // An unfinished document is dropped: nothing more may reach the caller's file.
  out_ = nullptr;
  DropPdf(surface_, cr_, fonts_);
}

bool PdfRenderer::Open(std::FILE* out, int columns, std::string& reason) {
  const FontSet& fonts = Fonts();
  if (!fonts.error.empty()) {
    reason = fonts.error;
    return false;
  }
  out_ = out;
  columns_ = std::clamp(columns, kMinColumns, kMaxColumns);
  cellWidth_ = (kPageWidthPoints - 2 * kSideMarginPoints) / columns_;
  return StartPdf(&out_, kPageWidthPoints, kPageHeightPoints, surface_, cr_, reason);
}

void PdfRenderer::SetPageLines(int lines) {
  if (lines == fontLines_) return;
  const FontSet& fonts = Fonts();
  fontLines_ = lines;
  lineHeight_ = (kPageHeightPoints - 2 * kTopMarginPoints) / lines;
  // The size is the largest that fits both the cell's width and the line's height. For example,
  // 100 columns give a cell width of (595.2756 - 28.3464) / 100 ≈ 5.67 pt, so 5.67 / 0.6 ≈ 9.45
  // pt, and that is smaller than the line's limit at 64 lines, 13.11 / 1.17 ≈ 11.2 pt.
  double size = std::min(cellWidth_ / fonts.advance, lineHeight_ / (fonts.ascent + fonts.descent));
  baseline_ = (lineHeight_ - size * (fonts.ascent + fonts.descent)) / 2 + size * fonts.ascent;
  glyphOffset_ = (cellWidth_ - size * fonts.advance) / 2;
  underlineHeight_ = size * fonts.underlineThickness;
  underlineY_ = -size * fonts.underlinePosition - underlineHeight_ / 2;

  for (int k = 0; k < 4; ++k) {
    if (fonts_[k] != nullptr) cairo_scaled_font_destroy(fonts_[k]);
    fonts_[k] = ScaledFont(k, size);
  }
}

void PdfRenderer::BeginPage(int lines) {
  SetPageLines(std::clamp(lines, 1, kMaxPageLines));
}

void PdfRenderer::DrawCells(int line, int column, const Cell* cells, size_t count) {
  const FontSet& fonts = Fonts();
  const double top = kTopMarginPoints + line * lineHeight_;
  const double y = top + baseline_;
  // column is 1-based, and j in the loops below counts cells onward from it.
  const double left = kSideMarginPoints + (column - 1) * cellWidth_;

  size_t i = 0;
  while (i < count) {
    const int face = FaceOf(cells[i]);
    glyphs_.clear();
    size_t j = i;
    // A run goes on while the face stays the same, and blanks are skipped without ending it, so
    // each run costs one cairo_show_glyphs call.
    for (; j < count && FaceOf(cells[j]) == face; ++j) {
      if (IsBlankByte(cells[j].byte)) continue;
      glyphs_.push_back(cairo_glyph_t{fonts.glyphIndex[face][cells[j].byte],
                                      left + static_cast<double>(j) * cellWidth_ + glyphOffset_,
                                      y});
    }
    if (!glyphs_.empty()) {
      cairo_set_scaled_font(cr_, fonts_[face]);
      cairo_show_glyphs(cr_, glyphs_.data(), static_cast<int>(glyphs_.size()));
    }
    i = j;
  }

  bool anyRule = false;
  // Each underlined stretch, blanks included, adds one rectangle to a single path, which is filled
  // once after the glyphs are drawn.
  for (i = 0; i < count;) {
    if ((cells[i].style & kUnderline) == 0) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < count && (cells[j].style & kUnderline) != 0) ++j;
    cairo_rectangle(cr_, left + static_cast<double>(i) * cellWidth_, y + underlineY_,
                    static_cast<double>(j - i) * cellWidth_, underlineHeight_);
    anyRule = true;
    i = j;
  }
  if (anyRule) cairo_fill(cr_);
}

void PdfRenderer::EndPage() {
  cairo_show_page(cr_);
}

bool PdfRenderer::Close(std::string& reason) {
  const bool ok = FinishPdf(out_, surface_, cr_, reason);
  for (cairo_scaled_font_t*& f : fonts_) {
    if (f != nullptr) cairo_scaled_font_destroy(f);
    f = nullptr;
  }
  fontLines_ = 0;
  return ok;
}

}  // namespace zurprint
