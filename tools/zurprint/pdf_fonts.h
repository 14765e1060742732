#pragma once
// What every PDF the print program draws shares. The font: DejaVu Sans Mono in its four
// faces (regular, bold, oblique, bold oblique), loaded once for the whole process, with
// the glyph of every code page 850 byte looked up in advance and the metrics a layout
// needs. The document: a cairo PDF surface writing to a stream the caller owns.

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/zurprint/page_layout.h"

namespace zurprint {

// The font files, one per style (index: kBold | kItalic bits).
inline constexpr const char* kFontFiles[4] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-BoldOblique.ttf",
};

struct FontSet {
  std::string error;  // empty when every face loaded
  cairo_font_face_t* faces[4] = {nullptr, nullptr, nullptr, nullptr};
  unsigned long glyphIndex[4][256] = {};
  double advance = 0.6;  // per em
  double ascent = 0.93;  // above the baseline, per em
  double descent = 0.24;
  double underlinePosition = -0.18;  // centre of the rule, per em, negative below
  double underlineThickness = 0.05;
};

// The process's fonts; error tells whether they could be loaded.
const FontSet& Fonts();

// The face of a cell's style (index of FontSet::faces).
inline int FaceOf(Cell c) {
  return ((c.style & kBold) ? 1 : 0) | ((c.style & kItalic) ? 2 : 0);
}

// The bytes drawn as blanks.
inline bool IsBlankByte(uint8_t b) {
  return b == ' ' || b == 0 || b == 255;
}

// A face of the fonts at `size` points, unhinted (the caller destroys it).
cairo_scaled_font_t* ScaledFont(int face, double size);

// Starts a PDF of pages `width` x `height` points written to *out (which may be set to
// nullptr later to drop what follows), with its drawing context. False, with a reason,
// when cairo cannot start it.
bool StartPdf(std::FILE** out, double width, double height, cairo_surface_t*& surface,
              cairo_t*& cr, std::string& reason);

// Drops an unfinished document (nothing more reaches its stream) and the faces made for
// it; each pointer is left null.
void DropPdf(cairo_surface_t*& surface, cairo_t*& cr, cairo_scaled_font_t* (&fonts)[4]);

// Completes the document and destroys the surface and the context. True only when cairo
// and the stream took every byte.
bool FinishPdf(std::FILE* out, cairo_surface_t*& surface, cairo_t*& cr, std::string& reason);

}  // namespace zurprint
