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

#include "fake_xl.h"
#include "results/result_lists.h"
#include "search/file_failures.h"
#include "ui/target_lists.h"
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
    QProcess make;
    make.start(QStringLiteral(TAVRIN_PYTHON), {QStringLiteral(TAVRIN_MAKE_BIFF_DAMAGE), dir.path()});
    QVERIFY(make.waitForFinished(60000));
    QCOMPARE(make.exitCode(), 0);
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
};

QTEST_MAIN(Form1HostileTest)
#include "form1_hostile_test.moc"
