#pragma once
// A BookSink that records cells, to be replayed into the real sink later and in order: lets a reader parse parts of
// one sheet on several threads while the model is filled from one.
#include <cstdint>
#include <utility>
#include <vector>

#include "book_sink.h"

namespace tavrin::engine {

class CellBatch final : public BookSink {
 public:
  // Cell calls only; the book-wide settings and sheets belong to the real sink.
  void SetRowCount(int32_t) override {}
  void SetColumnCount(int32_t) override {}
  void SetDate1904(bool) override {}
  int32_t AddSheet(const Text&, SheetKind) override { throw ReadError("a batch holds cells only"); }
  // Formats are the real sink's, added before the cells that name them.
  uint16_t AddFormat(TextView) override { throw ReadError("a batch holds cells only"); }

  // Strings added here are local to the batch; SetString takes either a local id (from AddString here) or an id
  // of the real sink, told apart by the high bit.
  uint32_t AddString(TextView text) override;
  void SetString(int32_t sheet, int32_t row, int32_t column, uint32_t stringId, uint16_t format = 0) override;
  void SetNumber(int32_t sheet, int32_t row, int32_t column, double value, bool isDate, uint16_t format = 0) override;
  void SetBoolean(int32_t sheet, int32_t row, int32_t column, bool value) override;
  void SetError(int32_t sheet, int32_t row, int32_t column, uint16_t code) override;
  // Formulas are recorded whenever a reader gives one (only a reader told to keep them does), apart from the
  // strings, so that they change neither the string ids nor HoldsOwnStrings.
  void SetFormula(int32_t sheet, int32_t row, int32_t column, TextView formula) override;
  void SetSharedFormula(int32_t sheet, int32_t row, int32_t column, uint32_t group, TextView formula) override;
  void SetArrayFormula(int32_t sheet, int32_t firstRow, int32_t firstColumn, int32_t lastRow, int32_t lastColumn,
                       TextView formula) override;

  // Writes every recorded cell into sink, in the order recorded. With `resolve`, the ids recorded for the real sink
  // are indices into it instead, each written as the id it holds; a cell whose index is past its end or holds
  // kNoId is dropped (a string table read beside the cells that name its strings).
  static constexpr uint32_t kNoId = UINT32_MAX;
  void ReplayInto(BookSink& sink, const std::vector<uint32_t>* resolve = nullptr) const;
  // One past the highest id recorded for the real sink (0 if none), and whether any string is the batch's own.
  uint32_t SinkIdsBelow() const { return sinkIdsBelow_; }
  bool HoldsOwnStrings() const { return offsets_.size() > 1; }
  // Forgets every cell and string but keeps the room they took, for the next piece of a part.
  void Clear() {
    entries_.clear();
    chars_.clear();
    offsets_.resize(1);
    formulaChars_.clear();
    formulaOffsets_.resize(1);
    arrayEnds_.clear();
    sinkIdsBelow_ = 0;
  }

  static constexpr uint32_t kLocal = 0x80000000u;

 private:
  enum class Kind : uint8_t { String, Number, Date, Boolean, Error, Formula, Shared, Array };
  struct Entry {
    int32_t sheet, row, column;
    Kind kind;
    uint16_t small;  // Boolean, Error: the value; String, Number, Date: the format
    union {
      double number;
      uint32_t stringId;
      struct {
        uint32_t text;  // the formula's index among formulaOffsets_
        uint32_t more;  // Shared: the group; Array: the index of its range's last cell in arrayEnds_
      } formula;
    };
  };

  std::vector<Entry> entries_;
  std::vector<char16_t> chars_;
  std::vector<uint32_t> offsets_{0};
  std::vector<char16_t> formulaChars_;
  std::vector<uint32_t> formulaOffsets_{0};
  std::vector<std::pair<int32_t, int32_t>> arrayEnds_;
  uint32_t AddFormulaText(TextView formula);
  TextView FormulaText(uint32_t index) const;
  uint32_t sinkIdsBelow_ = 0;
};

}  // namespace tavrin::engine
