#pragma once
// The catalogue of label sheets: the sheet descriptions Debian ships in the package
// glabels-data (/usr/share/libglabels-3.0/templates, one XML file per maker or family),
// read with libxml2. Each <Template brand part size description> gives the paper and one
// label shape (<Label-rectangle>, -round, -ellipse, -cd) with its markup margin and one or
// more <Layout nx ny x0 y0 dx dy>; a <Template brand part equiv="other part"/> names
// another part of the same brand that has the same geometry.
//
// Lengths are given as a number and a unit: "pt" (or none), "in", "mm", "cm", "pc". The
// paper is "A4", "US-Letter", another id of paper-sizes.xml in the same folder, or
// "Other" with the template's own width and height. Every length kept here is in
// PostScript points, from the page's top left.
//
// The files are input from outside: each is read whole only up to kMaxCatalogueFile
// bytes, parsed without the network or external entities, and a template that lacks a
// part, a size or a layout, or has lengths out of range, is left out.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zurprint {

inline constexpr const char* kDefaultCatalogueFolder = "/usr/share/libglabels-3.0/templates";
inline constexpr size_t kMaxCatalogueFile = 16u << 20;
inline constexpr size_t kMaxCatalogueSheets = 100000;

struct SheetLayout {
  int nx = 0, ny = 0;
  double x0 = 0, y0 = 0, dx = 0, dy = 0;  // points
};

struct LabelSheet {
  std::string brand, part, description;  // UTF-8
  std::string paper;                      // the paper's id ("A4", "US-Letter", "Other", ...)
  double pageWidth = 0, pageHeight = 0;   // points
  std::string shape;                      // "rectangle", "round", "ellipse" or "cd"
  double labelWidth = 0, labelHeight = 0;  // points (round and cd: the diameter)
  double round = 0;                        // corner radius of a rectangle
  double markupMargin = 0;                 // where the maker advises text to stay clear of
  std::vector<SheetLayout> layouts;
  std::string equivalentOf;  // an alias: the part whose geometry it has; "" otherwise

  // brand + " " + part, as the settings and --sheets name it.
  std::string Name() const { return brand + " " + part; }
  // Labels on one sheet.
  int Cells() const;
};

struct Catalogue {
  std::string folder;
  std::vector<LabelSheet> sheets;  // aliases with their target's geometry, in file order
};

// The folder the catalogue is read from: ZURSHEETS when set, else kDefaultCatalogueFolder.
std::string CatalogueFolder();

// Reads every *.xml file of the folder whose root element is Glabels-templates. False,
// with a reason, when the folder cannot be read; an empty catalogue is no failure here.
// With `onlyPart`, only the files that mention a template of that part (without regard
// to case) are parsed: enough to find one sheet and the part an alias copies.
bool LoadCatalogue(const std::string& folder, Catalogue& catalogue, std::string& reason,
                   std::string_view onlyPart = {});

// The sheet of that name from the folder's catalogue, read as quickly as it can be: only
// the files that mention its part, and the whole catalogue when those do not hold it (so
// that `catalogue` then serves for CloseNames). nullptr when there is none, or (with a
// reason) when the folder cannot be read.
const LabelSheet* LoadSheet(const std::string& folder, std::string_view name, Catalogue& catalogue,
                            std::string& reason);

// The sheet with that name: brand and part compared without regard to case, runs of
// blanks as one. nullptr when there is none.
const LabelSheet* FindSheet(const Catalogue& catalogue, std::string_view name);

// Up to `count` names of the catalogue closest to `name` (fewest edits, without regard
// to case), closest first; only names within a third of the name's length in edits, or
// that hold its part.
std::vector<std::string> CloseNames(const Catalogue& catalogue, std::string_view name,
                                    size_t count);

// True when the sheet has rectangular labels, two across in a single layout. Otherwise
// false, with what it has instead ("3 x 7", "round labels", "2 layouts").
bool IsTwoAcross(const LabelSheet& sheet, std::string& what);

// The sheets the module's labels can go on (two across, A4 or US-Letter) whose brand,
// part or description holds `text` (without regard to case; "" for all), sorted by name.
std::vector<const LabelSheet*> SheetsForLabels(const Catalogue& catalogue, std::string_view text);

// "99.1 x 38.1 mm": a sheet's label size for people.
std::string LabelSizeText(const LabelSheet& sheet);

}  // namespace zurprint
