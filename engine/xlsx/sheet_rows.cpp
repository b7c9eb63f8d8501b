#include "sheet_rows.h"

#include "base/attributes.h"
#include "engine/xml/xml_chars.h"
#include "ooxml_text.h"

namespace tavrin::engine {

using xml::Attr;
using xml::Is;
using xml::NextChild;
using xml::NoOut;
using xml::QuickAttrs;
using xml::QuickTagEnd;
using xml::ReadAttrs;
using xml::ReadEndTag;
using xml::ReadName;
using xml::ReadText;
using xml::ReadText16;
using xml::ReadTextElement;
using xml::SameBytes;
using xml::SkipSpace;
using xml::StartsWith;
using xml::TagEnd;
using xml::TagNamed;
using xml::Units;
using xml::Utf8Out;
using Step = xml::Step;

namespace {

// What a cell's start tag says, as QuickCellTag reads it.
struct CellTag {
  CellType type = CellType::Number;
  uint32_t style = 0;
  bool hasRef = false;
  int32_t row = 0, column = 0;  // of the reference when there is one, always within the sheet
};

// A cell's start tag from just after its name through its '>' or "/>", when it is spelled as writers spell it:
// attributes r (capitals and digits, within the sheet), s (digits) and t (a short plain value), in any order,
// each at most once and as ` name="value"`. False for anything else, which leaves q where it was for the full
// rules to read the tag.
TAVRIN_ALWAYS_INLINE bool QuickCellTag(const char*& q, const char* end, CellTag& tag, bool& empty) {
  // Three such attributes and the tag's end take fewer bytes than this, so no byte is checked against end.
  constexpr ptrdiff_t kLongest = 64;
  if (end - q < kLongest) return false;
  const char* p = q;
  unsigned seen = 0;
  const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c - '0')); };
  while (true) {
    if (const TagEnd at = QuickTagEnd(p, q, empty); at != TagEnd::None) return at == TagEnd::Read;
    if (p[0] != ' ' || p[2] != '=' || p[3] != '"') return false;
    const char name = p[1];
    p += 4;
    if (name == 'r' && !(seen & 1u)) {
      seen |= 1u;
      int32_t column = 0, row = 0;
      const char* const letters = p;
      while (p - letters < 3 && static_cast<unsigned char>(*p - 'A') < 26) column = column * 26 + (*p++ - 'A' + 1);
      const char* const digits = p;
      while (p - digits < 7 && digit(*p) <= 9) row = row * 10 + static_cast<int32_t>(digit(*p++));
      if (*p != '"' || p == digits || digits == letters || column > 16384 || row < 1 || row > 1048576) return false;
      tag.hasRef = true;
      tag.row = row;
      tag.column = column;
    } else if (name == 's' && !(seen & 2u)) {
      seen |= 2u;
      uint32_t style = 0;
      const char* const digits = p;
      while (p - digits < 5 && digit(*p) <= 9) style = style * 10 + digit(*p++);
      if (*p != '"' || p == digits) return false;
      tag.style = style;
    } else if (name == 't' && !(seen & 4u)) {
      seen |= 4u;
      // The two types of nearly every cell compared at once, without a loop whose end depends on the type.
      if (p[1] == '"' && p[0] == 'n') {
        tag.type = CellType::Number;
        p += 1;
      } else if (SameBytes(p, "inlineStr\"")) {
        tag.type = CellType::Inline;
        p += 9;
      } else {
        const char* const value = p;
        while (p - value < 10 && *p != '"' && !(xml::ClassOf(*p) & xml::kAttrSpecial)) ++p;
        if (*p != '"') return false;
        tag.type = TypeOf(std::string_view(value, static_cast<size_t>(p - value)));
      }
    } else {
      return false;
    }
    ++p;  // the closing quote
  }
}

// The text of an inline string's <t> up to its end tag.
Step ReadTextElement16(const char*& q, const char* end, const XmlDirectScope& scope, Units& out) {
  TAVRIN_XML_STEP(ReadText16(q, end, out));
  return ReadEndTag(q, end, scope.prefix, "t");
}

}  // namespace

XmlDirect::Taken SheetRows::Read(const char* p, const char* end, bool final, const XmlDirectScope& scope) {
  if (scope.buffer != buffer_ || scope.prefix != prefix_) {
    buffer_ = scope.buffer;
    prefix_.assign(scope.prefix);
    rowsEnd_ = LastRowEnd(p, end);
  }
  const char* q = p;
  while (true) {
    while (q < end && xml::IsSpace(*q)) ++q;
    if (q == end || *q != '<') return Taken{static_cast<size_t>(q - p), false};
    const char* row = q;
    const int32_t rowsSoFar = cells_.RowsSoFar();
    const Step step = ReadRow(q, end, final || row < rowsEnd_, scope);
    if (step != Step::Ok) {
      cells_.RewindRows(rowsSoFar);
      // A row cut off by the end of the bytes is waited for once: the next bytes most often complete it, and
      // a row still open after them (a very long one, or bytes arriving a few at a time) goes to the events,
      // which read it as it comes rather than from its start again with every chunk.
      const uint64_t rowAt = scope.at + static_cast<uint64_t>(row - p);
      const bool wait = step == Step::More && row >= rowsEnd_ && rowAt != waitedAt_;
      if (wait) waitedAt_ = rowAt;
      return Taken{static_cast<size_t>(row - p), wait};
    }
    if (paths_ != nullptr) ++paths_->rowsDirect;
  }
}

