// The jump and the file double-click through the real engine, as the user sees them: a workbook window per jump on
// the hit's sheet and cell, a message and no window for each failure, and the window's keyboard and actions. The
// workbooks come from openpyxl and LibreOffice (fixtures/make_viewer_fixtures.sh) and from the corpus.
#include <QAbstractButton>
#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <vector>

#include "base/native_path.h"
#include "engine/object_model/engine_application.h"
#include "results/jump.h"
#include "support/recording_opener.h"
#include "viewer/grid_accessible.h"
#include "viewer/sheet_model.h"
#include "viewer/workbook_window.h"
#include "viewer/worksheet_grid.h"

using tavrin::Text;
using tavrin::testing::RecordingOpener;
using tavrin::viewer::SheetModel;
using tavrin::viewer::WorkbookWindow;
using tavrin::viewer::WorksheetGrid;

namespace {

const QString kFixtures = QStringLiteral(TAVRIN_VIEWER_FIXTURES);
const QString kCorpus = QStringLiteral(TAVRIN_CORPUS_DIR);

class Messages final : public tavrin::MessageService {
 public:
  void Error(const Text& text) override { errors.push_back(QString::fromStdU16String(text)); }
  bool Question(const Text& text) override {
    questions.push_back(QString::fromStdU16String(text));
    return false;
  }
  QStringList errors, questions;
};

Text T(const QString& s) { return s.toStdU16String(); }

constexpr auto kReportToQtTest = QAbstractItemModelTester::FailureReportingMode::QtTest;

// Every worksheet of a book as the window's grid shows it, under Qt's model tester: an index, parent or count that
// breaks Qt's rules, or a role's data of the wrong type, fails the running test.
void CheckEverySheetModel(const std::shared_ptr<const tavrin::engine::Book>& book) {
  for (size_t sheet = 0; sheet < book->Sheets().size(); ++sheet) {
    if (book->Sheets()[sheet].kind != tavrin::engine::SheetKind::Worksheet) continue;
    SheetModel model(book, static_cast<int32_t>(sheet));
    QAbstractItemModelTester tester(&model, kReportToQtTest);
  }
}

QList<WorkbookWindow*> Windows() {
  QList<WorkbookWindow*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<WorkbookWindow*>(w); window && window->isVisible()) out.push_back(window);
  }
  return out;
}

