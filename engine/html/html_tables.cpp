#include "html_tables.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "engine/html/html_text.h"

namespace tavrin::engine {

namespace {

constexpr int64_t kRows = 1048576;
constexpr int64_t kColumns = 16384;
// Browsers clamp the spans to these; a hostile value then costs no more than a real one.
constexpr int64_t kMaxColspan = 1000;
constexpr int64_t kMaxRowspan = 65534;

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }
bool IsNameChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u':' ||
         c == u'_';
}
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool Is(std::u16string_view name, std::initializer_list<std::u16string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsBlock(std::u16string_view name) {
  return Is(name, {u"p",          u"div",     u"li",     u"ul",      u"ol",      u"dl",     u"dt",     u"dd",
                   u"h1",         u"h2",      u"h3",     u"h4",      u"h5",      u"h6",     u"hr",     u"pre",
                   u"blockquote", u"address", u"center", u"section", u"article", u"header", u"footer", u"caption"});
}

// Elements whose content is no text of the page.
bool IsRawText(std::u16string_view name) {
  // "comment" is LibreOffice's element for a cell's note, hidden by its style sheet.
  return Is(name,
            {u"script", u"style", u"title", u"xmp", u"textarea", u"noscript", u"noframes", u"template", u"comment"});
}

// The end of a tag that starts at `at` (just past its name): the index of its '>' or the text's end. Quoted
// attribute values may hold '>'.
size_t TagEnd(TextView page, size_t at) {
  bool afterEquals = false;
  for (size_t i = at; i < page.size(); ++i) {
    const char16_t c = page[i];
    if (c == u'>') return i;
    if (c == u'=') {
      afterEquals = true;
      continue;
    }
    if (afterEquals && (c == u'"' || c == u'\'')) {
      const size_t close = page.find(c, i + 1);
      if (close == TextView::npos) return page.size();
      i = close;
    }
    if (!IsSpace(c)) afterEquals = false;
  }
  return page.size();
}

// The value of attribute `name` (lower case) in page[from, to), or an empty view; *found says whether it is there.
TextView Attribute(TextView page, size_t from, size_t to, std::u16string_view name, bool* found = nullptr) {
  if (found) *found = false;
  size_t i = from;
  while (i < to) {
    while (i < to && (IsSpace(page[i]) || page[i] == u'/')) ++i;
    const size_t nameAt = i;
    while (i < to && !IsSpace(page[i]) && page[i] != u'=' && page[i] != u'/') ++i;
    const size_t nameEnd = i;
    if (nameEnd == nameAt) {
      ++i;
      continue;
    }
    while (i < to && IsSpace(page[i])) ++i;
    TextView value;
    if (i < to && page[i] == u'=') {
      ++i;
      while (i < to && IsSpace(page[i])) ++i;
      if (i < to && (page[i] == u'"' || page[i] == u'\'')) {
        const char16_t q = page[i++];
        const size_t valueAt = i;
        while (i < to && page[i] != q) ++i;
        value = page.substr(valueAt, i - valueAt);
        if (i < to) ++i;
      } else {
        const size_t valueAt = i;
        while (i < to && !IsSpace(page[i])) ++i;
        value = page.substr(valueAt, i - valueAt);
      }
    }
    if (nameEnd - nameAt == name.size()) {
      bool same = true;
      for (size_t k = 0; k < name.size() && same; ++k) same = Lower(page[nameAt + k]) == name[k];
      if (same) {
        if (found) *found = true;
        return value;
      }
    }
  }
  return {};
}

bool HasAttribute(TextView page, size_t from, size_t to, std::u16string_view name) {
  bool found = false;
  Attribute(page, from, to, name, &found);
  return found;
}

// A span attribute as browsers read it: leading digits; absent, zero or unreadable means 1.
int64_t Span(TextView value, int64_t max) {
  size_t i = 0;
  while (i < value.size() && IsSpace(value[i])) ++i;
  int64_t n = 0;
  bool any = false;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
    any = true;
    n = std::min<int64_t>(n * 10 + (value[i] - u'0'), max);
  }
  return any && n >= 1 ? n : 1;
}

