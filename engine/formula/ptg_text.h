#pragma once
// The formula text of the parsed formula tokens (ptg) that .xls and .xlsb store for a cell's formula: the
// application's A1 text, without the leading "=".
#include <cstdint>
#include <optional>

#include "base/bytes.h"
#include "base/text.h"

namespace tavrin::engine::formula {

// How wide the fields of the tokens are: BIFF5/7, BIFF8, or BIFF12 (.xlsb).
enum class TokenWidth : uint8_t { Biff5, Biff8, Biff12 };

// What tokens name outside the formula, which the workbook's globals know. Each call appends to out and is false
// for an entry the workbook does not have.
class FormulaLinks {
 public:
  virtual ~FormulaLinks() = default;
  // The sheet part of a 3D reference through entry `index` of the link table, with its "!" ("Sheet2!",
  // "'Q 1:Q 4'!"): Named; Deleted for a sheet the reference lost (it shows #REF! in its place); Unknown for an
  // entry that is not there or names sheets the workbook does not say (the formula then has no text).
  enum class SheetsOf : uint8_t { Named, Deleted, Unknown };
  virtual SheetsOf Sheets(uint32_t index, Text& out) const = 0;
  // BIFF5/7's 3D references, which name the sheets by their tab index.
  virtual bool SheetsByTab(uint16_t first, uint16_t last, Text& out) const {
    (void)first, (void)last, (void)out;
    return false;
  }
  // A defined name by its 1-based index.
  virtual bool Name(uint32_t index, Text& out) const = 0;
  // A name of a linked workbook or an add-in by the link table's entry and the name's 1-based index.
  virtual bool ExternalName(uint32_t link, uint32_t index, Text& out) const = 0;
  // BIFF5/7's 8-bit text, in the workbook's code page.
  virtual void Decode(ByteView bytes, Text& out) const = 0;
};

struct TokenSource {
  ByteView tokens;  // rgce
  ByteView extra;   // what follows the tokens: the constants of arrays, the areas of ptgMemArea
  TokenWidth width = TokenWidth::Biff8;
  // The 0-based cell the formula is shown for; the relative references of a shared formula (ptgRefN, ptgAreaN)
  // count from it.
  int32_t row = 0;
  int32_t column = 0;
  // The tokens belong to a shared formula: the relative parts of its 3D references are offsets from the cell too
  // (those of ptgRefN and ptgAreaN always are).
  bool shared = false;
};

// The text of the tokens; nothing when they cannot be read (a token this does not know, a record cut short, a
// name the workbook lacks, a text beyond the application's length of a formula), so that the cell shows its value.
std::optional<Text> DecompileTokens(const TokenSource& source, const FormulaLinks& links);

// When the tokens are one ptgExp (the cell belongs to a shared or array formula), the 0-based row of the formula's
// first cell, and its column where the token holds one (BIFF12 keeps it elsewhere: -1).
struct ExpToken {
  int32_t row = 0;
  int32_t column = -1;
};
std::optional<ExpToken> ExpTokenOf(ByteView tokens, TokenWidth width);

}  // namespace tavrin::engine::formula
