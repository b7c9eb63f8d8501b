// Takes pictures of the menus beyond the design, as a person sees them: the ファイル menu open, then the result
// list's context menu over selected rows. Run under a real display (Xvfb); whole-screen grabs, since a popup menu is
// a window of its own.
//   menus_screenshot FIXTURE_FOLDER OUT_PREFIX   (writes OUT_PREFIX-file-menu.png and OUT_PREFIX-context-menu.png)
#include <QApplication>
#include <QDir>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "engine/object_model/engine_application.h"
#include "screenshot_window.h"
#include "ui/form1.h"
#include "ui_form1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) return 2;
  const QString prefix = QString::fromLocal8Bit(argv[2]);
  tavrin::testing::ScreenshotWindow shown(QString::fromLocal8Bit(argv[1]));
  tavrin::ui::Form1& window = *shown.window;
  Ui::Form1& ui = shown.ui();
  ui.chkSelFdr->setChecked(true);
  window.SubfoldersAction()->setChecked(true);

  int status = 1;
  auto grab = [&](const QString& name) { return window.screen()->grabWindow(0).save(prefix + name); };
  QTimer::singleShot(300, [&] {
    ui.Command2->click();
    QMenu* file = window.menuBar()->actions().value(0)->menu();
    window.menuBar()->setActiveAction(window.menuBar()->actions().value(0));
    QTimer::singleShot(400, [&, file] {
      const bool a = grab(QStringLiteral("-file-menu.png"));
      file->hide();
      QListView* list = ui.List1;
      list->setFocus();
      list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::ClearAndSelect);
      list->selectionModel()->setCurrentIndex(list->model()->index(2, 0), QItemSelectionModel::Select);
      const QRect row = list->visualRect(list->model()->index(2, 0));
      emit list->customContextMenuRequested(row.center());
      QTimer::singleShot(400, [&, a] {
        status = a && grab(QStringLiteral("-context-menu.png")) ? 0 : 1;
        QApplication::exit(status);
      });
    });
  });
  app.exec();
  return status;
}
