/*
 * Turns a formula stored as binary tokens in postfix order into its A1 text, for three token
 * layouts (Biff5, BIFF8 and Biff12). Operand tokens push a piece of text on a stack, and operator
 * and function tokens pop their operands and push the joined text, so a well-formed stream ends
 * with one piece: the formula. Two readers advance side by side, one over the tokens and one over
 * the extra data that array constants and cached areas draw from, so each token must consume
 * exactly its own bytes in both. Blank tokens produce no text themselves but fill pending strings
 * that later tokens take. Sheet names, defined names and Biff5 characters come from the caller's
 * FormulaLinks. An unknown token, a short read or a missing operand gives up on the whole formula
 * rather than returning part of it.
 */
#include "ptg_text.h"

#include <utility>
#include <vector>

#include "function_table.h"
#include "reference_text.h"

namespace tavrin::engine::formula {

namespace {

// The application's longest formula; past it the tokens are not the application's and the cell shows its value.
constexpr size_t kMaxChars = 8192;
// Bounds the stack of pending operands, since a stream of nothing but operand tokens would
// otherwise add a piece for every one.
constexpr size_t kMaxDepth = 1024;

// Operator precedence, loosest first: an operand binding looser than its operator is put in parentheses (the
// application's own tokens carry ptgParen wherever the text had them, so this matters only for other writers).
enum Precedence : uint8_t {
  kCompare = 1,
  kConcat,
  kAdd,
  kMultiply,
  kPower,
  kPercent,
  // Above kPower because a leading minus binds tighter than "^" in this grammar: the tokens 2,
  // ptgUminus, 2, ptgPower come out as -2^2, with no parentheses round the -2.
  kUnary,
  kUnion,
  kIntersect,
  kRange,
  // References, constants, calls and parenthesised text. It is above every operator, so Binary
  // never wraps such a piece on either side.
  kAtom,
};

// An operand on the stack: its finished text, and the precedence of its outermost operator, which
// is all a later operator needs to decide on parentheses.
struct Piece {
  Text text;
  uint8_t precedence = kAtom;
};

// Bounded little-endian reads; every read past the end fails the whole decompile.
class Reader {
 public:
  explicit Reader(ByteView bytes) : bytes_(bytes) {}
  // pos_ never passes the end, because every advance is checked here first, so the subtraction
  // cannot wrap. Comparing the remainder with n also avoids the overflow that pos_ + n could have.
  bool Has(size_t n) const { return bytes_.size() - pos_ >= n; }
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  bool Skip(size_t n) {
    if (!Has(n)) return false;
    pos_ += n;
    return true;
  }
  bool U8(uint8_t& v) {
    if (!Has(1)) return false;
    v = bytes_[pos_++];
    return true;
  }
  bool U16(uint16_t& v) {
    if (!Has(2)) return false;
    // The qualifier is needed: inside the class, plain U16 would find this member instead of the
    // free function that reads from a pointer.
    v = tavrin::U16(bytes_.data() + pos_);
    pos_ += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (!Has(4)) return false;
    v = tavrin::U32(bytes_.data() + pos_);
    pos_ += 4;
    return true;
  }
  bool F64(double& v) {
    if (!Has(8)) return false;
    v = tavrin::F64(bytes_.data() + pos_);
    pos_ += 8;
    return true;
  }
  bool Bytes(size_t n, ByteView& out) {
    if (!Has(n)) return false;
    out = bytes_.subspan(pos_, n);
    pos_ += n;
    return true;
  }
  // BIFF8's characters after a count: a flags byte, then one byte (Latin-1) or two each.
  bool Chars8(size_t count, Text& out) {
    uint8_t flags;
    if (!U8(flags)) return false;
    const size_t width = (flags & 0x01) ? 2 : 1;
    // The count is compared with the buffer size first so that count * width cannot overflow
    // before Has sees it.
    if (count > bytes_.size() || !Has(count * width)) return false;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = bytes_.data() + pos_ + i * width;
      out += width == 2 ? static_cast<char16_t>(tavrin::U16(p)) : static_cast<char16_t>(*p);
    }
    pos_ += count * width;
    return true;
  }
  bool Chars16(size_t count, Text& out) {
    if (count > bytes_.size() || !Has(count * 2)) return false;
    for (size_t i = 0; i < count; ++i) out += static_cast<char16_t>(tavrin::U16(bytes_.data() + pos_ + 2 * i));
    pos_ += count * 2;
    return true;
  }

