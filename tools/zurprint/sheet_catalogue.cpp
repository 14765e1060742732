/*
 * Turns a folder of label-template XML files into a Catalogue of LabelSheet values and answers
 * lookups on it. LoadCatalogue lists the folder's .xml files in sorted order and reads the paper
 * sizes first. It then parses each template file through ReadTemplates and ReadLabel, which drop
 * any template with missing or out-of-range values. Templates that only name an equivalent are
 * gathered as aliases, and ResolveAliases copies their targets' geometry once every file has been
 * read. FindSheet, CloseNames and LoadSheet compare names through NormalName, so case and runs of
 * blanks do not matter there.
 */
#include "tools/zurprint/sheet_catalogue.h"

#include <dirent.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "platform/env.h"

namespace zurprint {
namespace {

// Points per millimetre: 72 points to the inch over 25.4 mm, about 2.835.
constexpr double kMillimetre = 72.0 / 25.4;
constexpr double kLargestLength = 100000;  // points: some 35 m, far beyond any sheet
// Upper bound for a layout's nx and ny; ParseCount refuses anything above it.
constexpr int kMostLabelsAcross = 1000;
// Longest brand, part, paper id or equiv kept; a longer description is cut to it rather than
// refused.
constexpr size_t kLongestName = 200;
// Alias hops ResolveAliases follows, which also ends a loop of aliases naming each other.
constexpr int kAliasDepth = 8;

// Only ASCII letters are folded, so the bytes of UTF-8 characters pass through unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Lower case, blanks trimmed, runs of blanks as one.
std::string NormalName(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : Lower(text)) {
    // A blank is remembered only after some text, so leading blanks are dropped and trailing ones
    // never reach out: "  Avery\t L7160 " becomes "avery l7160".
    if (c == ' ' || c == '\t') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// `present` tells an absent attribute from one given as "", since both come back as an empty
// string. The libxml copy is freed once it is copied.
std::string Attribute(xmlNode* node, const char* name, bool* present = nullptr) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (present != nullptr) *present = value != nullptr;
  if (value == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// Text, comment and other non-element children never match.
bool IsElement(xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// A length with its unit, in points; false for anything else or beyond kLargestLength.
bool ParseLength(const std::string& text, double& points) {
  const char* start = text.c_str();
  while (*start == ' ') ++start;
  if (*start == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(start, &end);
  // end == start means no number at all; errno catches overflow, and isfinite refuses the "inf"
  // and "nan" that strtod accepts.
  if (end == start || errno != 0 || !std::isfinite(value)) return false;
  // The unit is whatever follows the number with blanks trimmed, compared with case: "10 mm" and
  // "10mm" both give 28.35 points, "10 MM" fails.
  std::string unit(end);
  while (!unit.empty() && unit.back() == ' ') unit.pop_back();
  while (!unit.empty() && unit.front() == ' ') unit.erase(unit.begin());
  double scale = 0;
  if (unit.empty() || unit == "pt") {
    scale = 1;
  } else if (unit == "in") {
    scale = 72;
  } else if (unit == "mm") {
    scale = kMillimetre;
  } else if (unit == "cm") {
    scale = 10 * kMillimetre;
  } else if (unit == "pc") {
    scale = 12;
  } else {
    return false;
  }
  points = value * scale;
  // Negative values fail only here, after scaling, e.g. "-1mm"; `points` is written even when this
  // check fails.
  return points >= 0 && points <= kLargestLength;
}

bool ParseCount(const std::string& text, int& count) {
  // At most four digits keeps n below 10000, so it cannot overflow; signs and blanks are refused.
  if (text.empty() || text.size() > 4) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  // `count` is set before the range check, so "0" or "1001" writes it yet returns false.
  count = n;
  return n >= 1 && n <= kMostLabelsAcross;
}

// The file's bytes, up to kMaxCatalogueFile; false when it cannot be read whole.
bool ReadSmallFile(const std::string& path, std::string& bytes) {
  // The unique_ptr closes the file on every return, the size limit included.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                      std::fclose);
  if (!file) return false;
  bytes.clear();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    // Checked before appending, so `bytes` never grows past kMaxCatalogueFile; a file of exactly
    // that size is still read.
    if (bytes.size() + n > kMaxCatalogueFile) return false;
    bytes.append(buffer, n);
  }
  // A loop that stopped on a read error rather than at end of file is a failure.
  return !std::ferror(file.get());
}

using XmlDoc = std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)>;

XmlDoc ParseXml(const std::string& path, const std::string& bytes) {
  // xmlReadMemory takes an int length, hence the refusal above INT32_MAX.
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return XmlDoc(nullptr, xmlFreeDoc);
  // NONET keeps libxml from fetching anything over the network; NOERROR and NOWARNING silence its
  // messages. A parse failure gives a null XmlDoc.
  return XmlDoc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), path.c_str(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
                xmlFreeDoc);
}

// Width and height in points.
struct PaperSize {
  double width = 0, height = 0;
};
using PaperSizes = std::map<std::string, PaperSize>;

PaperSizes ReadPaperSizes(const std::string& folder) {
  PaperSizes sizes;
  // A4 is about 595.3 x 841.9 points and US-Letter 612 x 792. Both are built in, and because ids
  // already present are skipped, a file entry can never replace them.
  sizes["A4"] = {210 * kMillimetre, 297 * kMillimetre};
  sizes["US-Letter"] = {8.5 * 72, 11 * 72};
  // paper-sizes.xml lies beside the templates in glabels-data, or one folder up.
  for (const std::string& path : {folder + "/paper-sizes.xml", folder + "/../paper-sizes.xml"}) {
    std::string bytes;
    if (!ReadSmallFile(path, bytes)) continue;
    XmlDoc doc = ParseXml(path, bytes);
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    // A missing, unparsable or differently rooted file falls through to the next path.
    if (root == nullptr || !IsElement(root, "Glabels-paper-sizes")) continue;
    for (xmlNode* n = root->children; n != nullptr; n = n->next) {
      if (!IsElement(n, "Paper-size")) continue;
      const std::string id = Attribute(n, "id");
      PaperSize size;
      // The first entry of an id wins; later duplicates and entries with a bad or non-positive
      // length are dropped.
      if (id.empty() || id.size() > kLongestName || sizes.count(id) != 0) continue;
      if (ParseLength(Attribute(n, "width"), size.width) &&
          ParseLength(Attribute(n, "height"), size.height) && size.width > 0 && size.height > 0) {
        sizes[id] = size;
      }
    }
    // Only the first usable paper-sizes.xml is read; the break skips the second path.
    break;
  }
  return sizes;
}

// The label shape and its layouts; false when the template has none that can be used.
bool ReadLabel(xmlNode* label, LabelSheet& sheet) {
  // The element name picks the shape; any other "Label-" element fails the template.
  const std::string kind = reinterpret_cast<const char*>(label->name);
  bool ok = true;
  if (kind == "Label-rectangle" || kind == "Label-ellipse") {
    sheet.shape = kind == "Label-rectangle" ? "rectangle" : "ellipse";
    ok = ParseLength(Attribute(label, "width"), sheet.labelWidth) &&
         ParseLength(Attribute(label, "height"), sheet.labelHeight);
    bool hasRound = false;
    const std::string round = Attribute(label, "round", &hasRound);
    // Without `round` the corner stays 0; a round that is given but cannot be read fails the
    // label.
    if (hasRound && !ParseLength(round, sheet.round)) ok = false;
  } else if (kind == "Label-round" || kind == "Label-cd") {
    sheet.shape = kind == "Label-round" ? "round" : "cd";
    double radius = 0;
    ok = ParseLength(Attribute(label, "radius"), radius);
    // Round and cd labels keep the diameter both ways: radius "20mm" gives 113.39 points each.
    sheet.labelWidth = sheet.labelHeight = 2 * radius;
  } else {
    return false;
  }
  if (!ok || sheet.labelWidth <= 0 || sheet.labelHeight <= 0) return false;
  for (xmlNode* n = label->children; n != nullptr; n = n->next) {
    if (IsElement(n, "Markup-margin")) {
      double margin = 0;
      // An unreadable margin is ignored, and of several Markup-margin elements the last readable
      // one wins.
      if (ParseLength(Attribute(n, "size"), margin)) sheet.markupMargin = margin;
    } else if (IsElement(n, "Layout")) {
      SheetLayout layout;
      if (!ParseCount(Attribute(n, "nx"), layout.nx) || !ParseCount(Attribute(n, "ny"), layout.ny) ||
          !ParseLength(Attribute(n, "x0"), layout.x0) ||
          !ParseLength(Attribute(n, "y0"), layout.y0)) {
        // One bad Layout fails the whole label, not just that layout.
        return false;
      }
      // A single row or column may leave its pitch out.
      bool hasDx = false, hasDy = false;
      const std::string dx = Attribute(n, "dx", &hasDx), dy = Attribute(n, "dy", &hasDy);
      // dx is required when there is more than one column; when absent for a single column it
      // stays 0, but when present it must parse. dy follows the same rule for rows.
      if ((hasDx || layout.nx > 1) && !ParseLength(dx, layout.dx)) return false;
      if ((hasDy || layout.ny > 1) && !ParseLength(dy, layout.dy)) return false;
      sheet.layouts.push_back(layout);
    }
  }
  // Only Markup-margin and Layout children are looked at; a label with no Layout is refused.
  return !sheet.layouts.empty();
}

// A template that only names another part of its brand; it has no geometry of its own.
struct Alias {
  std::string brand, part, equivalentOf;
};

void ReadTemplates(xmlNode* root, const PaperSizes& papers, std::vector<LabelSheet>& sheets,
                   std::vector<Alias>& aliases) {
  for (xmlNode* t = root->children; t != nullptr; t = t->next) {
    if (!IsElement(t, "Template")) continue;
    // The cap counts aliases too and holds across files, since both vectors grow over every call.
    if (sheets.size() + aliases.size() >= kMaxCatalogueSheets) return;
    LabelSheet sheet;
    sheet.brand = Attribute(t, "brand");
    sheet.part = Attribute(t, "part");
    if (sheet.brand.empty() || sheet.part.empty() || sheet.brand.size() > kLongestName ||
        sheet.part.size() > kLongestName) {
      continue;
    }
    bool hasEquivalent = false;
    const std::string equivalent = Attribute(t, "equiv", &hasEquivalent);
    // A template with equiv is an alias even if it also carries a size or label; an empty or too
    // long equiv drops it.
    if (hasEquivalent) {
      if (!equivalent.empty() && equivalent.size() <= kLongestName) {
        aliases.push_back({sheet.brand, sheet.part, equivalent});
      }
      continue;
    }
    bool hasDescription = false;
    // _description wins whenever the attribute exists, even when empty.
    sheet.description = Attribute(t, "_description", &hasDescription);
    if (!hasDescription) sheet.description = Attribute(t, "description");
    // Cut at a byte count of kLongestName.
    if (sheet.description.size() > kLongestName) sheet.description.resize(kLongestName);
    sheet.paper = Attribute(t, "size");
    // "Other" takes the page size from the template itself; any other id must be one
    // ReadPaperSizes knows, or the template is dropped.
    if (sheet.paper == "Other") {
      if (!ParseLength(Attribute(t, "width"), sheet.pageWidth) ||
          !ParseLength(Attribute(t, "height"), sheet.pageHeight)) {
        continue;
      }
    } else {
      auto paper = papers.find(sheet.paper);
      if (paper == papers.end()) continue;
      sheet.pageWidth = paper->second.width;
      sheet.pageHeight = paper->second.height;
    }
    if (sheet.pageWidth <= 0 || sheet.pageHeight <= 0) continue;
    // The first child element whose name starts with "Label-" is the label; any later ones are
    // ignored.
    xmlNode* label = t->children;
    while (label != nullptr &&
           !(label->type == XML_ELEMENT_NODE &&
             std::strncmp(reinterpret_cast<const char*>(label->name), "Label-", 6) == 0)) {
      label = label->next;
    }
    if (label == nullptr || !ReadLabel(label, sheet)) continue;
    sheets.push_back(std::move(sheet));
  }
}

// Each alias becomes a sheet of its own name with its target's geometry.
void ResolveAliases(const std::vector<Alias>& aliases, std::vector<LabelSheet>& sheets) {
  // emplace keeps the first sheet of a normalised name, the same one FindSheet's in-order scan
  // returns.
  std::map<std::string, size_t> byName;
  for (size_t i = 0; i < sheets.size(); ++i) {
    byName.emplace(NormalName(sheets[i].Name()), i);
  }
  std::map<std::string, std::string> aliasTarget;
  for (const Alias& a : aliases) {
    // Both names carry the alias's brand, so an alias only points within its brand; of two aliases
    // with the same name, the first one's target is kept.
    aliasTarget.emplace(NormalName(a.brand + " " + a.part), NormalName(a.brand + " " + a.equivalentOf));
  }
  for (const Alias& a : aliases) {
    const std::string own = NormalName(a.brand + " " + a.part);
    // A real template of the same name wins over the alias.
    if (byName.count(own) != 0) continue;
    std::string target = NormalName(a.brand + " " + a.equivalentOf);
    // Follows chains: with A equiv B, B equiv C and C a template, A takes C's geometry. At most
    // kAliasDepth hops are made.
    for (int depth = 0; depth < kAliasDepth && byName.count(target) == 0; ++depth) {
      auto next = aliasTarget.find(target);
      if (next == aliasTarget.end()) break;
      target = next->second;
    }
    auto found = byName.find(target);
    if (found == byName.end()) continue;
    // A copy, not a reference, since the push_back below may reallocate `sheets`.
    LabelSheet sheet = sheets[found->second];
    sheet.brand = a.brand;
    sheet.part = a.part;
    sheet.equivalentOf = a.equivalentOf;
    sheets.push_back(std::move(sheet));
    // Registering the alias lets later aliases in the loop resolve through it.
    byName.emplace(own, sheets.size() - 1);
  }
}

// Edits (insert, delete, change, swap of two neighbours) that turn a into b.
size_t EditDistance(const std::string& a, const std::string& b) {
  // d[i][j] holds the edits between the first i bytes of a and the first j of b; time and memory
  // grow with a.size() × b.size().
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                          d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of neighbours counts as one edit: "l7160" to "l7106" is 1, not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// Millimetres to two decimals with trailing zeros and a bare point removed: 280.91 points gives
// "99.10", then "99.1"; 283.46 gives "100.00", then "100". Because %.2f always writes a point, the
// stripping never reaches integer zeros.
std::string Trimmed(double points) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", points / kMillimetre);
  std::string s(text);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

int LabelSheet::Cells() const {
  int cells = 0;
  // Sums nx × ny over every layout: one layout of 2 x 7 gives 14.
  for (const SheetLayout& l : layouts) cells += l.nx * l.ny;
  return cells;
}

std::string CatalogueFolder() {
  std::string folder = platform::GetEnv("ZURSHEETS");
  // An empty value falls back to the default as well.
  return folder.empty() ? std::string(kDefaultCatalogueFolder) : folder;
}

bool LoadCatalogue(const std::string& folder, Catalogue& catalogue, std::string& reason,
                   std::string_view onlyPart) {
  // The part filter is a plain search for part="…" in the lowered file bytes, so it matches only
  // that spelling of the attribute.
  const std::string mention = onlyPart.empty() ? std::string() : "part=\"" + Lower(onlyPart) + "\"";
  // The catalogue is reset even when the folder then fails to open.
  catalogue = Catalogue{};
  catalogue.folder = folder;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) {
    reason = std::strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    // Only names longer than ".xml" that end with it; paper-sizes.xml is listed too, and the root
    // check below skips it.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) names.push_back(name);
  }
  // Sorting makes the sheet order, and so which of two equal names wins, independent of readdir
  // order.
  std::sort(names.begin(), names.end());

  xmlInitParser();
  const PaperSizes papers = ReadPaperSizes(folder);
  std::vector<Alias> aliases;
  // `bytes` is reused across files so its buffer is not reallocated for each one.
  std::string bytes;
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    // Only template files; the paper sizes, categories and vendors have roots of their own.
    if (!ReadSmallFile(path, bytes) || bytes.find("Glabels-templates") == std::string::npos) {
      continue;
    }
    if (!mention.empty() && Lower(bytes).find(mention) == std::string::npos) continue;
    XmlDoc doc = ParseXml(path, bytes);
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root == nullptr || !IsElement(root, "Glabels-templates")) continue;
    ReadTemplates(root, papers, catalogue.sheets, aliases);
  }
  // Aliases are resolved only after all files are read, so a target in a later file is found.
  ResolveAliases(aliases, catalogue.sheets);
  return true;
}

const LabelSheet* LoadSheet(const std::string& folder, std::string_view name, Catalogue& catalogue,
                            std::string& reason) {
  // The text after the last blank is taken as the part: "Avery L7160" first loads only files
  // holding part="l7160"; a name without a blank skips that pass.
  const std::string wanted = NormalName(name);
  const size_t space = wanted.rfind(' ');
  if (space != std::string::npos) {
    if (!LoadCatalogue(folder, catalogue, reason, wanted.substr(space + 1))) return nullptr;
    // On a miss, the whole folder is loaded again, replacing the partial catalogue.
    if (const LabelSheet* sheet = FindSheet(catalogue, wanted)) return sheet;
  }
  if (!LoadCatalogue(folder, catalogue, reason)) return nullptr;
  return FindSheet(catalogue, wanted);
}

const LabelSheet* FindSheet(const Catalogue& catalogue, std::string_view name) {
  const std::string wanted = NormalName(name);
  // An empty or all-blank name never matches.
  if (wanted.empty()) return nullptr;
  for (const LabelSheet& sheet : catalogue.sheets) {
    // Linear scan; the first match in catalogue order wins.
    if (NormalName(sheet.Name()) == wanted) return &sheet;
  }
  return nullptr;
}

std::vector<std::string> CloseNames(const Catalogue& catalogue, std::string_view name,
                                    size_t count) {
  // Names are short; a long text is cut so that the comparison stays cheap.
  const std::string wanted = NormalName(name.substr(0, 64));
  const size_t space = wanted.rfind(' ');
  const std::string part = space == std::string::npos ? wanted : wanted.substr(space + 1);
  // The last word stands for the part. The edit limit is a third of the name's length but at least
  // 2: 10 edits for 30 characters, 2 for 4.
  const size_t limit = std::max<size_t>(2, wanted.size() / 3);
  std::vector<std::pair<size_t, std::string>> found;
  for (const LabelSheet& sheet : catalogue.sheets) {
    const std::string candidate = NormalName(sheet.Name());
    size_t distance = EditDistance(wanted, candidate);
    // A farther candidate still qualifies when it contains a part of three or more characters, so
    // "l7160" finds "avery l7160" at any distance.
    if (distance > limit && !(part.size() >= 3 && candidate.find(part) != std::string::npos)) {
      continue;
    }
    found.emplace_back(distance, sheet.Name());
  }
  // Pairs sort by distance, then by name, so ties come out in name order.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (const auto& f : found) {
    // A count of 0 returns an empty list.
    if (names.size() == count) break;
    // A template and an alias can share a display name; each name is listed once.
    if (std::find(names.begin(), names.end(), f.second) == names.end()) names.push_back(f.second);
  }
  return names;
}

