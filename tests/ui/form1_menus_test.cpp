// The window's controls beyond the design: the subfolder search against tavrin-find -r, the saved results against
// tavrin-find --format csv|json byte for byte, the clipboard, the result list's context menu and tooltip, and the
// program's own settings file beside app.ini.
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHelpEvent>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QToolTip>
#include <QtTest>

#include "results/result_lists.h"
#include "search/columns.h"
#include "support/recording_opener.h"
#include "ui/settings_file.h"
#include "ui_form1.h"
#include "window_test_support.h"

using tavrin::testing::HitsOfTsv;
using tavrin::testing::InFixtures;
using tavrin::testing::RecordingOpener;
using tavrin::testing::Sep;
using tavrin::testing::SetConditions;
using tavrin::testing::WindowHits;
using tavrin::testing::WindowUnderTest;
using tavrin::ui::Form1;
using tavrin::ui::ToQString;

namespace {

QByteArray FindOutput(const QStringList& args) {
  QProcess find;
  find.start(QStringLiteral(TAVRIN_FIND), args);
  if (!find.waitForFinished(60000)) return QByteArray("tavrin-find did not finish");
  return find.readAllStandardOutput();
}

// One hit as tavrin-find's TSV gives it: path, sheet, column, row, text.
QList<QStringList> FindHits(const QStringList& args) { return HitsOfTsv(FindOutput(args)); }

bool Copy(const QString& from, const QString& to) {
  return QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::copy(from, to);
}

// A tree whose list order differs from the file system's and from a plain code-point sort: upper and lower case
// mixed, a hidden folder, a folder without workbooks, a comma in a name (which CSV must quote).
bool MakeTree(const QString& root) {
  const QString a = InFixtures(QStringLiteral("名簿.xlsx")), b = InFixtures(QStringLiteral("売上.xlsx"));
  return Copy(a, root + QStringLiteral("/名簿.xlsx")) && Copy(b, root + QStringLiteral("/b/売上.xlsx")) &&
         Copy(a, root + QStringLiteral("/A/名簿.xlsx")) && Copy(b, root + QStringLiteral("/A/c/売上.xlsx")) &&
         Copy(a, root + QStringLiteral("/Z,2/名簿.xlsx")) && Copy(a, root + QStringLiteral("/.hidden/名簿.xlsx")) &&
         QDir().mkpath(root + QStringLiteral("/empty"));
}

QStringList SettingsLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
  return lines;
}

// Searches root in folder mode, its subfolders too when asked.
void SearchFolder(Form1& w, const QString& keyword, bool subfolders) {
  SetConditions(w, true);
  w.Controls()->txtKensakuMoji->setText(keyword);
  w.SubfoldersAction()->setChecked(subfolders);
  w.Controls()->Command2->click();
}

}  // namespace

class Form1MenusTest : public QObject {
  Q_OBJECT

 private slots:
  void theNewItemsStandBeforeTheDesignedOne() {
    WindowUnderTest t;
    const QList<QAction*> items = t.window->menuBar()->actions().value(0)->menu()->actions();
    QCOMPARE(items.size(), 8);
    QCOMPARE(items[0]->text(), QStringLiteral("サブフォルダも検索"));
    QVERIFY(items[0]->isCheckable());
    QVERIFY(!items[0]->isChecked());  // off until the user turns it on
    QCOMPARE(items[1]->text(), QStringLiteral("検索結果を保存..."));
    QVERIFY(items[2]->isSeparator());
    // The index's items (form1_index_test.cpp, form1_server_index_test.cpp), in a group of their own.
    QCOMPARE(items[3]->text(), QStringLiteral("インデックスを使う"));
    QCOMPARE(items[4]->text(), QStringLiteral("インデックスを更新"));
    QCOMPARE(items[5]->text(), QStringLiteral("インデックスの場所..."));
    QVERIFY(items[6]->isSeparator());
    QCOMPARE(items[7]->text(), QStringLiteral("終了(&E)"));
  }