 private:
  ByteView bytes_;
  size_t pos_ = 0;
};

// Runs one token stream to its text and is used once. It keeps references to the source and the
// links, so both must outlive it.
class Decompiler {
 public:
  Decompiler(const TokenSource& s, const FormulaLinks& links)
      : s_(s),
        links_(links),
        in_(s.tokens),
        extra_(s.extra),
        grid_(s.width == TokenWidth::Biff12 ? Grid{1048576, 16384} : Grid{65536, 256}) {}

  // Executes tokens until the stream ends. Exactly one piece must remain: an empty stream leaves
  // none, and two operands without an operator leave two, and both give nothing.
  std::optional<Text> Run() {
    while (!in_.AtEnd()) {
      uint8_t ptg;
      if (!in_.U8(ptg) || !Token(ptg)) return std::nullopt;
      // Looking at the top piece is enough for the length limit, because a token builds its text
      // only there and the pieces below were checked when they were on top.
      if (stack_.size() > kMaxDepth || (!stack_.empty() && stack_.back().text.size() > kMaxChars)) return std::nullopt;
    }
    if (stack_.size() != 1) return std::nullopt;
    return std::move(stack_.back().text);
  }

 private:
  bool Biff5() const { return s_.width == TokenWidth::Biff5; }
  bool Biff12() const { return s_.width == TokenWidth::Biff12; }

  // Empties the pending blanks as it returns them, so a run of blanks is written once, by the
  // first token that asks.
  Text TakeSpaces() { return std::exchange(spaces_, Text()); }

  void Push(Text text, uint8_t precedence = kAtom) { stack_.push_back(Piece{std::move(text), precedence}); }

  bool Pop(Piece& out) {
    if (stack_.empty()) return false;
    out = std::move(stack_.back());
    stack_.pop_back();
    return true;
  }

  // The rvalue reference moves nothing by itself. Callers can therefore read the piece's
  // precedence in the same call that passes std::move of it.
  static Text Wrapped(Piece&& p, bool wrap) {
    if (!wrap) return std::move(p.text);
    return u"(" + p.text + u")";
  }

  // Pops the right operand first, since it was pushed last. An equal precedence is wrapped on the
  // right only, because operators group to the left: 1, 2, 3, -, - gives 1-(2-3), while 1, 2, -,
  // 3, - gives 1-2-3. Pending blanks go before the operator.
  bool Binary(const char16_t* op, uint8_t precedence) {
    Piece right, left;
    if (!Pop(right) || !Pop(left)) return false;
    Text text = Wrapped(std::move(left), left.precedence < precedence);
    text += TakeSpaces();
    text += op;
    text += Wrapped(std::move(right), right.precedence <= precedence);
    Push(std::move(text), precedence);
    return true;
  }

