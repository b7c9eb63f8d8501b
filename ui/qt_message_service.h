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

 private:
  QWidget* parent_;
};

}  // namespace tavrin::ui
