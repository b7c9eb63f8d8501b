#include "sheet_pieces.h"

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

#include "engine/model/cell_batch.h"
#include "engine/model/limits.h"
#include "late_strings.h"
#include "piece_buffers.h"

namespace tavrin::engine {

namespace {

constexpr size_t kMaxHead = size_t{1} << 20;
constexpr size_t kMaxRow = size_t{64} << 20;
// Replayed pieces kept for the next ones: the caller takes one as soon as the replayer frees its room, so a few do.
constexpr size_t kSparePieces = 4;
// Room in a piece's buffer beyond its size: the inflated chunk that passes the size and the unfinished row.
constexpr size_t kSlack = size_t{1} << 19;

// The part cannot be cut safely or a piece failed: read it whole, which also gives the exact error if any.
struct ReadWhole {};

// Comments, CDATA and processing instructions could hold a "<row" that is no tag: a part with any of them among
// its rows is read whole. Looks for the rare "!" and "?" rather than for every "<".
bool HoldsMarkupThatMayHideARow(std::string_view rows) {
  for (const char mark : {'!', '?'}) {
    for (size_t at = rows.find(mark, 1); at != std::string_view::npos; at = rows.find(mark, at + 1)) {
      if (rows[at - 1] == '<') return true;
    }
  }
  return false;
}

// One piece on its way: its XML, and once parsed its cells or why it must be read whole.
struct Piece {
  std::string xml;
  size_t rowsFrom = 0;  // where the rows start, after the copy of the part's head
  CellBatch cells;
  bool done = false;
  bool whole = false;  // rows numbered by position, or the piece did not parse
};

// Three stages on their own threads, so that inflating, parsing and filling the model overlap: the caller cuts
// pieces, the workers parse them, and one replayer puts their cells into the model in the part's order. Each stage
// has its own condition, so that a new piece wakes one worker and not every thread of the pipeline.
class PiecePipeline {
 public:
  PiecePipeline(const SheetContext& context, unsigned threads, PieceBuffers& buffers, LateStrings* late)
      : context_(context), buffers_(buffers), late_(late), window_(threads + 2) {
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
    replayer_ = std::thread([this] { Replay(); });
  }

  ~PiecePipeline() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    parsed_.notify_all();
    if (late_) {
      {
        std::lock_guard book(late_->mutex);
        abandoned_ = true;
      }
      late_->grown.notify_all();
    }
    for (std::thread& t : workers_) t.join();
    replayer_.join();
  }

  // Queues a piece once fewer than the window are on their way. Throws ReadWhole once a piece has asked for it.
  void Add(std::string xml, size_t rowsFrom) {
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
    piece->rowsFrom = rowsFrom;
    piece->whole = false;
    inFlight_.push_back(piece);
    todo_.push_back(std::move(piece));
    work_.notify_one();
  }