  // Handles one token whose leading byte has been read. On success the readers stand just past its
  // data; false ends the run.
  bool Token(uint8_t ptg) {
    if (ptg >= 0x03 && ptg <= 0x11) return Operator(ptg);
    switch (ptg) {
      case 0x12:
      case 0x13: {  // ptgUplus, ptgUminus
        Piece p;
        if (!Pop(p)) return false;
        Text text = TakeSpaces() + (ptg == 0x12 ? u"+" : u"-");
        text += Wrapped(std::move(p), p.precedence < kUnary);
        Push(std::move(text), kUnary);
        return true;
      }
      case 0x14: {  // ptgPercent
        Piece p;
        if (!Pop(p)) return false;
        Text text = Wrapped(std::move(p), p.precedence < kPercent);
        text += TakeSpaces() + u"%";
        Push(std::move(text), kPercent);
        return true;
      }
      case 0x15: {  // ptgParen
        Piece p;
        if (!Pop(p)) return false;
        // The result is pushed as kAtom, so an operator that would have wrapped the bare operand
        // adds no second pair: 1, 2, +, ptgParen, 3, * gives (1+2)*3.
        Push(std::exchange(spacesOpen_, Text()) + u"(" + p.text + std::exchange(spacesClose_, Text()) + u")");
        return true;
      }
      // An omitted argument is still pushed, as a piece with no text beyond its blanks. Function
      // counts pieces, and the empty one leaves two commas side by side.
      case 0x16: Push(TakeSpaces()); return true;  // ptgMissArg
      case 0x17: return String();
      case 0x19: return Attribute();
      case 0x1C: {
        uint8_t code;
        Text text = TakeSpaces();
        if (!in_.U8(code) || !AppendError(code, text)) return false;
        Push(std::move(text));
        return true;
      }
      case 0x1D: {
        uint8_t b;
        if (!in_.U8(b)) return false;
        Push(TakeSpaces() + (b ? u"TRUE" : u"FALSE"));
        return true;
      }
      case 0x1E: {
        uint16_t v;
        if (!in_.U16(v)) return false;
        Text text = TakeSpaces();
        AppendNumber(v, text);
        Push(std::move(text));
        return true;
      }
      case 0x1F: {
        double v;
        if (!in_.F64(v)) return false;
        Text text = TakeSpaces();
        AppendNumber(v, text);
        Push(std::move(text));
        return true;
      }
      default: break;
    }
    if (ptg < 0x20 || ptg > 0x7F) return false;  // ptgExp and ptgTbl stand alone; 0x18 is the tables' extension
    // Operand tokens come in three classes, at 0x20, 0x40 and 0x60, that differ in the kind of
    // value wanted and not in the text. Folding them onto the first lets Operand handle each token
    // once: 0x44 and 0x64 both become 0x24.
    return Operand(static_cast<uint8_t>((ptg & 0x1F) | 0x20));
  }

  bool Operator(uint8_t ptg) {
    switch (ptg) {
      case 0x03: return Binary(u"+", kAdd);
      case 0x04: return Binary(u"-", kAdd);
      case 0x05: return Binary(u"*", kMultiply);
      case 0x06: return Binary(u"/", kMultiply);
      case 0x07: return Binary(u"^", kPower);
      case 0x08: return Binary(u"&", kConcat);
      case 0x09: return Binary(u"<", kCompare);
      case 0x0A: return Binary(u"<=", kCompare);
      case 0x0B: return Binary(u"=", kCompare);
      case 0x0C: return Binary(u">=", kCompare);
      case 0x0D: return Binary(u">", kCompare);
      case 0x0E: return Binary(u"<>", kCompare);
      case 0x0F: return Binary(u" ", kIntersect);
      case 0x10: return Binary(u",", kUnion);
      case 0x11: return Binary(u":", kRange);
      default: return false;
    }
  }

  // Reads a string constant. The count is two bytes in Biff12 and one byte otherwise; Biff5's
  // bytes need the links to decode them, while BIFF8's carry their own width flag.
  bool String() {
    Text text = TakeSpaces();
    Text value;
    if (Biff12()) {
      uint16_t count;
      if (!in_.U16(count) || !in_.Chars16(count, value)) return false;
    } else {
      uint8_t count;
      if (!in_.U8(count)) return false;
      if (Biff5()) {
        ByteView bytes;
        if (!in_.Bytes(count, bytes)) return false;
        links_.Decode(bytes, value);
      } else if (!in_.Chars8(count, value)) {
        return false;
      }
    }
    AppendQuoted(value, text);
    Push(std::move(text));
    return true;
  }

  bool Attribute() {
    uint8_t type;
    uint16_t data;
    if (!in_.U8(type) || !in_.U16(data)) return false;
    // The table has data + 1 two-byte entries, so data = 3 skips 8 bytes. Left in place, they
    // would be read as tokens.
    if (type & 0x04) return in_.Skip((size_t{data} + 1) * 2);  // attrChoose: the jump table of CHOOSE
    if (type & 0x10) {                                         // attrSum: SUM of one argument
      Piece p;
      if (!Pop(p)) return false;
      Push(TakeSpaces() + u"SUM(" + p.text + u")");
      return true;
    }
    if (type & 0x40) {  // attrSpace (0x41 as well): what kind of blank, how many, and where
      // The low byte is the kind and the high byte the count: 0x0300 is three spaces before the
      // next token, 0x0201 two line breaks. Odd kinds are line breaks, and each pair of kinds has
      // its own pending string. The strings are appended to, so several blank tokens in a row add
      // up.
      const uint8_t kind = data & 0xFF, count = data >> 8;
      const Text blanks(count, (kind & 1) ? u'\n' : u' ');
      if (kind <= 1) spaces_ += blanks;
      if (kind == 2 || kind == 3) spacesOpen_ += blanks;
      if (kind == 4 || kind == 5) spacesClose_ += blanks;
      return true;
    }
    return true;  // attrVolatile, attrIf, attrGoto, attrBaxcel: nothing of the text
  }

