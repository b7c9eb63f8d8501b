// Tavrin: searches spreadsheet workbooks for text.
#include <QApplication>
#include <QScreen>

#include "ui/form1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tavrin"));
  tavrin::ui::Form1 window;
  // The window opens centred on the screen.
  if (const QScreen* screen = window.screen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
  window.show();
  return app.exec();
}