// A cell's text as a number when it is written as one plainly: an optional minus, no leading zeros, no grouping,
// at most 15 significant digits (more would lose digits of what is likely a code), an optional exponent. Other
// texts ("007", "1,234", "12%") stay text as the page shows them.
bool PlainNumber(TextView t, double& out) {
  if (t.empty() || t.size() > 64) return false;
  char buf[65];
  size_t i = 0, sig = 0;
  bool leading = true;
  if (t[i] == u'-') ++i;
  const size_t intAt = i;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
    if (t[i] != u'0') leading = false;
    if (!leading) ++sig;
    ++i;
  }
  if (i == intAt || (i - intAt > 1 && t[intAt] == u'0')) return false;
  if (i < t.size() && t[i] == u'.') {
    const size_t fracAt = ++i;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') {
      if (t[i] != u'0') leading = false;
      if (!leading) ++sig;
      ++i;
    }
    if (i == fracAt) return false;
  }
  if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) ++i;
    const size_t expAt = i;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') ++i;
    if (i == expAt) return false;
  }
  if (i != t.size() || sig > 15) return false;
  for (size_t k = 0; k < t.size(); ++k) buf[k] = static_cast<char>(t[k]);
  auto [end, ec] = std::from_chars(buf, buf + t.size(), out);
  return ec == std::errc() && end == buf + t.size();
}

}  // namespace

HtmlTables::HtmlTables(BookSink& sink, const Limits& limits) : sink_(sink), limits_(limits) {}

void HtmlTables::Read(TextView page) {
  tavrin::Text ref;
  size_t i = 0;
  while (i < page.size()) {
    const char16_t c = page[i];
    if (c != u'<') {
      if (c == u'&') {
        ref.clear();
        if (const size_t n = AppendCharacterReference(page, i, ref)) {
          for (char16_t r : ref) AppendChar(r);
          i += n;
          continue;
        }
      }
      AppendChar(c);
      ++i;
      continue;
    }
    // Markup.
    if (page.substr(i, 4) == u"<!--") {
      const size_t close = page.find(u"-->", i + 4);
      const size_t stop = close == TextView::npos ? page.size() : close;
      CollectSheetNames(page.substr(i + 4, stop - (i + 4)));
      i = close == TextView::npos ? page.size() : close + 3;
      continue;
    }
    if (i + 1 < page.size() && (page[i + 1] == u'!' || page[i + 1] == u'?')) {
      const size_t close = page.find(u'>', i + 2);
      i = close == TextView::npos ? page.size() : close + 1;
      continue;
    }
    const bool end = i + 1 < page.size() && page[i + 1] == u'/';
    const size_t nameAt = i + (end ? 2 : 1);
    size_t nameEnd = nameAt;
    while (nameEnd < page.size() && IsNameChar(page[nameEnd])) ++nameEnd;
    if (nameEnd == nameAt ||
        !((page[nameAt] >= u'a' && page[nameAt] <= u'z') || (page[nameAt] >= u'A' && page[nameAt] <= u'Z'))) {
      AppendChar(c);  // a '<' that opens no tag is text
      ++i;
      continue;
    }
    char16_t lowered[16];
    const size_t nameLength = std::min<size_t>(nameEnd - nameAt, 16);
    for (size_t k = 0; k < nameLength; ++k) lowered[k] = Lower(page[nameAt + k]);
    // A name longer than any element here is cut; it then matches none of them.
    std::u16string_view name(lowered, nameEnd - nameAt > 16 ? 0 : nameLength);
    // A namespace prefix (<html:td>) is dropped.
    if (const size_t colon = name.rfind(u':'); colon != std::u16string_view::npos) name.remove_prefix(colon + 1);
    const size_t tagEnd = TagEnd(page, nameEnd);
    if (end) {
      EndTag(name);
    } else {
      StartTag(name, page, nameEnd, tagEnd);
      if (IsRawText(name) && (tagEnd == page.size() || page[tagEnd - 1] != u'/')) {
        // Skip to the matching end tag, compared without case.
        size_t at = tagEnd;
        for (;;) {
          at = page.find(u"</", at);
          if (at == TextView::npos) {
            at = page.size();
            break;
          }
          bool same = at + 2 + name.size() <= page.size();
          for (size_t k = 0; k < name.size() && same; ++k) same = Lower(page[at + 2 + k]) == name[k];
          if (same) break;
          at += 2;
        }
        i = at == page.size() ? at : TagEnd(page, at + 2);
        i = i < page.size() ? i + 1 : i;
        continue;
      }
    }
    i = tagEnd < page.size() ? tagEnd + 1 : tagEnd;
  }
  if (cellOpen_) EndCell();
}

