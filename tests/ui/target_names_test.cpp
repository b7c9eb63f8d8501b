// The window in a folder whose names are not UTF-8: once it aborted as it opened there. The file and folder lists,
// the path box and the result rows show such a name with U+FFFD, keep its bytes for the search and the jump, and
// a folder of such a name can be entered and searched.
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "base/native_path.h"
#include "results/result_lists.h"
#include "support/recording_opener.h"
#include "ui/target_lists.h"
#include "ui_form1.h"
#include "window_test_support.h"

using tavrin::PathOf;
using tavrin::testing::InFixtures;
using tavrin::testing::RecordingOpener;
using tavrin::testing::SetConditions;
using tavrin::testing::WindowUnderTest;
using tavrin::ui::Form1;
using tavrin::ui::ToQString;
using tavrin::ui::ToText;

namespace fs = std::filesystem;

namespace {

// A folder removed with all it holds when the test ends: Qt's own removal cannot name what it cannot decode.
struct RemovedAtEnd {
  fs::path path;
  ~RemovedAtEnd() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

class TargetNamesTest : public QObject {
  Q_OBJECT

 private slots:
  void namesThatAreNotUtf8AreListedShownAndSearched() {
    QTemporaryDir dir;
    const fs::path top = PathOf(ToText(dir.path()));
    const RemovedAtEnd removed{top};
    const fs::path workbook = PathOf(ToText(InFixtures(QStringLiteral("名簿.xlsx"))));
    fs::copy_file(workbook, top / "bad\xFF.xlsx");
    fs::create_directory(top / "sub\xE3\x81");
    fs::copy_file(workbook, top / "sub\xE3\x81" / "in\xC0.xlsx");

    WindowUnderTest t(dir.path());
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    QCOMPARE(ui.File1->ListCount(), 1);
    QCOMPARE(ui.File1->item(0)->text(), QStringLiteral("bad\uFFFD.xlsx"));
    QVERIFY(fs::is_regular_file(top / PathOf(ToText(ui.File1->List(0)))));

    // Chosen alone in the list, it is the target as it is, bytes and all; the path box shows it as the list does
    // and searches it as carried.
    ui.File1->item(0)->setSelected(true);
    QCOMPARE(tavrin::NativePathOf(w.State().gTarget), (top / "bad\xFF.xlsx").native());
    QCOMPARE(ui.txtTfile->text(), dir.path() + QChar(tavrin::kPathSep) + QStringLiteral("bad\uFFFD.xlsx"));
    QCOMPARE(tavrin::NativePathOf(ui.txtTfile->Path()), (top / "bad\xFF.xlsx").native());
    SetConditions(w, false);
    ui.Command2->click();
    QVERIFY(t.messages.errors.isEmpty());
    QVERIFY(t.messages.questions.isEmpty());
    QVERIFY(w.Results().Count() > 0);
    QCOMPARE(ui.txtTfile->text(), dir.path() + QChar(tavrin::kPathSep) + QStringLiteral("bad\uFFFD.xlsx"));

    // The result rows and their detail show the name with U+FFFD too; the rows keep its bytes for the jump.
    QCOMPARE(tavrin::NativePathOf(w.Results().List2()[0]), (top / "bad\xFF.xlsx").native());
    QCOMPARE(ui.List2->model()->index(0, 0).data().toString(), ui.txtTfile->text());
    QCOMPARE(ui.lstKekka2->model()->index(0, 0).data().toString(), QStringLiteral("bad\uFFFD.xlsx"));
    ui.List1->setCurrentIndex(ui.List1->model()->index(0, 0));
    QCOMPARE(w.lblKekka[1]->text(), QStringLiteral("bad\uFFFD.xlsx"));
    QVERIFY(w.SelectedRowsText().startsWith(ui.txtTfile->text() + QLatin1Char('\t')));

    QListWidgetItem* sub = ui.Dir1->item(ui.Dir1->count() - 1);
    QVERIFY(sub->text().endsWith(QStringLiteral("sub\uFFFD\uFFFD")));
    SetConditions(w, true);
    ui.Command2->click();
    QVERIFY(t.messages.errors.isEmpty());
    const size_t hits = w.Results().Count();
    QVERIFY(hits > 0);

    // Into the folder of that name, by its entry, and the same search there.
    emit ui.Dir1->itemActivated(sub);
    QCOMPARE(ToText(ui.Dir1->Path()), ToText(dir.path()) + tavrin::kPathSep + tavrin::TextOfPath("sub\xE3\x81"));
    QCOMPARE(ui.File1->ListCount(), 1);
    QCOMPARE(ui.File1->item(0)->text(), QStringLiteral("in\uFFFD.xlsx"));
    ui.Command2->click();
    QVERIFY(t.messages.errors.isEmpty());
    QCOMPARE(w.Results().Count(), hits);
  }

  // "フォルダを開く" on a hit in a folder whose name is not UTF-8: the folder reaches the opener as carried, bytes and
  // all, and a failure names it as the window shows it.
  void theFolderOfAHitKeepsItsBytesOnTheWayToTheOpener() {
    QTemporaryDir dir;
    const fs::path top = PathOf(ToText(dir.path()));
    const RemovedAtEnd removed{top};
    fs::create_directory(top / "sub\xE3\x81");
    fs::copy_file(PathOf(ToText(InFixtures(QStringLiteral("名簿.xlsx")))), top / "sub\xE3\x81" / "in\xC0.xlsx");

    WindowUnderTest t(dir.path());
    auto opener = std::make_shared<RecordingOpener>();
    tavrin::ui::Form1Services services = t.services;
    services.opener = opener;
    Form1 w(services);
    Ui::Form1& ui = *w.Controls();
    emit ui.Dir1->itemActivated(ui.Dir1->item(ui.Dir1->count() - 1));
    SetConditions(w, true);
    ui.Command2->click();
    QVERIFY(w.Results().Count() > 0);
    ui.List1->setCurrentIndex(ui.List1->model()->index(0, 0));
    std::unique_ptr<QMenu> menu(w.ResultContextMenu());
    QAction* folder = menu->findChild<QAction*>(QStringLiteral("openResultFolder"));
    QVERIFY(folder && folder->isEnabled());
    folder->trigger();
    QCOMPARE(opener->opened.size(), 1);
    QCOMPARE(tavrin::NativePathOf(ToText(opener->opened[0])), (top / "sub\xE3\x81").native());
    QVERIFY(t.messages.errors.isEmpty());

    opener->works = false;
    folder->trigger();
    QCOMPARE(t.messages.errors,
             QStringList{QStringLiteral("フォルダー「") + dir.path() +
                         QStringLiteral("/sub\uFFFD\uFFFD」を開けませんでした。\nxdg-open: no method available")});
  }
};

QTEST_MAIN(TargetNamesTest)
#include "target_names_test.moc"