  // The reference fields: a row and a column with the two relative flags.
  bool CellField(CellRef& c, bool offsets) {
    uint32_t row;
    uint16_t col;
    if (Biff12()) {
      if (!in_.U32(row) || !in_.U16(col)) return false;
    } else if (Biff5()) {
      uint16_t r;
      uint8_t c8;
      if (!in_.U16(r) || !in_.U8(c8)) return false;
      row = r & 0x3FFF;
      // Biff5 keeps the relative flags in the top two bits of the row. Moving them onto the column
      // gives Resolve the same layout for all widths: a row field of 0xC004 with column byte 2
      // becomes row 4 and column 0xC002.
      col = static_cast<uint16_t>(c8 | (r & 0xC000));
    } else {
      uint16_t r;
      if (!in_.U16(r) || !in_.U16(col)) return false;
      row = r;
    }
    return Resolve(row, col, offsets, c);
  }

  // An area stores both rows and then both columns, not two cells one after the other, so it
  // cannot be read with two calls of CellField.
  bool AreaFields(CellRef& a, CellRef& b, bool offsets) {
    uint32_t r1, r2;
    uint16_t c1, c2;
    if (Biff12()) {
      if (!in_.U32(r1) || !in_.U32(r2) || !in_.U16(c1) || !in_.U16(c2)) return false;
    } else if (Biff5()) {
      uint16_t x1, x2;
      uint8_t y1, y2;
      if (!in_.U16(x1) || !in_.U16(x2) || !in_.U8(y1) || !in_.U8(y2)) return false;
      r1 = x1 & 0x3FFF, r2 = x2 & 0x3FFF;
      c1 = static_cast<uint16_t>(y1 | (x1 & 0xC000)), c2 = static_cast<uint16_t>(y2 | (x2 & 0xC000));
    } else {
      uint16_t x1, x2;
      if (!in_.U16(x1) || !in_.U16(x2) || !in_.U16(c1) || !in_.U16(c2)) return false;
      r1 = x1, r2 = x2;
    }
    return Resolve(r1, c1, offsets, a) && Resolve(r2, c2, offsets, b);
  }

  // The flags and, in a shared formula, the offsets from the cell, wrapped round the grid as the application does.
  bool Resolve(uint32_t row, uint16_t col, bool offsets, CellRef& c) const {
    c.columnRelative = (col & 0x4000) != 0;
    c.rowRelative = (col & 0x8000) != 0;
    int64_t r = row, k = col & 0x3FFF;
    // Before Biff12 a column has 8 bits, so the other bits under the flags are dropped.
    if (!Biff12()) k &= 0xFF;
    if (offsets && c.rowRelative) {
      // Sign-extends the row from the width its layout stores: 32, 14 or 16 bits. The arms share
      // the type uint32_t, so an offset of -1 arrives as 4294967295. The remainder below still
      // gives the right row, because 65536 and 1048576 both divide 2^32: from row 5 it is
      // 4294967300, which leaves 4.
      const int64_t offset = Biff12()  ? static_cast<int32_t>(row)
                             : Biff5() ? ((row ^ 0x2000) - 0x2000)
                                       : static_cast<int16_t>(row);
      r = s_.row + offset;
    }
    if (offsets && c.columnRelative) {
      // The xor and subtraction sign-extend a 14-bit column: 0x3FFF becomes 0x1FFF and then -1.
      // The older layouts do the same from 8 bits with the cast.
      const int64_t offset = Biff12() ? ((k ^ 0x2000) - 0x2000) : static_cast<int8_t>(k);
      k = s_.column + offset;
    }
    // The remainder in C++ keeps the sign of the dividend, so the grid size is added and the
    // remainder taken again. Column -1 on a grid of 256 becomes 255.
    r = ((r % grid_.rows) + grid_.rows) % grid_.rows;
    k = ((k % grid_.columns) + grid_.columns) % grid_.columns;
    c.row = static_cast<int32_t>(r);
    c.column = static_cast<int32_t>(k);
    return true;
  }

