#include "strings_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

 private:
  std::vector<char16_t> chars_;
  std::vector<size_t> offsets_{0};
};

struct Piece {
  std::string xml;
  StringBatch strings;
  SharedStrings ids;  // into strings, or kNoSharedString
  bool done = false;
  bool failed = false;
};

// The caller cuts pieces and puts their strings into the pool in order; the workers scan them.
class Pipeline {
 public:
  Pipeline(BookSink& sink, SharedStrings& out, unsigned threads) : sink_(sink), out_(out), window_(threads + 2) {
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
  }
  ~Pipeline() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();
  }

  // Throws ReadWhole once a piece has failed.
  void Add(std::string xml) {
    auto piece = std::make_shared<Piece>();
    piece->xml = std::move(xml);
    while (inFlight_.size() >= window_) TakeOldest();
    {
      std::lock_guard lock(mutex_);
      todo_.push_back(piece);
    }
    inFlight_.push_back(std::move(piece));
    work_.notify_one();
  }

  void Finish() {
    while (!inFlight_.empty()) TakeOldest();
  }

 private:
  void TakeOldest() {
    std::shared_ptr<Piece> oldest = inFlight_.front();
    {
      std::unique_lock lock(mutex_);
      done_.wait(lock, [&] { return oldest->done; });
    }
    inFlight_.pop_front();
    if (oldest->failed) throw ReadWhole{};
    out_.reserve(out_.size() + oldest->ids.size());
    for (const uint32_t id : oldest->ids) {
      out_.push_back(id == kNoSharedString ? kNoSharedString : sink_.AddString(oldest->strings.Get(id)));
    }
  }

  void Work() {
    std::unique_lock lock(mutex_);
    while (true) {
      work_.wait(lock, [&] { return stopping_ || !todo_.empty(); });
      if (stopping_) return;
      std::shared_ptr<Piece> piece = todo_.front();
      todo_.pop_front();
      lock.unlock();
      piece->failed = !ScanSharedStringsPiece(piece->xml, piece->strings, piece->ids);
      piece->xml = std::string();
      lock.lock();
      piece->done = true;
      done_.notify_all();
    }
  }

  BookSink& sink_;
  SharedStrings& out_;
  const size_t window_;
  std::deque<std::shared_ptr<Piece>> inFlight_;  // the caller's own, in the part's order
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<std::shared_ptr<Piece>> todo_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

// The start of the last item tag ("<si" or "<x:si" and a white space, '>' or '/') after position 0, or npos.
size_t LastItemStart(std::string_view text, const std::string& itemTag) {
  for (size_t at = text.rfind(itemTag); at != std::string_view::npos && at > 0; at = text.rfind(itemTag, at - 1)) {
    const size_t next = at + itemTag.size();
    if (next < text.size() && (text[next] == ' ' || text[next] == '>' || text[next] == '/' || text[next] == '\t' ||
                               text[next] == '\r' || text[next] == '\n'))
      return at;
  }
  return std::string_view::npos;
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
    if (c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\r' || c == '\n') return Head{at, itemTag, "</" + name + ">"};
  }
  return std::nullopt;
}

SharedStrings ReadInPieces(const ZipArchive& zip, std::string_view part, BookSink& sink, size_t pieceSize,
                           unsigned threads) {
  SharedStrings ids;
  std::string head;
  std::optional<Head> found;
  // Always a copy of the head followed by the items inflated since the last cut.
  std::string pending;
  Pipeline pipeline(sink, ids, threads);
  zip.Stream(part, [&](const char* data, size_t size) {
    pending.append(data, size);
    if (!found) {
      found = FindHead(pending);
      if (!found) {
        if (pending.size() > kMaxHead) throw ReadWhole{};
        return;
      }
      head = pending.substr(0, found->end);
    }
    while (pending.size() >= head.size() + pieceSize) {
      const std::string_view items = std::string_view(pending).substr(head.size());
      const size_t at = LastItemStart(items, found->itemTag);
      if (at == std::string_view::npos) {
        if (items.size() > kMaxItem) throw ReadWhole{};
        return;
      }
      std::string next = head;
      next.reserve(head.size() + pieceSize + items.size() - at);
      next.append(items.substr(at));
      pending.resize(head.size() + at);
      pending += found->closer;
      pipeline.Add(std::move(pending));
      pending = std::move(next);
    }
  });
  if (!found) throw ReadWhole{};
  pipeline.Add(std::move(pending));
  pipeline.Finish();
  return ids;
}

}  // namespace

SharedStrings ReadSharedStringsInPieces(const ZipArchive& zip, std::string_view part, BookSink& sink,
                                        const StringsPieceOptions& options) {
  const unsigned threads = options.threads ? options.threads : std::min(16u, std::thread::hardware_concurrency());
  const std::optional<uint64_t> size = zip.StatedSize(part);
  if (threads >= 2 && size && *size >= options.from) {
    try {
      return ReadInPieces(zip, part, sink, options.size, threads);
    } catch (const ReadWhole&) {
      // The strings already added stay in the pool unused; the whole read adds its own.
    }
  }
  return ReadSharedStrings(zip, part, sink);
}

}  // namespace tavrin::engine
