// Takes pictures of the index on a real display (Xvfb), as a person sees it: the ファイル menu with its two items,
// the update's dialog while it runs over FOLDER and its subfolders, the dialog at the end, and the window after a
// search through the index. Whole-screen grabs, since the menu and the dialog are windows of their own.
//   index_screenshot FOLDER OUT_PREFIX
//   (writes OUT_PREFIX-menu.png, -progress.png, -done.png and -search.png)
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "engine/object_model/engine_application.h"
#include "gui/qt_text.h"
#include "search/messages.h"
#include "ui/form1.h"
#include "ui/index_progress.h"
#include "ui_form1.h"

namespace {

// The failures of a corpus are many: they are printed, so that no box stands over the pictures.
class PrintedMessages final : public tavrin::MessageService {
 public:
  void Error(const tavrin::Text& text) override { std::fprintf(stderr, "%s\n", tavrin::ToUtf8(text).c_str()); }
  bool Question(const tavrin::Text& text) override {
    Error(text);
    return false;
  }
  void FileErrors(const tavrin::Text& heading, const std::vector<tavrin::FileFailure>& failures) override {
    std::fprintf(stderr, "%s (%zu files)\n", tavrin::ToUtf8(heading).c_str(), failures.size());
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 3) return 2;
  const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  const QString prefix = QString::fromLocal8Bit(argv[2]);
  QTemporaryDir settings, index;
  tavrin::engine::EngineFactory engine;
  PrintedMessages messages;
  tavrin::ui::Form1Services services;
  services.factory = &engine;
  services.readAhead = &engine;
  services.messages = &messages;
  services.startFolder = folder;
  services.settingsFolder = settings.path();
  services.indexFile = index.filePath(QStringLiteral("index.sqlite"));
  tavrin::ui::Form1 window(services);
  window.ShowCentered();
  Ui::Form1& ui = *window.Controls();
  ui.txtKensakuMoji->setText(QStringLiteral("東京"));
  ui.txtFstCol->setText(QStringLiteral("A"));
  ui.txtEndCol->setText(QStringLiteral("IV"));
  ui.chkSelFdr->setChecked(true);
  window.SubfoldersAction()->setChecked(true);
  window.UseIndexAction()->setChecked(true);

  bool ok = true;
  auto grab = [&](const QString& name) { ok = window.screen()->grabWindow(0).save(prefix + name) && ok; };
  QTimer::singleShot(300, [&] {
    QMenu* file = window.menuBar()->actions().value(0)->menu();
    window.menuBar()->setActiveAction(window.menuBar()->actions().value(0));
    QTimer::singleShot(400, [&, file] {
      grab(QStringLiteral("-menu.png"));
      file->hide();
      window.UpdateIndexAction()->trigger();
      QTimer::singleShot(250, [&] {
        grab(QStringLiteral("-progress.png"));
        auto* wait = new QTimer(&window);
        QObject::connect(wait, &QTimer::timeout, [&, wait] {
          if (window.IndexUpdateRunning()) return;
          wait->stop();
          QTimer::singleShot(300, [&] {
            grab(QStringLiteral("-done.png"));
            if (window.IndexProgressDialog()) window.IndexProgressDialog()->close();
            ui.Command2->click();
            QTimer::singleShot(300, [&] {
              grab(QStringLiteral("-search.png"));
              std::fprintf(stderr, "status: %s\n", ui.Label7->text().toUtf8().constData());
              QApplication::exit(ok ? 0 : 1);
            });
          });
        });
        wait->start(100);
      });
    });
  });
  return app.exec();
}
