#include "form1.h"

#include "ui_form1.h"

namespace tavrin::ui {

Form1::Form1(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::Form1>()) { ui_->setupUi(this); }

Form1::~Form1() = default;

}  // namespace tavrin::ui
