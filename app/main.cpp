// Tavrin: searches spreadsheet workbooks for text.
#include <QApplication>

#include "engine/engine_application.h"
#include "ui/form1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tavrin"));
  tavrin::engine::EngineFactory engine;
  tavrin::ui::Form1Services services;
  services.factory = &engine;
  services.readAhead = &engine;
  tavrin::ui::Form1 window(services);
  window.ShowCentered();
  return app.exec();
}
