#pragma once
// The seven parallel result lists of a run: entry i of each belongs to the i-th hit. Plain data, so that the
// window shows them through a model and tests read them directly.
#include <cstddef>
#include <vector>

#include "search/hit_sink.h"
#include "search/module_state.h"

namespace tavrin {

class ResultLists final : public HitSink {
 public:
  explicit ResultLists(ModuleState& state) : state_(state) {}

  // Appends one entry to each list, in the lists' order, and counts the hit in gHit. gTarget and gFileName are read
  // from the state at this moment.
  void AddHit(const Text& cellText, int32_t column, int32_t row, const Text& sheetName) override;
  // Empties the seven lists and sets gHit to 0.
  void Clear() override;

  size_t Count() const { return List1_.size(); }

  const std::vector<Text>& List1() const { return List1_; }          // PadByte(cell text, 50, " ")
  const std::vector<Text>& List2() const { return List2_; }          // gTarget: the workbook's full path
  const std::vector<Text>& lstKekka1() const { return lstKekka1_; }  // the cell text
  const std::vector<Text>& lstKekka2() const { return lstKekka2_; }  // gFileName
  const std::vector<Text>& lstKekka3() const { return lstKekka3_; }  // the sheet's name
  const std::vector<Text>& lstKekka4() const { return lstKekka4_; }  // the column number, decimal
  const std::vector<Text>& lstKekka5() const { return lstKekka5_; }  // the row number, decimal

 private:
  ModuleState& state_;
  std::vector<Text> List1_, List2_, lstKekka1_, lstKekka2_, lstKekka3_, lstKekka4_, lstKekka5_;
};

inline constexpr int16_t kRowWidth = 50;

}  // namespace tavrin