  // The sheets of a 3D reference; a deleted sheet gives "#REF!" in their place.
  bool SheetPrefix(Text& text) {
    // Biff5 puts the tab numbers in the token itself, whereas the later layouts hold only an index
    // that the links resolve. A deleted sheet is still success, with an error in the text; an
    // unknown one fails the formula.
    if (Biff5()) {
      uint16_t link, first, last;
      if (!in_.U16(link) || !in_.Skip(8) || !in_.U16(first) || !in_.U16(last)) return false;
      if (static_cast<int16_t>(link) >= 0) return false;  // another workbook's sheets
      if (!links_.SheetsByTab(first, last, text)) text += u"#REF!";
      return true;
    }
    uint16_t link;
    if (!in_.U16(link)) return false;
    const FormulaLinks::SheetsOf sheets = links_.Sheets(link, text);
    if (sheets == FormulaLinks::SheetsOf::Deleted) text += u"#REF!";
    return sheets != FormulaLinks::SheetsOf::Unknown;
  }

  // Handles an operand token already folded to 0x20–0x3F. Branches that return without a push,
  // such as the ptgMem ones, only step over cached data, and the tokens after them build the text.
  bool Operand(uint8_t base) {
    Text text = TakeSpaces();
    CellRef a, b;
    // The size of one cell field as CellField reads it: 4 + 2 bytes, 2 + 1 or 2 + 2. Error tokens
    // keep this space, doubled for areas, and it must be skipped for the next token to start at
    // the right byte.
    const size_t refErr = Biff12() ? 6 : Biff5() ? 3 : 4;
    switch (base) {
      case 0x20: return Array(std::move(text));
      case 0x21: return Function(false);
      case 0x22: return Function(true);
      case 0x23: {  // ptgName
        uint32_t index;
        if (Biff12()) {
          if (!in_.U32(index)) return false;
        } else {
          uint16_t i16;
          if (!in_.U16(i16) || !in_.Skip(Biff5() ? 12 : 2)) return false;
          index = i16;
        }
        if (!links_.Name(index, text)) return false;
        Push(std::move(text));
        return true;
      }
      case 0x24:
      case 0x2C:
        // Only ptgRefN and ptgAreaN count from the cell; a shared formula's ptgRef names its cell outright.
        if (!CellField(a, base == 0x2C)) return false;
        AppendCell(a, text);
        Push(std::move(text));
        return true;
      case 0x25:
      case 0x2D:
        if (!AreaFields(a, b, base == 0x2D)) return false;
        AppendArea(a, b, grid_, text);
        Push(std::move(text), kAtom);
        return true;
      case 0x26: {  // ptgMemArea: the areas it caches come in the extra data
        // The cached areas are stepped over here although nothing shows them, because a later
        // array constant reads its values from the same extra data and would otherwise start in
        // the wrong place.
        if (!in_.Skip(6) || !SkipMemAreas()) return false;
        return true;
      }
      case 0x27:
      case 0x28: return in_.Skip(6);  // ptgMemErr, ptgMemNoMem: the tokens of the expression follow
      case 0x29:
      case 0x2E: return in_.Skip(2);  // ptgMemFunc, ptgMemAreaN
      case 0x2A:
        if (!in_.Skip(refErr)) return false;
        Push(text + u"#REF!");
        return true;
      case 0x2B:
        if (!in_.Skip(refErr * 2)) return false;
        Push(text + u"#REF!");
        return true;
      case 0x39: {  // ptgNameX
        uint32_t link, index;
        if (Biff5()) {
          uint16_t l, i;
          if (!in_.U16(l) || !in_.Skip(8) || !in_.U16(i) || !in_.Skip(12)) return false;
          link = l, index = i;
        } else {
          uint16_t l;
          if (!in_.U16(l)) return false;
          link = l;
          if (Biff12()) {
            if (!in_.U32(index)) return false;
          } else {
            uint16_t i;
            if (!in_.U16(i) || !in_.Skip(2)) return false;
            index = i;
          }
        }
        // BIFF5 names the workbook's own names through a negative index into its link records.
        const bool own = Biff5() && static_cast<int16_t>(link) < 0;
        if (!(own ? links_.Name(index, text) : links_.ExternalName(link, index, text))) return false;
        Push(std::move(text));
        return true;
      }
      case 0x3A:
      case 0x3C:
        if (!SheetPrefix(text)) return false;
        if (base == 0x3C) {
          if (!in_.Skip(refErr)) return false;
          text += u"#REF!";
        } else {
          // A 3D reference has no separate token for offsets here, unlike ptgRef and ptgRefN, so
          // whether its relative parts count from the cell depends on the source being a shared
          // formula.
          if (!CellField(a, s_.shared)) return false;
          AppendCell(a, text);
        }
        Push(std::move(text));
        return true;
      case 0x3B:
      case 0x3D:
        if (!SheetPrefix(text)) return false;
        if (base == 0x3D) {
          if (!in_.Skip(refErr * 2)) return false;
          text += u"#REF!";
        } else {
          if (!AreaFields(a, b, s_.shared)) return false;
          AppendArea(a, b, grid_, text);
        }
        Push(std::move(text));
        return true;
      default: return false;
    }
  }

