#pragma once
// The main window.
#include <QMainWindow>
#include <memory>

namespace Ui {
class Form1;
}

namespace tavrin::ui {

class Form1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit Form1(QWidget* parent = nullptr);
  ~Form1() override;

 private:
  std::unique_ptr<Ui::Form1> ui_;
};

}  // namespace tavrin::ui
