#include "strings_pieces.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/limits.h"
#include "late_strings.h"
#include "piece_buffers.h"
#include "piece_pipeline.h"

namespace tavrin::engine {

namespace {

constexpr size_t kMaxHead = size_t{1} << 20;
constexpr size_t kMaxItem = size_t{64} << 20;
// The part cannot be cut, or a piece could not be scanned: read it whole.
struct ReadWhole {};

// The strings of one piece, held until the pieces before it are in the pool.
class StringBatch final : public BookSink {
 public:
  void SetRowCount(int32_t) override {}
  void SetColumnCount(int32_t) override {}
  void SetDate1904(bool) override {}
  int32_t AddSheet(const Text&, SheetKind) override { throw ReadError("a batch holds strings only"); }
  uint32_t AddString(TextView text) override {
    chars_.insert(chars_.end(), text.begin(), text.end());
    offsets_.push_back(chars_.size());
    return static_cast<uint32_t>(offsets_.size() - 2);
  }
  uint16_t AddFormat(TextView) override { return 0; }
  void SetString(int32_t, int32_t, int32_t, uint32_t, uint16_t) override {}
  void SetNumber(int32_t, int32_t, int32_t, double, bool, uint16_t) override {}
  void SetBoolean(int32_t, int32_t, int32_t, bool) override {}
  void SetError(int32_t, int32_t, int32_t, uint16_t) override {}

  TextView Get(uint32_t id) const { return TextView(chars_.data() + offsets_[id], offsets_[id + 1] - offsets_[id]); }
  // Forgets the strings but keeps the room they took, for the next piece.
  void Clear() {
    chars_.clear();
    offsets_.resize(1);
  }