// Where the last end tag of a row in the bytes starts: a row that starts before it ends in these bytes.
const char* SheetRows::LastRowEnd(const char* p, const char* end) const {
  const std::string closer = prefix_.empty() ? "</row" : "</" + prefix_ + ":row";
  const std::string_view bytes(p, static_cast<size_t>(end - p));
  for (size_t at = bytes.size(); at > 0;) {
    at = bytes.rfind(closer, at - 1);
    if (at == std::string_view::npos) break;
    const size_t after = at + closer.size();
    if (after < bytes.size() && (bytes[after] == '>' || xml::IsSpace(bytes[after]))) return p + at;
  }
  return p;
}

// One <row> at q. complete: the row's end is known to be in the bytes (or no more will come); else only a
// row that is one empty tag is read, and nothing is written before its end has been seen.
Step SheetRows::ReadRow(const char*& q, const char* end, bool complete, const XmlDirectScope& scope) {
  if (end - q < 2) return Step::More;
  if (q[1] == '/') return Step::Refuse;  // </sheetData>
  Attr* const attrs = attrs_;
  int count = 0;
  bool empty = false;
  bool numbered = false;
  std::string_view r;
  std::string_view local;
  const char* quick = TagNamed(q, end, scope.prefix, "row");
  if (quick != nullptr && QuickAttrs(quick, end, "r", &r, empty)) {
    q = quick;
    numbered = r.data() != nullptr;
  } else {
    ++q;
    TAVRIN_XML_STEP(ReadName(q, end, scope.prefix, local));
    if (!Is(local, "row")) return Step::Refuse;
    TAVRIN_XML_STEP(ReadAttrs(q, end, scope, attrs, count, empty));
    for (int i = 0; i < count; ++i) {
      if (Is(attrs[i].name, "r")) {
        r = attrs[i].value;
        numbered = true;
      }
    }
  }
  if (!empty && !complete) return Step::More;
  cells_.StartRow(numbered, r);
  if (empty) return Step::Ok;
  while (true) {
    // A cell tag as writers spell it is read at once; any other child, or the row's end, by the full rules.
    if (SkipSpace(q, end) != Step::Ok) return Step::Refuse;  // the row's end is in the bytes
    quick = TagNamed(q, end, scope.prefix, "c");
    if (CellTag tag; quick != nullptr && QuickCellTag(quick, end, tag, empty)) {
      q = quick;
      if (tag.hasRef)
        cells_.StartCellAt(tag.type, tag.style, RefParse::Ok, tag.row, tag.column);
      else
        cells_.StartCellAt(tag.type, tag.style, RefParse::NotAReference, 0, 0);
      const Step c = ReadCell(q, end, scope, empty);
      if (c != Step::Ok) return c == Step::More ? Step::Refuse : c;
      continue;
    }
    bool endOfRow = false;
    const Step s = NextChild(q, end, scope, "row", local, attrs, count, empty, endOfRow);
    if (s != Step::Ok) return s == Step::More ? Step::Refuse : s;  // the row's end is in the bytes
    if (endOfRow) return Step::Ok;
    if (!Is(local, "c")) return Step::Refuse;
    CellStart tag;
    for (int i = 0; i < count; ++i) tag.Take(attrs[i].name, attrs[i].value);
    cells_.StartCell(tag);
    const Step c = ReadCell(q, end, scope, empty);
    if (c != Step::Ok) return c == Step::More ? Step::Refuse : c;
  }
}