  // Moves extra_ past a count and that many areas of 16, 6 or 8 bytes. The 32-bit count is held to
  // the size of the data before it is multiplied; a 16-bit one cannot overflow.
  bool SkipMemAreas() {
    if (Biff12()) {
      uint32_t count;
      return extra_.U32(count) && count <= s_.extra.size() && extra_.Skip(size_t{count} * 16);
    }
    uint16_t count;
    return extra_.U16(count) && extra_.Skip(size_t{count} * (Biff5() ? 6 : 8));
  }

  // Builds a call from the topmost pieces, which lie on the stack in argument order. A variable
  // call stores its argument count in the token; a fixed one takes it from the function table,
  // where a negative count means the function cannot be called this way.
  bool Function(bool variable) {
    uint16_t index;
    int args;
    if (variable) {
      uint8_t count;
      if (!in_.U8(count) || !in_.U16(index)) return false;
      args = count & 0x7F;
      if (index & 0x8000) return false;  // a macro command, no worksheet function
    } else {
      if (!in_.U16(index)) return false;
      const BuiltinFunction* f = FunctionOfIndex(index);
      if (!f || f->args < 0) return false;
      args = f->args;
    }
    // Without this check the subtraction below would wrap and index outside the stack.
    if (stack_.size() < static_cast<size_t>(args)) return false;
    Text name;
    size_t first = stack_.size() - static_cast<size_t>(args);
    // The stored count includes the name, so F, A1 and 2 with a count of 3 become a call of F with
    // two arguments. The name's piece is left out of the argument loop but dropped with the rest
    // by the resize.
    if (index == 255) {  // a user-defined or newer function: its name is the first argument
      if (args < 1) return false;
      name = Text(ShownFunctionName(stack_[first].text));
      ++first;
    } else {
      const BuiltinFunction* f = FunctionOfIndex(index);
      if (!f) return false;
      AppendUtf8(name, f->name);
    }
    Text text = TakeSpaces() + std::exchange(spacesOpen_, Text()) + name + u"(";
    for (size_t i = first; i < stack_.size(); ++i) {
      if (i > first) text += u',';
      // A union as an argument needs its parentheses, or its comma would part the arguments.
      text += Wrapped(std::move(stack_[i]), stack_[i].precedence == kUnion);
    }
    text += std::exchange(spacesClose_, Text()) + u")";
    stack_.resize(stack_.size() - static_cast<size_t>(args));
    Push(std::move(text));
    return true;
  }

  // An array constant, whose values come from the extra data: {1,2;"a",TRUE}.
  bool Array(Text text) {
    if (!in_.Skip(Biff12() ? 14 : 7)) return false;
    uint32_t rows, columns;
    if (Biff12()) {
      if (!extra_.U32(rows) || !extra_.U32(columns)) return false;
    } else {
      uint8_t c;
      uint16_t r;
      if (!extra_.U8(c) || !extra_.U16(r)) return false;
      // The older layouts store each dimension less one, so a column byte of 255 means 256
      // columns.
      columns = c + 1u, rows = r + 1u;
      if (Biff5() && columns == 256) columns = 256;
    }
    // Each value takes two bytes at least, which bounds a hostile count.
    if (uint64_t{rows} * columns > s_.extra.size()) return false;
    text += u'{';
    for (uint32_t r = 0; r < rows; ++r) {
      if (r) text += u';';
      for (uint32_t c = 0; c < columns; ++c) {
        if (c) text += u',';
        // The length is checked after every value, since the loop runs within a single token and
        // Run looks only between tokens.
        if (!ArrayValue(text) || text.size() > kMaxChars) return false;
      }
    }
    text += u'}';
    Push(std::move(text));
    return true;
  }