  void subfolderSearchEqualsRecursiveFind() {
    QTemporaryDir root;
    QVERIFY(MakeTree(root.path()));
    WindowUnderTest t(root.path());
    SearchFolder(*t.window, QStringLiteral("東京"), true);
    const QList<QStringList> window = WindowHits(*t.window);
    QCOMPARE(window, FindHits({QStringLiteral("-r"), QStringLiteral("東京"), root.path()}));
    // Every workbook but the hidden one, in list order: the folder's own, then A, A/c, b, "Z,2".
    QStringList books;
    for (const QStringList& hit : window) {
      if (books.isEmpty() || books.back() != hit[0]) books.push_back(hit[0]);
    }
    const QString r = root.path();
    QCOMPARE(books, QStringList({r + QStringLiteral("/名簿.xlsx"), r + QStringLiteral("/A/名簿.xlsx"),
                                 r + QStringLiteral("/A/c/売上.xlsx"), r + QStringLiteral("/b/売上.xlsx"),
                                 r + QStringLiteral("/Z,2/名簿.xlsx")}));
    QCOMPARE(t.window->Controls()->Label7->text(), QString::number(window.size()) + QStringLiteral("件 HITしました"));

    // Off, the folder alone, as tavrin-find without -r.
    SearchFolder(*t.window, QStringLiteral("東京"), false);
    QCOMPARE(WindowHits(*t.window), FindHits({QStringLiteral("東京"), root.path()}));
    QVERIFY(WindowHits(*t.window).size() < window.size());
    QVERIFY(t.messages.errors.isEmpty());
  }

  void subfoldersGiveTheWorkbooksOfAnEmptyFolder() {
    // A folder with no workbook of its own is no refusal when its subfolders have some.
    QTemporaryDir root;
    QVERIFY(Copy(InFixtures(QStringLiteral("名簿.xlsx")), root.path() + QStringLiteral("/x/名簿.xlsx")));
    WindowUnderTest t(root.path());
    SearchFolder(*t.window, QStringLiteral("東京"), true);
    QVERIFY2(t.messages.errors.isEmpty(), qPrintable(t.messages.errors.join(QLatin1Char('\n'))));
    QCOMPARE(WindowHits(*t.window), FindHits({QStringLiteral("-r"), QStringLiteral("東京"), root.path()}));
    QVERIFY(t.window->Results().Count() > 0);
  }

