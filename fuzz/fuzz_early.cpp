// The early look at a large file's ends (and a compound file's sectors) held against the readers on the whole file:
// a compound file it refuses gets the same refusal from its reader, and what it leaves unread changes nothing the
// reader makes of the file. (The bare BIFF, HTML and XML refusals are told by their last bytes only, by design.)
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/open/open_book.h"
#include "engine/open/refused_early.h"
#include "engine/open/sniff_format.h"
#include "fuzz_common.h"

namespace {

using namespace tavrin;
using namespace tavrin::engine;

// What a read made of the file, cell by cell.
std::vector<std::string> CellsOf(const OpenResult& read) {
  std::vector<std::string> out{read.error, read.book ? read.book->Damage() : std::string()};
  if (!read.book) return out;
  for (const Sheet& sheet : read.book->Sheets()) {
    out.push_back(ToUtf8(sheet.name));
    for (size_t c = 0; c < sheet.columns.size(); ++c)
      for (const Cell& cell : sheet.columns[c])
        out.push_back(std::to_string(c) + ":" + std::to_string(cell.row) + " " + ToUtf8(read.book->ShownText(cell)));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ReadAtFn readAt = [&](uint64_t offset, void* buffer, size_t n) {
    if (offset > size || size - offset < n) return false;
    std::memcpy(buffer, data + offset, n);
    return true;
  };
  const EarlyLook look = LookAtItsEnds(readAt, size);
  if (look.reach > size) std::abort();
  const bool compound = SniffFormat(ByteView(data, size)) == FileFormat::Compound;
  if (!compound) return 0;
  const Limits limits = tavrin::fuzz::FuzzLimits();
  const OpenResult whole = OpenBookBytes(ByteView(data, size), limits);
  if (look.refusal) {
    // A stream without a BOF that holds a FILEPASS record is refused as protected by the reader.
    const bool protectedToo = look.refusal->reason == "not a workbook: the workbook stream has no BOF record" &&
                              whole.failure == xl::OpenFailure::Encrypted;
    if (whole.book ||
        (!protectedToo && (whole.error != look.refusal->reason || whole.failure != look.refusal->failure)))
      std::abort();
    return 0;
  }
  if (look.reach < size &&
      CellsOf(OpenBookBytes(ByteView(data, static_cast<size_t>(look.reach)), limits)) != CellsOf(whole))
    std::abort();
  return 0;
}
