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
#include "screenshot_window.h"
#include "ui/form1.h"
#include "ui/target_lists.h"
#include "ui_form1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) return 2;
  const QString out = QString::fromLocal8Bit(argv[2]);
  tavrin::testing::ScreenshotWindow shown(QString::fromLocal8Bit(argv[1]));
  const QString& folder = shown.folder;
  tavrin::ui::Form1& window = *shown.window;
  Ui::Form1& ui = shown.ui();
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
