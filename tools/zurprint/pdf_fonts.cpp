#include "tools/zurprint/pdf_fonts.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>

#include "platform/cp850.h"

namespace zurprint {
namespace {

const cairo_user_data_key_t kFaceKey{};

void DoneFace(void* face) {
  FT_Done_Face(static_cast<FT_Face>(face));
}

FontSet LoadFonts() {
  FontSet set;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    set.error = "cannot start the font library";
    return set;
  }
  // The library stays for the whole process: cairo may keep faces cached until exit.
  for (int k = 0; k < 4; ++k) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, kFontFiles[k], 0, &face) != 0) {
      set.error = std::string("cannot load the font ") + kFontFiles[k];
      return set;
    }
    for (int b = 0; b < 256; ++b) {
      char32_t ch = platform::Cp850Glyph(static_cast<uint8_t>(b));
      set.glyphIndex[k][b] = FT_Get_Char_Index(face, static_cast<FT_ULong>(ch));
    }
    if (k == 0) {
      double em = face->units_per_EM > 0 ? face->units_per_EM : 2048;
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(set.glyphIndex[0][static_cast<uint8_t>('0')]),
                        FT_LOAD_NO_SCALE) == 0 &&
          face->glyph->advance.x > 0) {
        set.advance = face->glyph->advance.x / em;
      }
      set.ascent = face->ascender / em;
      set.descent = -face->descender / em;
      set.underlinePosition = face->underline_position / em;
      set.underlineThickness = std::max(face->underline_thickness / em, 0.03);
    }
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
    if (cairo_font_face_set_user_data(cf, &kFaceKey, face, DoneFace) != CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(cf);
      FT_Done_Face(face);
      set.error = "cannot use the font " + std::string(kFontFiles[k]);
      return set;
    }
    set.faces[k] = cf;
  }
  return set;
}


}  // namespace

const FontSet& Fonts() {
  static const FontSet set = LoadFonts();
  return set;
}

}  // namespace zurprint
