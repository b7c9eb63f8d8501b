// Takes pictures of a folder search over files that cannot be read, as a person would see it on a real display:
// the first failure's box with its check box ticked, then the list of every failure at the run's end, then the
// window with its hit count.
//   failure_screenshot FOLDER OUT_PREFIX   (writes OUT_PREFIX-box.png, -list.png, -window.png)
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include "engine/object_model/engine_application.h"
#include "screenshot_window.h"
#include "ui/form1.h"
#include "ui_form1.h"

namespace {

void Shoot(const QString& file) { QGuiApplication::primaryScreen()->grabWindow(0).save(file); }

// Answers whatever modal comes up: the first failure box is pictured and "show no more" ticked; the list is
// pictured and closed.
void Answer(const QString& prefix, int tries = 300) {
  QTimer::singleShot(50, [prefix, tries] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      if (box->checkBox()) box->checkBox()->setChecked(true);
      QTimer::singleShot(200, [box, prefix, tries] {
        Shoot(prefix + QStringLiteral("-box.png"));
        box->button(QMessageBox::Ok)->click();
        Answer(prefix, tries);
      });
      return;
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      QTimer::singleShot(200, [dialog, prefix] {
        Shoot(prefix + QStringLiteral("-list.png"));
        dialog->accept();
      });
      return;
    }
    if (tries > 0) Answer(prefix, tries - 1);
  });
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) return 2;
  const QString prefix = QString::fromLocal8Bit(argv[2]);
  tavrin::testing::ScreenshotWindow shown(QString::fromLocal8Bit(argv[1]));
  Ui::Form1& ui = shown.ui();
  ui.chkSelFdr->setChecked(true);
  QTimer::singleShot(300, [&] {
    Answer(prefix);
    ui.Command2->click();
    QTimer::singleShot(300, [&] {
      Shoot(prefix + QStringLiteral("-window.png"));
      QApplication::exit(0);
    });
  });
  return app.exec();
}
