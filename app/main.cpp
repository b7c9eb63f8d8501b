// Tavrin: searches spreadsheet workbooks for text.
#include <QApplication>
#include <QScreen>

#include "engine/engine_application.h"
#include "ui/form1.h"
#include "ui/qt_message_service.h"
#include "viewer/workbook_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tavrin"));
  tavrin::engine::EngineFactory factory;
  tavrin::ui::QtMessageService messages;
  // A jump or a double-click makes an instance visible; its workbook opens in a window of its own.
  tavrin::viewer::ShowWorkbooksInWindows(factory, messages);
  tavrin::ui::Form1 window;
  // The window opens centred on the screen.
  if (const QScreen* screen = window.screen()) {
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
  window.show();
  return app.exec();
}