void CloseAll() {
  for (WorkbookWindow* w : Windows()) w->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

class WorkbookWindowTest : public QObject {
  Q_OBJECT

 private:
  tavrin::engine::EngineFactory factory_;
  Messages messages_;
  std::shared_ptr<RecordingOpener> opener_ = std::make_shared<RecordingOpener>();

  // One jump that must open exactly one window and give no message.
  WorkbookWindow* Jump(const QString& path, const QString& sheet, int row, int column) {
    const QList<WorkbookWindow*> before = Windows();
    tavrin::JumpToCell(factory_, messages_, T(path), T(sheet), T(QString::number(row)), T(QString::number(column)));
    if (!messages_.errors.isEmpty()) qWarning() << messages_.errors;
    const QList<WorkbookWindow*> after = Windows();
    if (after.size() != before.size() + 1) return nullptr;
    for (WorkbookWindow* w : after) {
      if (!before.contains(w)) return w;
    }
    return nullptr;
  }

 private slots:
  void initTestCase() { tavrin::viewer::ShowWorkbooksInWindows(factory_, messages_, opener_); }
  void init() {
    messages_.errors.clear();
    opener_->opened.clear();
    opener_->works = true;
  }
  void cleanup() { CloseAll(); }

  void jumpShowsTheHitCell_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("sheets");
    // clang-format off
    QTest::newRow("xlsx first sheet") << "jump.xlsx" << "一覧" << 5 << 2 << "五行目の二列目" << 3;
    QTest::newRow("xlsx beyond row 65536") << "jump.xlsx" << "データ 2" << 70000 << 1 << "七万行目" << 3;
    QTest::newRow("xlsx column IV") << "jump.xlsx" << "データ 2" << 10 << 256 << "IV列の十行目" << 3;
    QTest::newRow("xlsx sheet name in other case") << "jump.xlsx" << "データ 2" << 3 << 3 << "検索語 C3" << 3;
    QTest::newRow("xls column IV") << "jump.xls" << "データ 2" << 10 << 256 << "IV列の十行目" << 3;
    QTest::newRow("xls text with tab and line break") << "jump.xls" << "データ 2" << 4 << 3 << "タブ\tと\n改行" << 3;
    QTest::newRow("empty cell") << "jump.xlsx" << "空" << 20 << 5 << "" << 3;
    QTest::newRow("last cell of the grid")
        << "million_rows.xlsx" << "百万行" << 1048576 << 2 << "最終行" << 1;
    // clang-format on
  }
  void jumpShowsTheHitCell() {
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(int, sheets);
    WorkbookWindow* window = Jump(kFixtures + u'/' + file, sheet, row, column);
    QVERIFY(window);
    QVERIFY(messages_.errors.isEmpty());
    QVERIFY(window->windowTitle().contains(file));
    QCOMPARE(window->sheetCount(), sheets);
    QCOMPARE(window->currentSheetName(), sheet);
    QCOMPARE(window->currentRow(), row);
    QCOMPARE(window->currentColumn(), column);
    QCOMPARE(window->formulaText(), text);
    // The accessible names that a screen reader announces.
    auto* line = window->findChild<QLineEdit*>(QStringLiteral("formulaLine"));
    QVERIFY(line);
    QCOMPARE(line->accessibleName(), QStringLiteral("セルの内容"));
    WorksheetGrid* grid = window->currentGrid();
    QCOMPARE(grid->accessibleName(), QStringLiteral("ワークシート"));
    // Every button, Qt's own ones too (the tool bar's and the tab bar's), is named, and not in English.
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
      const QString said = accessible ? accessible->text(QAccessible::Name) : QString();
      QVERIFY2(!said.isEmpty() && !said.startsWith(QStringLiteral("Scroll")),
               qPrintable(button->objectName() + QLatin1Char(' ') + button->metaObject()->className()));
    }
    QVERIFY(grid->selectionModel()->isSelected(grid->currentIndex()));
    QCOMPARE(grid->model()->data(grid->currentIndex()).toString(), text);
    // Scrolled into view once the window is laid out.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
  }

  // The grid shows what the cell shows through its number format; the formula line shows the value, as the
  // application's formula bar does.
  void theGridShowsTheFormattedTextAndTheLineTheValue() {
    WorkbookWindow* window = Jump(QStringLiteral(TAVRIN_SHOWN_FIXTURE), QStringLiteral("digits"), 2, 1);
    QVERIFY(window);
    WorksheetGrid* grid = window->currentGrid();
    QCOMPARE(grid->model()->data(grid->currentIndex()).toString(), QStringLiteral("1,234,567.89"));
    QCOMPARE(window->formulaText(), QStringLiteral("1234567.891"));
  }

  // The formula line shows a cell's formula, "=" first, where the file has one (openpyxl writes no cached value,
  // so the grid cell is empty), and the value of a cell without one; it follows the selection.
  void theLineShowsTheFormula_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("line");
    QTest::newRow("formula") << 1 << 3 << QStringLiteral("=SUM(A1:B1)*2");
    QTest::newRow("formula with markup and Japanese")
        << 2 << 2 << QStringLiteral("=IF(A1<B1,\"小さい&少ない\",\"大きい\")");
    QTest::newRow("sheet names") << 2 << 3 << QStringLiteral("=計算!A1+'計算'!B1");
    QTest::newRow("number without formula") << 1 << 1 << QStringLiteral("2");
    QTest::newRow("text without formula") << 2 << 1 << QStringLiteral("単価");
  }
  void theLineShowsTheFormula() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, line);
    WorkbookWindow* window = Jump(kFixtures + QStringLiteral("/formulas.xlsx"), QStringLiteral("計算"), row, column);
    QVERIFY(window);
    // The book the search read is shown at once, the hit cell current; the formulas follow from a read of their
    // own, which leaves the view where it is.
    QVERIFY(window->readingFormulas());
    QCOMPARE(window->currentRow(), row);
    QCOMPARE(window->currentColumn(), column);
    QTRY_VERIFY(!window->readingFormulas());
    QCOMPARE(window->formulaText(), line);
    QCOMPARE(window->currentRow(), row);
    QCOMPARE(window->currentColumn(), column);
  }
  // The same for the formats that store formulas otherwise: the parsed tokens of .xls (shared and array formulas
  // among them) and .xlsb, OpenFormula of .ods, each shown as the application writes it.
  void theLineShowsTheFormulaOfEveryFormat_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("line");
    const QString tokens = QStringLiteral(TAVRIN_FORMULA_FIXTURES) + QStringLiteral("/tokens.");
    QTest::newRow("xls sheets") << tokens + QStringLiteral("xls") << 9 << 3 << QStringLiteral("='Q 1'!A1+計算!B1");
    QTest::newRow("xls shared") << tokens + QStringLiteral("xls") << 3 << 5 << QStringLiteral("=A3*2");
    QTest::newRow("xls array") << tokens + QStringLiteral("xls") << 2 << 4 << QStringLiteral("{=A1:A2*2}");
    QTest::newRow("xls constants") << tokens + QStringLiteral("xls") << 14 << 3 << QStringLiteral("=SUM({1,2;3,4})");
    QTest::newRow("xls value") << tokens + QStringLiteral("xls") << 1 << 1 << QStringLiteral("2");
    QTest::newRow("ods") << tokens + QStringLiteral("ods") << 11 << 3 << QStringLiteral("=\"say \"\"hi\"\" \"&A1");
    QTest::newRow("ods array") << tokens + QStringLiteral("ods") << 2 << 4 << QStringLiteral("{=A1:A2*2}");
    QTest::newRow("xlsb") << kCorpus + QStringLiteral("/SheetJS_test_files/formula_stress_test.xlsb") << 26 << 2
                          << QStringLiteral("{=TRANSPOSE(A2:A4)}");
  }
  void theLineShowsTheFormulaOfEveryFormat() {
    QFETCH(QString, file);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(QString, line);
    if (!QFile::exists(file)) QSKIP("the corpus is not here");
    const QString sheet = file.endsWith(QStringLiteral(".xlsb")) ? QStringLiteral("Lookup") : QStringLiteral("計算");
    WorkbookWindow* window = Jump(file, sheet, row, column);
    QVERIFY(window);
    QTRY_VERIFY(!window->readingFormulas());
    QCOMPARE(window->formulaText(), line);
  }
  // Closed before its formulas came: the read ends unused, and the windows opened after it are not touched.
  void aWindowClosedWhileItsFormulasAreReadGoesQuietly() {
    WorkbookWindow* first = Jump(kFixtures + QStringLiteral("/formulas.xlsx"), QStringLiteral("計算"), 1, 3);
    QVERIFY(first && first->readingFormulas());
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(Windows().isEmpty());
    WorkbookWindow* second = Jump(kFixtures + QStringLiteral("/formulas.xlsx"), QStringLiteral("計算"), 2, 2);
    QVERIFY(second);
    QTRY_VERIFY(!second->readingFormulas());
    QTest::qWait(200);
    QCOMPARE(second->formulaText(), QStringLiteral("=IF(A1<B1,\"小さい&少ない\",\"大きい\")"));
    QCOMPARE(Windows().size(), 1);
  }

  void theLineFollowsTheSelectionBetweenFormulaAndValue() {
    WorkbookWindow* window = Jump(kFixtures + QStringLiteral("/formulas.xlsx"), QStringLiteral("計算"), 1, 3);
    QVERIFY(window);
    QTRY_COMPARE(window->formulaText(), QStringLiteral("=SUM(A1:B1)*2"));
    WorksheetGrid* grid = window->currentGrid();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QCOMPARE(window->formulaText(), QStringLiteral("3"));
    grid->setCurrentIndex(grid->model()->index(1, 2));
    QCOMPARE(window->formulaText(), QStringLiteral("=計算!A1+'計算'!B1"));
  }

  void eachJumpOpensItsOwnWindow() {
    const QString path = kFixtures + QStringLiteral("/jump.xlsx");
    WorkbookWindow* first = Jump(path, QStringLiteral("一覧"), 1, 1);
    WorkbookWindow* second = Jump(path, QStringLiteral("データ 2"), 3, 3);
    QVERIFY(first && second && first != second);
    QCOMPARE(Windows().size(), 2);
    QCOMPARE(first->formulaText(), QStringLiteral("見出し"));
    QCOMPARE(second->formulaText(), QStringLiteral("検索語 C3"));
    // Closing one leaves the other, and a window of the program's own beside them, as they were.
    QWidget search;
    search.show();
    QPointer<WorkbookWindow> gone = first;
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(gone.isNull());
    QVERIFY(second->isVisible());
    QVERIFY(search.isVisible());
  }

  void openVisibleShowsTheSavedActiveSheetAtA1_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("sheet");
    // clang-format off
    QTest::newRow("xlsx") << "jump.xlsx" << "データ 2";
    QTest::newRow("xls") << "jump.xls" << "データ 2";
    QTest::newRow("one sheet") << "million_rows.xlsx" << "百万行";
    // ODS keeps its active sheet in settings.xml, which is not read: the first worksheet.
    QTest::newRow("ods") << "../../fixtures/cells/ods_basic/input.ods" << "ODS";
    // clang-format on
  }
  void openVisibleShowsTheSavedActiveSheetAtA1() {
    QFETCH(QString, file);
    QFETCH(QString, sheet);
    tavrin::OpenVisible(factory_, messages_, T(kFixtures + u'/' + file));
    QVERIFY(messages_.errors.isEmpty());
    QCOMPARE(Windows().size(), 1);
    WorkbookWindow* window = Windows().front();
    QCOMPARE(window->currentSheetName(), sheet);
    QCOMPARE(window->currentRow(), 1);
    QCOMPARE(window->currentColumn(), 1);
  }

  void failureGivesItsMessageAndNoWindow_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("message");
    const QString book = kFixtures + QStringLiteral("/jump.xlsx");
    const QString xls = kFixtures + QStringLiteral("/jump.xls");
    // clang-format off
    QTest::newRow("no row selected") << "" << "" << "" << "" << "結果の行が選択されていません。";
    QTest::newRow("workbook gone") << kFixtures + "/gone.xlsx" << "一覧" << "1" << "1"
                                   << "「" + kFixtures + "/gone.xlsx」を開けませんでした。\n"
               // clang-format on
               "ファイルが見つかりません。移動、名前の変更または削除された可能性があります。";
    // clang-format off
    QTest::newRow("a folder") << kFixtures << "一覧" << "1" << "1"
                              << "「" + kFixtures + "」を開けませんでした。\nファイルではありません。";
    QTest::newRow("not a workbook") << kFixtures + "/make_viewer_fixtures.sh" << "一覧" << "1" << "1"
                                    << "「" + kFixtures + "/make_viewer_fixtures.sh」を開けませんでした。\n"
                                           // clang-format on
                                           "Excelのブックではありません。";
    const QString encrypted =
        kCorpus + "/ExcelDataReader_ExcelDataReader/src/TestData/Test_git_issue_242_std_rc4_pwd_password.xls";
    // clang-format off
    QTest::newRow("password protected") << encrypted << "Sheet1" << "1" << "1"
                                        << "「" + encrypted + "」を開けませんでした。\n"
                                               // clang-format on
                                               "パスワードで保護されているため開けません。";
    // clang-format off
    QTest::newRow("sheet renamed") << book << "一覧表" << "1" << "1"
                                   << "シート「一覧表」が見つかりません。検索の後でシート名が変更されたか、"
                                      // clang-format on
                                      "シートが削除された可能性があります。";
    // clang-format off
    QTest::newRow("row empty") << book << "一覧" << "" << "1" << "行番号「」が正しくありません。";
    QTest::newRow("row not a number") << book << "一覧" << "abc" << "1" << "行番号「abc」が正しくありません。";
    QTest::newRow("column empty") << book << "一覧" << "1" << "" << "列番号「」が正しくありません。";
    QTest::newRow("column letters") << book << "一覧" << "1" << "B" << "列番号「B」が正しくありません。";
    QTest::newRow("row beyond an xls sheet")
        << xls << "データ 2" << "70000" << "1" << "行70000、列1のセルはシート「データ 2」の範囲外です。";
    QTest::newRow("column beyond an xls sheet")
        << xls << "データ 2" << "1" << "257" << "行1、列257のセルはシート「データ 2」の範囲外です。";
    // clang-format on
  }
  void failureGivesItsMessageAndNoWindow() {
    QFETCH(QString, path);
    QFETCH(QString, sheet);
    QFETCH(QString, row);
    QFETCH(QString, column);
    QFETCH(QString, message);
    if (path.startsWith(kCorpus) && !QFile::exists(path)) QSKIP("the corpus is absent");
    tavrin::JumpToCell(factory_, messages_, T(path), T(sheet), T(row), T(column));
    QCOMPARE(messages_.errors, QStringList{message});
    QVERIFY(messages_.questions.isEmpty());
    QCOMPARE(Windows().size(), 0);
  }

  void damagedWorkbookSaysSo() {
    QTemporaryDir dir;
    QFile whole(kFixtures + QStringLiteral("/jump.xlsx"));
    QVERIFY(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const QString path = dir.filePath(QStringLiteral("cut.xlsx"));
    QFile cut(path);
    QVERIFY(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    tavrin::OpenVisible(factory_, messages_, T(path));
    QCOMPARE(messages_.errors, QStringList{"「" + path + "」を開けませんでした。\nファイルが壊れています。"});
    QCOMPARE(Windows().size(), 0);
  }

  void millionRowSheetOpensWithoutAWidgetPerCell() {
    WorkbookWindow* window = Jump(kFixtures + QStringLiteral("/million_rows.xlsx"), QStringLiteral("百万行"), 1, 1);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    WorksheetGrid* grid = window->currentGrid();
    QCOMPARE(grid->model()->rowCount(), 1048576);
    QCOMPARE(grid->model()->columnCount(), 16384);
    // The view paints cells; a widget per cell, or per row, would be thousands.
    QVERIFY2(window->findChildren<QWidget*>().size() < 200,
             qPrintable(QString::number(window->findChildren<QWidget*>().size())));
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(window->currentRow(), 1048576);
    QCOMPARE(window->currentColumn(), 2);
    QCOMPARE(window->formulaText(), QStringLiteral("最終行"));
    QTRY_VERIFY(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
    QCOMPARE(grid->verticalHeader()->model()->headerData(1048575, Qt::Vertical).toString(), QStringLiteral("1048576"));
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(window->currentRow(), 1);
    QCOMPARE(window->currentColumn(), 1);
    QCOMPARE(grid->verticalScrollBar()->value(), 0);
  }

  void textRunsOnOverEmptyCellsOnly_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("inked");
    // 一覧: B5 holds a text wider than its cell, C2 the number 1234.5.
    QTest::newRow("C5, right of the long text") << 5 << 3 << true;
    QTest::newRow("D5, beyond its end") << 5 << 4 << false;
    QTest::newRow("C6, below it") << 6 << 3 << false;
    QTest::newRow("D2, right of a number") << 2 << 4 << false;
  }
  void textRunsOnOverEmptyCellsOnly() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, inked);
    WorkbookWindow* window = Jump(kFixtures + QStringLiteral("/jump.xlsx"), QStringLiteral("一覧"), 1, 1);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    WorksheetGrid* grid = window->currentGrid();
    const QImage image = grid->viewport()->grab().toImage();
    // Inside the cell, away from its grid lines.
    const QRect cell = grid->visualRect(grid->model()->index(row - 1, column - 1)).adjusted(2, 2, -2, -2);
    int dark = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
      for (int x = cell.left(); x <= cell.right(); ++x) dark += qGray(image.pixel(x, y)) < 128;
    }
    QCOMPARE(dark > 0, inked);
  }

  // The tester walks every cell of the grid, which for a workbook's own grid (a million rows by 16,384 columns) is
  // far too many; the model asks the book for its grid's size, so this book has a small one: each kind of cell, with
  // and without a number format, empty cells between and after them, and a sheet without cells beyond a chart.
  void theSheetModelKeepsQtsModelRules() {
    using tavrin::engine::SheetKind;
    auto book = std::make_shared<tavrin::engine::Book>();
    book->SetRowCount(7);
    book->SetColumnCount(6);
    const int32_t values = book->AddSheet(u"値", SheetKind::Worksheet);
    book->AddSheet(u"グラフ", SheetKind::Chart);
    book->AddSheet(u"空", SheetKind::Worksheet);
    book->SetString(values, 1, 1, book->AddString(u"見出し"));
    book->SetNumber(values, 2, 2, 1234.5, false, book->AddFormat(u"#,##0.0"));
    book->SetNumber(values, 3, 3, 45017, true, book->AddFormat(u"[$-411]ggge\"年\"m\"月\"d\"日\""));
    book->SetBoolean(values, 4, 4, true);
    book->SetError(values, 5, 5, 7);
    book->SetString(values, 6, 6, book->AddString(u"右下"), book->AddFormat(u"@\"様\""));
    book->Finish();
    CheckEverySheetModel(book);
  }

  void thousandsOfSheetsOpenWithOneGrid() {
    // Built in memory: the point is the window's cost per sheet, which no writer's file changes. Sheets have no cells.
    auto book = std::make_shared<tavrin::engine::Book>();
    for (int i = 1; i <= 20000; ++i) book->AddSheet(u"S" + T(QString::number(i)), tavrin::engine::SheetKind::Worksheet);
    book->Finish();
    WorkbookWindow window(tavrin::engine::ShownWorkbook{book, u"/tmp/many.xlsx", 4999, 3, 2, {}}, messages_, opener_);
    QCOMPARE(window.sheetCount(), 20000);
    QCOMPARE(window.builtGridCount(), 1);
    auto* list = window.findChild<QComboBox*>(QStringLiteral("sheetChoice"));
    QVERIFY(list);
    QAbstractItemModelTester sheetListTester(list->model(), kReportToQtTest);
    QCOMPARE(list->count(), 20000);
    QCOMPARE(list->currentText(), QStringLiteral("S5000"));
    QCOMPARE(window.currentSheetName(), QStringLiteral("S5000"));
    QCOMPARE(window.currentRow(), 3);
    QTest::keyClick(window.currentGrid(), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(window.currentSheetName(), QStringLiteral("S5001"));
    QCOMPARE(window.builtGridCount(), 2);
    QCOMPARE(window.currentRow(), 1);
  }

  void aWindowReadByAnAccessibilityClientClosesAtOnce() {
    // A screen reader walks the grid's cells through the accessibility interface; each cell it reads is kept as an
    // interface until the grid goes. The window must close in well under a second after 20,000 of them.
    auto book = std::make_shared<tavrin::engine::Book>();
    const int32_t sheet = book->AddSheet(u"表", tavrin::engine::SheetKind::Worksheet);
    for (int32_t row = 1; row <= 2000; ++row) {
      for (int32_t column = 1; column <= 10; ++column) book->SetNumber(sheet, row, column, row * column, false, 0);
    }
    book->Finish();
    QPointer<WorkbookWindow> window =
        new WorkbookWindow(tavrin::engine::ShownWorkbook{book, u"/tmp/read.xlsx", 0, 1, 1, {}}, messages_, opener_);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(window->currentGrid());
    QVERIFY(grid);
    QAccessibleTableInterface* table = grid->tableInterface();
    QVERIFY(table);
    // The used range, not the sheet's million rows and 16,384 columns.
    QCOMPARE(table->rowCount(), 2000);
    QCOMPARE(table->columnCount(), 10);
    int read = 0;
    for (int row = 0; row < 2000; ++row) {
      for (int column = 0; column < 10; ++column) {
        QAccessibleInterface* cell = table->cellAt(row, column);
        QVERIFY(cell);
        if (cell->text(QAccessible::Name) == QString::number((row + 1) * (column + 1))) ++read;
      }
    }
    QCOMPARE(read, 20000);
    // What a client has read is kept within a bound, and a cell read again is read afresh.
    auto* exposed = dynamic_cast<tavrin::viewer::GridAccessible*>(grid);
    QVERIFY(exposed);
    QVERIFY(exposed->liveCells() <= tavrin::viewer::GridAccessible::kMaxLiveCells);
    QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("1"));
    QCOMPARE(table->cellAt(0, 0)->text(QAccessible::Description), QStringLiteral("A1"));
    QVERIFY(table->cellAt(2000, 0) == nullptr);
    QCOMPARE(grid->indexOfChild(table->cellAt(1, 2)), 12);
    QElapsedTimer clock;
    clock.start();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window.isNull());
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("closed after %1 ms").arg(clock.elapsed())));
  }

  void aWorkbookWithoutWorksheetsOpensEmpty() {
    auto book = std::make_shared<tavrin::engine::Book>();
    book->AddSheet(u"グラフ", tavrin::engine::SheetKind::Chart);
    book->Finish();
    WorkbookWindow window(tavrin::engine::ShownWorkbook{book, u"/tmp/chart.xlsx", -1, 1, 1, {}}, messages_, opener_);
    window.show();
    QCOMPARE(window.sheetCount(), 0);
    QVERIFY(window.currentGrid() == nullptr);
    QCOMPARE(window.currentRow(), 0);
    QCOMPARE(window.formulaText(), QString());
    QTest::keyClick(&window, Qt::Key_PageDown, Qt::ControlModifier);
    window.openInApplication();
    QCOMPARE(opener_->opened, QStringList{QStringLiteral("/tmp/chart.xlsx")});
  }

  void keyboard_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    // From C3 of the middle sheet "データ 2".
    // clang-format off
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << "データ 2" << 4 << 3;
    QTest::newRow("Right") << int(Qt::Key_Right) << 0 << "データ 2" << 3 << 4;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0 << "データ 2" << -1 << 3;
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << "データ 2" << 1 << 1;
    QTest::newRow("Ctrl+End: the used range's end") << int(Qt::Key_End) << int(Qt::ControlModifier) << "データ 2"
                                                   << 70000 << 257;
    QTest::newRow("Ctrl+Page Down") << int(Qt::Key_PageDown) << int(Qt::ControlModifier) << "空" << 1 << 1;
    QTest::newRow("Ctrl+Page Up") << int(Qt::Key_PageUp) << int(Qt::ControlModifier) << "一覧" << 1 << 1;
    // clang-format on
  }
  void keyboard() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, sheet);
    QFETCH(int, row);
    QFETCH(int, column);
    WorkbookWindow* window = Jump(kFixtures + QStringLiteral("/jump.xlsx"), QStringLiteral("データ 2"), 3, 3);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::keyClick(window->currentGrid(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(window->currentSheetName(), sheet);
    if (row > 0) {
      QCOMPARE(window->currentRow(), row);
    } else {
      QVERIFY(window->currentRow() > 10);  // a page further down, however tall the page is
    }
    QCOMPARE(window->currentColumn(), column);
    QVERIFY(window->currentGrid()->hasFocus() || !window->isActiveWindow());
  }

  void sheetStepsStopAtTheEnds() {
    WorkbookWindow* window = Jump(kFixtures + QStringLiteral("/jump.xlsx"), QStringLiteral("一覧"), 1, 1);
    QVERIFY(window);
    QTest::keyClick(window->currentGrid(), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(window->currentSheetName(), QStringLiteral("一覧"));
    QTest::keyClick(window->currentGrid(), Qt::Key_PageDown, Qt::ControlModifier);
    QTest::keyClick(window->currentGrid(), Qt::Key_PageDown, Qt::ControlModifier);
    QTest::keyClick(window->currentGrid(), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(window->currentSheetName(), QStringLiteral("空"));
    // Each sheet keeps its own current cell: back on the middle sheet at its A1, not the first sheet's.
    QTest::keyClick(window->currentGrid(), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(window->currentSheetName(), QStringLiteral("データ 2"));
    QCOMPARE(window->formulaText(), QString());
  }

  void copyGivesTabSeparatedText_data() {
    QTest::addColumn<QString>("from");  // model row, column of one corner
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("bottom");
    QTest::addColumn<int>("right");
    QTest::addColumn<QString>("text");
    // clang-format off
    QTest::newRow("one cell") << "" << 3 << 4 << 3 << 4 << "42\n";
    QTest::newRow("a block with a quoted cell and an empty one")
        << "" << 3 << 3 << 4 << 4 << "検索語 C3\t42\n\"タブ\tと\n改行\"\t\n";
    QTest::newRow("an empty cell") << "" << 1 << 1 << 1 << 1 << "\n";
    QTest::newRow("whole column C: cut at the used range's last row") << "" << 1 << 3 << 1048576 << 3 << QString();
    // clang-format on
  }
  void copyGivesTabSeparatedText() {
    QFETCH(int, top);
    QFETCH(int, left);
    QFETCH(int, bottom);
    QFETCH(int, right);
    QFETCH(QString, text);
    WorkbookWindow* window = Jump(kFixtures + QStringLiteral("/jump.xlsx"), QStringLiteral("データ 2"), top, left);
    QVERIFY(window);
    WorksheetGrid* grid = window->currentGrid();
    const QItemSelection rect(grid->model()->index(top - 1, left - 1), grid->model()->index(bottom - 1, right - 1));
    grid->selectionModel()->select(rect, QItemSelectionModel::ClearAndSelect);
    QApplication::clipboard()->clear();
    QTest::keySequence(grid, QKeySequence::Copy);
    const QString copied = QApplication::clipboard()->text();
    if (text.isNull()) {
      // 70000 lines: the used rows only, C3 and C4 in their places, nothing past the last used row.
      const QStringList lines = copied.split(u'\n');
      QCOMPARE(lines.size(), 70000 + 1 + 1);  // the quoted line break of C4 adds one
      QCOMPARE(lines[2], QStringLiteral("検索語 C3"));
      QVERIFY(copied.endsWith(QStringLiteral("\n\n")));
    } else {
      QCOMPARE(copied, text);
    }
    QVERIFY(messages_.errors.isEmpty());
  }

  void copyOfTheWholeSheetIsRefused() {
    WorkbookWindow* window = Jump(kFixtures + QStringLiteral("/jump.xlsx"), QStringLiteral("データ 2"), 1, 1);
    QVERIFY(window);
    window->currentGrid()->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keySequence(window->currentGrid(), QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(messages_.errors,
             QStringList{"選択範囲が大きすぎるためコピーできません。範囲を狭めてからコピーしてください。"});
  }

  void closeKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0;
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
  }
  void closeKeys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QPointer<WorkbookWindow> window = Jump(kFixtures + QStringLiteral("/jump.xlsx"), QStringLiteral("一覧"), 1, 1);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window->currentGrid(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window.isNull());
  }

  void actionsHandTheFileAndItsFolderToTheDesktop_data() {
    QTest::addColumn<bool>("works");
    QTest::newRow("opener starts") << true;
    QTest::newRow("opener fails") << false;
  }
  void actionsHandTheFileAndItsFolderToTheDesktop() {
    QFETCH(bool, works);
    opener_->works = works;
    const QString path = kFixtures + QStringLiteral("/jump.xlsx");
    WorkbookWindow* window = Jump(path, QStringLiteral("一覧"), 1, 1);
    QVERIFY(window);
    window->openInApplication();
    window->openFolder();
    QCOMPARE(opener_->opened, (QStringList{path, QFileInfo(path).absolutePath()}));
    if (works) {
      QVERIFY(messages_.errors.isEmpty());
    } else {
      QCOMPARE(
          messages_.errors,
          (QStringList{"「" + path + "」を開くアプリケーションを起動できませんでした。\nxdg-open: no method available",
                       "フォルダー「" + QFileInfo(path).absolutePath() +
                           "」を開けませんでした。\nxdg-open: no method available"}));
    }
    QVERIFY(window->isVisible());  // a failure leaves the window as it was
  }

  // A workbook in a folder whose name is not UTF-8: the file and its folder reach the opener as carried, bytes and
  // all (the opener hands them on as those bytes), and a failure names them as the window shows them.
  void actionsKeepTheBytesOfANameThatIsNotUtf8() {
    QTemporaryDir dir;
    const std::filesystem::path folder = tavrin::PathOf(T(dir.path())) / "bad\xFF";
    std::filesystem::create_directory(folder);
    std::filesystem::copy_file(tavrin::PathOf(T(kFixtures + QStringLiteral("/jump.xlsx"))), folder / "jump.xlsx");
    const QString path = QString::fromStdU16String(tavrin::TextOfPath(folder / "jump.xlsx"));
    opener_->works = false;
    WorkbookWindow* window = Jump(path, QStringLiteral("一覧"), 1, 1);
    QVERIFY(window);
    window->openInApplication();
    window->openFolder();
    QCOMPARE(opener_->opened.size(), 2);
    QCOMPARE(tavrin::NativePathOf(T(opener_->opened[0])), (folder / "jump.xlsx").native());
    QCOMPARE(tavrin::NativePathOf(T(opener_->opened[1])), folder.native());
    const QString shown = dir.path() + QStringLiteral("/bad\uFFFD");
    QCOMPARE(
        messages_.errors,
        (QStringList{
            "「" + shown + "/jump.xlsx」を開くアプリケーションを起動できませんでした。\nxdg-open: no method available",
            "フォルダー「" + shown + "」を開けませんでした。\nxdg-open: no method available"}));
    window->close();
    std::filesystem::remove_all(folder);
  }
};

QTEST_MAIN(WorkbookWindowTest)
#include "workbook_window_test.moc"
