#include "strings_pieces.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/model/limits.h"
#include "late_strings.h"
#include "piece_buffers.h"

namespace tavrin::engine {

namespace {

constexpr size_t kMaxHead = size_t{1} << 20;
constexpr size_t kMaxItem = size_t{64} << 20;
// Replayed pieces kept for the next ones: the caller takes one as soon as the replayer frees its room, so a few do.
constexpr size_t kSparePieces = 4;
// Room in a piece's buffer beyond its size: the inflated chunk that passes the size and the unfinished item.
constexpr size_t kSlack = size_t{1} << 19;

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
  bool done = false;
  bool failed = false;
};

// Three stages on their own threads, so that inflating, scanning and filling the pool overlap: the caller cuts
// pieces, the workers scan them, and one replayer adds their strings to the pool in the part's order. Each stage has
// its own condition, so that a new piece wakes one worker and not every thread of the pipeline.
class Pipeline {
 public:
  Pipeline(BookSink& sink, SharedStrings& out, unsigned threads, PieceBuffers& buffers, LateStrings* late)
      : sink_(sink), out_(out), buffers_(buffers), late_(late), window_(threads + 2) {
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    replayer_ = std::thread([this] { Replay(); });
  }
  ~Pipeline() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    scanned_.notify_all();
    for (std::thread& t : workers_) t.join();
    replayer_.join();
  }

  // Queues a piece once fewer than the window are on their way. Throws ReadWhole once a piece has failed, and the
  // book's own error once adding a string met its limits.
  void Add(std::string xml) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return inFlight_.size() < window_ || failed_ || error_; });
    ThrowIfFailedLocked();
    std::shared_ptr<Piece> piece;
    if (!spare_.empty()) {
      piece = std::move(spare_.back());
      spare_.pop_back();
    } else {
      piece = std::make_shared<Piece>();
    }
    piece->xml = std::move(xml);
    inFlight_.push_back(piece);
    todo_.push_back(std::move(piece));
    work_.notify_one();
  }

  // Waits until every piece's strings are in the pool.
  void Finish() {
    std::unique_lock lock(mutex_);
    closing_ = true;
    spare_.clear();
    room_.wait(lock, [&] { return inFlight_.empty() || failed_ || error_; });
    ThrowIfFailedLocked();
  }

 private:
  void ThrowIfFailedLocked() {
    if (error_) std::rethrow_exception(error_);
    if (failed_) throw ReadWhole{};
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
      buffers_.Give(std::move(piece->xml));
      lock.lock();
      piece->done = true;
      if (!inFlight_.empty() && inFlight_.front() == piece) scanned_.notify_one();
    }
  }

  void Replay() {
    std::unique_lock lock(mutex_);
    while (true) {
      scanned_.wait(lock, [&] { return stopping_ || (!inFlight_.empty() && inFlight_.front()->done); });
      if (stopping_) return;
      std::shared_ptr<Piece> oldest = inFlight_.front();
      if (oldest->failed) {
        failed_ = true;  // no piece after it reaches the pool
        StopLocked();
        continue;
      }
      lock.unlock();
      try {
        std::unique_lock<std::mutex> book;
        if (late_) book = std::unique_lock(late_->mutex);  // the sheet read beside writes into the same book
        for (const uint32_t id : oldest->ids) {
          out_.push_back(id == kNoSharedString ? kNoSharedString : sink_.AddString(oldest->strings.Get(id)));
        }
        if (late_) {
          book.unlock();
          late_->grown.notify_all();
        }
      } catch (...) {
        lock.lock();
        error_ = std::current_exception();  // the book's own limits: the whole read would meet them too
        StopLocked();
        continue;
      }
      // The piece and the room its strings took are kept for a later piece, so that it faults in no fresh pages.
      oldest->strings.Clear();
      oldest->ids.clear();
      oldest->done = false;
      lock.lock();
      inFlight_.pop_front();
      if (!closing_ && spare_.size() < kSparePieces) spare_.push_back(std::move(oldest));
      room_.notify_one();
    }
  }

  void StopLocked() {
    inFlight_.clear();
    todo_.clear();
    room_.notify_one();
  }

  BookSink& sink_;
  SharedStrings& out_;  // the replayer's until Finish returns
  PieceBuffers& buffers_;
  LateStrings* const late_;
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable work_;     // the workers': a piece to scan
  std::condition_variable scanned_;  // the replayer's: the oldest piece is scanned
  std::condition_variable room_;     // the caller's: room in the window, the last piece in, or a failure
  std::deque<std::shared_ptr<Piece>> inFlight_;  // in the part's order, until their strings are in the pool
  std::deque<std::shared_ptr<Piece>> todo_;
  std::vector<std::shared_ptr<Piece>> spare_;  // added pieces, emptied but not freed
  bool stopping_ = false;
  bool closing_ = false;  // the last piece is in: added pieces are freed, not kept
  bool failed_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> workers_;
  std::thread replayer_;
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

// With late, the ids go into its list as they reach the pool, and the list returned is empty.
SharedStrings ReadInPieces(const ZipArchive& zip, std::string_view part, BookSink& sink, size_t pieceSize,
                           unsigned threads, LateStrings* late) {
  SharedStrings ids;
  std::string head;
  std::optional<Head> found;
  // Always a copy of the head followed by the items inflated since the last cut.
  PieceBuffers buffers(pieceSize + kSlack);
  std::string pending = buffers.Take();
  Pipeline pipeline(sink, late ? late->ids : ids, threads, buffers, late);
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
      std::string next = buffers.Take();
      next.reserve(head.size() + pieceSize + kSlack);
      next.append(head);
      next.append(items.substr(at));
      pending.resize(head.size() + at);
      pending += found->closer;
      pipeline.Add(std::move(pending));
      pending = std::move(next);
    }
  });
  if (!found) throw ReadWhole{};
  buffers.Close();
  pipeline.Add(std::move(pending));
  pipeline.Finish();
  return ids;
}

}  // namespace

SharedStrings ReadSharedStringsInPieces(const ZipArchive& zip, std::string_view part, BookSink& sink,
                                        const StringsPieceOptions& options) {
  const unsigned threads = options.threads ? options.threads : std::min(16u, UsableCpus());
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
  const unsigned threads = options.threads ? options.threads : std::min(16u, UsableCpus());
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
