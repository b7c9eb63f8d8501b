// Tavrin: searches spreadsheet workbooks for text.
#include <QApplication>
#include <QIcon>

#include "engine/object_model/engine_application.h"
#include "ui/form1.h"
#include "ui/qt_message_service.h"
#include "viewer/workbook_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tavrin"));
  // The installed menu entry (tavrin.desktop) and its icon in the theme: the desktop matches the window to both.
  QGuiApplication::setDesktopFileName(QStringLiteral("tavrin"));
  QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tavrin")));
  tavrin::engine::EngineFactory engine;
  tavrin::ui::QtMessageService messages;
  // A jump or a double-click makes an instance visible; its workbook opens in a window of its own.
  tavrin::viewer::ShowWorkbooksInWindows(engine, messages);
  tavrin::ui::Form1Services services;
  services.factory = &engine;
  services.readAhead = &engine;
  tavrin::ui::Form1 window(services);
  window.ShowCentered();
  return app.exec();
}