// Checks shape, then layout count, then columns; `what` describes only the first failing check and
// is left untouched on true.
bool IsTwoAcross(const LabelSheet& sheet, std::string& what) {
  if (sheet.shape != "rectangle") {
    what = sheet.shape + " labels";
    return false;
  }
  if (sheet.layouts.size() != 1) {
    what = std::to_string(sheet.layouts.size()) + " layouts";
    return false;
  }
  const SheetLayout& l = sheet.layouts[0];
  if (l.nx != 2) {
    what = std::to_string(l.nx) + " x " + std::to_string(l.ny);
    return false;
  }
  return true;
}

std::vector<const LabelSheet*> SheetsForLabels(const Catalogue& catalogue, std::string_view text) {
  const std::string wanted = Lower(text);
  std::vector<const LabelSheet*> out;
  std::string what;
  for (const LabelSheet& sheet : catalogue.sheets) {
    // The paper must be named A4 or US-Letter; an "Other" template of the same size does not
    // qualify.
    if (sheet.paper != "A4" && sheet.paper != "US-Letter") continue;
    if (!IsTwoAcross(sheet, what)) continue;
    // An empty text keeps every two-across sheet on those papers.
    if (!wanted.empty() && Lower(sheet.brand).find(wanted) == std::string::npos &&
        Lower(sheet.part).find(wanted) == std::string::npos &&
        Lower(sheet.description).find(wanted) == std::string::npos) {
      continue;
    }
    out.push_back(&sheet);
  }
  // Ordered by full name without regard to ASCII case. The pointers stay valid only while
  // catalogue.sheets is unchanged.
  std::sort(out.begin(), out.end(), [](const LabelSheet* a, const LabelSheet* b) {
    return Lower(a->Name()) < Lower(b->Name());
  });
  return out;
}

std::string LabelSizeText(const LabelSheet& sheet) {
  // 280.91 x 108.0 points reads "99.1 x 38.1 mm".
  return Trimmed(sheet.labelWidth) + " x " + Trimmed(sheet.labelHeight) + " mm";
}

}  // namespace zurprint