 private:
  std::vector<char16_t> chars_;
  std::vector<size_t> offsets_{0};
};

struct Piece {
  std::string xml;
  StringBatch strings;
  SharedStrings ids;  // into strings, or kNoSharedString
  void Clear() {
    strings.Clear();
    ids.clear();
  }
};

// Puts a scanned piece's strings into the pool, and their ids into out, in the part's order. With late, the sheet
// read beside writes into the same book: under its lock, and its replayer is told that the pool grew.
bool AddToPool(const Piece& piece, BookSink& sink, SharedStrings& out, LateStrings* late) {
  std::unique_lock<std::mutex> book;
  if (late) book = std::unique_lock(late->mutex);
  for (const uint32_t id : piece.ids) {
    out.push_back(id == kNoSharedString ? kNoSharedString : sink.AddString(piece.strings.Get(id)));
  }
  if (late) {
    book.unlock();
    late->grown.notify_all();
  }
  return true;
}

// The head is all before the first item; the root's name gives the items' prefix and the end tag. A "<si" in a
// comment or CDATA cannot fool the cut: the scanner gives up on every piece that holds the start of either.
struct Head {
  size_t end;
  std::string itemTag, closer;
};

std::optional<Head> FindHead(std::string_view xml) {
  size_t root = 0;
  while (true) {
    root = xml.find('<', root);
    if (root == std::string_view::npos || root + 1 >= xml.size()) return std::nullopt;
    if (xml[root + 1] != '?' && xml[root + 1] != '!') break;
    ++root;
  }
  size_t nameEnd = root + 1;
  while (nameEnd < xml.size() && xml[nameEnd] != ' ' && xml[nameEnd] != '>' && xml[nameEnd] != '/' &&
         xml[nameEnd] != '\t' && xml[nameEnd] != '\r' && xml[nameEnd] != '\n')
    ++nameEnd;
  if (nameEnd >= xml.size()) return std::nullopt;
  const std::string name(xml.substr(root + 1, nameEnd - root - 1));
  const size_t colon = name.find(':');
  const std::string prefix = colon == std::string::npos ? "" : name.substr(0, colon + 1);
  const std::string itemTag = "<" + prefix + "si";
  const size_t rootEnd = xml.find('>', nameEnd);
  if (rootEnd == std::string_view::npos) return std::nullopt;
  if (xml[rootEnd - 1] == '/') throw ReadWhole{};  // no items at all
  for (size_t at = xml.find(itemTag, rootEnd); at != std::string_view::npos; at = xml.find(itemTag, at + 1)) {
    const size_t next = at + itemTag.size();
    if (next >= xml.size()) return std::nullopt;
    const char c = xml[next];
    if (c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\r' || c == '\n')
      return Head{at, itemTag, "</" + name + ">"};
  }
  return std::nullopt;
}

// With late, the ids go into its list as they reach the pool, and the list returned is empty.
SharedStrings ReadInPieces(const ZipArchive& zip, std::string_view part, BookSink& sink, size_t pieceSize,
                           unsigned threads, LateStrings* late) {
  SharedStrings ids;
  std::string head;
  std::optional<Head> found;
  LastTagFinder lastItem;
  // Always a copy of the head followed by the items inflated since the last cut.
  PieceBuffers buffers(pieceSize);
  std::string pending = buffers.Take();
  SharedStrings& out = late ? late->ids : ids;  // the replayer's until Finish returns
  PiecePipeline<Piece> pipeline(
      threads, buffers, [](Piece& piece) { return ScanSharedStringsPiece(piece.xml, piece.strings, piece.ids); },
      [&](Piece& piece) { return AddToPool(piece, sink, out, late); });
  auto add = [&](std::string xml) {
    if (!pipeline.Add([&](Piece& piece) { piece.xml = std::move(xml); })) throw ReadWhole{};
  };
  zip.Stream(part, [&](const char* data, size_t size) {
    pending.append(data, size);
    if (!found) {
      found = FindHead(pending);
      if (!found) {
        if (pending.size() > kMaxHead) throw ReadWhole{};
        return;
      }
      head = pending.substr(0, found->end);
      lastItem.SetTag(found->itemTag);
    }
    while (pending.size() >= head.size() + pieceSize) {
      const std::string_view items = std::string_view(pending).substr(head.size());
      const size_t at = lastItem.Find(items);
      if (at == std::string_view::npos) {
        if (items.size() > kMaxItem) throw ReadWhole{};
        return;
      }
      add(buffers.Cut(pending, head.size(), at, found->closer));
      lastItem.Cut(pending.size() - head.size());
    }
  });
  if (!found) throw ReadWhole{};
  buffers.Close();
  add(std::move(pending));
  if (!pipeline.Finish()) throw ReadWhole{};
  return ids;
}

}  // namespace

SharedStrings ReadSharedStringsInPieces(const ZipArchive& zip, std::string_view part, BookSink& sink,
                                        const StringsPieceOptions& options) {
  const unsigned threads = options.Threads();
  const std::optional<uint64_t> size = zip.StatedSize(part);
  if (threads >= 2 && size && *size >= options.from) {
    try {
      return ReadInPieces(zip, part, sink, options.size, threads, nullptr);
    } catch (const ReadWhole&) {
      // The strings already added stay in the pool unused; the whole read adds its own.
    }
  }
  return ReadSharedStrings(zip, part, sink);
}

bool ReadSharedStringsBeside(const ZipArchive& zip, std::string_view part, BookSink& sink, LateStrings& late,
                             const StringsPieceOptions& options) {
  const unsigned threads = options.Threads();
  bool read = false;
  try {
    ReadInPieces(zip, part, sink, options.size, std::max(2u, threads), &late);
    read = true;
  } catch (const ReadWhole&) {
  } catch (...) {
    {
      std::lock_guard lock(late.mutex);
      late.failed = true;
    }
    late.grown.notify_all();
    throw;
  }
  {
    std::lock_guard lock(late.mutex);
    (read ? late.done : late.failed) = true;
  }
  late.grown.notify_all();
  return read;
}

}  // namespace tavrin::engine
