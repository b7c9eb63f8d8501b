// The window's search over workbooks that hurt it, as tavrin-find's run meets them: an application that runs out of
// memory in the find of one workbook of a folder (a double of the application), and damaged .xls files written at
// test time by tests/hostile/make_biff_damage.py and read by the engine. Neither ends the program: the workbook is
// told in its own box, the hits found are listed and counted, and the run goes on.
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <new>
#include <stdexcept>
#include <system_error>

#include "engine/object_model/engine_application.h"
#include "fake_xl.h"
#include "results/result_lists.h"
#include "search/file_failures.h"
#include "ui/target_lists.h"
#include "ui/window_texts.h"
#include "ui_form1.h"
#include "window_test_support.h"

using tavrin::Text;
using tavrin::testing::SetConditions;
using tavrin::testing::WindowUnderTest;
using tavrin::ui::Form1;
using tavrin::ui::ToQString;
using tavrin::ui::ToText;

namespace {

tavrin::fake::Book KeyAt(const char16_t* ref) {
  return tavrin::fake::Book{{tavrin::fake::Sheet{u"S"}.Put(ref, u"東京")}};
}

QString Joined(const QString& folder, const QString& name) { return folder + QChar(tavrin::kPathSep) + name; }

// What the application throws from Workbooks.Open, by case name: memory, a thread that cannot be started, another
// failure with its own words.
void ThrowAsNamed(const QString& kind) {
  if (kind == QLatin1String("memory")) throw std::bad_alloc();
  if (kind == QLatin1String("thread"))
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  throw std::runtime_error("broken pipe in the reader");
}

void ThrownCases() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("memory");
  QTest::newRow("out of memory") << "memory" << true;
  QTest::newRow("no thread") << "thread" << true;
  QTest::newRow("other") << "other" << false;
}

#ifdef TAVRIN_PYTHON
// The damaged .xls files of make_biff_damage.py, written into dir; false when they could not be.
bool MakeBiffDamage(const QString& dir) {
  QProcess make;
  make.start(QStringLiteral(TAVRIN_PYTHON), {QStringLiteral(TAVRIN_MAKE_BIFF_DAMAGE), dir});
  return make.waitForFinished(60000) && make.exitCode() == 0;
}
#endif

}  // namespace

class Form1HostileTest : public QObject {
  Q_OBJECT

