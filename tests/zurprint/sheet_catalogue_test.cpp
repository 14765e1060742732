// The label-sheet catalogue: small catalogues written here (units, paper sizes, aliases,
// shapes, and files that are broken or hostile), and the catalogue Debian installs.

#include "tools/zurprint/sheet_catalogue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;
using zurprint::Catalogue;
using zurprint::LabelSheet;

// Points per millimetre: 72 points to the inch divided by 25.4 mm to the inch, about 2.835.
constexpr double kMm = 72.0 / 25.4;

std::string TemplatesFile(const std::string& templates) {
  return "<?xml version=\"1.0\"?>\n<Glabels-templates>\n" + templates + "</Glabels-templates>\n";
}

// A template of rectangles with one layout, every length as given.
std::string Rectangle(const std::string& brand, const std::string& part, const std::string& size,
                      const std::string& width, const std::string& height,
                      const std::string& layout, const std::string& extra = "") {
  // Every template from here gets round="1mm", a 2 mm markup margin and the description "<part>
  // labels". extra attributes go after size, as the PT template uses for its own page size.
  return "  <Template brand=\"" + brand + "\" part=\"" + part + "\" size=\"" + size + "\"" + extra +
         " _description=\"" + part + " labels\">\n"
         "    <Meta category=\"label\"/>\n"
         "    <Label-rectangle id=\"0\" width=\"" + width + "\" height=\"" + height +
         "\" round=\"1mm\">\n"
         "      <Markup-margin size=\"2mm\"/>\n"
         "      <Layout " + layout + "/>\n"
         "    </Label-rectangle>\n"
         "  </Template>\n";
}

