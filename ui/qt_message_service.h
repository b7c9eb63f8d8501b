#pragma once
// The program's messages as modal Qt message boxes.
#include "search/messages.h"

class QWidget;

namespace tavrin::ui {

class QtMessageService final : public MessageService {
 public:
  explicit QtMessageService(QWidget* parent = nullptr) : parent_(parent) {}
  void Error(const Text& text) override;
  bool Question(const Text& text) override;
  bool FileError(const Text& text) override;
  void FileErrors(const Text& heading, const std::vector<FileFailure>& failures) override;

 private:
  QWidget* parent_;
};

// The accessible names of the failure list's dialog, by which tests and assistive tools find its parts.
inline constexpr char16_t kFailureListName[] = u"検索できなかったファイルの一覧";

}  // namespace tavrin::ui
