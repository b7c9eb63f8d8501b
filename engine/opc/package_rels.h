#pragma once
// The package's relationship parts (_rels/*.rels), which say where the workbook and its parts live.
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::engine {

struct Relationship {
  std::string id;
  std::string type;    // the full type URI
  std::string target;  // as written
  bool external = false;
};

// The relationships of one .rels part. Throws ReadError when the XML is malformed.
std::vector<Relationship> ParseRelationships(std::string_view xml);

// The last segment of a relationship type URI ("worksheet", "officeDocument", "xlMacrosheet"), which is the same in
// the transitional, strict and Microsoft namespaces.
std::string_view RelationshipKind(std::string_view type);

// "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels"; "" (the package itself) -> "_rels/.rels".
std::string RelsPartOf(std::string_view part);

// The part name (no leading slash) that a target names from the part sourcePart (no leading slash; "" for the
// package). Absolute targets start at the package root, relative ones at sourcePart's folder; "." and ".."
// segments, backslashes and percent-escapes are resolved. ".." above the root stays at the root.
std::string ResolveTarget(std::string_view sourcePart, std::string_view target);

}  // namespace tavrin::engine
