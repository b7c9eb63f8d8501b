#pragma once
// Column letters as the user types them for the search range: "A" to "IV", columns 1 to 256.
#include <cstdint>

#include "messages.h"

namespace tavrin {

// True for a valid column-letter text; otherwise shows one error message and gives false.
bool ColCheck(const Text& text, MessageService& messages);

// Column number to upper-case letters; "" outside 1 to 260.
Text ColAlpha(int16_t column);

inline constexpr char16_t kMsgNoRange[] = u"検索範囲が入力されていません";
inline constexpr char16_t kMsgRangeLimits[] = u"選択範囲はA～IV（Excelの表の範囲）で入力して下さい";
inline constexpr char16_t kMsgHalfWidthLetters[] = u"半角英字で入力して下さい";

}  // namespace tavrin
