#include "shared_strings_part.h"

#include <string>

#include "engine/xml/xml_parse.h"
#include "engine/xml/xml_scanner.h"
#include "engine/xml/xml_stream.h"
#include "ooxml_text.h"

namespace tavrin::engine {

namespace {

// The application keeps at most this many characters in a cell; a longer string is a damaged or hostile file.
constexpr size_t kMaxCellChars = 32767;

class SharedStringsHandler final : public XmlHandler {
 public:
  explicit SharedStringsHandler(BookSink& sink) : sink_(sink) {}

  void StartElement(const XmlName& name, const char**) override {
    const std::string_view local = name.local;
    if (local == "si") {
      inItem_ = true;
      utf8_.clear();
    } else if (!inItem_) {
      return;
    } else if (local == "t") {
      // A t inside rPh arrives with phonetic_ at 1 or more, so its text is dropped.
      inText_ = phonetic_ == 0;
    } else if (local == "rPh") {
      ++phonetic_;
    }
  }

  void EndElement(const XmlName& name) override {
    if (!inItem_) return;
    const std::string_view local = name.local;
    if (local == "t") {
      inText_ = false;
    } else if (local == "rPh") {
      if (phonetic_ > 0) --phonetic_;
    } else if (local == "si") {
      inItem_ = false;
      inText_ = false;
      phonetic_ = 0;
      text_.clear();
      // Decoding waits for the whole item, so an escape split between two runs is still read as
      // one.
      AppendOoxmlText(text_, utf8_);
      if (text_.size() > kMaxCellChars) throw ReadError("a shared string is longer than a cell can hold");
      // An empty item still takes a slot, because cells refer to strings by position: with items
      // a, empty, b, index 2 must find b.
      ids_.push_back(text_.empty() ? kNoSharedString : sink_.AddString(text_));
    }
  }

  void CharacterData(std::string_view text) override {
    if (inText_) utf8_.append(text);
  }

  SharedStrings Take() { return std::move(ids_); }

 private:
  BookSink& sink_;
  bool inItem_ = false;
  bool inText_ = false;
  int phonetic_ = 0;
  std::string utf8_;
  tavrin::Text text_;
  SharedStrings ids_;
};

}  // namespace

// The scanner first; when it gives up, expat from the start with a fresh handler (the strings the scanner added
// stay in the pool unused).
SharedStrings ReadSharedStrings(const ZipArchive& zip, std::string_view part, BookSink& sink) {
  return ParseXml<SharedStringsHandler>([&](const auto& feed) { zip.Stream(part, feed); },
                                        [](SharedStringsHandler& h) { return h.Take(); }, sink);
}

SharedStrings ParseSharedStrings(std::string_view xml, BookSink& sink) {
  return ParseXml<SharedStringsHandler>(
      XmlBytes{xml}, [](SharedStringsHandler& h) { return h.Take(); }, sink);
}

bool ScanSharedStringsPiece(std::string_view xml, BookSink& sink, SharedStrings& ids) {
  SharedStringsHandler handler(sink);
  XmlScanner scanner(handler);
  try {
    if (!scanner.Feed(xml.data(), xml.size()) || !scanner.Finish()) return false;
  } catch (const ReadError&) {
    return false;  // the whole read gives the error
  }
  // Assigned only on success: after false, ids is unchanged, though sink may already hold strings
  // from this piece.
  ids = handler.Take();
  return true;
}

}  // namespace tavrin::engine
