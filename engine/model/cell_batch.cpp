/*
 * Appends every cell call as an Entry to one list, then plays that list back into another sink in
 * the same order, so a cell written twice still ends with its last value. Characters are kept
 * apart from the entries in two flat buffers, one for strings and one for formulas. Each buffer
 * has an offsets table that starts at 0 and gains one end per text, so text i runs from offset i
 * to offset i + 1. Nothing here locks, so threads that record at the same time need a batch each.
 */
#include "cell_batch.h"

namespace tavrin::engine {

uint32_t CellBatch::AddString(TextView text) {
  chars_.insert(chars_.end(), text.begin(), text.end());
  offsets_.push_back(static_cast<uint32_t>(chars_.size()));
  // n strings have n + 1 offsets, hence the 2: after a first string "ab" the offsets are {0, 2}
  // and its index is 0.
  return kLocal | static_cast<uint32_t>(offsets_.size() - 2);
}

void CellBatch::SetString(int32_t sheet, int32_t row, int32_t column, uint32_t stringId, uint16_t format) {
  Entry e{sheet, row, column, Kind::String, format, {}};
  e.stringId = stringId;
  // Local ids are left out, since their high bit would swamp the bound. Sink ids 3, 7, 5 leave it
  // at 8.
  if (!(stringId & kLocal) && stringId >= sinkIdsBelow_) sinkIdsBelow_ = stringId + 1;
  entries_.push_back(e);
}

void CellBatch::SetNumber(int32_t sheet, int32_t row, int32_t column, double value, bool isDate, uint16_t format) {
  Entry e{sheet, row, column, isDate ? Kind::Date : Kind::Number, format, {}};
  e.number = value;
  entries_.push_back(e);
}

void CellBatch::SetBoolean(int32_t sheet, int32_t row, int32_t column, bool value) {
  entries_.push_back(Entry{sheet, row, column, Kind::Boolean, static_cast<uint16_t>(value ? 1 : 0), {}});
}

void CellBatch::SetError(int32_t sheet, int32_t row, int32_t column, uint16_t code) {
  entries_.push_back(Entry{sheet, row, column, Kind::Error, code, {}});
}

// An empty formula takes an index too: its end repeats the previous offset, and FormulaText gives
// a view of length 0.
uint32_t CellBatch::AddFormulaText(TextView formula) {
  const auto index = static_cast<uint32_t>(formulaOffsets_.size() - 1);
  formulaChars_.insert(formulaChars_.end(), formula.begin(), formula.end());
  formulaOffsets_.push_back(static_cast<uint32_t>(formulaChars_.size()));
  return index;
}

TextView CellBatch::FormulaText(uint32_t index) const {
  const uint32_t at = formulaOffsets_[index];
  return TextView(formulaChars_.data() + at, formulaOffsets_[index + 1] - at);
}

void CellBatch::SetFormula(int32_t sheet, int32_t row, int32_t column, TextView formula) {
  Entry e{sheet, row, column, Kind::Formula, 0, {}};
  e.formula = {AddFormulaText(formula), 0};
  entries_.push_back(e);
}

void CellBatch::SetSharedFormula(int32_t sheet, int32_t row, int32_t column, uint32_t group, TextView formula) {
  Entry e{sheet, row, column, Kind::Shared, 0, {}};
  e.formula = {AddFormulaText(formula), group};
  entries_.push_back(e);
}

void CellBatch::SetArrayFormula(int32_t sheet, int32_t firstRow, int32_t firstColumn, int32_t lastRow,
                                int32_t lastColumn, TextView formula) {
  Entry e{sheet, firstRow, firstColumn, Kind::Array, 0, {}};
  // The size is read before the range's end is appended, so it is the index that end is about to
  // get.
  e.formula = {AddFormulaText(formula), static_cast<uint32_t>(arrayEnds_.size())};
  arrayEnds_.emplace_back(lastRow, lastColumn);
  entries_.push_back(e);
}

void CellBatch::ReplayInto(BookSink& sink, const std::vector<uint32_t>* resolve) const {
  for (const Entry& e : entries_) {
    switch (e.kind) {
      case Kind::String:
        if (e.stringId & kLocal) {
          const uint32_t local = e.stringId & ~kLocal;
          const TextView text(chars_.data() + offsets_[local], offsets_[local + 1] - offsets_[local]);
          // SetText adds the text to the sink anew for each cell, so two cells with one local id
          // add it twice.
          sink.SetText(e.sheet, e.row, e.column, text, e.small);
        } else if (!resolve) {
          sink.SetString(e.sheet, e.row, e.column, e.stringId, e.small);
        } else if (e.stringId < resolve->size() && (*resolve)[e.stringId] != kNoId) {
          // With resolve {4, kNoId}, id 0 is written as 4, while ids 1 and 2 write nothing.
          sink.SetString(e.sheet, e.row, e.column, (*resolve)[e.stringId], e.small);
        }
        break;
      case Kind::Number: sink.SetNumber(e.sheet, e.row, e.column, e.number, false, e.small); break;
      case Kind::Date: sink.SetNumber(e.sheet, e.row, e.column, e.number, true, e.small); break;
      case Kind::Boolean: sink.SetBoolean(e.sheet, e.row, e.column, e.small != 0); break;
      case Kind::Error: sink.SetError(e.sheet, e.row, e.column, e.small); break;
      case Kind::Formula: sink.SetFormula(e.sheet, e.row, e.column, FormulaText(e.formula.text)); break;
      case Kind::Shared:
        sink.SetSharedFormula(e.sheet, e.row, e.column, e.formula.more, FormulaText(e.formula.text));
        break;
      case Kind::Array: {
        const auto [lastRow, lastColumn] = arrayEnds_[e.formula.more];
        sink.SetArrayFormula(e.sheet, e.row, e.column, lastRow, lastColumn, FormulaText(e.formula.text));
        break;
      }
    }
  }
}

}  // namespace tavrin::engine
