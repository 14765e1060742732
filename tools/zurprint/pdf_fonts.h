#pragma once
// The font of every PDF the print program draws: DejaVu Sans Mono in its four faces
// (regular, bold, oblique, bold oblique), loaded once for the whole process, with the
// glyph of every code page 850 byte looked up in advance and the metrics a layout needs.

#include <cairo.h>

#include <string>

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

}  // namespace zurprint
