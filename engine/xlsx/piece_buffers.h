#pragma once
// The buffers that the pieces of a large part are cut into, handed back once a piece is parsed and given to the next
// piece. Blocks of a megabyte or more are mapped apart (see engine/open/read_ahead.cpp), so a fresh buffer for every
// piece faulted its pages in one by one and grew by copying; a handful kept for the whole part are faulted in once.
#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin::engine {

// Where the pieces are cut: the start of the last tag in the rows or items gathered since the last cut. Searched
// only in what came since the last search, so that a stretch without a tag is looked at once, not again with every
// chunk that lengthens it (which made a long one quadratic).
class LastTagFinder {
 public:
  // tag: "<row" or "<x:si", a start tag's name; it counts only when a white space, '>' or '/' follows.
  void SetTag(std::string tag) {
    tag_ = std::move(tag);
    from_ = 0;
  }

  // The start of the last tag in text after position 0, or npos. text is what the previous call saw, lengthened.
  size_t Find(std::string_view text) {
    const size_t found = Search(text);
    // A tag whose next byte has not come yet may still count: the search goes on from where it could start.
    from_ = text.size() > tag_.size() ? text.size() - tag_.size() : 0;
    return found;
  }

  // The text was cut where the last tag starts: what stays, a length of `kept`, holds no tag past its start but
  // one at its end whose next byte has not come.
  void Cut(size_t kept) { from_ = kept > tag_.size() ? kept - tag_.size() : 0; }

 private:
  size_t Search(std::string_view text) const {
    const size_t from = std::min(from_, text.size());
    const std::string_view fresh = text.substr(from);
    for (size_t at = fresh.rfind(tag_); at != std::string_view::npos; at = fresh.rfind(tag_, at - 1)) {
      const size_t next = at + tag_.size();
      if (from + at > 0 && next < fresh.size()) {
        const char c = fresh[next];
        if (c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\r' || c == '\n') return from + at;
      }
      if (at == 0) break;
    }
    return std::string_view::npos;
  }

  std::string tag_;
  size_t from_ = 0;  // no tag starts before this in the text searched last
};

// Room in a piece's buffer beyond its size: the inflated chunk that passes the size and the unfinished row or item.
inline constexpr size_t kPieceSlack = size_t{1} << 19;

class PieceBuffers {
 public:
  // pieceSize: the bytes of XML after which a piece is cut; a buffer has room for its head besides.
  // The spares' room is made here, so that Give, which the pipeline's workers call, never allocates.
  explicit PieceBuffers(size_t pieceSize) : room_(pieceSize + kPieceSlack) { spare_.reserve(kSpares); }

  // Cuts the piece being gathered (the part's head, headSize bytes, then whole rows or items) where the unfinished
  // one starts, `at` bytes after the head: gives the piece, closed by `closer`, and leaves in `pending` a buffer
  // that starts the next piece with the same head and the unfinished rest.
  std::string Cut(std::string& pending, size_t headSize, size_t at, std::string_view closer) {
    std::string next = Take();
    next.reserve(room_ + headSize);
    next.append(pending, 0, headSize);
    next.append(pending, headSize + at, std::string::npos);
    pending.resize(headSize + at);
    pending += closer;
    std::swap(pending, next);
    return next;
  }

  // An empty buffer with room for an ordinary piece.
  std::string Take() {
    {
      std::lock_guard lock(mutex_);
      if (!spare_.empty()) {
        std::string buffer = std::move(spare_.back());
        spare_.pop_back();
        buffer.clear();
        return buffer;
      }
    }
    std::string buffer;
    buffer.reserve(room_);
    return buffer;
  }

  // A buffer that grew far past the ordinary (a huge row or item) is let go rather than held for the whole part,
  // and so is one past the few spares that the cutting needs while parsed pieces keep handing theirs back.
  void Give(std::string&& buffer) {
    if (buffer.capacity() < room_ || buffer.capacity() > 4 * room_) return;
    std::lock_guard lock(mutex_);
    if (!closed_ && spare_.size() < kSpares) spare_.push_back(std::move(buffer));
  }

  // The last piece is cut: buffers handed back from now on are freed. The book is at its largest as its last
  // pieces are parsed, and spares held then would add to the peak.
  void Close() {
    std::vector<std::string> spare;
    std::lock_guard lock(mutex_);
    closed_ = true;
    spare.swap(spare_);
  }

 private:
  static constexpr size_t kSpares = 4;
  const size_t room_;
  std::mutex mutex_;
  std::vector<std::string> spare_;
  bool closed_ = false;
};

}  // namespace tavrin::engine