class CatalogueTest : public ::testing::Test {
 protected:
  CatalogueTest() {
    // The "bad" paper size has a width that is no length, so a template on that paper must be
    // dropped.
    WriteFile(dir_ / "paper-sizes.xml",
              "<?xml version=\"1.0\"?>\n<Glabels-paper-sizes>\n"
              "  <Paper-size id=\"A5\" _name=\"A5\" width=\"148mm\" height=\"210mm\"/>\n"
              "  <Paper-size id=\"bad\" _name=\"bad\" width=\"wide\" height=\"210mm\"/>\n"
              "</Glabels-paper-sizes>\n");
    // The PT template mixes units: a bare number is points, "3pc" is 3 x 12 = 36 points, and
    // "1.5e1pt" is 15. Its own width 600pt and height 400 give the page for the unknown paper name
    // "Other".
    WriteFile(
        dir_ / "test-templates.xml",
        TemplatesFile(
            Rectangle("Test", "MM", "A4", "105mm", "37mm",
                      "nx=\"2\" ny=\"8\" x0=\"0mm\" y0=\"0.5mm\" dx=\"105mm\" dy=\"37mm\"") +
            Rectangle("Test", "IN", "US-Letter", "4in", "1in",
                      "nx=\"2\" ny=\"10\" x0=\"0.15625in\" y0=\"0.5in\" dx=\"4.1875in\" dy=\"1in\"") +
            Rectangle("Test", "PT", "Other", "10cm", "3pc",
                      "nx=\"2\" ny=\"3\" x0=\"12\" y0=\"1.5e1pt\" dx=\"290\" dy=\"40\"",
                      " width=\"600pt\" height=\"400\"") +
            Rectangle("Test", "A5", "A5", "70mm", "30mm",
                      "nx=\"2\" ny=\"6\" x0=\"4mm\" y0=\"5mm\" dx=\"70mm\" dy=\"33mm\"") +
            Rectangle("Test", "THREE", "A4", "70mm", "37mm",
                      "nx=\"3\" ny=\"8\" x0=\"0\" y0=\"0\" dx=\"70mm\" dy=\"37mm\"") +
            "  <Template brand=\"Test\" part=\"ROUND\" size=\"A4\" _description=\"Round\">\n"
            "    <Label-round id=\"0\" radius=\"20mm\">\n"
            "      <Layout nx=\"2\" ny=\"5\" x0=\"10mm\" y0=\"10mm\" dx=\"50mm\" dy=\"50mm\"/>\n"
            "    </Label-round>\n  </Template>\n"
            "  <Template brand=\"Test\" part=\"TWOLAYOUTS\" size=\"A4\" description=\"Two\">\n"
            "    <Label-rectangle id=\"0\" width=\"50mm\" height=\"20mm\">\n"
            "      <Layout nx=\"2\" ny=\"5\" x0=\"0\" y0=\"0\" dx=\"50mm\" dy=\"20mm\"/>\n"
            "      <Layout nx=\"2\" ny=\"5\" x0=\"0\" y0=\"150mm\" dx=\"50mm\" dy=\"20mm\"/>\n"
            "    </Label-rectangle>\n  </Template>\n"
            "  <Template brand=\"Test\" part=\"ALIAS\" equiv=\"MM\"/>\n"
            "  <Template brand=\"Test\" part=\"ALIAS2\" equiv=\"ALIAS\"/>\n"
            "  <Template brand=\"Test\" part=\"LOST\" equiv=\"NOWHERE\"/>\n"
            "  <Template brand=\"Test\" part=\"LOOP1\" equiv=\"LOOP2\"/>\n"
            "  <Template brand=\"Test\" part=\"LOOP2\" equiv=\"LOOP1\"/>\n"
            // Each of these lacks something or has a length out of range: left out.
            + Rectangle("Test", "", "A4", "10mm", "10mm",
                        "nx=\"2\" ny=\"1\" x0=\"0\" y0=\"0\" dx=\"10mm\"") +
            Rectangle("Bad", "FURLONG", "A4", "1furlong", "10mm",
                      "nx=\"2\" ny=\"1\" x0=\"0\" y0=\"0\" dx=\"10mm\"") +
            Rectangle("Bad", "NX0", "A4", "10mm", "10mm",
                      "nx=\"0\" ny=\"1\" x0=\"0\" y0=\"0\" dx=\"10mm\"") +
            Rectangle("Bad", "NXTEXT", "A4", "10mm", "10mm",
                      "nx=\"two\" ny=\"1\" x0=\"0\" y0=\"0\" dx=\"10mm\"") +
            Rectangle("Bad", "HUGE", "A4", "1e9mm", "10mm",
                      "nx=\"2\" ny=\"1\" x0=\"0\" y0=\"0\" dx=\"10mm\"") +
            Rectangle("Bad", "NEGATIVE", "A4", "-5mm", "10mm",
                      "nx=\"2\" ny=\"1\" x0=\"0\" y0=\"0\" dx=\"10mm\"") +
            Rectangle("Bad", "NAN", "A4", "nan", "10mm",
                      "nx=\"2\" ny=\"1\" x0=\"0\" y0=\"0\" dx=\"10mm\"") +
            Rectangle("Bad", "NOPITCH", "A4", "10mm", "10mm", "nx=\"2\" ny=\"1\" x0=\"0\" y0=\"0\"") +
            Rectangle("Bad", "PAPER", "Z9", "10mm", "10mm",
                      "nx=\"2\" ny=\"1\" x0=\"0\" y0=\"0\" dx=\"10mm\"") +
            // A paper size whose width is no length.
            Rectangle("Bad", "BADPAPER", "bad", "10mm", "10mm",
                      "nx=\"2\" ny=\"1\" x0=\"0\" y0=\"0\" dx=\"10mm\"") +
            "  <Template brand=\"Bad\" part=\"NOLAYOUT\" size=\"A4\">\n"
            "    <Label-rectangle id=\"0\" width=\"10mm\" height=\"10mm\"/>\n  </Template>\n"
            "  <Template brand=\"Bad\" part=\"NOLABEL\" size=\"A4\"/>\n"));
  }

  Catalogue Load() {
    Catalogue catalogue;
    std::string reason;
    // A failed load is recorded but still returns the catalogue, so the checks that follow report
    // what went wrong.
    EXPECT_TRUE(zurprint::LoadCatalogue(dir_.path(), catalogue, reason)) << reason;
    return catalogue;
  }

  TempDir dir_;
};