// The application's own HTML export names its worksheets in a conditional comment for itself:
// <!--[if gte mso 9]><xml><x:ExcelWorkbook><x:ExcelWorksheets><x:ExcelWorksheet><x:Name>売上</x:Name>...
// Those names are kept for the tables in their order; pages of other writers have none and get "Sheet1", ...
void HtmlTables::CollectSheetNames(TextView comment) {
  constexpr std::u16string_view kOpen = u"<x:Name>";
  constexpr std::u16string_view kClose = u"</x:Name>";
  if (comment.find(u"x:ExcelWorksheet") == TextView::npos) return;
  size_t at = 0;
  while ((at = comment.find(kOpen, at)) != TextView::npos && sheetNames_.size() < 4096) {
    at += kOpen.size();
    const size_t end = comment.find(kClose, at);
    if (end == TextView::npos) break;
    tavrin::Text name;
    for (size_t k = at; k < end; ++k) {
      if (comment[k] == u'&') {
        if (const size_t n = AppendCharacterReference(comment.substr(0, end), k, name)) {
          k += n - 1;
          continue;
        }
      }
      name.push_back(comment[k]);
    }
    sheetNames_.push_back(std::move(name));
    at = end + kClose.size();
  }
}

void HtmlTables::StartTag(std::u16string_view name, TextView page, size_t attrsAt, size_t attrsEnd) {
  if (name == u"table") {
    if (tableDepth_ > 0 && cellOpen_) {
      ++tableDepth_;  // a table in a cell: its text joins the cell
      BlockBreak();
      return;
    }
    // A table where a cell is expected ends the current one, as browsers do.
    if (cellOpen_) EndCell();
    ++tables_;
    tableDepth_ = 1;
    const size_t index = static_cast<size_t>(tables_ - 1);
    sheet_ = sink_.AddSheet(index < sheetNames_.size() && !sheetNames_[index].empty()
                                ? sheetNames_[index]
                                : FromUtf8("Sheet" + std::to_string(tables_)),
                            SheetKind::Worksheet);
    row_ = 0;
    rowOpen_ = false;
    busyUntil_.clear();
    return;
  }
  if (tableDepth_ == 0) return;
  const bool nested = cellOpen_ && tableDepth_ > cellTableDepth_;
  if (name == u"tr") {
    if (nested)
      BlockBreak();
    else
      StartRow();
  } else if (name == u"td" || name == u"th") {
    if (nested)
      pendingSpace_ = true;
    else
      StartCell(page, attrsAt, attrsEnd);
  } else if (name == u"br") {
    if (cellOpen_) {
      text_.push_back(u'\n');
      pendingSpace_ = pendingBreak_ = false;
    }
  } else if (IsBlock(name)) {
    BlockBreak();
  }
}

void HtmlTables::EndTag(std::u16string_view name) {
  if (tableDepth_ == 0) return;
  const bool nested = cellOpen_ && tableDepth_ > cellTableDepth_;
  if (name == u"table") {
    if (nested) {
      --tableDepth_;
      BlockBreak();
      return;
    }
    if (cellOpen_) EndCell();
    tableDepth_ = 0;
    rowOpen_ = false;
  } else if (name == u"td" || name == u"th") {
    if (!nested && cellOpen_) EndCell();
  } else if (name == u"tr" || name == u"tbody" || name == u"thead" || name == u"tfoot") {
    if (nested) {
      BlockBreak();
    } else {
      if (cellOpen_) EndCell();
      rowOpen_ = false;
    }
  } else if (name == u"br") {
    if (cellOpen_) {  // browsers read </br> as <br>
      text_.push_back(u'\n');
      pendingSpace_ = pendingBreak_ = false;
    }
  } else if (IsBlock(name)) {
    BlockBreak();
  }
}

