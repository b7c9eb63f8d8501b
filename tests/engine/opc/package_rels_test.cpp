#include "engine/opc/package_rels.h"

#include <gtest/gtest.h>

#include "engine/model/book_sink.h"

namespace tavrin::engine {
namespace {

TEST(PackageRels, TargetsResolveAgainstTheSourcePartsFolder) {
  struct Case {
    const char* source;
    const char* target;
    const char* part;
  };
  const Case cases[] = {
      {"", "xl/workbook.xml", "xl/workbook.xml"},
      {"", "/xl/workbook.xml", "xl/workbook.xml"},
      {"", "./xl/workbook.xml", "xl/workbook.xml"},
      {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "/xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "../xl/worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "./worksheets/./sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "worksheets\\sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "/xl\\worksheets\\sheet1.xml", "xl/worksheets/sheet1.xml"},
      {"xl/workbook.xml", "worksheets/sheet%201.xml", "xl/worksheets/sheet 1.xml"},
      {"xl/workbook.xml", "worksheets/%E8%A1%A8.xml", "xl/worksheets/\xE8\xA1\xA8.xml"},
      {"xl/workbook.xml", "worksheets/100%.xml", "xl/worksheets/100%.xml"},
      {"xl/workbook.xml", "../../../sheet.xml", "sheet.xml"},
      {"workbook.xml", "sheet1.xml", "sheet1.xml"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveTarget(c.source, c.target), c.part) << c.source << " + " << c.target;
}

TEST(PackageRels, RelsPartSitsBesideItsSource) {
  EXPECT_EQ(RelsPartOf(""), "_rels/.rels");
  EXPECT_EQ(RelsPartOf("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
  EXPECT_EQ(RelsPartOf("workbook.xml"), "_rels/workbook.xml.rels");
}

TEST(PackageRels, KindIsTheLastSegmentInEveryNamespace) {
  EXPECT_EQ(RelationshipKind("http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"),
            "officeDocument");
  EXPECT_EQ(RelationshipKind("http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument"),
            "officeDocument");
  EXPECT_EQ(RelationshipKind("http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet"), "xlMacrosheet");
}

TEST(PackageRels, ParsesIdsTypesTargetsAndExternalMode) {
  const auto rels = ParseRelationships(
      "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"t/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"t/hyperlink\" Target=\"http://example.com/\" TargetMode=\"External\"/>"
      "</Relationships>");
  ASSERT_EQ(rels.size(), 2u);
  EXPECT_EQ(rels[0].id, "rId1");
  EXPECT_EQ(rels[0].target, "worksheets/sheet1.xml");
  EXPECT_FALSE(rels[0].external);
  EXPECT_TRUE(rels[1].external);
  EXPECT_THROW(ParseRelationships("CORRUPTED"), ReadError);
}

}  // namespace
}  // namespace tavrin::engine
