#include "styles_part.h"

#include <unordered_map>

#include "biff12_records.h"
#include "engine/model/book_sink.h"
#include "engine/numfmt/date_formats.h"
#include "engine/numfmt/number_format.h"
#include "record_body.h"
#include "record_stream.h"

namespace tavrin::engine {

class StyleRecords final : public RecordHandler {
 public:
  StyleRecords(XlsbDateStyles& out, BookSink& sink, uint32_t maxFormats)
      : out_(out), sink_(sink), maxFormats_(maxFormats) {}

  bool Wants(uint32_t type) const override {
    return type == biff12::kFmt || type == biff12::kXf || type == biff12::kBeginCellXfs || type == biff12::kEndCellXfs;
  }

  bool OnRecord(uint32_t type, ByteView body) override {
    RecordBody r(body);
    switch (type) {
      case biff12::kFmt: {
        const uint16_t id = r.U16();
        r.WideString(code_);
        customIsDate_[id] = IsDateFormatCode(code_);
        customCode_[id] = code_;
        return true;
      }
      case biff12::kBeginCellXfs: inCellXfs_ = true; return true;
      case biff12::kXf:
        // The cell style XFs come in a list of their own before; only the cell XFs are what cells refer to.
        // A cell XF's iFmt is the format it shows, whether or not it is its style's.
        if (inCellXfs_) {
          if (formats_.size() >= maxFormats_)
            throw ReadError(CountPassed("too many cell formats", maxFormats_), ReadFailure::TooLarge);
          r.U16();  // ixfeParent
          formats_.push_back(r.U16());
        }
        return true;
      // Fonts, fills and the rest come after; the list of cell formats is all that is needed.
      case biff12::kEndCellXfs: Finish(); return false;
      default: return true;
    }
  }

  void Finish() {
    if (finished_) return;
    finished_ = true;
    out_.dateByXf_.clear();
    out_.dateByXf_.reserve(formats_.size());
    out_.formatByXf_.clear();
    out_.formatByXf_.reserve(formats_.size());
    for (const uint16_t f : formats_) {
      const auto custom = customIsDate_.find(f);
      out_.dateByXf_.push_back(custom != customIsDate_.end() ? custom->second : IsBuiltInDateFormat(f));
      const auto code = customCode_.find(f);
      out_.formatByXf_.push_back(
          sink_.AddFormat(code != customCode_.end() ? TextView(code->second) : BuiltInFormatCode(f)));
    }
  }

 private:
  XlsbDateStyles& out_;
  BookSink& sink_;
  uint32_t maxFormats_;
  bool inCellXfs_ = false;
  bool finished_ = false;
  Text code_;
  std::unordered_map<uint16_t, bool> customIsDate_;
  std::unordered_map<uint16_t, Text> customCode_;
  std::vector<uint16_t> formats_;
};

XlsbDateStyles XlsbDateStyles::Read(const ZipArchive& zip, std::string_view part, BookSink& sink) {
  XlsbDateStyles out;
  StyleRecords handler(out, sink, zip.GetLimits().maxCellFormats);
  ReadRecords(zip, part, handler);
  // A part that ends without closing its list of cell formats still says what it has.
  handler.Finish();
  return out;
}

}  // namespace tavrin::engine
