#pragma once
// A worksheet's rows read straight from the bytes of <sheetData> by the scanner (see XmlDirect), for the shapes
// writers produce: whole <row> elements whose cells hold <v>, <f> and <is> with its <t>, <r>, <rPr>, <rPh> and
// <phoneticPr>, all with the prefix of <sheetData>. A row it does not take goes to the events (sheet_events.h);
// when it gives a row up half-way, the cells it wrote of it are written again by the events, with the same values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cell_writer.h"
#include "engine/xml/xml_bytes.h"
#include "engine/xml/xml_scanner.h"
#include "engine/xml/xml_tags.h"
#include "sheet_part.h"

namespace tavrin::engine {

class SheetRows : public XmlDirect {
 public:
  SheetRows(CellWriter& cells, SheetPaths* paths) : cells_(cells), paths_(paths) {}

  Taken Read(const char* p, const char* end, bool final, const XmlDirectScope& scope) override;

 private:
  using Step = xml::Step;

  const char* LastRowEnd(const char* p, const char* end) const;
  Step ReadRow(const char*& q, const char* end, bool complete, const XmlDirectScope& scope);
  Step ReadCell(const char*& q, const char* end, const XmlDirectScope& scope, bool cellEmpty);
  Step ReadValue(const char*& q, const char* end, const XmlDirectScope& scope, std::string_view& value);
  Step ReadInline(const char*& q, const char* end, const XmlDirectScope& scope);

  CellWriter& cells_;
  SheetPaths* const paths_;
  // The view of the bytes last offered.
  uint64_t buffer_ = 0;
  std::string prefix_;
  const char* rowsEnd_ = nullptr;
  uint64_t waitedAt_ = UINT64_MAX;  // where in the part the row starts that the reader last waited for
  std::string valueScratch_;
  std::string formula_;  // the text of the <f> being read, when the sink keeps formulas
  xml::Units units_;     // the text of the <is> being read
  // One array for the attributes of every tag: each tag's are used before the next tag is read, and a fresh
  // array per tag would be cleared per tag.
  xml::Attr attrs_[xml::kMaxAttrs];
};

}  // namespace tavrin::engine
