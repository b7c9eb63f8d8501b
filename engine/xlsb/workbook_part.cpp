#include "workbook_part.h"

#include "engine/model/book_sink.h"

#include "biff12_records.h"
#include "record_body.h"
#include "record_stream.h"

namespace tavrin::engine {

namespace {

// BrtBundleSh: hsState and iTabID (hidden sheets are sheets all the same, and the records come in tab order
// already), then strRelID and strName. False when the strings do not fit the body.
bool ParseBundleSh(ByteView body, size_t idBytes, ListedSheet& entry) {
  try {
    RecordBody r(body);
    r.Skip(idBytes);
    Text relId;
    entry.relId = r.NullableWideString(relId) ? ToUtf8(relId) : std::string();
    r.WideString(entry.name);
    return true;
  } catch (const ReadError&) {
    return false;
  }
}

class WorkbookRecords final : public RecordHandler {
 public:
  WorkbookRecords(XlsbWorkbook& out, uint32_t maxSheets, XlsbLinks* links)
      : out_(out), maxSheets_(maxSheets), links_(links) {}

  bool Wants(uint32_t type) const override {
    return type == biff12::kWbProp || type == biff12::kBundleSh || type == biff12::kEndBundleShs ||
           (links_ && XlsbLinks::Wants(type));
  }

  bool OnRecord(uint32_t type, ByteView body) override {
    switch (type) {
      case biff12::kWbProp: out_.date1904 = (RecordBody(body).U32() & 0x01) != 0; return true;
      case biff12::kBundleSh: {
        if (out_.sheets.size() >= maxSheets_)
          throw ReadError(CountPassed("too many sheets", maxSheets_), ReadFailure::TooLarge);
        ListedSheet entry;
        // The application's 2007 beta wrote four more bytes before the tab id; the final layout is tried first.
        if (!ParseBundleSh(body, 8, entry) && !ParseBundleSh(body, 12, entry))
          throw ReadError("a damaged sheet record");
        if (entry.name.empty()) entry.name = FromUtf8("Sheet" + std::to_string(out_.sheets.size() + 1));
        if (links_) links_->AddSheetName(entry.name);
        out_.sheets.push_back(std::move(entry));
        return true;
      }
      // The defined names, links and the rest that follow the sheet list hold nothing to find, and are read only
      // for the formulas that name them.
      case biff12::kEndBundleShs: return links_ != nullptr;
      default:
        if (links_) links_->OnRecord(type, body);
        return true;
    }
  }

 private:
  XlsbWorkbook& out_;
  uint32_t maxSheets_;
  XlsbLinks* links_;
};

}  // namespace

XlsbWorkbook ReadXlsbWorkbook(const ZipArchive& zip, std::string_view part, uint32_t maxSheets, XlsbLinks* links) {
  XlsbWorkbook out;
  WorkbookRecords handler(out, maxSheets, links);
  ReadRecords(zip, part, handler);
  return out;
}

}  // namespace tavrin::engine
