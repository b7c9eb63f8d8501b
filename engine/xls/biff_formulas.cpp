#include "biff_formulas.h"

#include "engine/formula/reference_text.h"

namespace tavrin::engine::biff {

namespace {

// The names the application gives the built-in defined names, by the one character a NAME record holds.
const char16_t* BuiltInName(char16_t code) {
  static const char16_t* const kNames[] = {
      u"Consolidate_Area", u"Auto_Open",       u"Auto_Close",   u"Extract",         u"Database",
      u"Criteria",         u"Print_Area",      u"Print_Titles", u"Recorder",        u"Data_Form",
      u"Auto_Activate",    u"Auto_Deactivate", u"Sheet_Title",  u"_FilterDatabase",
  };
  return code < std::size(kNames) ? kNames[code] : nullptr;
}

// BIFF8's string of an 8-bit count, a flags byte and the characters, within one record.
bool ShortString(ByteView d, size_t& pos, Text& out) {
  if (pos >= d.size()) return false;
  const uint8_t count = d[pos++];
  if (pos >= d.size()) return false;
  const bool wide = d[pos++] & 0x01;
  const size_t bytes = size_t{count} * (wide ? 2 : 1);
  if (d.size() - pos < bytes) return false;
  for (size_t i = 0; i < count; ++i)
    out += wide ? static_cast<char16_t>(U16(d.data() + pos + 2 * i)) : static_cast<char16_t>(d[pos + i]);
  pos += bytes;
  return true;
}

// A part of a DDE link (Application|Topic!Item), quoted as a sheet name is where it needs it.
void AppendDdePart(TextView part, Text& out) {
  if (!formula::SheetNeedsQuotes(part)) {
    out += part;
    return;
  }
  out += u'\'';
  for (char16_t c : part) {
    if (c == u'\'') out += c;
    out += c;
  }
  out += u'\'';
}

}  // namespace

bool BiffLinks::Handle(const Record& r) {
  const ByteView d = r.data;
  switch (r.type) {
    case kExternSheet:
      if (g_.version == 8 && d.size() >= 2) {
        const size_t count = std::min<size_t>(U16(d.data()), (d.size() - 2) / 6);
        for (size_t i = 0; i < count; ++i) {
          const uint8_t* p = d.data() + 2 + 6 * i;
          xti_.push_back(Xti{U16(p), static_cast<int16_t>(U16(p + 2)), static_cast<int16_t>(U16(p + 4))});
        }
      }
      return true;
    case kSupBook: AddSupbook(d); return true;
    case kExternName:
      if (g_.version == 8 && !supbooks_.empty()) {
        size_t pos = 6;
        Text name;
        ShortString(d, pos, name);
        supbooks_.back().names.push_back(std::move(name));
      }
      return true;
    case kName: AddName(d); return true;
    default: return false;
  }
}

void BiffLinks::AddSupbook(ByteView d) {
  Supbook book;
  if (d.size() >= 4) {
    const uint16_t ctab = U16(d.data()), cch = U16(d.data() + 2);
    if (cch == 0x0401) {
      book.kind = BookKind::Self;
    } else if (cch == 0x3A01) {
      book.kind = BookKind::AddIn;
    } else if (cch >= 1 && cch < 0x0100) {
      size_t pos = 4;
      Text path;
      bool ok = pos < d.size();
      if (ok) {
        const bool wide = d[pos++] & 0x01;
        const size_t bytes = size_t{cch} * (wide ? 2 : 1);
        ok = d.size() - pos >= bytes;
        for (size_t i = 0; ok && i < cch; ++i)
          path += wide ? static_cast<char16_t>(U16(d.data() + pos + 2 * i)) : static_cast<char16_t>(d[pos + i]);
        pos += bytes;
      }
      // A DDE or OLE link names its application and topic, parted by 0x03; a linked workbook its path.
      if (const size_t bar = path.find(u'\x03'); bar != Text::npos && ctab == 0) {
        book.kind = BookKind::Dde;
        book.ddeApplication = path.substr(0, bar);
        book.ddeTopic = path.substr(bar + 1);
        supbooks_.push_back(std::move(book));
        return;
      }
      book.kind = BookKind::External;
      book.externalNumber = ++externalBooks_;
      for (uint16_t i = 0; ok && i < ctab; ++i) {
        Text sheet;
        ok = ReadUnicodeString(d, pos, true, sheet);
        if (ok) book.sheets.push_back(std::move(sheet));
      }
    }
  }
  supbooks_.push_back(std::move(book));
}

void BiffLinks::AddName(ByteView d) {
  Text name;
  nameTabs_.push_back(d.size() >= 10 ? U16(d.data() + 8) : 0);
  if (d.size() >= 14) {
    const uint16_t flags = U16(d.data());
    const uint8_t count = d[3];
    size_t pos = 14;
    bool ok;
    if (g_.version == 8) {
      ok = pos < d.size();
      if (ok) {
        const bool wide = d[pos++] & 0x01;
        const size_t bytes = size_t{count} * (wide ? 2 : 1);
        ok = d.size() - pos >= bytes;
        for (size_t i = 0; ok && i < count; ++i)
          name += wide ? static_cast<char16_t>(U16(d.data() + pos + 2 * i)) : static_cast<char16_t>(d[pos + i]);
      }
    } else {
      ok = d.size() - pos >= count;
      if (ok) g_.codePage.Decode(d.subspan(pos, count), name);
    }
    if (!ok) name.clear();
    if (ok && (flags & 0x0020) && !name.empty()) {
      const char16_t* builtIn = BuiltInName(name[0]);
      name = builtIn ? Text(builtIn) : Text();
    }
  }
  names_.push_back(std::move(name));
}

formula::FormulaLinks::SheetsOf BiffLinks::Sheets(uint32_t index, Text& out) const {
  if (index >= xti_.size() || xti_[index].supbook >= supbooks_.size()) return SheetsOf::Unknown;
  const Xti& x = xti_[index];
  const Supbook& book = supbooks_[x.supbook];
  if (book.kind == BookKind::Self) {
    // -1 and beyond the sheets: a deleted sheet.
    if (x.first < 0 || x.last < 0 || static_cast<size_t>(x.first) >= sheetNames_.size() ||
        static_cast<size_t>(x.last) >= sheetNames_.size())
      return SheetsOf::Deleted;
    formula::AppendSheets(sheetNames_[x.first], sheetNames_[x.last], out);
    return SheetsOf::Named;
  }
  if (book.kind == BookKind::External) {
    if (x.first < 0 || x.last < 0) return SheetsOf::Deleted;
    if (static_cast<size_t>(x.last) >= book.sheets.size() || static_cast<size_t>(x.first) >= book.sheets.size())
      return SheetsOf::Unknown;
    // A linked workbook by its number, as .xlsx files write it: [1]Sheet1!A1.
    const Text number = u"[" + FromUtf8(std::to_string(book.externalNumber)) + u"]";
    formula::AppendSheets(book.sheets[x.first], book.sheets[x.last], out, number);
    return SheetsOf::Named;
  }
  return SheetsOf::Unknown;
}

bool BiffLinks::SheetsByTab(uint16_t first, uint16_t last, Text& out) const {
  if (first >= sheetNames_.size() || last >= sheetNames_.size()) return false;
  formula::AppendSheets(sheetNames_[first], sheetNames_[last], out);
  return true;
}

bool BiffLinks::Name(uint32_t index, Text& out) const {
  if (index < 1 || index > names_.size() || names_[index - 1].empty()) return false;
  out += names_[index - 1];
  return true;
}

bool BiffLinks::ExternalName(uint32_t link, uint32_t index, Text& out) const {
  if (link >= xti_.size() || xti_[link].supbook >= supbooks_.size()) return false;
  const Supbook& book = supbooks_[xti_[link].supbook];
  // The workbook's own names through the link table: its defined names, by their index, a sheet's own name with
  // its sheet as the application shows one named from another sheet (Sheet1!Total).
  if (book.kind == BookKind::Self) {
    const uint16_t tab = index >= 1 && index <= nameTabs_.size() ? nameTabs_[index - 1] : 0;
    if (tab >= 1 && tab <= sheetNames_.size()) formula::AppendSheets(sheetNames_[tab - 1], {}, out);
    return Name(index, out);
  }
  if (index < 1 || index > book.names.size() || book.names[index - 1].empty()) return false;
  if (book.kind == BookKind::External) out += u"[" + FromUtf8(std::to_string(book.externalNumber)) + u"]!";
  // A DDE link's item: Application|Topic!Item.
  if (book.kind == BookKind::Dde) {
    AppendDdePart(book.ddeApplication, out);
    out += u'|';
    AppendDdePart(book.ddeTopic, out);
    out += u'!';
    AppendDdePart(book.names[index - 1], out);
    return true;
  }
  out += book.names[index - 1];
  return true;
}

bool SheetFormulas::ReadBlock(ByteView d, size_t tokensAt, Block& out) {
  if (d.size() < tokensAt) return false;
  out.firstRow = U16(d.data()), out.lastRow = U16(d.data() + 2);
  out.firstColumn = d[4], out.lastColumn = d[5];
  const size_t count = U16(d.data() + tokensAt - 2);
  if (d.size() - tokensAt < count) return false;
  out.tokens = d.subspan(tokensAt, count);
  out.extra = d.subspan(tokensAt + count);
  return true;
}

void SheetFormulas::Formula(const Record& r) {
  const ByteView d = r.data;
  if (d.size() < 22) return;
  const uint16_t row = U16(d.data()), column = U16(d.data() + 2), count = U16(d.data() + 20);
  if (d.size() - 22 < count) return;
  const ByteView tokens = d.subspan(22, count);
  if (const auto exp = formula::ExpTokenOf(tokens, Width())) {
    pending_.push_back(Pending{row, column, static_cast<uint16_t>(exp->row), static_cast<uint16_t>(exp->column)});
    return;
  }
  Put(formula::TokenSource{tokens, d.subspan(22 + count), Width(), row, column, false}, row, column, false);
}

void SheetFormulas::Put(const formula::TokenSource& source, uint16_t row, uint16_t column, bool array) {
  const uint64_t cost = source.tokens.size() + source.extra.size() + 1;
  if (cost > budget_) return;
  budget_ -= cost;
  auto text = formula::DecompileTokens(source, links_);
  if (!text) return;
  if (array) *text = u"{=" + *text + u"}";
  sink_.SetFormula(sheet_, row + 1, column + 1, *text);
}

void SheetFormulas::Shared(const Record& r) {
  Block b;
  if (ReadBlock(r.data, 10, b)) shared_.emplace(std::make_pair(b.firstRow, uint16_t{b.firstColumn}), b);
}

void SheetFormulas::Array(const Record& r) {
  Block b;
  if (ReadBlock(r.data, 14, b)) arrays_.emplace(std::make_pair(b.firstRow, uint16_t{b.firstColumn}), b);
}

void SheetFormulas::Finish() {
  for (const Pending& p : pending_) {
    const auto key = std::make_pair(p.masterRow, p.masterColumn);
    if (const auto a = arrays_.find(key); a != arrays_.end()) {
      const Block& b = a->second;
      Put(formula::TokenSource{b.tokens, b.extra, Width(), p.masterRow, p.masterColumn, false}, p.row, p.column, true);
    } else if (const auto s = shared_.find(key); s != shared_.end()) {
      const Block& b = s->second;
      Put(formula::TokenSource{b.tokens, b.extra, Width(), p.row, p.column, true}, p.row, p.column, false);
    }
  }
  pending_.clear();
}

}  // namespace tavrin::engine::biff
