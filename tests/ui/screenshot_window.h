#pragma once
// The main window as the screenshot programs show it: the real engine, a folder of fixtures, settings of its own,
// shown centred, with a search for 東京 over columns A to IV typed in. Each program then chooses its targets and
// takes its pictures.
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include "engine/object_model/engine_application.h"
#include "ui/form1.h"
#include "ui_form1.h"

namespace tavrin::testing {

struct ScreenshotWindow {
  explicit ScreenshotWindow(const QString& fixtureFolder) : folder(QDir(fixtureFolder).absolutePath()) {
    services.factory = &engine;
    services.readAhead = &engine;
    services.startFolder = folder;
    services.settingsFolder = settings.path();
    window = std::make_unique<ui::Form1>(services);
    window->ShowCentered();
    Ui::Form1& controls = ui();
    controls.txtKensakuMoji->setText(QStringLiteral("東京"));
    controls.txtFstCol->setText(QStringLiteral("A"));
    controls.txtEndCol->setText(QStringLiteral("IV"));
  }
  Ui::Form1& ui() { return *window->Controls(); }

  QString folder;
  QTemporaryDir settings;
  engine::EngineFactory engine;
  ui::Form1Services services;
  std::unique_ptr<ui::Form1> window;
};

}  // namespace tavrin::testing