// The rest of a <c> begun by StartCell, after its start tag.
Step SheetRows::ReadCell(const char*& q, const char* end, const XmlDirectScope& scope, bool cellEmpty) {
  bool hasValue = false, hasInline = false;
  std::string_view value;
  bool read = cellEmpty;
  if (!cellEmpty && scope.prefix.empty()) {
    // What nearly every cell holds, tags spelled bare: <v>...</v> or <is><t>...</t></is>, then </c>. Anything
    // else, or more, is read on by the loop below from where this stopped, between two children.
    if (StartsWith(q, end, "<v>")) {
      q += 3;
      hasValue = true;
      TAVRIN_XML_STEP(ReadValue(q, end, scope, value));
    } else if (StartsWith(q, end, "<is><t>")) {
      q += 7;
      hasInline = true;
      units_.Clear();
      TAVRIN_XML_STEP(ReadTextElement16(q, end, scope, units_));
      if (StartsWith(q, end, "</is>"))
        q += 5;
      else
        TAVRIN_XML_STEP(ReadInline(q, end, scope));
    }
    if (StartsWith(q, end, "</c>")) {
      q += 4;
      read = true;
    }
  }
  if (!read) {
    Attr* const attrs = attrs_;
    int count = 0;
    bool empty = false;
    std::string_view local;
    while (true) {
      bool endOfCell = false;
      TAVRIN_XML_STEP(NextChild(q, end, scope, "c", local, attrs, count, empty, endOfCell));
      if (endOfCell) break;
      if (Is(local, "v")) {
        hasValue = true;
        value = {};
        if (!empty) TAVRIN_XML_STEP(ReadValue(q, end, scope, value));
      } else if (Is(local, "f")) {
        if (cells_.KeepsFormulas()) {
          FormulaTag tag;
          for (int a = 0; a < count; ++a) tag.Take(attrs[a].name, attrs[a].value);
          formula_.clear();
          if (!empty) {
            Utf8Out out{formula_};
            TAVRIN_XML_STEP(ReadTextElement(q, end, scope, "f", out));
          }
          cells_.SetFormula(formula_, tag);
        } else if (empty) {
          continue;
        } else {
          NoOut none;
          TAVRIN_XML_STEP(ReadTextElement(q, end, scope, "f", none));
        }
      } else if (Is(local, "is")) {
        hasInline = true;
        units_.Clear();
        if (!empty) TAVRIN_XML_STEP(ReadInline(q, end, scope));
      } else {
        return Step::Refuse;
      }
    }
  }
  if (cells_.UsesInlineText(hasValue, hasInline) && units_.underscore)
    units_.size = DecodeOoxmlEscapes(units_.data.get(), units_.size);
  cells_.EndCell(hasValue, value, hasInline, units_.View());
  return Step::Ok;
}

// The text of a <v> up to its end tag: most often plain, and then read where it stands.
Step SheetRows::ReadValue(const char*& q, const char* end, const XmlDirectScope& scope, std::string_view& value) {
  const char* from = q;
  while (q < end && !(xml::ClassOf(*q) & xml::kTextSpecial)) ++q;
  if (q < end && *q == '<') {
    value = std::string_view(from, static_cast<size_t>(q - from));
  } else {
    valueScratch_.assign(from, q);
    Utf8Out out{valueScratch_};
    TAVRIN_XML_STEP(ReadText(q, end, out));
    value = valueScratch_;
  }
  return ReadEndTag(q, end, scope.prefix, "v");
}

// The content of an <is> up to its end tag: the text of its <t>, of the <t> of its runs, but not of its
// phonetic runs.
Step SheetRows::ReadInline(const char*& q, const char* end, const XmlDirectScope& scope) {
  Attr* const attrs = attrs_;
  int count = 0;
  bool empty = false, endOfParent = false;
  std::string_view local;
  while (true) {
    TAVRIN_XML_STEP(NextChild(q, end, scope, "is", local, attrs, count, empty, endOfParent));
    if (endOfParent) return Step::Ok;
    if (empty) {
      if (!Is(local, "t") && !Is(local, "r") && !Is(local, "rPh") && !Is(local, "phoneticPr")) return Step::Refuse;
      continue;
    }
    if (Is(local, "t")) {
      TAVRIN_XML_STEP(ReadTextElement16(q, end, scope, units_));
    } else if (Is(local, "r")) {
      while (true) {
        TAVRIN_XML_STEP(NextChild(q, end, scope, "r", local, attrs, count, empty, endOfParent));
        if (endOfParent) break;
        if (Is(local, "t")) {
          if (!empty) TAVRIN_XML_STEP(ReadTextElement16(q, end, scope, units_));
        } else if (Is(local, "rPr")) {
          if (!empty) {
            // Run properties: elements with attributes only.
            while (true) {
              TAVRIN_XML_STEP(NextChild(q, end, scope, "rPr", local, attrs, count, empty, endOfParent));
              if (endOfParent) break;
              if (!empty) return Step::Refuse;
            }
          }
        } else {
          return Step::Refuse;
        }
      }
    } else if (Is(local, "rPh")) {
      NoOut none;
      while (true) {
        TAVRIN_XML_STEP(NextChild(q, end, scope, "rPh", local, attrs, count, empty, endOfParent));
        if (endOfParent) break;
        if (!Is(local, "t")) return Step::Refuse;
        if (!empty) TAVRIN_XML_STEP(ReadTextElement(q, end, scope, "t", none));
      }
    } else {
      return Step::Refuse;
    }
  }
}

}  // namespace tavrin::engine
