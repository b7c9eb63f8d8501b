#include "columns.h"

#include "base/column_letters.h"

namespace tavrin {

namespace {
bool Between(char16_t c, char16_t lo, char16_t hi) { return c >= lo && c <= hi; }
bool IsLetter(char16_t c) { return Between(c, u'a', u'z') || Between(c, u'A', u'Z'); }
}  // namespace

bool ColCheck(const Text& text, MessageService& messages) {
  const char16_t* fail = nullptr;
  switch (text.size()) {
    case 0: fail = kMsgNoRange; break;
    case 1:
      if (!IsLetter(text[0])) fail = kMsgHalfWidthLetters;
      break;
    case 2:
      if (!Between(text[0], u'a', u'i') && !Between(text[0], u'A', u'I')) {
        fail = kMsgRangeLimits;
      } else if (!IsLetter(text[1])) {
        fail = kMsgHalfWidthLetters;
      } else if ((text[0] == u'i' || text[0] == u'I') && !Between(text[1], u'a', u'v') &&
                 !Between(text[1], u'A', u'V')) {
        fail = kMsgRangeLimits;
      }
      break;
    default: fail = kMsgRangeLimits;
  }
  if (fail) messages.Error(fail);
  return fail == nullptr;
}

Text ColAlpha(int16_t column) { return column >= 1 && column <= 260 ? ColumnLetters(column) : Text(); }

}  // namespace tavrin
