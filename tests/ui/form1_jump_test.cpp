// From the result list and the file list to the workbook window: a double-click or Enter on a hit opens the
// workbook at its cell in a window of its own; each failure says why and opens nothing.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "ui/target_lists.h"
#include "ui_form1.h"
#include "viewer/workbook_window.h"
#include "window_test_support.h"

using tavrin::testing::FixtureFolder;
using tavrin::testing::InFixtures;
using tavrin::testing::Sep;
using tavrin::testing::SetConditions;
using tavrin::testing::WindowUnderTest;
using tavrin::ui::Form1;
using tavrin::viewer::WorkbookWindow;

namespace {

QList<WorkbookWindow*> WorkbookWindows() {
  QList<WorkbookWindow*> found;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* book = qobject_cast<WorkbookWindow*>(w); book && book->isVisible()) found.push_back(book);
  }
  return found;
}

void CloseWorkbookWindows() {
  for (WorkbookWindow* w : WorkbookWindows()) w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A search of the fixtures, with the workbook window installed as the engine's visible form.
struct Searched : WindowUnderTest {
  explicit Searched(const QString& folder = FixtureFolder()) : WindowUnderTest(folder) {
    tavrin::viewer::ShowWorkbooksInWindows(engine, messages);
    SetConditions(*window, true);
    window->ShowCentered();
    window->Controls()->Command2->click();
  }
  ~Searched() { CloseWorkbookWindows(); }
  QListView* List1() { return window->Controls()->List1; }
  void Select(int row) { List1()->setCurrentIndex(List1()->model()->index(row, 0)); }
};

}  // namespace

class Form1JumpTest : public QObject {
  Q_OBJECT

 private slots:
  void aDoubleClickOpensTheWorkbookAtTheHit_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("cellRow");
    QTest::addColumn<int>("cellColumn");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("column IV") << 4 << "会員名簿" << 3 << 256 << "東京の列IV";
    QTest::newRow("below row 65536") << 6 << "集計" << 70000 << 3 << "東京 最終行";
    QTest::newRow("second workbook") << 7 << "売上" << 2 << 1 << "東京";
    // clang-format on
  }

  void aDoubleClickOpensTheWorkbookAtTheHit() {
    QFETCH(int, row);
    QFETCH(QString, sheet);
    QFETCH(int, cellRow);
    QFETCH(int, cellColumn);
    QFETCH(QString, text);
    Searched s;
    QCOMPARE(s.List1()->model()->rowCount(), 8);
    const QRect rect = s.List1()->visualRect(s.List1()->model()->index(row, 0));
    QTest::mouseClick(s.List1()->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(s.List1()->viewport(), Qt::LeftButton, {}, rect.center());
    QVERIFY(s.messages.errors.isEmpty());
    const QList<WorkbookWindow*> books = WorkbookWindows();
    QCOMPARE(books.size(), 1);
    QCOMPARE(books[0]->currentSheetName(), sheet);
    QCOMPARE(books[0]->currentRow(), cellRow);
    QCOMPARE(books[0]->currentColumn(), cellColumn);
    QCOMPARE(books[0]->formulaText(), text);
    QVERIFY(books[0]->windowTitle().contains(s.window->lblKekka[1]->text()));
    // The result list is as it was.
    QCOMPARE(s.List1()->currentIndex().row(), row);
  }

  void enterInAnyShiftStateJumpsAndEachJumpHasItsWindow() {
    Searched s;
    s.List1()->setFocus();
    QTest::keyClick(s.List1(), Qt::Key_Down);
    QTest::keyClick(s.List1(), Qt::Key_Return);
    QCOMPARE(WorkbookWindows().size(), 1);
    QTest::keyClick(s.List1(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClick(s.List1(), Qt::Key_Enter, Qt::ControlModifier);
    QCOMPARE(WorkbookWindows().size(), 3);
    for (WorkbookWindow* book : WorkbookWindows()) QCOMPARE(book->formulaText(), QStringLiteral("東京都千代田区"));
    // Closing one leaves the others and the search window.
    WorkbookWindows().front()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(WorkbookWindows().size(), 2);
    QVERIFY(s.window->isVisible());
    QVERIFY(s.messages.errors.isEmpty());
  }

  void enterWithNoRowSelectedSaysSo() {
    Searched s;
    QVERIFY(!s.List1()->selectionModel()->hasSelection());
    QTest::keyClick(s.List1(), Qt::Key_Return);
    QCOMPARE(s.messages.errors.size(), 1);
    QVERIFY(WorkbookWindows().isEmpty());
  }

  void aWorkbookChangedSinceTheSearch_data() {
    QTest::addColumn<QString>("replacement");  // what stands at the workbook's path at the jump; empty: nothing
    QTest::addColumn<QString>("says");
    // clang-format off
    QTest::newRow("gone") << "" << "を開けませんでした。";
    QTest::newRow("sheet renamed or removed") << "売上.xlsx" << "が見つかりません。";
    QTest::newRow("no longer a workbook") << "メモ.txt" << "を開けませんでした。";
    // clang-format on
  }

  void aWorkbookChangedSinceTheSearch() {
    QFETCH(QString, replacement);
    QFETCH(QString, says);
    QTemporaryDir folder;
    const QString book = folder.path() + Sep() + QStringLiteral("名簿.xlsx");
    QVERIFY(QFile::copy(InFixtures(QStringLiteral("名簿.xlsx")), book));
    Searched s(folder.path());
    QCOMPARE(s.List1()->model()->rowCount(), 7);
    QVERIFY(QFile::remove(book));
    if (!replacement.isEmpty()) QVERIFY(QFile::copy(InFixtures(replacement), book));
    s.Select(0);
    s.window->List1_DblClick();
    QCOMPARE(s.messages.errors.size(), 1);
    QVERIFY2(s.messages.errors[0].contains(says), qPrintable(s.messages.errors[0]));
    QVERIFY(WorkbookWindows().isEmpty());
    QVERIFY(s.window->isEnabled());
  }

  void theFileListsDoubleClickOpensTheWorkbook() {
    Searched s;
    Ui::Form1& ui = *s.window->Controls();
    ui.chkSelFdr->setChecked(false);
    ui.Check1->setChecked(true);
    QListWidget* files = ui.File1;
    const QPoint at = files->visualItemRect(files->item(1)).center();  // 名簿.xlsx
    QTest::mouseClick(files->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(files->viewport(), Qt::LeftButton, {}, at);
    QVERIFY(s.messages.errors.isEmpty());
    const QList<WorkbookWindow*> books = WorkbookWindows();
    QCOMPARE(books.size(), 1);
    QCOMPARE(books[0]->currentSheetName(), QStringLiteral("会員名簿"));
    QCOMPARE(books[0]->currentRow(), 1);
    QCOMPARE(books[0]->currentColumn(), 1);
  }
};

QTEST_MAIN(Form1JumpTest)
#include "form1_jump_test.moc"
