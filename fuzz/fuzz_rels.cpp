// A package relationships part (_rels/*.rels) and the part names its targets resolve to.
#include "engine/model/book_sink.h"
#include "engine/opc/package_rels.h"
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tavrin;
  using namespace tavrin::engine;
  try {
    for (const Relationship& r : ParseRelationships(tavrin::fuzz::AsText(data, size))) {
      (void)RelationshipKind(r.type);
      for (const char* source : {"", "xl/workbook.xml", "a/b/c/d.xml"}) (void)ResolveTarget(source, r.target);
      (void)RelsPartOf(r.target);
    }
  } catch (const ReadError&) {
  }
  return 0;
}