 private slots:
  // The find of b.xls's second sheet throws std::bad_alloc: b.xls is told as out of memory, its first sheet's hit
  // and the hits of a.xls and c.xls stay listed and counted, and the window is ready for the next search.
  void memoryShortInOneWorkbookOfAFolder() {
    QTemporaryDir dir;
    for (const char* name : {"a.xls", "b.xls", "c.xls"}) {
      QFile file(Joined(dir.path(), QString::fromLatin1(name)));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    tavrin::fake::Factory application;
    const auto at = [&dir](const char* name) { return ToText(Joined(dir.path(), QString::fromLatin1(name))); };
    application.files[at("a.xls")] = KeyAt(u"A2");
    tavrin::fake::Sheet short_{u"T"};
    short_.Put(u"A9", u"東京");
    short_.onFind = [] { throw std::bad_alloc(); };
    application.files[at("b.xls")] = tavrin::fake::Book{{tavrin::fake::Sheet{u"S"}.Put(u"B2", u"東京"), short_}};
    application.files[at("c.xls")] = KeyAt(u"A3");

    WindowUnderTest t(dir.path(), QString(), nullptr, &application);
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    SetConditions(w, true);
    ui.Command2->click();

    QCOMPARE(t.messages.fileBoxes, QStringList{ToQString(at("b.xls") + u"\r\n" + tavrin::kReasonOutOfMemory)});
    QCOMPARE(t.messages.errors, t.messages.fileBoxes);
    const tavrin::ResultLists& results = w.Results();
    QCOMPARE(results.Count(), size_t{3});
    QCOMPARE(results.List2(), (std::vector<Text>{at("a.xls"), at("b.xls"), at("c.xls")}));
    QCOMPARE(ui.List1->model()->rowCount(), 3);
    QCOMPARE(ui.Label7->text(), QStringLiteral("3件 HITしました"));
    QVERIFY(ui.Command2->isEnabled());
    QVERIFY(!w.Running());
    QVERIFY(application.record.AllReleased());
  }

  // Damaged .xls files, read by the engine as far as they go: each searched, its hit listed and counted, and each
  // told once, naming it, that only the cells that could be read were searched; the sound one says nothing. Alone
  // in the path box, a damaged file says so in a plain box and its hit is counted.
  void damagedWorkbooksAreSearchedAndToldOnce() {
#ifndef TAVRIN_PYTHON
    QSKIP("no Python to write the damaged files with");
#else
    QTemporaryDir dir;
    QVERIFY(MakeBiffDamage(dir.path()));
    const QStringList damaged{QStringLiteral("boundsheet_out_of_range.xls"), QStringLiteral("cut_short.xls"),
                              QStringLiteral("minifat_loop.xls")};

    WindowUnderTest t(dir.path());
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    SetConditions(w, true);
    ui.txtKensakuMoji->setText(QStringLiteral("kept"));
    ui.Command2->click();

    const QString note = QStringLiteral("\r\n") + ToQString(tavrin::kReasonDamagedPartly);
    QStringList expected;
    for (const QString& name : damaged) expected << Joined(dir.path(), name) + note;
    QStringList boxes = t.messages.fileBoxes;
    boxes.sort();
    QCOMPARE(boxes, expected);
    QCOMPARE(t.messages.errors.size(), expected.size());
    QCOMPARE(w.Results().Count(), size_t{4});
    QCOMPARE(ui.Label7->text(), QStringLiteral("4件 HITしました"));

    // The one file of the path box.
    ui.chkSelFdr->setChecked(false);
    t.messages.errors.clear();
    t.messages.fileBoxes.clear();
    const QString alone = Joined(dir.path(), damaged[1]);
    ui.txtTfile->setText(alone);
    ui.Command2->click();
    QCOMPARE(t.messages.errors, QStringList{alone + note});
    QVERIFY(t.messages.fileBoxes.isEmpty());
    QCOMPARE(w.Results().Count(), size_t{1});
    QCOMPARE(ui.Label7->text(), QStringLiteral("1件 HITしました"));
#endif
  }

  // The sheet list's button over an application that throws while it opens the workbook: one box naming the file
  // and why, in a search's words; the list empty, the button and its label at rest, every object released; and the
  // next click, once the workbook opens, lists its sheets.
  void aThrowWhileTheSheetsAreLoadedIsOneBox_data() { ThrownCases(); }
  void aThrowWhileTheSheetsAreLoadedIsOneBox() {
    QFETCH(QString, kind);
    QFETCH(bool, memory);
    QTemporaryDir dir;
    const Text path = ToText(Joined(dir.path(), QStringLiteral("a.xls")));
    tavrin::fake::Factory application;
    application.files[path] = tavrin::fake::Book{{tavrin::fake::Sheet{u"一"}, tavrin::fake::Sheet{u"二"}}};
    bool throws = true;
    application.onCall = [&](const std::string& call) {
      if (throws && call.starts_with("Open ")) ThrowAsNamed(kind);
    };
    WindowUnderTest t(dir.path(), QString(), nullptr, &application);
    Ui::Form1& ui = *t.window->Controls();
    ui.txtTfile->setText(ToQString(path));
    ui.List3->addItem(QStringLiteral("stale"));
    ui.Command3->click();

    QCOMPARE(t.messages.errors.size(), 1);
    const Text reason = memory ? Text(tavrin::ui::kReasonSheetsOutOfMemory)
                               : Text(tavrin::ui::kReasonSheetsFailed) + u"（broken pipe in the reader）";
    QCOMPARE(t.messages.errors[0], ToQString(path + u"\r\n" + reason));
    QCOMPARE(ui.List3->count(), 0);
    QVERIFY(ui.Command3->isEnabled());
    QCOMPARE(ui.Label11->text(), ToQString(tavrin::ui::kLabel11Rest));
    QCOMPARE(application.record.Count("Quit"), 1);
    QVERIFY(application.record.AllReleased());

    throws = false;
    ui.Command3->click();
    QCOMPARE(t.messages.errors.size(), 1);
    QCOMPARE(ui.List3->count(), 2);
    QVERIFY(application.record.AllReleased());
  }

  // The jump from a hit over an application that throws while it opens the workbook again: one box naming the file
  // and why, the instance quit and released, the window usable (a second jump, once the open succeeds, shows it).
  void aThrowInTheJumpIsOneBox_data() { ThrownCases(); }
  void aThrowInTheJumpIsOneBox() {
    QFETCH(QString, kind);
    QFETCH(bool, memory);
    QTemporaryDir dir;
    QFile file(Joined(dir.path(), QStringLiteral("a.xls")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const Text path = ToText(file.fileName());
    tavrin::fake::Factory application;
    application.files[path] = KeyAt(u"B3");
    bool throws = false;
    application.onCall = [&](const std::string& call) {
      if (throws && call.starts_with("Open ")) ThrowAsNamed(kind);
    };
    WindowUnderTest t(dir.path(), QString(), nullptr, &application);
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    SetConditions(w, true);
    ui.Command2->click();
    QCOMPARE(w.Results().Count(), size_t{1});
    ui.List1->setCurrentIndex(ui.List1->model()->index(0, 0));

    throws = true;
    w.List1_DblClick();
    QCOMPARE(t.messages.errors.size(), 1);
    const Text reason = memory ? Text(u"メモリが足りないため、このブックを表示できませんでした。")
                               : Text(u"エラーのため、このブックを表示できませんでした。（broken pipe in the reader）");
    QCOMPARE(t.messages.errors[0], ToQString(u"「" + path + u"」を開けませんでした。\n" + reason));
    QVERIFY(application.record.AllReleased());
    QVERIFY(w.isEnabled());
    QVERIFY(ui.Command2->isEnabled());

    throws = false;
    w.List1_DblClick();
    QCOMPARE(t.messages.errors.size(), 1);
    QCOMPARE(application.record.Count("Visible true"), 1);
  }

  // The engine's jump whose workbook window cannot be made for want of memory: one box, no window, and the search
  // window goes on.
  void theEnginesJumpWithoutMemoryForTheWindowIsOneBox() {
    QTemporaryDir dir;
    QVERIFY(QFile::copy(tavrin::testing::InFixtures(QStringLiteral("名簿.xlsx")),
                        Joined(dir.path(), QStringLiteral("名簿.xlsx"))));
    WindowUnderTest t(dir.path());
    int asked = 0;
    t.engine.SetPresenter([&asked](const tavrin::engine::ShownWorkbook&) -> bool {
      ++asked;
      throw std::bad_alloc();
    });
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    SetConditions(w, true);
    ui.Command2->click();
    QVERIFY(w.Results().Count() > 0);
    ui.List1->setCurrentIndex(ui.List1->model()->index(0, 0));
    w.List1_DblClick();
    QCOMPARE(asked, 1);
    QCOMPARE(t.messages.errors.size(), 1);
    QVERIFY2(t.messages.errors[0].endsWith(
                 QStringLiteral("を開けませんでした。\nメモリが足りないため、このブックを表示できませんでした。")),
             qPrintable(t.messages.errors[0]));
    QVERIFY(ui.Command2->isEnabled());
  }

  // A damaged .xls in the path box: the sheet button lists the sheets the file names and tells, as a search would,
  // that the file is damaged; a sound one says nothing.
  void theSheetsOfADamagedWorkbookAreListedAndToldDamaged() {
#ifndef TAVRIN_PYTHON
    QSKIP("no Python to write the damaged files with");
#else
    QTemporaryDir dir;
    QVERIFY(MakeBiffDamage(dir.path()));
    WindowUnderTest t(dir.path());
    Ui::Form1& ui = *t.window->Controls();
    const QString damaged = Joined(dir.path(), QStringLiteral("cut_short.xls"));
    ui.txtTfile->setText(damaged);
    ui.Command3->click();
    QCOMPARE(t.messages.errors,
             QStringList{damaged + QStringLiteral("\r\n") + ToQString(tavrin::ui::kReasonSheetsDamaged)});
    QCOMPARE(ui.List3->count(), 2);
    QVERIFY(ui.Command3->isEnabled());

    t.messages.errors.clear();
    ui.txtTfile->setText(Joined(dir.path(), QStringLiteral("sound.xls")));
    ui.Command3->click();
    QVERIFY(t.messages.errors.isEmpty());
    QCOMPARE(ui.List3->count(), 2);
#endif
  }
};

QTEST_MAIN(Form1HostileTest)
#include "form1_hostile_test.moc"