  // Appends one value of an array constant. The type codes depend on the layout: 0x01 is a string
  // in Biff12 but a number before it, and 0x04 an error in Biff12 but a logical value before it,
  // so the two switches cannot be merged.
  bool ArrayValue(Text& text) {
    uint8_t type;
    if (!extra_.U8(type)) return false;
    if (Biff12()) {
      switch (type) {
        case 0x00: {
          double v;
          if (!extra_.F64(v)) return false;
          AppendNumber(v, text);
          return true;
        }
        case 0x01: {
          uint16_t count;
          Text value;
          if (!extra_.U16(count) || !extra_.Chars16(count, value)) return false;
          AppendQuoted(value, text);
          return true;
        }
        case 0x02: {
          uint8_t b;
          if (!extra_.U8(b)) return false;
          text += b ? u"TRUE" : u"FALSE";
          return true;
        }
        case 0x04: {
          uint8_t code;
          return extra_.U8(code) && extra_.Skip(3) && AppendError(code, text);
        }
        default: return false;
      }
    }
    switch (type) {
      // An empty element adds no text, only the separators round it. Its 8 bytes are skipped
      // because every value here but a string fills 8 bytes after its type, which is also why the
      // logical and error values skip 7.
      case 0x00: return extra_.Skip(8);
      case 0x01: {
        double v;
        if (!extra_.F64(v)) return false;
        AppendNumber(v, text);
        return true;
      }
      case 0x02: {
        Text value;
        if (Biff5()) {
          uint8_t count;
          ByteView bytes;
          if (!extra_.U8(count) || !extra_.Bytes(count, bytes)) return false;
          links_.Decode(bytes, value);
        } else {
          uint16_t count;
          if (!extra_.U16(count) || !extra_.Chars8(count, value)) return false;
        }
        AppendQuoted(value, text);
        return true;
      }
      case 0x04: {
        uint8_t b;
        if (!extra_.U8(b) || !extra_.Skip(7)) return false;
        text += b ? u"TRUE" : u"FALSE";
        return true;
      }
      case 0x10: {
        uint8_t code;
        return extra_.U8(code) && extra_.Skip(7) && AppendError(code, text);
      }
      default: return false;
    }
  }

  // The readers start from the source's two byte ranges, and grid_ from its width; s_ is still
  // needed later for the cell's position and the shared flag.
  const TokenSource& s_;
  const FormulaLinks& links_;
  Reader in_;
  Reader extra_;
  Grid grid_;
  std::vector<Piece> stack_;
  Text spaces_, spacesOpen_, spacesClose_;  // blanks of ptgAttrSpace for the next token, its "(" or its ")"
};

}  // namespace

// Gives nothing when the tokens cannot be turned into text in full. That includes a formula that
// is only a ptgExp, which ExpTokenOf recognises instead.
std::optional<Text> DecompileTokens(const TokenSource& source, const FormulaLinks& links) {
  return Decompiler(source, links).Run();
}

// Reads the cell that a ptgExp token points to, or gives nothing if the formula does not start
// with one or is cut short. The older layouts hold a row and a column: bytes 01 05 00 02 00 mean
// row 5, column 2.
std::optional<ExpToken> ExpTokenOf(ByteView tokens, TokenWidth width) {
  if (tokens.empty() || tokens[0] != 0x01) return std::nullopt;
  if (width == TokenWidth::Biff12) {
    if (tokens.size() < 5) return std::nullopt;
    // Only a row is read from the Biff12 token, so the column is given as -1 and callers must not
    // use it as a position. The mask keeps 20 bits, the range of the 1048576 rows.
    return ExpToken{static_cast<int32_t>(U32(tokens.data() + 1) & 0xFFFFF), -1};
  }
  if (tokens.size() < 5) return std::nullopt;
  return ExpToken{U16(tokens.data() + 1), U16(tokens.data() + 3)};
}

}  // namespace tavrin::engine::formula