  void savedResultsEqualFindByteForByte_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("file");
    QTest::newRow("csv") << "csv"
                         << "hits.csv";
    QTest::newRow("json") << "json"
                          << "hits.jsonl";
  }
  void savedResultsEqualFindByteForByte() {
    QFETCH(QString, format);
    QFETCH(QString, file);
    // Cells with a tab, a line break, a backslash and spaces, and a path with a comma: each format's escaping.
    QTemporaryDir root;
    const QString basic = QStringLiteral(TAVRIN_CELL_FIXTURES) + QStringLiteral("/xlsx_openpyxl_basic/input.xlsx");
    QVERIFY(Copy(basic, root.path() + QStringLiteral("/basic.xlsx")));
    QVERIFY(Copy(basic, root.path() + QStringLiteral("/a,\"b\"/basic.xlsx")));
    QVERIFY(Copy(InFixtures(QStringLiteral("名簿.xlsx")), root.path() + QStringLiteral("/c/名簿.xlsx")));
    WindowUnderTest t(root.path());
    SearchFolder(*t.window, QStringLiteral("*"), true);
    QVERIFY(t.window->Results().Count() > 10);

    QTemporaryDir out;
    const QString path = out.filePath(file);
    QVERIFY(t.window->SaveResultsTo(path, format == QLatin1String("json")));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    // The whole of tavrin-find's standard output: for CSV the byte-order mark and header line included.
    const QByteArray expected =
        FindOutput({QStringLiteral("-r"), QStringLiteral("--format"), format, QStringLiteral("*"), root.path()});
    QCOMPARE(bytes, expected);
    if (format == QLatin1String("csv")) {
      QVERIFY(
          bytes.startsWith("\xEF\xBB\xBF"
                           "パス,シート,列,行,文字列\r\n"));
      QVERIFY(bytes.contains("\"line1\nline2\""));            // a line break stays inside one quoted field
      QVERIFY(bytes.contains("/a,\"\"b\"\"/basic.xlsx\","));  // the quoted path
    } else {
      QVERIFY(bytes.startsWith("{\"path\":"));
      QVERIFY(bytes.contains("\"text\":\"line1\\nline2\""));
    }
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{file});  // no temporary file left beside it
  }

  void aSaveThatFailsNamesThePathAndLeavesNothing() {
    WindowUnderTest t;
    SearchFolder(*t.window, QStringLiteral("東京"), false);
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("missing/hits.csv"));
    QVERIFY(!t.window->SaveResultsTo(path, false));
    QCOMPARE(t.messages.errors.size(), 1);
    QVERIFY2(t.messages.errors[0].contains(path), qPrintable(t.messages.errors[0]));
    QVERIFY(t.messages.errors[0].startsWith(QStringLiteral("検索結果を保存できませんでした。")));
    QVERIFY(!QFileInfo::exists(path));

    // An earlier file is replaced whole.
    const QString kept = out.filePath(QStringLiteral("kept.csv"));
    {
      QFile f(kept);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("old");
    }
    QVERIFY(t.window->SaveResultsTo(kept, false));
    QVERIFY(QFileInfo(kept).size() > 3);
  }

  void theClipboardHoldsTheSelectedRows() {
    QTemporaryDir root;
    const QString book = root.path() + QStringLiteral("/basic.xlsx");
    QVERIFY(Copy(QStringLiteral(TAVRIN_CELL_FIXTURES) + QStringLiteral("/xlsx_openpyxl_basic/input.xlsx"), book));
    WindowUnderTest t(root.path());
    SearchFolder(*t.window, QStringLiteral("*"), false);
    Form1& w = *t.window;
    QListView* list = w.Controls()->List1;
    // The window's rows, which the subfolder test holds to tavrin-find's; here the texts are the cells' own.
    const QList<QStringList> hits = WindowHits(w);
    QCOMPARE(hits.size(), FindHits({QStringLiteral("*"), root.path()}).size());
    // The rows of "tab\there" (A5) and "line1\nline2" (D5), and one in between, picked with Ctrl as a user does.
    int tab = -1, lines = -1;
    for (int i = 0; i < hits.size(); ++i) {
      if (hits[i][4] == QStringLiteral("tab\there")) tab = i;
      if (hits[i][4] == QStringLiteral("line1\nline2")) lines = i;
    }
    QVERIFY(tab >= 0 && lines > tab + 1);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const auto click = [list](int row, Qt::KeyboardModifiers keys) {
      const QModelIndex index = list->model()->index(row, 0);
      list->scrollTo(index);
      QTest::mouseClick(list->viewport(), Qt::LeftButton, keys, list->visualRect(index).center());
    };
    click(tab, Qt::NoModifier);
    click(lines, Qt::ControlModifier);
    click(tab + 1, Qt::ControlModifier);
    // The detail follows the row the user reached last, not the first of the selection.
    QCOMPARE(w.lblKekka[0]->text(), hits[tab + 1][4]);
    QApplication::clipboard()->clear();
    QTest::keySequence(list, QKeySequence::Copy);
    const QStringList middle = hits[tab + 1];
    const QString middleLetters = ToQString(tavrin::ColAlpha(static_cast<int16_t>(middle[2].toInt())));
    const QString expected = book + QStringLiteral("\tBasic\tA\t5\t\"tab\there\"\n") + book + QStringLiteral("\t") +
                             middle[1] + QStringLiteral("\t") + middleLetters + QStringLiteral("\t") + middle[3] +
                             QStringLiteral("\t") + middle[4] + QStringLiteral("\n") + book +
                             QStringLiteral("\tBasic\tD\t5\t\"line1\nline2\"\n");
    QCOMPARE(QApplication::clipboard()->text(), expected);
  }

  void theContextMenuOpensTheBookAndTheFolder() {
    WindowUnderTest t;
    auto opener = std::make_shared<RecordingOpener>();
    tavrin::ui::Form1Services services = t.services;
    services.opener = opener;
    Form1 w(services);
    SearchFolder(w, QStringLiteral("東京"), false);
    QListView* list = w.Controls()->List1;
    {
      std::unique_ptr<QMenu> none(w.ResultContextMenu());
      QStringList texts;
      for (QAction* a : none->actions()) {
        texts.push_back(a->text());
        QVERIFY(!a->isEnabled());  // nothing selected yet
      }
      QCOMPARE(texts, QStringList({QStringLiteral("コピー"), QStringLiteral("ブックを開く"),
                                   QStringLiteral("フォルダを開く")}));
      QVERIFY(!none->accessibleName().isEmpty());
    }
    list->setCurrentIndex(list->model()->index(0, 0));
    std::unique_ptr<QMenu> menu(w.ResultContextMenu());
    QAction* folder = menu->findChild<QAction*>(QStringLiteral("openResultFolder"));
    QVERIFY(folder && folder->isEnabled());
    folder->trigger();
    const QString book = ToQString(w.Results().List2()[0]);
    QCOMPARE(opener->opened, QStringList{QFileInfo(book).absolutePath()});
    QVERIFY(t.messages.errors.isEmpty());
    opener->works = false;
    folder->trigger();
    QCOMPARE(t.messages.errors.size(), 1);
    QCOMPARE(t.messages.errors[0], QStringLiteral("フォルダー「") +
                                       QDir::toNativeSeparators(QFileInfo(book).absolutePath()) +
                                       QStringLiteral("」を開けませんでした。\nxdg-open: no method available"));
  }

  void aRowsTooltipGivesPathSheetAndCell() {
    WindowUnderTest t;
    Form1& w = *t.window;
    SearchFolder(*t.window, QStringLiteral("東京"), false);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QListView* list = w.Controls()->List1;
    const QRect rect = list->visualRect(list->model()->index(0, 0));
    QHelpEvent help(QEvent::ToolTip, rect.center(), list->viewport()->mapToGlobal(rect.center()));
    QApplication::sendEvent(list->viewport(), &help);
    const tavrin::ResultLists& r = w.Results();
    const QString cell = ToQString(tavrin::ColAlpha(static_cast<int16_t>(ToQString(r.lstKekka4()[0]).toInt()))) +
                         ToQString(r.lstKekka5()[0]);
    QCOMPARE(QToolTip::text(), ToQString(r.List2()[0]) + QStringLiteral("\nシート: ") + ToQString(r.lstKekka3()[0]) +
                                   QStringLiteral("\nセル: ") + cell);
  }

  void theChoicesLiveInTheProgramsOwnFile() {
    QTemporaryDir settings;
    {
      WindowUnderTest t(tavrin::testing::FixtureFolder(), settings.path());
      t.window->SubfoldersAction()->setChecked(true);
      t.window->close();
    }
    const QString own = settings.filePath(QStringLiteral("tavrin.ini"));
    QCOMPARE(QSettings(own, QSettings::IniFormat).value(QStringLiteral("search/subfolders")).toBool(), true);
    // app.ini keeps its 14 designed lines, none of them about the new choice.
    QCOMPARE(SettingsLines(settings.filePath(QStringLiteral("app.ini"))).size(), 14);
    WindowUnderTest again(tavrin::testing::FixtureFolder(), settings.path());
    QVERIFY(again.window->SubfoldersAction()->isChecked());
    again.window->SubfoldersAction()->setChecked(false);
    QCOMPARE(QSettings(own, QSettings::IniFormat).value(QStringLiteral("search/subfolders")).toBool(), false);
  }
};

QTEST_MAIN(Form1MenusTest)
#include "form1_menus_test.moc"
