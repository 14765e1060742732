#include "tools/zurprint/pdf_renderer.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <cstdint>

#include "tools/zurprint/pdf_fonts.h"

namespace zurprint {
namespace {

cairo_status_t WriteChunk(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::FILE**>(closure);
  if (*out == nullptr || std::fwrite(data, 1, length, *out) != length) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

int FaceOf(Cell c) {
  return ((c.style & kBold) ? 1 : 0) | ((c.style & kItalic) ? 2 : 0);
}

bool IsBlankByte(uint8_t b) {
  return b == ' ' || b == 0 || b == 255;
}

}  // namespace

PdfRenderer::~PdfRenderer() {
  // An unfinished document is dropped: nothing more may reach the caller's file.
  out_ = nullptr;
  if (cr_ != nullptr) cairo_destroy(cr_);
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
  for (cairo_scaled_font_t*& f : fonts_) {
    if (f != nullptr) cairo_scaled_font_destroy(f);
    f = nullptr;
  }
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
  surface_ =
      cairo_pdf_surface_create_for_stream(WriteChunk, &out_, kPageWidthPoints, kPageHeightPoints);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    reason = cairo_status_to_string(cairo_surface_status(surface_));
    return false;
  }
  cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "zurprint");
  cr_ = cairo_create(surface_);
  if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
    reason = cairo_status_to_string(cairo_status(cr_));
    return false;
  }
  cairo_set_source_rgb(cr_, 0, 0, 0);
  return true;
}

void PdfRenderer::SetPageLines(int lines) {
  if (lines == fontLines_) return;
  const FontSet& fonts = Fonts();
  fontLines_ = lines;
  lineHeight_ = (kPageHeightPoints - 2 * kTopMarginPoints) / lines;
  double size = std::min(cellWidth_ / fonts.advance, lineHeight_ / (fonts.ascent + fonts.descent));
  baseline_ = (lineHeight_ - size * (fonts.ascent + fonts.descent)) / 2 + size * fonts.ascent;
  glyphOffset_ = (cellWidth_ - size * fonts.advance) / 2;
  underlineHeight_ = size * fonts.underlineThickness;
  underlineY_ = -size * fonts.underlinePosition - underlineHeight_ / 2;

  cairo_matrix_t fontMatrix;
  cairo_matrix_t identity;
  cairo_matrix_init_scale(&fontMatrix, size, size);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  for (int k = 0; k < 4; ++k) {
    if (fonts_[k] != nullptr) cairo_scaled_font_destroy(fonts_[k]);
    fonts_[k] = cairo_scaled_font_create(fonts.faces[k], &fontMatrix, &identity, options);
  }
  cairo_font_options_destroy(options);
}

void PdfRenderer::BeginPage(int lines) {
  SetPageLines(std::clamp(lines, 1, kMaxPageLines));
}

void PdfRenderer::DrawCells(int line, int column, const Cell* cells, size_t count) {
  const FontSet& fonts = Fonts();
  const double top = kTopMarginPoints + line * lineHeight_;
  const double y = top + baseline_;
  const double left = kSideMarginPoints + (column - 1) * cellWidth_;

  size_t i = 0;
  while (i < count) {
    const int face = FaceOf(cells[i]);
    glyphs_.clear();
    size_t j = i;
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
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (cr_ != nullptr) {
    status = cairo_status(cr_);
    cairo_destroy(cr_);
    cr_ = nullptr;
  }
  if (surface_ != nullptr) {
    cairo_surface_finish(surface_);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
  }
  for (cairo_scaled_font_t*& f : fonts_) {
    if (f != nullptr) cairo_scaled_font_destroy(f);
    f = nullptr;
  }
  fontLines_ = 0;
  if (status != CAIRO_STATUS_SUCCESS) {
    reason = cairo_status_to_string(status);
    return false;
  }
  if (out_ == nullptr || std::fflush(out_) != 0 || std::ferror(out_)) {
    reason = "the file could not be written";
    return false;
  }
  return true;
}

}  // namespace zurprint
