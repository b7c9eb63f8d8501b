// The index in the window: its two items on the ファイル menu, the choice kept in tavrin.ini (app.ini untouched), a
// search through the index giving the rows of a scan for a table of conditions, the update in its dialog (the
// window free meanwhile, the unreadable files told with the search's reasons, the cancel), the status line's note,
// and a damaged index file refused with a question, never written to.
#include <sqlite3.h>
#include <QDirIterator>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "engine/index/sqlite_store.h"
#include "ui/index_progress.h"
#include "ui_index_progress.h"
#include "window_test_support.h"

using tavrin::testing::HanteiBox;
using tavrin::testing::InFixtures;
using tavrin::testing::SetConditions;
using tavrin::testing::WindowHits;
using tavrin::testing::WindowUnderTest;
using tavrin::ui::Form1;

namespace {

bool Copy(const QString& from, const QString& to) {
  return QDir().mkpath(QFileInfo(to).absolutePath()) && QFile::copy(from, to);
}

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Workbooks of every format the cell fixtures hold, by several writers, in a folder and a subfolder, beside the
// window's Japanese fixtures and one file that is no workbook at all under a workbook's name.
bool MakeFolder(const QString& root) {
  const QDir cells(QStringLiteral(TAVRIN_CELL_FIXTURES));
  for (const QString& name : cells.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    for (const QFileInfo& input : QDir(cells.filePath(name)).entryInfoList({QStringLiteral("input.*")})) {
      if (!input.suffix().startsWith(QLatin1String("xls"))) continue;
      const QString to =
          (name.startsWith(QLatin1String("xls_")) ? root + QStringLiteral("/sub/") : root + QStringLiteral("/")) +
          name + QStringLiteral(".") + input.suffix();
      if (!Copy(input.filePath(), to)) return false;
    }
  }
  return Copy(InFixtures(QStringLiteral("名簿.xlsx")), root + QStringLiteral("/名簿.xlsx")) &&
         Copy(InFixtures(QStringLiteral("売上.xlsx")), root + QStringLiteral("/sub/deeper/売上.xlsx")) &&
         Write(root + QStringLiteral("/壊れ.xlsx"), QByteArray("this is not a workbook\n"));
}

#ifndef _WIN32
// A chain of subfolders whose last one has a path longer than the system takes: a folder that even root cannot
// list by its path (as a search and an update name it), though its parent lists it. Made and removed relative to
// each parent, since neither works through the whole path.
class TooDeepFolder {
 public:
  explicit TooDeepFolder(const QString& parent) : path_(parent) {
    int fd = open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY);
    const QByteArray name(200, 'd');
    while (fd >= 0 && path_.size() <= PATH_MAX) {
      if (mkdirat(fd, name.constData(), 0755) != 0) break;
      const int next = openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
      fds_.push_back(fd);
      fd = next;
      path_ += QLatin1Char('/') + QString::fromLatin1(name);
    }
    if (fd >= 0) close(fd);
  }
  ~TooDeepFolder() {
    const QByteArray name(200, 'd');
    for (auto fd = fds_.rbegin(); fd != fds_.rend(); ++fd) {
      unlinkat(*fd, name.constData(), AT_REMOVEDIR);
      close(*fd);
    }
  }
  bool Made() const { return path_.size() > PATH_MAX; }
  const QString& Path() const { return path_; }  // the folder that cannot be read

 private:
  QString path_;
  std::vector<int> fds_;  // each made folder's parent, from the top down
};
#endif

// Another program's SQLite database: a sound file, but not an index, which must not be taken for an empty one.
QByteArray ForeignDatabase() {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("other.sqlite"));
  sqlite3* db = nullptr;
  if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) return {};
  const int made =
      sqlite3_exec(db, "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes(text) VALUES('東京')",
                   nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return made == SQLITE_OK ? Bytes(path) : QByteArray();
}

struct Conditions {
  QString keyword, sub, first = QStringLiteral("A"), last = QStringLiteral("IV");
  bool exact = false, matchCase = false, width = false, trim = false, subfolders = true;
  QStringList sheets, chosen;  // List3's entries, and those of them selected
};

}  // namespace

