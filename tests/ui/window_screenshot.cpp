// Takes a picture of the main window after a finished search, as a person would see it: run under a real display
// (scripts/screenshot.sh starts one with Xvfb).
//   window_screenshot FIXTURE_FOLDER OUT.png
#include <QApplication>
#include <QDir>
#include <QListView>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "engine/object_model/engine_application.h"
#include "ui/form1.h"
#include "ui/target_lists.h"
#include "ui_form1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) return 2;
  const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  const QString out = QString::fromLocal8Bit(argv[2]);
  QTemporaryDir settings;

  tavrin::engine::EngineFactory engine;
  tavrin::ui::Form1Services services;
  services.factory = &engine;
  services.readAhead = &engine;
  services.startFolder = folder;
  services.settingsFolder = settings.path();
  tavrin::ui::Form1 window(services);
  window.ShowCentered();
  Ui::Form1& ui = *window.Controls();
  ui.txtKensakuMoji->setText(QStringLiteral("東京"));
  ui.txtFstCol->setText(QStringLiteral("A"));
  ui.txtEndCol->setText(QStringLiteral("IV"));
  ui.txtTfile->setText(QDir::toNativeSeparators(folder + QStringLiteral("/名簿.xlsx")));

  int status = 1;
  QTimer::singleShot(300, [&] {
    ui.Command2->click();
    ui.List1->setCurrentIndex(ui.List1->model()->index(1, 0));
    QTimer::singleShot(300, [&] {
      status = window.grab().save(out) ? 0 : 1;
      QApplication::exit(status);
    });
  });
  app.exec();
  return status;
}