TEST_F(CatalogueTest, ReadsLengthsInEveryUnitAndThePaper) {
  const Catalogue catalogue = Load();
  struct Case {
    const char* name;
    const char* paper;
    double pageWidth, pageHeight, labelWidth, labelHeight;
    zurprint::SheetLayout layout;
  } cases[] = {
      {"Test MM", "A4", 210 * kMm, 297 * kMm, 105 * kMm, 37 * kMm,
       {2, 8, 0, 0.5 * kMm, 105 * kMm, 37 * kMm}},
      {"Test IN", "US-Letter", 612, 792, 288, 72, {2, 10, 11.25, 36, 301.5, 72}},
      {"Test PT", "Other", 600, 400, 100 * kMm, 36, {2, 3, 12, 15, 290, 40}},
      {"Test A5", "A5", 148 * kMm, 210 * kMm, 70 * kMm, 30 * kMm,
       {2, 6, 4 * kMm, 5 * kMm, 70 * kMm, 33 * kMm}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LabelSheet* sheet = zurprint::FindSheet(catalogue, c.name);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->paper, c.paper);
    EXPECT_NEAR(sheet->pageWidth, c.pageWidth, 1e-9);
    EXPECT_NEAR(sheet->pageHeight, c.pageHeight, 1e-9);
    EXPECT_NEAR(sheet->labelWidth, c.labelWidth, 1e-9);
    EXPECT_NEAR(sheet->labelHeight, c.labelHeight, 1e-9);
    EXPECT_NEAR(sheet->round, 1 * kMm, 1e-9);
    EXPECT_NEAR(sheet->markupMargin, 2 * kMm, 1e-9);
    EXPECT_EQ(sheet->shape, "rectangle");
    ASSERT_EQ(sheet->layouts.size(), 1u);
    const zurprint::SheetLayout& l = sheet->layouts[0];
    EXPECT_EQ(l.nx, c.layout.nx);
    EXPECT_EQ(l.ny, c.layout.ny);
    EXPECT_NEAR(l.x0, c.layout.x0, 1e-9);
    EXPECT_NEAR(l.y0, c.layout.y0, 1e-9);
    EXPECT_NEAR(l.dx, c.layout.dx, 1e-9);
    EXPECT_NEAR(l.dy, c.layout.dy, 1e-9);
    // Cells is nx times ny, for example 2 x 8 = 16 for Test MM.
    EXPECT_EQ(sheet->Cells(), c.layout.nx * c.layout.ny);
  }
}

TEST_F(CatalogueTest, TemplatesThatLackSomethingAreLeftOut) {
  const Catalogue catalogue = Load();
  for (const LabelSheet& sheet : catalogue.sheets) {
    // No template of brand Bad survives, and neither does the one with an empty part.
    EXPECT_NE(sheet.brand, "Bad") << sheet.Name();
    EXPECT_FALSE(sheet.part.empty());
  }
  // An alias whose target is missing, or whose targets loop, is left out.
  for (const char* name : {"Test LOST", "Test LOOP1", "Test LOOP2"}) {
    EXPECT_EQ(zurprint::FindSheet(catalogue, name), nullptr) << name;
  }
}

TEST_F(CatalogueTest, AliasesTakeTheGeometryOfThePartTheyName) {
  const Catalogue catalogue = Load();
  const LabelSheet* target = zurprint::FindSheet(catalogue, "Test MM");
  ASSERT_NE(target, nullptr);
  // ALIAS2 points at ALIAS, which points at MM, so both reach MM's geometry and description but
  // keep their own names.
  for (const char* name : {"Test ALIAS", "Test ALIAS2"}) {
    const LabelSheet* alias = zurprint::FindSheet(catalogue, name);
    ASSERT_NE(alias, nullptr) << name;
    EXPECT_EQ(alias->Name(), name);
    EXPECT_FALSE(alias->equivalentOf.empty());
    EXPECT_EQ(alias->labelWidth, target->labelWidth);
    EXPECT_EQ(alias->layouts[0].ny, target->layouts[0].ny);
    EXPECT_EQ(alias->description, target->description);
  }
}

TEST_F(CatalogueTest, NamesAreFoundWithoutRegardToCaseOrBlanks) {
  const Catalogue catalogue = Load();
  // Case, runs of blanks and tabs do not matter, and blanks at either end are ignored.
  for (const char* name : {"Test MM", "test mm", "  TEST   Mm  ", "test\tmm"}) {
    const LabelSheet* sheet = zurprint::FindSheet(catalogue, name);
    ASSERT_NE(sheet, nullptr) << name;
    EXPECT_EQ(sheet->Name(), "Test MM");
  }
  // A brand or part alone, or the two run together, finds nothing, and neither does an empty name.
  for (const char* name : {"", "   ", "Test", "MM", "TestMM", "Test MM2"}) {
    EXPECT_EQ(zurprint::FindSheet(catalogue, name), nullptr) << name;
  }
}

