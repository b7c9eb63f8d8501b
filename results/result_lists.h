#pragma once
// The seven parallel result lists of a run: entry i of each belongs to the i-th hit. The window shows them through
// a model and tests read them directly; a run of a million hits keeps one small record per hit, so the lists are
// views over that storage rather than strings of their own.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "search/hit_sink.h"
#include "search/module_state.h"

namespace tavrin {

class ResultLists;

// One of the seven lists, read as a list of texts. Each entry is made when it is asked for.
class ResultList final {
 public:
  enum class Field { Row, Path, Text, FileName, Sheet, Column, RowNumber };

  size_t size() const;
  bool empty() const { return size() == 0; }
  Text operator[](size_t i) const;
  Text back() const { return (*this)[size() - 1]; }
  std::vector<Text> ToVector() const;
  friend bool operator==(const ResultList& list, const std::vector<Text>& texts) { return list.ToVector() == texts; }

 private:
  friend class ResultLists;
  ResultList(const ResultLists& lists, Field field) : lists_(lists), field_(field) {}
  const ResultLists& lists_;
  Field field_;
};

class ResultLists final : public HitSink {
 public:
  explicit ResultLists(ModuleState& state) : state_(state) {}
  ResultLists(const ResultLists&) = delete;
  ResultLists& operator=(const ResultLists&) = delete;

  // Appends one entry to each list, in the lists' order, and counts the hit in gHit. gTarget and gFileName are read
  // from the state at this moment.
  void AddHit(TextView cellText, int32_t column, int32_t row, const Text& sheetName) override;
  // Empties the seven lists and sets gHit to 0.
  void Clear() override;

  size_t Count() const { return hits_.size(); }

  const ResultList& List1() const { return List1_; }          // PadByte(cell text, 50, " ")
  const ResultList& List2() const { return List2_; }          // gTarget: the workbook's full path
  const ResultList& lstKekka1() const { return lstKekka1_; }  // the cell text
  const ResultList& lstKekka2() const { return lstKekka2_; }  // gFileName
  const ResultList& lstKekka3() const { return lstKekka3_; }  // the sheet's name
  const ResultList& lstKekka4() const { return lstKekka4_; }  // the column number, decimal
  const ResultList& lstKekka5() const { return lstKekka5_; }  // the row number, decimal

 private:
  friend class ResultList;
  struct Book {
    Text target, fileName;
  };
  // A hit's cell text lies in texts_[block] at [start, start + length); its workbook and sheet are shared with the
  // hits before it that have the same ones.
  struct Hit {
    uint32_t block, start, length;
    uint32_t book, sheet;
    int32_t column, row;
  };
  Text CellText(const Hit& hit) const { return texts_[hit.block].substr(hit.start, hit.length); }
  Text Entry(ResultList::Field field, size_t i) const;

  ModuleState& state_;
  // Neither store moves what it holds as it grows: a million hits are not copied again each time the room doubles.
  std::deque<Hit> hits_;
  std::vector<Text> texts_;
  std::vector<Book> books_;
  std::vector<Text> sheets_;
  ResultList List1_{*this, ResultList::Field::Row}, List2_{*this, ResultList::Field::Path},
      lstKekka1_{*this, ResultList::Field::Text}, lstKekka2_{*this, ResultList::Field::FileName},
      lstKekka3_{*this, ResultList::Field::Sheet}, lstKekka4_{*this, ResultList::Field::Column},
      lstKekka5_{*this, ResultList::Field::RowNumber};
};

inline constexpr int16_t kRowWidth = 50;

}  // namespace tavrin
