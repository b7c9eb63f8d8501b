#pragma once
// Every modal message and question of the program goes through this interface, so that the search logic shows its
// messages without a widget toolkit and tests answer them without a dialog.
#include <vector>

#include "base/text.h"

namespace tavrin {

// One file of a run that could not be searched, and why.
struct FileFailure {
  Text path;
  Text reason;
};

class MessageService {
 public:
  virtual ~MessageService() = default;
  // A failure: error icon, OK button, title "エラー". Returns when the user has closed it.
  virtual void Error(const Text& text) = 0;
  // A question: question icon, OK and Cancel, the program's title "Tavrin". True for OK.
  virtual bool Question(const Text& text) = 0;
  // A failure of one file among the several of a run: as Error, with the check box "以降のファイルについては表示しない"
  // under the text. True when the user ticked it; the run then shows no more such boxes.
  virtual bool FileError(const Text& text) {
    Error(text);
    return false;
  }
  // The failures of a run, shown once at its end as a list under the heading, when the user asked for no more
  // boxes. A service that cannot show a list gives them as one message.
  virtual void FileErrors(const Text& heading, const std::vector<FileFailure>& failures) {
    Text text = heading;
    for (const FileFailure& f : failures) text += u"\r\n" + f.path + u"\t" + f.reason;
    Error(text);
  }
};

inline constexpr char16_t kErrorTitle[] = u"エラー";
inline constexpr char16_t kProgramTitle[] = u"Tavrin";
inline constexpr char16_t kShowNoMoreFiles[] = u"以降のファイルについては表示しない";

}  // namespace tavrin