Q_DECLARE_METATYPE(Conditions)

namespace {

// A window over root whose index is the given file; its messages recorded.
struct IndexedWindow {
  IndexedWindow(const QString& root, const QString& indexFile, const QString& settings = QString())
      : t(root, settings) {
    tavrin::ui::Form1Services services = t.services;
    services.indexFile = indexFile;
    window = std::make_unique<Form1>(services);
  }
  Ui::Form1& ui() { return *window->Controls(); }

  QList<QStringList> Search(const Conditions& c, bool useIndex) {
    Form1& w = *window;
    SetConditions(w, true);
    ui().txtKensakuMoji->setText(c.keyword);
    ui().txtFstCol->setText(c.first);
    ui().txtEndCol->setText(c.last);
    HanteiBox(w, tavrin::Hantei::Exact)->setChecked(c.exact);
    ui().txtKensakuSub->setText(c.sub);
    HanteiBox(w, tavrin::Hantei::Case)->setChecked(c.matchCase);
    HanteiBox(w, tavrin::Hantei::Width)->setChecked(c.width);
    HanteiBox(w, tavrin::Hantei::Trim)->setChecked(c.trim);
    w.SubfoldersAction()->setChecked(c.subfolders);
    ui().List3->clear();
    for (const QString& sheet : c.sheets) {
      ui().List3->addItem(sheet);
      ui().List3->item(ui().List3->count() - 1)->setSelected(c.chosen.contains(sheet));
    }
    w.UseIndexAction()->setChecked(useIndex);
    ui().Command2->click();
    return WindowHits(w);
  }

  // Runs the update of the current folder and waits for its end.
  bool Update() {
    window->UpdateIndexAction()->trigger();
    return QTest::qWaitFor([this] { return !window->IndexUpdateRunning(); }, 60000);
  }

  WindowUnderTest t;
  std::unique_ptr<Form1> window;
};

uint64_t StoredWorkbooks(const QString& indexFile) {
  return tavrin::engine::index::OpenSqliteStore(indexFile.toStdString(), false)->Status().workbooks;
}

QString HitsLine(qsizetype count) { return QString::number(count) + QStringLiteral("件 HITしました"); }
const QString kUsedIndex = QStringLiteral("（インデックスを使用）");

}  // namespace

