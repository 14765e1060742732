/*
 * Maps each Text to an English and a Catalan wording and returns the message in the language in
 * force. A process-wide flag set by SpeakForModule chooses the path. English patterns are filled
 * in directly. Otherwise the Catalan text is converted to code page 850, passed through
 * session::Translate and converted back to UTF-8. Values go in last, through FillIn, so they never
 * pass through translation or code-page conversion. SpeakForModule must therefore come before the
 * Say calls that should speak the session's language.
 */
#include "tools/zurprint/messages.h"

#include <array>

#include "platform/cp850.h"
#include "session/language.h"
#include "session/session.h"

namespace zurprint {
namespace {

// Each row pairs a Text with its two wordings. Lookup goes by position in kWordings, so the text
// field is not consulted when finding a row.
struct Wording {
  Text text;
  const char* english;
  const char* catalan;  // UTF-8 here; code page 850 in the language file
};

// In the order of the enumeration.
constexpr Wording kWordings[] = {
    {Text::kPages, "%1 pages", "%1 PÀGINES"},
    {Text::kOnePage, "1 page", "1 PÀGINA"},
    {Text::kSheets, "%1 sheets of %2", "%1 FULLS %2"},
    {Text::kOneSheet, "1 sheet of %1", "1 FULL %1"},
    {Text::kWrittenTo, "%1 written to %2", "%1 A %2"},
    {Text::kSentToPrinter, "%1 sent to printer %2 (job %3), the PDF kept in %4",
     "%1 A LA CUA D'IMPRESSIÓ %2 (TREBALL %3), EL PDF ES QUEDA A %4"},
    {Text::kNoSheetNamed,
     "; no label sheet is set (OrvaTerm.ini [Etiquetes] Full), so the labels are on plain pages",
     "; CAP FULL D'ETIQUETES TRIAT (OrvaTerm.ini [Etiquetes] Full): ETIQUETES EN PÀGINES "
     "PLANES"},
    {Text::kNothingToPrint, "nothing to print: the spool %1 holds no text",
     "RES A IMPRIMIR: LA TRAMESA %1 NO TÉ TEXT"},
    {Text::kCannotWrite, "cannot write %1: %2", "NO ES POT ESCRIURE %1: %2"},
    {Text::kKeptIn, "%1; %2 kept in %3", "%1; LA TRAMESA (%2) ES QUEDA A %3"},
    {Text::kNotAQueueName,
     "\"%1\" is not a printer queue name (up to 127 letters, digits and - _ . @, beginning "
     "with a letter or a digit)",
     "«%1» NO ÉS UN NOM DE CUA D'IMPRESSIÓ (FINS A 127 LLETRES, XIFRES I - _ . @, COMENÇANT "
     "PER LLETRA O XIFRA)"},
    {Text::kNoLp, "lp not found: install the package cups-client",
     "NO ES TROBA EL PROGRAMA lp: CAL EL PAQUET cups-client"},
    {Text::kServerNotRunning, "the print server (CUPS) is not running",
     "EL SERVIDOR D'IMPRESSIÓ (CUPS) NO FUNCIONA"},
    {Text::kNoSuchQueue, "there is no printer queue %1 (lpstat -p lists the queues)",
     "NO HI HA CAP CUA D'IMPRESSIÓ %1 (lpstat -p LES LLISTA)"},
    {Text::kLpFailed, "lp failed: %1", "lp HA FALLAT: %1"},
    {Text::kNoCatalogue, "no label sheets in %1: install the package glabels-data",
     "NO HI HA FULLS D'ETIQUETES A %1: CAL EL PAQUET glabels-data"},
    {Text::kUnknownSheet, "there is no label sheet %1 in %2%3 (zurprint --sheets lists them)",
     "NO HI HA CAP FULL D'ETIQUETES %1 A %2%3 (zurprint --sheets ELS LLISTA)"},
    {Text::kCloseNames, "; close names: %1", "; SEMBLANTS: %1"},
    {Text::kPerPageMismatch,
     "the batch has %1 labels per page but the sheet %2 holds %3 (2 x %4): set %3 labels per "
     "page",
     "LA TRAMESA TÉ %1 ETIQUETES PER PÀGINA I EL FULL %2 EN TÉ %3 (2 x %4): POSEU-HI %3 "
     "ETIQUETES PER PÀGINA"},
    {Text::kNotTwoAcross,
     "the sheet %1 is not of two rectangular labels across (%2): name another in "
     "OrvaTerm.ini [Etiquetes] Full",
     "EL FULL %1 NO ÉS DE DUES ETIQUETES RECTANGULARS D'AMPLE (%2): TRIEU-NE UN ALTRE A "
     "OrvaTerm.ini [Etiquetes] Full"},
    {Text::kCannotFit,
     "labels of %1 columns by %2 lines do not fit the labels of the sheet %3 at 6 points: "
     "lower the width or the lines",
     "LES ETIQUETES DE %1 COLUMNES PER %2 LÍNIES NO CABEN A LES DEL FULL %3 AMB LLETRA DE 6 "
     "PUNTS: REDUÏU L'AMPLADA O LES LÍNIES"},
    {Text::kTooWide,
     "labels %1 columns wide lose their right-hand part: two across take at most 96 "
     "columns; set a width of 48 or less",
     "LES ETIQUETES DE %1 COLUMNES PERDEN LA PART DE LA DRETA: DUES D'AMPLE OCUPEN 96 "
     "COLUMNES COM A MÀXIM; POSEU UNA AMPLADA DE 48 O MENYS"},
    {Text::kBadFirstCell,
     "the first label's cell (OrvaTerm.ini [Etiquetes] Primera=%1) is not one of the sheet's "
     "%2 cells",
     "LA CEL·LA DE LA PRIMERA ETIQUETA (OrvaTerm.ini [Etiquetes] Primera=%1) NO ÉS CAP DE LES "
     "%2 DEL FULL"},
};

// The array must have exactly one row per enumerator, up to kBadFirstCell. Adding an enumerator
// without a row, or a row without an enumerator, fails to compile. The order of the rows is not
// checked.
static_assert(std::size(kWordings) == static_cast<size_t>(Text::kBadFirstCell) + 1);

// Starts false, so a program that never calls SpeakForModule speaks English. Both Say and
// SpeakingForModule read it.
bool g_forModule = false;

// Indexes by the enumerator's value. The static_assert keeps every enumerator inside the array.
const Wording& WordingOf(Text text) {
  return kWordings[static_cast<size_t>(text)];
}

}  // namespace

// The module name is stored in the session before the flag is set. Translate works from the
// session, and messages.h says the module's language file is named after ZURMODUL.
void SpeakForModule(const std::string& moduleName) {
  session::Session().moduleName = moduleName;
  g_forModule = true;
}

void SpeakEnglish() {
  g_forModule = false;
}

bool SpeakingForModule() {
  return g_forModule;
}

// The source holds the Catalan in UTF-8. It is converted to code page 850, the form in which the
// language files list their keys.
std::string CatalanText(Text text) {
  return platform::Utf8ToCp850(WordingOf(text).catalan);
}

// Under the module, the order is Catalan in CP850, then Translate, then UTF-8, then the values.
// For example, kKeptIn's "%1; %2 kept in %3" is translated first, with its placeholders intact,
// and then filled.
std::string Say(Text text, std::initializer_list<std::string_view> values) {
  const Wording& w = WordingOf(text);
  if (!g_forModule) return FillIn(w.english, values);
  return FillIn(platform::Cp850ToUtf8(session::Translate(CatalanText(text))), values);
}

// Makes a single left-to-right pass. A '%' followed by a digit d from 1 to 9 becomes values[d-1]
// when that value exists; anything else is copied as it stands. For example, "%1 A %2" with {"3
// PÀGINES", "x.pdf"} gives "3 PÀGINES A x.pdf". "%3" with only two values stays "%3", and "%0" and
// "%%" are copied unchanged.
std::string FillIn(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(pattern.size() + 64);
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // The bound check on i + 1 lets a '%' at the very end be copied safely.
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const size_t k = static_cast<size_t>(pattern[i + 1] - '1');
      if (k < values.size()) {
        out += *(values.begin() + k);
        // Skips the digit just consumed. Because inserted text is never rescanned, a value
        // containing "%1" appears literally.
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace zurprint
