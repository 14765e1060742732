/*
 * Loads the four fonts of kFontFiles once per process through FreeType. For every code page 850
 * byte it records the glyph index in each face. From the first face it records its metrics as
 * fractions of the em, and it wraps each face for cairo. Fonts() keeps that set, and ScaledFont
 * derives unhinted fonts at a given size from it. A PDF goes through StartPdf, then drawing, then
 * FinishPdf, or DropPdf when it is abandoned. Cairo writes into a caller's FILE through
 * WriteChunk, and FinishPdf reports whether every byte arrived.
 */
#include "tools/zurprint/pdf_fonts.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>

#include "platform/cp850.h"

namespace zurprint {
namespace {

// Cairo identifies user data by the key's address, so the empty value is never read.
const cairo_user_data_key_t kFaceKey{};

// Cairo calls this when the font face is released. Each FT_Face therefore lives exactly as long as
// the cairo face drawing with it.
void DoneFace(void* face) {
  FT_Done_Face(static_cast<FT_Face>(face));
}

// Stops at the first failure and records it in set.error, so callers must check error before using
// faces.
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
    // Stores 256 entries per face. A byte the face lacks gets index 0, FreeType's missing-glyph
    // index.
    for (int b = 0; b < 256; ++b) {
      char32_t ch = platform::Cp850Glyph(static_cast<uint8_t>(b));
      set.glyphIndex[k][b] = FT_Get_Char_Index(face, static_cast<FT_ULong>(ch));
    }
    // Metrics come only from face 0 and are kept per em, so the drawing code scales them by the
    // font size. For example, an advance of 1233 units in a 2048-unit em gives 0.602 em, which is
    // 6.02 points per column at 10 points.
    if (k == 0) {
      // Falls back to 2048 when units_per_EM is 0, which avoids dividing by zero.
      double em = face->units_per_EM > 0 ? face->units_per_EM : 2048;
      // The width of '0' is read unscaled, in font units, and used as the column advance. If
      // loading fails, the FontSet's default advance stays.
      if (FT_Load_Glyph(face, static_cast<FT_UInt>(set.glyphIndex[0][static_cast<uint8_t>('0')]),
                        FT_LOAD_NO_SCALE) == 0 &&
          face->glyph->advance.x > 0) {
        set.advance = face->glyph->advance.x / em;
      }
      set.ascent = face->ascender / em;
      // FreeType gives the descender as a negative number; negating it stores a positive depth.
      set.descent = -face->descender / em;
      set.underlinePosition = face->underline_position / em;
      // Underline thickness is floored at 0.03 em, so an underline stays visible even when the
      // font reports none.
      set.underlineThickness = std::max(face->underline_thickness / em, 0.03);
    }
    cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(face, 0);
    // If attaching the face fails, the destroy callback is not attached, so the face is freed here
    // by hand.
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


// The closure is the address of the caller's FILE* and is read on every write. A null stream or a
// short write becomes CAIRO_STATUS_WRITE_ERROR, which FinishPdf then finds in the surface status.
cairo_status_t WriteChunk(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::FILE**>(closure);
  if (*out == nullptr || std::fwrite(data, 1, length, *out) != length) {
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Loads on the first call only, as a function-local static. A failed load stays failed for the
// rest of the process.
const FontSet& Fonts() {
  static const FontSet set = LoadFonts();
  return set;
}

// The font matrix makes one em equal `size` points. With hinting and metric hinting off, advances
// scale linearly, matching the per-em metrics. The caller owns the result, which DropPdf destroys.
cairo_scaled_font_t* ScaledFont(int face, double size) {
  cairo_matrix_t fontMatrix, identity;
  cairo_matrix_init_scale(&fontMatrix, size, size);
  cairo_matrix_init_identity(&identity);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_scaled_font_t* font =
      cairo_scaled_font_create(Fonts().faces[face], &fontMatrix, &identity, options);
  cairo_font_options_destroy(options);
  return font;
}

// The page size is in points. The closure stores `out` itself, so the pointed-to FILE* must
// outlive the surface. On failure, DropPdf releases whatever this function has set.
bool StartPdf(std::FILE** out, double width, double height, cairo_surface_t*& surface,
              cairo_t*& cr, std::string& reason) {
  surface = cairo_pdf_surface_create_for_stream(WriteChunk, out, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    reason = cairo_status_to_string(cairo_surface_status(surface));
    return false;
  }
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "zurprint");
  cr = cairo_create(surface);
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
    reason = cairo_status_to_string(cairo_status(cr));
    return false;
  }
  // Black is the source used for the glyphs and rules that are drawn.
  cairo_set_source_rgb(cr, 0, 0, 0);
  return true;
}

// Releases the context, the surface and the four scaled fonts, and resets each pointer to null, so
// a second call does nothing.
void DropPdf(cairo_surface_t*& surface, cairo_t*& cr, cairo_scaled_font_t* (&fonts)[4]) {
  if (cr != nullptr) cairo_destroy(cr);
  if (surface != nullptr) cairo_surface_destroy(surface);
  cr = nullptr;
  surface = nullptr;
  for (cairo_scaled_font_t*& f : fonts) {
    if (f != nullptr) cairo_scaled_font_destroy(f);
    f = nullptr;
  }
}

// Takes the context's status first to catch drawing errors, then finishes the surface, which
// writes the rest of the PDF through WriteChunk. The first error wins. The flush and ferror then
// catch stdio failures. `out` stays open.
bool FinishPdf(std::FILE* out, cairo_surface_t*& surface, cairo_t*& cr, std::string& reason) {
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  if (cr != nullptr) {
    status = cairo_status(cr);
    cairo_destroy(cr);
    cr = nullptr;
  }
  if (surface != nullptr) {
    cairo_surface_finish(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    surface = nullptr;
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    reason = cairo_status_to_string(status);
    return false;
  }
  if (out == nullptr || std::fflush(out) != 0 || std::ferror(out)) {
    reason = "the file could not be written";
    return false;
  }
  return true;
}

}  // namespace zurprint