  // Waits until every piece is in the model.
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
      const SheetContext local{piece->cells, context_.sheet, context_.strings, context_.styles, context_.date1904};
      try {
        piece->whole = HoldsMarkupThatMayHideARow(std::string_view(piece->xml).substr(piece->rowsFrom)) ||
                       !ParseSheetPiece(piece->xml, local);
      } catch (...) {
        piece->whole = true;
      }
      buffers_.Give(std::move(piece->xml));
      lock.lock();
      piece->done = true;
      if (!inFlight_.empty() && inFlight_.front() == piece) parsed_.notify_one();
    }
  }

  void Replay() {
    std::unique_lock lock(mutex_);
    while (true) {
      parsed_.wait(lock, [&] { return stopping_ || (!inFlight_.empty() && inFlight_.front()->done); });
      if (stopping_) return;
      std::shared_ptr<Piece> oldest = inFlight_.front();
      if (oldest->whole) {
        failed_ = true;
        StopLocked();
        continue;
      }
      lock.unlock();
      try {
        if (!late_) {
          oldest->cells.ReplayInto(context_.sink);
        } else if (!ReplayBesideTheStrings(oldest->cells)) {
          lock.lock();
          failed_ = true;
          StopLocked();
          continue;
        }
      } catch (...) {
        lock.lock();
        error_ = std::current_exception();  // the model's own limits: the whole read would meet them too
        StopLocked();
        continue;
      }
      // The piece and the room its cells took are kept for a later piece, so that it faults in no fresh pages.
      oldest->cells.Clear();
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

  // Waits until the strings the cells name are in the pool (all of the table when the cells hold strings of their
  // own, whose ids come after the table's), then writes the cells. False when the table's read gave up.
  bool ReplayBesideTheStrings(const CellBatch& cells) {
    std::unique_lock book(late_->mutex);
    const uint32_t below = cells.SinkIdsBelow();
    const bool own = cells.HoldsOwnStrings();
    const size_t stated = context_.strings.size();  // the table of indices
    late_->grown.wait(book, [&] {
      return late_->failed || late_->done || abandoned_ || late_->ids.size() > stated ||
             (!own && late_->ids.size() >= below);
    });
    // More items than stated: the indices past the count were dropped, and the sheet is read again; before its
    // own strings reach the pool, so that they are not added twice.
    if (late_->failed || abandoned_ || late_->ids.size() > stated) return false;
    cells.ReplayInto(context_.sink, &late_->ids);
    return true;
  }

  const SheetContext& context_;
  PieceBuffers& buffers_;
  LateStrings* const late_;
  bool abandoned_ = false;  // under late_'s lock: the pipeline is being torn down
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable work_;    // the workers': a piece to parse
  std::condition_variable parsed_;  // the replayer's: the oldest piece is parsed
  std::condition_variable room_;    // the caller's: room in the window, the last piece in, or a failure
  std::deque<std::shared_ptr<Piece>> inFlight_;  // in the part's order, until their cells are in the model
  std::deque<std::shared_ptr<Piece>> todo_;
  std::vector<std::shared_ptr<Piece>> spare_;  // replayed pieces, their batches emptied but not freed
  bool stopping_ = false;
  bool closing_ = false;  // the last piece is in: replayed pieces are freed, not kept
  bool failed_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> workers_;
  std::thread replayer_;
};

// The head of the part up to and including the <sheetData> start tag, and the tag's prefix ("x:" or "").
struct Head {
  size_t end = 0;
  std::string prefix;
};

std::optional<Head> FindHead(std::string_view xml) {
  for (size_t at = xml.find("sheetData"); at != std::string_view::npos; at = xml.find("sheetData", at + 1)) {
    // The name of a start tag: "<sheetData" or "<p:sheetData".
    size_t lt = at;
    while (lt > 0 && xml[lt - 1] != '<' && xml[lt - 1] != '>' && xml[lt - 1] != ' ' && at - lt < 32) --lt;
    if (lt == 0 || xml[lt - 1] != '<') continue;
    const std::string_view name = xml.substr(lt, at - lt);
    if (!name.empty() && name.back() != ':') continue;
    const size_t gt = xml.find('>', at);
    if (gt == std::string_view::npos) return std::nullopt;
    if (xml[gt - 1] == '/') throw ReadWhole{};  // <sheetData/>: nothing to cut
    return Head{gt + 1, std::string(name)};
  }
  return std::nullopt;
}

// The start of the last row tag in text after position 0, or npos.
size_t LastRowStart(std::string_view text, const std::string& rowTag) {
  for (size_t at = text.rfind(rowTag); at != std::string_view::npos && at > 0; at = text.rfind(rowTag, at - 1)) {
    const size_t next = at + rowTag.size();
    if (next < text.size() && (text[next] == ' ' || text[next] == '>' || text[next] == '/' || text[next] == '\t' ||
                               text[next] == '\r' || text[next] == '\n'))
      return at;
    if (at == 0) break;
  }
  return std::string_view::npos;
}

void ReadInPieces(const ZipArchive& zip, std::string_view part, const SheetContext& context, size_t pieceSize,
                  unsigned threads, LateStrings* late) {
  std::string head;
  std::string rowTag, closer;
  // The piece being gathered: always a copy of the part's head followed by the rows inflated since the last cut,
  // so that a cut hands it over whole and starts the next with the head and the unfinished row.
  PieceBuffers buffers(pieceSize + kSlack);
  std::string pending = buffers.Take();
  bool haveHead = false;
  bool tail = false;  // after the last cut that could be made the rest is one piece
  PiecePipeline pipeline(context, threads, buffers, late);

  zip.Stream(part, [&](const char* data, size_t size) {
    pending.append(data, size);
    if (!haveHead) {
      const std::optional<Head> found = FindHead(pending);
      if (!found) {
        if (pending.size() > kMaxHead) throw ReadWhole{};
        return;
      }
      head = pending.substr(0, found->end);
      if (head.find("<!") != std::string::npos) throw ReadWhole{};  // a document type: leave it to the whole parse
      rowTag = "<" + found->prefix + "row";
      closer = "</" + found->prefix + "sheetData>";
      haveHead = true;
    }
    while (!tail && pending.size() >= head.size() + pieceSize) {
      const std::string_view rows = std::string_view(pending).substr(head.size());
      const size_t at = LastRowStart(rows, rowTag);
      if (at == std::string::npos) {
        if (rows.size() > kMaxRow) throw ReadWhole{};
        return;
      }
      std::string next = buffers.Take();
      next.reserve(head.size() + pieceSize + kSlack);
      next.append(head);
      next.append(rows.substr(at));
      pending.resize(head.size() + at);
      pending += closer;
      pipeline.Add(std::move(pending), head.size());
      pending = std::move(next);
      // What stays may already hold the end of sheetData; keep cutting only while whole rows can follow.
      if (std::string_view(pending).substr(head.size()).find(closer) != std::string_view::npos) tail = true;
    }
  });
  if (!haveHead) throw ReadWhole{};
  buffers.Close();
  pipeline.Add(std::move(pending), head.size());
  pipeline.Finish();
}

}  // namespace

void ReadSheetPartInPieces(const ZipArchive& zip, std::string_view part, const SheetContext& context,
                           const PieceOptions& options) {
  const unsigned threads = options.threads ? options.threads : std::min(16u, UsableCpus());
  const std::optional<uint64_t> size = zip.StatedSize(part);
  if (threads >= 2 && size && *size >= options.from) {
    try {
      ReadInPieces(zip, part, context, options.size, threads, nullptr);
      return;
    } catch (const ReadWhole&) {
      // Cells already put into the model are written again by the whole read, with the same values.
    }
  }
  ReadSheetPart(zip, part, context);
}

bool ReadSheetPartBeside(const ZipArchive& zip, std::string_view part, const SheetContext& context, LateStrings& late,
                         const PieceOptions& options) {
  const unsigned threads = options.threads ? options.threads : std::min(16u, UsableCpus());
  try {
    ReadInPieces(zip, part, context, options.size, std::max(2u, threads), &late);
    return true;
  } catch (const ReadWhole&) {
    return false;
  }
}

}  // namespace tavrin::engine