TEST_F(CatalogueTest, CloseNamesComeClosestFirst) {
  const Catalogue catalogue = Load();
  // "test nm" is one letter away from "Test MM", so that name comes first.
  std::vector<std::string> close = zurprint::CloseNames(catalogue, "test nm", 3);
  ASSERT_FALSE(close.empty());
  EXPECT_EQ(close[0], "Test MM");
  // Two letters swapped count as one edit.
  close = zurprint::CloseNames(catalogue, "Test AILAS", 2);
  ASSERT_FALSE(close.empty());
  EXPECT_EQ(close[0], "Test ALIAS");
  // The count given caps the list.
  EXPECT_LE(close.size(), 2u);
  EXPECT_TRUE(zurprint::CloseNames(catalogue, "Completely Different Maker 123", 5).empty());
  // A very long name is cut, and still cheap.
  EXPECT_TRUE(zurprint::CloseNames(catalogue, std::string(100000, 'x'), 5).empty());
}

// A sheet suits labels only if it is a rectangle with one layout and exactly two columns.
// Otherwise "what" says why.
TEST_F(CatalogueTest, OnlyTwoRectanglesAcrossOnA4OrLetterSuitTheLabels) {
  const Catalogue catalogue = Load();
  struct Case {
    const char* name;
    bool twoAcross;
    const char* what;
  } cases[] = {
      {"Test MM", true, ""},         {"Test THREE", false, "3 x 8"},
      {"Test ROUND", false, "round labels"}, {"Test TWOLAYOUTS", false, "2 layouts"},
  };
  for (const Case& c : cases) {
    const LabelSheet* sheet = zurprint::FindSheet(catalogue, c.name);
    ASSERT_NE(sheet, nullptr) << c.name;
    std::string what;
    EXPECT_EQ(zurprint::IsTwoAcross(*sheet, what), c.twoAcross) << c.name;
    EXPECT_EQ(what, c.what) << c.name;
  }
  std::vector<std::string> names;
  // With an empty filter, the two-across rectangles on A4 or US-Letter are listed in name order.
  for (const LabelSheet* s : zurprint::SheetsForLabels(catalogue, "")) names.push_back(s->Name());
  // A5 and "Other" paper are not listed; aliases are, under their own names.
  EXPECT_EQ(names, (std::vector<std::string>{"Test ALIAS", "Test ALIAS2", "Test IN", "Test MM"}));
  names.clear();
  // The filter is matched without regard to case and keeps only Test IN.
  for (const LabelSheet* s : zurprint::SheetsForLabels(catalogue, "in LAB")) {
    names.push_back(s->Name());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Test IN"}));
  EXPECT_EQ(zurprint::LabelSizeText(*zurprint::FindSheet(catalogue, "Test MM")), "105 x 37 mm");
  // Sizes are shown in millimetres: 4in x 1in is 101.6 x 25.4 mm.
  EXPECT_EQ(zurprint::LabelSizeText(*zurprint::FindSheet(catalogue, "Test IN")), "101.6 x 25.4 mm");
}

TEST_F(CatalogueTest, LoadSheetFindsAnAliasWhoseTargetIsInAnotherFile) {
  WriteFile(dir_ / "other-templates.xml",
            TemplatesFile("  <Template brand=\"Test\" part=\"ELSEWHERE\" equiv=\"IN\"/>\n"));
  Catalogue catalogue;
  std::string reason;
  // The alias is in another file, and its target IN still resolves from test-templates.xml.
  const LabelSheet* sheet = zurprint::LoadSheet(dir_.path(), "test elsewhere", catalogue, reason);
  ASSERT_NE(sheet, nullptr) << reason;
  EXPECT_EQ(sheet->paper, "US-Letter");
  // An unknown name leaves the whole catalogue loaded, for the close names.
  sheet = zurprint::LoadSheet(dir_.path(), "Test MN", catalogue, reason);
  EXPECT_EQ(sheet, nullptr);
  EXPECT_NE(zurprint::FindSheet(catalogue, "Test MM"), nullptr);
}

TEST_F(CatalogueTest, BrokenAndHostileFilesAreNoHarm) {
  // Bytes that are no XML, XML cut short, a file of another kind, an external entity
  // that would read a file of the system, and entities that expand without end.
  WriteFile(dir_ / "garbage.xml", std::string("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12));
  WriteFile(dir_ / "cut-templates.xml",
            "<?xml version=\"1.0\"?>\n<Glabels-templates>\n<Template brand=\"Cut\" part=\"X\"");
  WriteFile(dir_ / "vendors.xml", "<?xml version=\"1.0\"?>\n<Glabels-vendors/>\n");
  WriteFile(dir_ / "entity-templates.xml",
            "<?xml version=\"1.0\"?>\n"
            "<!DOCTYPE Glabels-templates [<!ENTITY secret SYSTEM \"file:///etc/passwd\">\n"
            "<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
            "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n"
            "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>\n"
            "<Glabels-templates>\n" +
                Rectangle("Entity", "SECRET", "A4", "10mm", "10mm",
                          "nx=\"2\" ny=\"1\" x0=\"0\" y0=\"0\" dx=\"10mm\"", " x=\"&secret;\"") +
                Rectangle("Entity", "&f;", "A4", "10mm", "10mm",
                          "nx=\"2\" ny=\"1\" x0=\"0\" y0=\"0\" dx=\"10mm\"") +
                "</Glabels-templates>\n");
  // A folder named like an XML file is skipped.
  WriteFile(dir_ / "folder.xml/inside", "");
  // Load still expects success, so none of these files may make the catalogue fail as a whole.
  const Catalogue catalogue = Load();
  EXPECT_NE(zurprint::FindSheet(catalogue, "Test MM"), nullptr);
  for (const LabelSheet& sheet : catalogue.sheets) {
    EXPECT_NE(sheet.brand, "Cut");
    EXPECT_LE(sheet.part.size(), 200u) << sheet.brand;
    // No description may hold text read from the system file.
    EXPECT_EQ(sheet.description.find("root:"), std::string::npos) << sheet.Name();
  }
}

TEST(Catalogue, AFolderThatCannotBeReadIsSaid) {
  TempDir dir;
  Catalogue catalogue;
  std::string reason;
  EXPECT_FALSE(zurprint::LoadCatalogue(dir / "missing", catalogue, reason));
  // The reason is the system's error text for the missing folder.
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_EQ(zurprint::LoadSheet(dir / "missing", "Avery L7163", catalogue, reason), nullptr);
  // An empty folder is an empty catalogue.
  EXPECT_TRUE(zurprint::LoadCatalogue(dir.path(), catalogue, reason));
  EXPECT_TRUE(catalogue.sheets.empty());
}

TEST(Catalogue, TheFolderComesFromZURSHEETS) {
  {
    ScopedEnv folder("ZURSHEETS", "/somewhere/else");
    // ZURSHEETS, when set, is used as the catalogue folder.
    EXPECT_EQ(zurprint::CatalogueFolder(), "/somewhere/else");
  }
  ScopedEnv folder("ZURSHEETS", std::nullopt);
  EXPECT_EQ(zurprint::CatalogueFolder(), zurprint::kDefaultCatalogueFolder);
}

// The sheets the benchmark and the documentation name, as Debian's glabels-data has them.
TEST(InstalledCatalogue, HoldsTheSheetsOfficesBuy) {
  struct stat st;
  // The test is skipped when the default folder is absent.
  if (::stat(zurprint::kDefaultCatalogueFolder, &st) != 0) {
    GTEST_SKIP() << "the package glabels-data is not installed";
  }
  Catalogue catalogue;
  std::string reason;
  ASSERT_TRUE(zurprint::LoadCatalogue(zurprint::kDefaultCatalogueFolder, catalogue, reason));
  EXPECT_GT(catalogue.sheets.size(), 1000u);
  struct Case {
    const char* name;
    double labelWidth, labelHeight, x0, y0, dx, dy, markup;
    int ny;
  } cases[] = {
      // An alias (of Avery 7163) given in points.
      {"Avery L7163", 280.9, 108, 9.5, 43, 292, 108, 5, 7},
      {"Igepa EA-1050x370", 105 * kMm, 37 * kMm, 0, 0.5 * kMm, 105 * kMm, 37 * kMm, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LabelSheet* sheet = zurprint::LoadSheet(zurprint::kDefaultCatalogueFolder, c.name,
                                                  catalogue, reason);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->paper, "A4");
    EXPECT_NEAR(sheet->labelWidth, c.labelWidth, 1e-9);
    EXPECT_NEAR(sheet->labelHeight, c.labelHeight, 1e-9);
    ASSERT_EQ(sheet->layouts.size(), 1u);
    EXPECT_EQ(sheet->layouts[0].nx, 2);
    EXPECT_EQ(sheet->layouts[0].ny, c.ny);
    EXPECT_NEAR(sheet->layouts[0].x0, c.x0, 1e-9);
    EXPECT_NEAR(sheet->layouts[0].y0, c.y0, 1e-9);
    EXPECT_NEAR(sheet->layouts[0].dx, c.dx, 1e-9);
    EXPECT_NEAR(sheet->layouts[0].dy, c.dy, 1e-9);
    EXPECT_NEAR(sheet->markupMargin, c.markup, 1e-9);
  }
}

}  // namespace
