#include "styles_part.h"

#include <unordered_map>

#include "biff12_records.h"
#include "engine/model/book_sink.h"
#include "engine/numfmt/date_formats.h"
#include "record_body.h"
#include "record_stream.h"

namespace tavrin::engine {

class StyleRecords final : public RecordHandler {
 public:
  StyleRecords(XlsbDateStyles& out, uint32_t maxFormats) : out_(out), maxFormats_(maxFormats) {}

  bool Wants(uint32_t type) const override {
    return type == biff12::kFmt || type == biff12::kXf || type == biff12::kBeginCellXfs ||
           type == biff12::kEndCellXfs;
  }

  bool OnRecord(uint32_t type, ByteView body) override {
    RecordBody r(body);
    switch (type) {
      case biff12::kFmt: {
        const uint16_t id = r.U16();
        r.WideString(code_);
        customIsDate_[id] = IsDateFormatCode(code_);
        return true;
      }
      case biff12::kBeginCellXfs: inCellXfs_ = true; return true;
      case biff12::kXf:
        // The cell style XFs come in a list of their own before; only the cell XFs are what cells refer to.
        // A cell XF's iFmt is the format it shows, whether or not it is its style's.
        if (inCellXfs_) {
          if (formats_.size() >= maxFormats_) throw ReadError(CountPassed("too many cell formats", maxFormats_));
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
    out_.dateByXf_.clear();
    out_.dateByXf_.reserve(formats_.size());
    for (const uint16_t f : formats_) {
      const auto custom = customIsDate_.find(f);
      out_.dateByXf_.push_back(custom != customIsDate_.end() ? custom->second : IsBuiltInDateFormat(f));
    }
  }

 private:
  XlsbDateStyles& out_;
  uint32_t maxFormats_;
  bool inCellXfs_ = false;
  Text code_;
  std::unordered_map<uint16_t, bool> customIsDate_;
  std::vector<uint16_t> formats_;
};

XlsbDateStyles XlsbDateStyles::Read(const ZipArchive& zip, std::string_view part) {
  XlsbDateStyles out;
  StyleRecords handler(out, zip.GetLimits().maxCellFormats);
  ReadRecords(zip, part, handler);
  // A part that ends without closing its list of cell formats still says what it has.
  handler.Finish();
  return out;
}

}  // namespace tavrin::engine