void HtmlTables::AppendChar(char16_t c) {
  if (!cellOpen_) return;
  if (IsSpace(c)) {
    pendingSpace_ = true;
    return;
  }
  if (!text_.empty()) {
    if (pendingBreak_) {
      if (text_.back() != u'\n') text_.push_back(u'\n');
    } else if (pendingSpace_ && text_.back() != u'\n') {
      text_.push_back(u' ');
    }
  }
  pendingSpace_ = pendingBreak_ = false;
  text_.push_back(c);
}

void HtmlTables::BlockBreak() {
  if (cellOpen_) pendingBreak_ = true;
}

void HtmlTables::StartRow() {
  if (cellOpen_) EndCell();
  ++row_;
  rowOpen_ = true;
  column_ = 1;
}

void HtmlTables::StartCell(TextView page, size_t attrsAt, size_t attrsEnd) {
  if (cellOpen_) EndCell();
  if (!rowOpen_) StartRow();
  const int64_t colspan = Span(Attribute(page, attrsAt, attrsEnd, u"colspan"), kMaxColspan);
  const int64_t rowspan = Span(Attribute(page, attrsAt, attrsEnd, u"rowspan"), kMaxRowspan);
  int64_t c = column_;
  while (c - 1 < static_cast<int64_t>(busyUntil_.size()) && busyUntil_[c - 1] >= row_) ++c;
  cellRow_ = row_;
  cellColumn_ = c;
  column_ = c + colspan;
  if (rowspan > 1 && c <= kColumns) {
    const int64_t last = std::min(c + colspan - 1, kColumns);
    if (static_cast<int64_t>(busyUntil_.size()) < last) busyUntil_.resize(static_cast<size_t>(last), 0);
    for (int64_t k = c; k <= last; ++k) busyUntil_[k - 1] = std::max(busyUntil_[k - 1], row_ + rowspan - 1);
  }
  // The application's export marks a cell's type: x:num="1234.5" holds the number behind formatted text,
  // x:str keeps a text that would read as a number.
  cellNumberGiven_ = false;
  cellText_ = false;
  if (const TextView num = Attribute(page, attrsAt, attrsEnd, u"x:num"); !num.empty())
    cellNumberGiven_ = PlainNumber(num, cellNumber_);
  else if (HasAttribute(page, attrsAt, attrsEnd, u"x:str"))
    cellText_ = true;
  cellOpen_ = true;
  cellTableDepth_ = tableDepth_;
  text_.clear();
  pendingSpace_ = pendingBreak_ = false;
}

void HtmlTables::EndCell() {
  cellOpen_ = false;
  tableDepth_ = std::min(tableDepth_, cellTableDepth_);  // tables left open inside the cell end with it
  while (!text_.empty() && text_.back() == u'\n') text_.pop_back();
  if (text_.empty() || cellRow_ > kRows || cellColumn_ > kColumns) return;
  if (++cellsWritten_ > limits_.maxCells)
    throw ReadError(CountPassed("too many cells", limits_.maxCells), ReadFailure::TooLarge);
  const auto r = static_cast<int32_t>(cellRow_);
  const auto c = static_cast<int32_t>(cellColumn_);
  double number = 0;
  if (cellNumberGiven_)
    sink_.SetNumber(sheet_, r, c, cellNumber_, false);
  else if (!cellText_ && PlainNumber(text_, number))
    sink_.SetNumber(sheet_, r, c, number, false);
  else
    sink_.SetText(sheet_, r, c, text_);
}

}  // namespace tavrin::engine
