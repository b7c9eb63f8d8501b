#pragma once
// Every modal message and question of the program goes through this interface, so that the search logic shows its
// messages without a widget toolkit and tests answer them without a dialog.
#include "base/text.h"

namespace tavrin {

class MessageService {
 public:
  virtual ~MessageService() = default;
  // A failure: error icon, OK button, title "エラー". Returns when the user has closed it.
  virtual void Error(const Text& text) = 0;
  // A question: question icon, OK and Cancel, the program's title "Tavrin". True for OK.
  virtual bool Question(const Text& text) = 0;
};

inline constexpr char16_t kErrorTitle[] = u"エラー";
inline constexpr char16_t kProgramTitle[] = u"Tavrin";

}  // namespace tavrin
