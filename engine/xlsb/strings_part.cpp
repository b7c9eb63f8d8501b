#include "strings_part.h"

#include "biff12_records.h"
#include "record_body.h"
#include "record_stream.h"

namespace tavrin::engine {

namespace {

class StringRecords final : public RecordHandler {
 public:
  StringRecords(BookSink& sink, const Limits& limits) : sink_(sink), limits_(limits) {}

  bool Wants(uint32_t type) const override { return type == biff12::kSstItem; }

  bool OnRecord(uint32_t, ByteView body) override {
    // Empty strings take no room in the pool, so their count is bounded here instead.
    if (ids_.size() >= limits_.maxCells)
      throw ReadError(CountPassed("too many shared strings", limits_.maxCells), ReadFailure::TooLarge);
    RecordBody r(body);
    r.U8();  // fRichStr, fExtStr: the runs and phonetic data after the text are not read
    r.WideString(text_);
    if (text_.size() > kMaxCellChars) throw ReadError("a shared string is longer than a cell can hold");
    ids_.push_back(text_.empty() ? kNoXlsbString : sink_.AddString(text_));
    return true;
  }

  XlsbStrings Take() { return std::move(ids_); }

 private:
  // The application keeps at most this many characters in a cell; a longer string is a damaged or hostile file.
  static constexpr size_t kMaxCellChars = 32767;

  BookSink& sink_;
  const Limits& limits_;
  Text text_;
  XlsbStrings ids_;
};

}  // namespace

XlsbStrings ReadXlsbStrings(const ZipArchive& zip, std::string_view part, BookSink& sink, const Limits& limits) {
  StringRecords handler(sink, limits);
  ReadRecords(zip, part, handler);
  return handler.Take();
}

}  // namespace tavrin::engine
