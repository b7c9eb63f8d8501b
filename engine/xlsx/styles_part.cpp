#include "styles_part.h"

#include <charconv>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/numfmt/date_formats.h"
#include "engine/numfmt/number_format.h"
#include "engine/xml/recent_parses.h"
#include "engine/xml/xml_parse.h"
#include "engine/xml/xml_stream.h"

namespace tavrin::engine {

namespace {

constexpr uint32_t kNoFormat = UINT32_MAX;
// The styles of a writer's default workbook are a few kilobytes; a styled one's, tens.
constexpr uint64_t kRecentStylesBytes = 32 << 10;

uint32_t ParseIndex(const char* text, uint32_t fallback) {
  if (text == nullptr) return fallback;
  const std::string_view s(text);
  uint32_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  return ec == std::errc() && end == s.data() + s.size() ? value : fallback;
}

}  // namespace

class StylesHandler final : public XmlHandler {
 public:
  void StartElement(const XmlName& name, const char** attrs) override {
    ++depth_;
    // Only the children of styleSheet's own lists count: a dxf carries numFmts of its own.
    if (depth_ == 2) {
      list_ = name.local == "numFmts" ? List::NumFmts : name.local == "cellXfs" ? List::CellXfs : List::None;
      return;
    }
    if (depth_ != 3) return;
    if (list_ == List::NumFmts && name.local == "numFmt") {
      const uint32_t id = ParseIndex(XmlStream::Attr(attrs, "numFmtId"), kNoFormat);
      const char* code = XmlStream::Attr(attrs, "formatCode");
      if (id != kNoFormat && code != nullptr) {
        tavrin::Text text = FromUtf8(code);
        customIsDate_[id] = IsDateFormatCode(text);
        customCode_[id] = std::move(text);
      }
    } else if (list_ == List::CellXfs && name.local == "xf") {
      // A cell format's numFmtId is the format its cells show, applyNumberFormat="0" or not: the flag only tells
      // whether it differs from the cell style's (writers that leave it 0 everywhere still show their formats in
      // the application, and LibreOffice keeps the cell's own wherever it differs from the style's).
      cellXfs_.push_back(ParseIndex(XmlStream::Attr(attrs, "numFmtId"), 0));
    }
  }
  void EndElement(const XmlName&) override {
    if (depth_ == 2) list_ = List::None;
    --depth_;
  }

  DateStyles Result() const {
    DateStyles styles;
    styles.dateByXf_.reserve(cellXfs_.size());
    for (const uint32_t format : cellXfs_) {
      styles.dateByXf_.push_back(IsDate(format));
      styles.codeByXf_.push_back(Code(format));
    }
    return styles;
  }

 private:
  enum class List { None, NumFmts, CellXfs };

  bool IsDate(uint32_t format) const {
    const auto custom = customIsDate_.find(format);
    if (custom != customIsDate_.end()) return custom->second;
    return IsBuiltInDateFormat(format);
  }

  tavrin::Text Code(uint32_t format) const {
    const auto custom = customCode_.find(format);
    if (custom != customCode_.end()) return custom->second;
    return tavrin::Text(BuiltInFormatCode(format));
  }

  int depth_ = 0;
  List list_ = List::None;
  std::unordered_map<uint32_t, bool> customIsDate_;
  std::unordered_map<uint32_t, tavrin::Text> customCode_;
  std::vector<uint32_t> cellXfs_;  // numFmtId by cell format
};

void DateStyles::AddFormatsTo(BookSink& sink) {
  formatByXf_.clear();
  formatByXf_.reserve(codeByXf_.size());
  for (const Text& code : codeByXf_) formatByXf_.push_back(code.empty() ? 0 : sink.AddFormat(code));
}

// A small part, one per workbook, read by the scanner as the package's other small parts are: on a folder of
// medium workbooks expat's set-up for it cost more than the part itself. Anything the scanner does not take is read
// again by expat, which stays the reference.
//
// A part of a few kilobytes is inflated whole first, so that the books of one template, whose styles are the same
// bytes, parse them once per thread: on a folder of tiny workbooks the styles cost as much as the cells.
DateStyles DateStyles::Read(const ZipArchive& zip, std::string_view part) {
  const std::optional<uint64_t> stated = zip.StatedSize(part);
  if (stated && *stated <= kRecentStylesBytes) {
    // A part that inflates past what it states is no longer held but streamed as any large one: a bomb that
    // understates its size must not be inflated into memory.
    struct PastTheSize {};
    std::string xml;
    try {
      zip.Stream(part, [&](const char* data, size_t size) {
        if (xml.size() + size > kRecentStylesBytes) throw PastTheSize{};
        xml.append(data, size);
      });
      thread_local RecentParses<DateStyles, 2> recent(kRecentStylesBytes);
      return recent.Get(xml, [](std::string_view bytes) { return Parse(bytes); });
    } catch (const PastTheSize&) {
    }
  }
  return ParseXml<StylesHandler>([&](const auto& feed) { zip.Stream(part, feed); },
                                 [](StylesHandler& h) { return h.Result(); });
}

DateStyles DateStyles::Parse(std::string_view xml) {
  return ParseXml<StylesHandler>(XmlBytes{xml}, [](StylesHandler& h) { return h.Result(); });
}

}  // namespace tavrin::engine
