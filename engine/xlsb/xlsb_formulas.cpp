#include "xlsb_formulas.h"

#include <algorithm>
#include <map>
#include <string>

#include "engine/formula/reference_text.h"
#include "record_body.h"

namespace tavrin::engine {

namespace {

constexpr uint32_t kName = 0x0027;        // BrtName
constexpr uint32_t kSupBookSrc = 0x0163;  // BrtSupBookSrc: a linked workbook, by its relationship
constexpr uint32_t kSupSelf = 0x0165;     // BrtSupSelf
constexpr uint32_t kSupSame = 0x0166;     // BrtSupSame
constexpr uint32_t kSupTabs = 0x0167;     // BrtSupTabs
constexpr uint32_t kBeginSupBook = 0x0168;
constexpr uint32_t kExternSheet = 0x016A;
constexpr uint32_t kArrFmla = 0x01AA;
constexpr uint32_t kShrFmla = 0x01AB;

Text Numbered(int32_t n) { return u"[" + FromUtf8(std::to_string(n)) + u"]"; }

// A formula as BIFF12 stores it: the count and bytes of its tokens, then the count and bytes of their extra data.
bool ParsedFormula(RecordBody& r, ByteView& tokens, ByteView& extra) {
  const uint32_t count = r.U32();
  if (count > r.Left()) return false;
  tokens = r.Take(count);
  const uint32_t more = r.U32();
  if (more > r.Left()) return false;
  extra = r.Take(more);
  return true;
}

}  // namespace

bool XlsbLinks::Wants(uint32_t type) {
  return type == kName || type == kSupBookSrc || type == kSupSelf || type == kSupSame || type == kSupTabs ||
         type == kBeginSupBook || type == kExternSheet;
}

bool XlsbLinks::OnRecord(uint32_t type, ByteView body) {
  if (!Wants(type)) return false;
  try {
    RecordBody r(body);
    switch (type) {
      case kSupSelf:
      case kSupSame: supbooks_.push_back(Supbook{BookKind::Self, 0, {}}); break;
      case kSupBookSrc: supbooks_.push_back(Supbook{BookKind::External, ++externalBooks_, {}}); break;
      case kBeginSupBook: {
        const uint16_t kind = r.U16();
        Supbook book;
        if (kind == 0) book = Supbook{BookKind::External, ++externalBooks_, {}};
        supbooks_.push_back(std::move(book));
        break;
      }
      case kSupTabs: {
        if (supbooks_.empty()) break;
        const uint32_t count = r.U32();
        for (uint32_t i = 0; i < count && r.Left() >= 4; ++i) {
          Text name;
          r.WideString(name);
          supbooks_.back().sheets.push_back(std::move(name));
        }
        break;
      }
      case kExternSheet: {
        const uint32_t count = std::min<uint32_t>(r.U32(), static_cast<uint32_t>(r.Left() / 12));
        for (uint32_t i = 0; i < count; ++i) {
          Xti x;
          x.supbook = r.U32();
          x.first = static_cast<int32_t>(r.U32());
          x.last = static_cast<int32_t>(r.U32());
          xti_.push_back(x);
        }
        break;
      }
      case kName: {
        r.Skip(5);  // flags, chKey
        nameTabs_.push_back(r.U32());
        Text name;
        r.WideString(name);
        // Built-in names come spelled with their prefix, which the application does not show.
        if (name.starts_with(u"_xlnm.")) name.erase(0, 6);
        names_.push_back(std::move(name));
        break;
      }
      default: break;
    }
  } catch (const ReadError&) {
    // The index of the names after it stays right.
    if (type == kName) {
      names_.emplace_back();
      nameTabs_.resize(names_.size(), 0xFFFFFFFF);
    }
  }
  return true;
}

formula::FormulaLinks::SheetsOf XlsbLinks::Sheets(uint32_t index, Text& out) const {
  if (index >= xti_.size() || xti_[index].supbook >= supbooks_.size()) return SheetsOf::Unknown;
  const Xti& x = xti_[index];
  const Supbook& book = supbooks_[x.supbook];
  if (x.first < 0 || x.last < 0) return book.kind == BookKind::Other ? SheetsOf::Unknown : SheetsOf::Deleted;
  const auto first = static_cast<size_t>(x.first), last = static_cast<size_t>(x.last);
  if (book.kind == BookKind::Self) {
    if (first >= sheetNames_.size() || last >= sheetNames_.size()) return SheetsOf::Deleted;
    formula::AppendSheets(sheetNames_[first], sheetNames_[last], out);
    return SheetsOf::Named;
  }
  // A linked workbook whose sheet names the workbook part holds; those kept in the link's own part are not read.
  if (book.kind == BookKind::External && last < book.sheets.size() && first < book.sheets.size()) {
    formula::AppendSheets(book.sheets[first], book.sheets[last], out, Numbered(book.externalNumber));
    return SheetsOf::Named;
  }
  return SheetsOf::Unknown;
}

bool XlsbLinks::Name(uint32_t index, Text& out) const {
  if (index < 1 || index > names_.size() || names_[index - 1].empty()) return false;
  out += names_[index - 1];
  return true;
}

bool XlsbLinks::ExternalName(uint32_t link, uint32_t index, Text& out) const {
  // Names of the workbook itself through the link table: the defined names, by their index, a sheet's own name with
  // its sheet as the application shows one named from another sheet (Sheet1!Total).
  if (link >= xti_.size() || xti_[link].supbook >= supbooks_.size() ||
      supbooks_[xti_[link].supbook].kind != BookKind::Self)
    return false;
  const uint32_t tab = index >= 1 && index <= nameTabs_.size() ? nameTabs_[index - 1] : 0xFFFFFFFF;
  if (tab < sheetNames_.size()) formula::AppendSheets(sheetNames_[tab], {}, out);
  return Name(index, out);
}

bool XlsbSheetFormulas::Wants(uint32_t type) { return type == kShrFmla || type == kArrFmla; }

void XlsbSheetFormulas::Cell(RecordBody& r, int32_t row, int32_t column) {
  r.Skip(2);  // grbitFlags
  ByteView tokens, extra;
  if (!ParsedFormula(r, tokens, extra)) return;
  if (const auto exp = formula::ExpTokenOf(tokens, formula::TokenWidth::Biff12)) {
    if (pending_.size() < (uint64_t{1} << 24)) pending_.push_back(Pending{row, column, exp->row});
    return;
  }
  Put(tokens, extra, row, column, false, false, row, column);
}

void XlsbSheetFormulas::Block(uint32_t type, ByteView body) {
  try {
    RecordBody r(body);
    Group g;
    g.firstRow = static_cast<int32_t>(r.U32());
    g.lastRow = static_cast<int32_t>(r.U32());
    g.firstColumn = static_cast<int32_t>(r.U32());
    g.lastColumn = static_cast<int32_t>(r.U32());
    g.array = type == kArrFmla;
    if (g.array) r.Skip(1);
    ByteView tokens, extra;
    if (!ParsedFormula(r, tokens, extra)) return;
    g.tokens.assign(tokens.begin(), tokens.end());
    g.extra.assign(extra.begin(), extra.end());
    groups_.push_back(std::move(g));
  } catch (const ReadError&) {
    // A damaged group leaves its cells showing their values.
  }
}

void XlsbSheetFormulas::Put(ByteView tokens, ByteView extra, int32_t row, int32_t column, bool shared, bool array,
                            int32_t atRow, int32_t atColumn) {
  if (!links_.Spend(tokens.size() + extra.size() + 1)) return;
  auto text = formula::DecompileTokens(
      formula::TokenSource{tokens, extra, formula::TokenWidth::Biff12, row, column, shared}, links_);
  if (!text) return;
  if (array) *text = u"{=" + *text + u"}";
  sink_.SetFormula(sheet_, atRow + 1, atColumn + 1, *text);
}

void XlsbSheetFormulas::Finish() {
  std::multimap<int32_t, size_t> byFirstRow;
  for (size_t i = 0; i < groups_.size(); ++i) byFirstRow.emplace(groups_[i].firstRow, i);
  for (const Pending& p : pending_) {
    // The group whose first row the cell names and whose range holds the cell.
    const auto [from, to] = byFirstRow.equal_range(p.masterRow);
    for (auto it = from; it != to; ++it) {
      const Group& g = groups_[it->second];
      if (p.row < g.firstRow || p.row > g.lastRow || p.column < g.firstColumn || p.column > g.lastColumn) continue;
      // An array formula's text is its first cell's for every cell; a shared one's references move to the cell.
      if (g.array)
        Put(g.tokens, g.extra, g.firstRow, g.firstColumn, false, true, p.row, p.column);
      else
        Put(g.tokens, g.extra, p.row, p.column, true, false, p.row, p.column);
      break;
    }
  }
  pending_.clear();
}

}  // namespace tavrin::engine