class Form1IndexTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid() && MakeFolder(folder_.path()));
    QVERIFY(index_.isValid());
  }

  void theItemsAreACheckAndAnUpdate() {
    WindowUnderTest t;
    Form1& w = *t.window;
    QAction* use = w.UseIndexAction();
    QAction* update = w.UpdateIndexAction();
    QVERIFY(use && update);
    QCOMPARE(use->text(), QStringLiteral("インデックスを使う"));
    QVERIFY(use->isCheckable());
    QVERIFY(!use->isChecked());  // a scan until the user asks for the index
    QCOMPARE(update->text(), QStringLiteral("インデックスを更新"));
    QVERIFY(!update->isCheckable());
    QVERIFY(update->isEnabled());
    const QList<QAction*> file = w.menuBar()->actions().value(0)->menu()->actions();
    QVERIFY(file.contains(use) && file.contains(update));
  }

  void theChoiceLivesInTavrinIni() {
    QTemporaryDir settings;
    {
      WindowUnderTest t(tavrin::testing::FixtureFolder(), settings.path());
      t.window->UseIndexAction()->setChecked(true);
      t.window->close();
    }
    const QString own = settings.filePath(QStringLiteral("tavrin.ini"));
    QCOMPARE(QSettings(own, QSettings::IniFormat).value(QStringLiteral("index/use")).toBool(), true);
    // app.ini keeps its 14 designed lines.
    const QList<QByteArray> lines = Bytes(settings.filePath(QStringLiteral("app.ini"))).split('\n');
    QCOMPARE(lines.size() - (lines.back().isEmpty() ? 1 : 0), 14);
    {
      WindowUnderTest again(tavrin::testing::FixtureFolder(), settings.path());
      QVERIFY(again.window->UseIndexAction()->isChecked());
      QVERIFY(!again.window->SubfoldersAction()->isChecked());  // the other choice untouched
      again.window->UseIndexAction()->setChecked(false);
    }
    QCOMPARE(QSettings(own, QSettings::IniFormat).value(QStringLiteral("index/use")).toBool(), false);
    WindowUnderTest third(tavrin::testing::FixtureFolder(), settings.path());
    QVERIFY(!third.window->UseIndexAction()->isChecked());
  }

  void anIndexedSearchListsTheRowsOfAScan_data() {
    QTest::addColumn<Conditions>("c");
    auto row = [](const char* name, Conditions c) { QTest::newRow(name) << c; };
    row("two characters", {.keyword = QStringLiteral("東京")});
    row("every cell", {.keyword = QStringLiteral("*")});
    row("one character", {.keyword = QStringLiteral("a")});
    row("width folded", {.keyword = QStringLiteral("abc")});
    row("half-width kana", {.keyword = QStringLiteral("ｶﾀｶﾅ")});
    row("case kept", {.keyword = QStringLiteral("ASC"), .matchCase = true});
    row("width kept", {.keyword = QStringLiteral("ＡＢＣ"), .width = true});
    row("exact", {.keyword = QStringLiteral("ASC"), .exact = true});
    row("sub keyword", {.keyword = QStringLiteral("漢字"), .sub = QStringLiteral("データ")});
    row("wildcards", {.keyword = QStringLiteral("1?3*")});
    row("literal star", {.keyword = QStringLiteral("~*")});
    row("trimmed", {.keyword = QStringLiteral("lead and trail"), .trim = true});
    row("columns", {.keyword = QStringLiteral("1"), .first = QStringLiteral("B"), .last = QStringLiteral("D")});
    row("folder alone", {.keyword = QStringLiteral("e"), .subfolders = false});
    row("no hit", {.keyword = QStringLiteral("存在しない語")});
    // The workbooks without a candidate sheet are passed over unopened; their sheets still meet the sheet list.
    row("a chosen sheet", {.keyword = QStringLiteral("東京"),
                           .sheets = {QStringLiteral("集計"), QStringLiteral("Sheet1")},
                           .chosen = {QStringLiteral("集計")}});
    row("sheets listed, none chosen", {.keyword = QStringLiteral("東京"), .sheets = {QStringLiteral("集計")}});
  }
  void anIndexedSearchListsTheRowsOfAScan() {
    QFETCH(Conditions, c);
    const QString index = index_.filePath(QStringLiteral("table.sqlite"));
    IndexedWindow w(folder_.path(), index);
    const QList<QStringList> scan = w.Search(c, false);
    const QString scanStatus = w.ui().Label7->text();
    const QStringList scanMessages = w.t.messages.errors;
    w.t.messages.errors.clear();
    // A sheet list without a selection refuses every workbook, and the line then tells no count.
    const bool refused = !c.sheets.isEmpty() && c.chosen.isEmpty();
    // Twice: the first run may read and store the files, the second answers from what was stored.
    for (int run = 0; run < 2; ++run) {
      const QList<QStringList> indexed = w.Search(c, true);
      QCOMPARE(indexed, scan);
      QCOMPARE(w.t.messages.errors, scanMessages);  // the unreadable file told as the scan told it
      w.t.messages.errors.clear();
      QCOMPARE(w.ui().Label7->text(), refused ? scanStatus : scanStatus + kUsedIndex);
    }
    QVERIFY(!w.t.messages.unexpected);
    if (refused) {
      QVERIFY(scanStatus.isEmpty());
      QVERIFY(scanMessages.contains(QString::fromUtf16(tavrin::kMsgNoSheet)));
    } else {
      QCOMPARE(scanStatus, HitsLine(scan.size()));
    }
    QVERIFY(StoredWorkbooks(index) > 0);
  }

  void aFileChangedSinceItWasIndexedIsSearchedAsItIsNow() {
    QTemporaryDir root;
    QVERIFY(Copy(InFixtures(QStringLiteral("名簿.xlsx")), root.filePath(QStringLiteral("a.xlsx"))));
    QVERIFY(Copy(InFixtures(QStringLiteral("売上.xlsx")), root.filePath(QStringLiteral("b.xlsx"))));
    const QString index = index_.filePath(QStringLiteral("changed.sqlite"));
    IndexedWindow w(root.path(), index);
    const Conditions c{.keyword = QStringLiteral("東京")};
    QVERIFY(w.Update());
    QCOMPARE(StoredWorkbooks(index), 2u);
    // a.xlsx now holds the other workbook; b.xlsx is gone.
    QVERIFY(QFile::remove(root.filePath(QStringLiteral("a.xlsx"))));
    QVERIFY(QFile::rename(root.filePath(QStringLiteral("b.xlsx")), root.filePath(QStringLiteral("a.xlsx"))));
    w.window->Controls()->File1->Refresh();
    const QList<QStringList> indexed = w.Search(c, true);
    QCOMPARE(indexed, w.Search(c, false));
    QVERIFY(!indexed.isEmpty());
  }

  void theEntriesOfDeletedFilesGoWithTheSearchOfTheirFolder() {
    QTemporaryDir root;
    for (const char* name : {"a.xlsx", "b.xlsx", "c.xlsx", "sub/d.xlsx"}) {
      QVERIFY(Copy(InFixtures(QStringLiteral("名簿.xlsx")), root.filePath(QString::fromLatin1(name))));
    }
    const QString index = index_.filePath(QStringLiteral("deleted.sqlite"));
    IndexedWindow w(root.path(), index);
    QVERIFY(w.Update());
    QCOMPARE(StoredWorkbooks(index), 4u);
    // Gone from the folder and from its subfolder: the folder alone is searched, and only its own entry goes.
    QVERIFY(QFile::remove(root.filePath(QStringLiteral("a.xlsx"))));
    QVERIFY(QFile::remove(root.filePath(QStringLiteral("sub/d.xlsx"))));
    w.window->Controls()->File1->Refresh();
    Conditions c{.keyword = QStringLiteral("東京"), .subfolders = false};
    QCOMPARE(w.Search(c, true), w.Search(c, false));
    QCOMPARE(StoredWorkbooks(index), 3u);
    c.subfolders = true;
    QCOMPARE(w.Search(c, true), w.Search(c, false));
    QCOMPARE(StoredWorkbooks(index), 2u);
    // One workbook left, too few to read ahead: its folder still drops the other's entry.
    QVERIFY(QFile::remove(root.filePath(QStringLiteral("b.xlsx"))));
    w.window->Controls()->File1->Refresh();
    const QList<QStringList> rows = w.Search(c, true);
    QCOMPARE(rows, w.Search(c, false));
    QVERIFY(!rows.isEmpty());
    QCOMPARE(StoredWorkbooks(index), 1u);
  }

  void theFirstIndexedSearchKeepsTheWindowLiveAndStops() {
    // A folder the index has never seen: the search reads and stores it first, the window answering meanwhile.
    QTemporaryDir root;
    constexpr int kCopies = 300;
    for (int i = 0; i < kCopies; ++i) {
      QVERIFY(Copy(InFixtures(QStringLiteral("名簿.xlsx")), root.filePath(QStringLiteral("%1.xlsx").arg(i))));
    }
    const QString index = index_.filePath(QStringLiteral("first.sqlite"));
    IndexedWindow w(root.path(), index);
    Form1& window = *w.window;
    bool seenWhileReading = false;
    // The first event the window takes after the click: the stop button pressed while the files are read.
    QTimer::singleShot(0, &window, [&] {
      seenWhileReading =
          window.Running() && window.Controls()->Label7->text() == QStringLiteral("インデックスを確認しています・・・");
      window.Controls()->Command1->click();
    });
    w.Search({.keyword = QStringLiteral("東京"), .subfolders = false}, true);
    QVERIFY(seenWhileReading);
    QCOMPARE(w.ui().Label7->text(), QString::fromUtf16(tavrin::kStatusStopped));
    // The reading ended after the workbooks being stored; the next search reads the rest and finds every row.
    QVERIFY2(StoredWorkbooks(index) < kCopies, qPrintable(QString::number(StoredWorkbooks(index))));
    const Conditions c{.keyword = QStringLiteral("東京"), .subfolders = false};
    QCOMPARE(w.Search(c, true), w.Search(c, false));
    QCOMPARE(StoredWorkbooks(index), static_cast<uint64_t>(kCopies));
  }

  void aSingleFileIsReadAsAScanReadsIt() {
    IndexedWindow w(folder_.path(), index_.filePath(QStringLiteral("single.sqlite")));
    Ui::Form1& ui = w.ui();
    w.window->UseIndexAction()->setChecked(true);
    SetConditions(*w.window, false);
    ui.txtTfile->setText(folder_.filePath(QStringLiteral("名簿.xlsx")));
    ui.Command2->click();
    QVERIFY(w.window->Results().Count() > 0);
    // One file asks the index nothing: the line does not claim it.
    QCOMPARE(ui.Label7->text(), HitsLine(static_cast<qsizetype>(w.window->Results().Count())));
  }

  void theUpdateRunsInItsDialogAndTellsTheUnreadableFiles() {
    const QString index = index_.filePath(QStringLiteral("update.sqlite"));
    IndexedWindow w(folder_.path(), index);
    Form1& window = *w.window;
    window.UpdateIndexAction()->trigger();
    // The trigger returned with the update under way: the dialog is up, not modal, and the item waits for its end.
    tavrin::ui::IndexProgress* dialog = window.IndexProgressDialog();
    QVERIFY(dialog && dialog->isVisible());
    QVERIFY(!dialog->isModal());
    QVERIFY(!window.UpdateIndexAction()->isEnabled());
    Ui::IndexProgress& controls = *dialog->Controls();
    for (QWidget* control : std::initializer_list<QWidget*>{controls.lblFolder, controls.barProgress, controls.lblStep,
                                                            controls.lblCurrent, controls.cmdCancel}) {
      QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    }
    QVERIFY(controls.lblFolder->text().contains(QDir::toNativeSeparators(folder_.path())));
    QVERIFY(QTest::qWaitFor([&] { return !window.IndexUpdateRunning(); }, 60000));
    QVERIFY(window.UpdateIndexAction()->isEnabled());
    QCOMPARE(controls.cmdCancel->text(), QStringLiteral("閉じる"));
    QVERIFY(controls.lblStep->text().startsWith(QStringLiteral("更新が終わりました")));

    // Every workbook of the folder and its subfolders is stored, the unreadable one with its failure.
    const QStringList books = [&] {
      QStringList all;
      QDirIterator it(folder_.path(), {QStringLiteral("*.xls*")}, QDir::Files, QDirIterator::Subdirectories);
      while (it.hasNext()) all << it.next();
      return all;
    }();
    QCOMPARE(StoredWorkbooks(index), static_cast<uint64_t>(books.size()));
    // The unreadable file in the gathered list, with the reason a search gives for it.
    QCOMPARE(w.t.messages.lists.size(), 1);
    const QStringList list = w.t.messages.lists[0];
    QCOMPARE(list.size(), 2);
    QCOMPARE(list[0], QString::fromUtf16(tavrin::ui::kIndexFailureListHeading));
    const QString broken = folder_.filePath(QStringLiteral("壊れ.xlsx"));
    QVERIFY2(list[1].startsWith(broken + QStringLiteral(" | ")), qPrintable(list[1]));
    const QString reason = list[1].mid(broken.size() + 3);
    w.Search({.keyword = QStringLiteral("東京")}, false);
    QCOMPARE(w.t.messages.fileBoxes, QStringList{broken + QStringLiteral("\r\n") + reason});

    controls.cmdCancel->click();  // now 閉じる
    QTRY_VERIFY(window.IndexProgressDialog() == nullptr);
    // A second update finds everything fresh.
    QVERIFY(w.Update());
    QVERIFY(window.IndexProgressDialog()->Controls()->lblStep->text().contains(
        QStringLiteral("%1 ファイルは最新").arg(books.size())));
  }

  void aFolderThatCannotBeReadIsToldAsASearchTellsIt() {
#ifdef _WIN32
    QSKIP("the folder too deep to read is made with the POSIX calls");
#else
    QTemporaryDir root;
    QVERIFY(Copy(InFixtures(QStringLiteral("名簿.xlsx")), root.filePath(QStringLiteral("a.xlsx"))));
    const TooDeepFolder deep(root.path());
    QVERIFY(deep.Made());
    IndexedWindow w(root.path(), index_.filePath(QStringLiteral("deep.sqlite")));
    QVERIFY(w.Update());
    // The search over the same folder and its subfolders tells it in a box of its own.
    w.Search({.keyword = QStringLiteral("東京")}, false);
    QCOMPARE(w.t.messages.fileBoxes.size(), 1);
    const QString box = w.t.messages.fileBoxes[0];
    const QString unreadable = QStringLiteral("\r\nこのフォルダを読み込めませんでした: ");
    QVERIFY2(box.startsWith(deep.Path() + unreadable), qPrintable(box.right(200)));
    const QString reason = box.mid(deep.Path().size() + unreadable.size());
    QVERIFY(!reason.isEmpty());
    // The update's list holds the folder with the same reason, and the workbook beside it was stored.
    QCOMPARE(w.t.messages.lists.size(), 1);
    QCOMPARE(w.t.messages.lists[0], (QStringList{QString::fromUtf16(tavrin::ui::kIndexFailureListHeading),
                                                 deep.Path() + QStringLiteral(" | ") + reason}));
    QCOMPARE(StoredWorkbooks(index_.filePath(QStringLiteral("deep.sqlite"))), 1u);
#endif
  }

  void theUpdateCanBeCancelled() {
    // Enough copies that the update cannot be done before the click that cancels it.
    QTemporaryDir root;
    constexpr int kCopies = 300;
    for (int i = 0; i < kCopies; ++i) {
      QVERIFY(Copy(InFixtures(QStringLiteral("名簿.xlsx")), root.filePath(QStringLiteral("%1.xlsx").arg(i))));
    }
    const QString index = index_.filePath(QStringLiteral("cancel.sqlite"));
    IndexedWindow w(root.path(), index);
    Form1& window = *w.window;
    window.UpdateIndexAction()->trigger();
    QVERIFY(window.IndexUpdateRunning());  // the trigger returned with the update under way
    QPointer<tavrin::ui::IndexProgress> dialog = window.IndexProgressDialog();
    QVERIFY(dialog);
    dialog->Controls()->cmdCancel->click();
    QCOMPARE(dialog->Controls()->lblStep->text(), QStringLiteral("中止しています・・・"));
    QVERIFY(!dialog->Controls()->cmdCancel->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return !window.IndexUpdateRunning(); }, 60000));
    QTRY_VERIFY(dialog.isNull());  // a cancelled update closes its dialog
    QVERIFY(window.UpdateIndexAction()->isEnabled());
    QVERIFY(w.t.messages.errors.isEmpty());
    QVERIFY(w.t.messages.lists.isEmpty());
    // What was stored before the stop stays, whole; the rest waits for the next update.
    const uint64_t stored = StoredWorkbooks(index);
    QVERIFY2(stored < kCopies, qPrintable(QString::number(stored)));
    const Conditions c{.keyword = QStringLiteral("東京"), .subfolders = false};
    QCOMPARE(w.Search(c, true), w.Search(c, false));
  }

  void theWindowCanCloseWhileTheUpdateRuns() {
    QTemporaryDir root;
    for (int i = 0; i < 100; ++i) {
      QVERIFY(Copy(InFixtures(QStringLiteral("売上.xlsx")), root.filePath(QStringLiteral("%1.xlsx").arg(i))));
    }
    const QString index = index_.filePath(QStringLiteral("close.sqlite"));
    {
      IndexedWindow w(root.path(), index);
      w.window->UpdateIndexAction()->trigger();
      w.window->close();
    }
    // The window waited for the workbook being stored: the index opens, whatever it holds.
    QVERIFY(StoredWorkbooks(index) <= 100u);
  }

  void aDamagedIndexIsRefusedAndLeftAsItIs_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("scan");
    const QByteArray junk("Tavrin? no: a text file where the index should be\n");
    // The magic of an SQLite file, and nothing of the database after it.
    QByteArray header("SQLite format 3");
    header.append('\0');
    header.append(QByteArray(84, '\x07'));
    QTest::newRow("junk, scan") << junk << true;
    QTest::newRow("junk, cancel") << junk << false;
    QTest::newRow("cut header, scan") << header << true;
    QTest::newRow("cut header, cancel") << header << false;
    const QByteArray foreign = ForeignDatabase();
    QVERIFY(!foreign.isEmpty());
    QTest::newRow("another program's database, scan") << foreign << true;
    QTest::newRow("another program's database, cancel") << foreign << false;
  }
  void aDamagedIndexIsRefusedAndLeftAsItIs() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, scan);
    QTemporaryDir dir;
    const QString index = dir.filePath(QStringLiteral("index.sqlite"));
    QVERIFY(Write(index, bytes));
    IndexedWindow w(folder_.path(), index);
    const Conditions c{.keyword = QStringLiteral("東京")};
    const QList<QStringList> reference = w.Search(c, false);
    w.t.messages.errors.clear();
    w.t.messages.fileBoxes.clear();
    w.t.messages.answers.push_back(scan);
    const QList<QStringList> rows = w.Search(c, true);
    QCOMPARE(w.t.messages.questions.size(), 1);
    const QString question = w.t.messages.questions[0];
    QVERIFY2(question.startsWith(QString::fromUtf16(tavrin::ui::kMsgIndexUnusable) + QStringLiteral("\r\n") + index),
             qPrintable(question));
    QVERIFY(question.endsWith(QStringLiteral("インデックスを使わずに検索しますか？")));
    if (scan) {
      QCOMPARE(rows, reference);
      QCOMPARE(w.ui().Label7->text(), HitsLine(reference.size()));  // no claim of the index
    } else {
      QVERIFY(rows.isEmpty());
      QVERIFY(w.ui().Label7->text().isEmpty());
    }
    QVERIFY(!w.t.messages.unexpected);

    // The update says so too, and writes nothing.
    w.t.messages.errors.clear();
    QVERIFY(w.Update());
    QCOMPARE(w.t.messages.errors.size(), 1);
    QVERIFY2(w.t.messages.errors[0].startsWith(QStringLiteral("インデックスを更新できませんでした。\r\n") + index),
             qPrintable(w.t.messages.errors[0]));
    QTRY_VERIFY(w.window->IndexProgressDialog() == nullptr);
    QCOMPARE(Bytes(index), bytes);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("index.sqlite")});
  }

  void anIndexThatCannotBeMadeIsSaidSo() {
    // Its folder would have to be made inside a file.
    QTemporaryDir dir;
    QVERIFY(Write(dir.filePath(QStringLiteral("file")), "a file, not a folder"));
    const QString index = dir.filePath(QStringLiteral("file/Tavrin/index.sqlite"));
    IndexedWindow w(folder_.path(), index);
    const Conditions c{.keyword = QStringLiteral("東京")};
    const QList<QStringList> reference = w.Search(c, false);
    w.t.messages.answers.push_back(true);
    QCOMPARE(w.Search(c, true), reference);
    QCOMPARE(w.t.messages.questions.size(), 1);
    QVERIFY2(w.t.messages.questions[0].startsWith(QStringLiteral("インデックスファイルを作れません。\r\n") + index),
             qPrintable(w.t.messages.questions[0]));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("file")});
  }

 private:
  QTemporaryDir folder_, index_;
};

QTEST_MAIN(Form1IndexTest)
#include "form1_index_test.moc"
