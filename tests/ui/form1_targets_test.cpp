// The left column of the main window: the file list's selection and the path box, folder mode, drops, the file
// double-click's check, and the sheet list with its checks and messages.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "results/result_lists.h"
#include "ui/target_lists.h"
#include "ui_form1.h"
#include "window_test_support.h"

using tavrin::testing::FixtureFolder;
using tavrin::testing::InFixtures;
using tavrin::testing::Sep;
using tavrin::testing::SetConditions;
using tavrin::testing::WindowUnderTest;
using tavrin::ui::Form1;
using tavrin::ui::ToQString;
using tavrin::ui::ToText;

namespace {

// The fixture folder lists メモ.txt, 名簿.xlsx, 売上.xlsx in this order.
void ClickFile(Form1& w, int row, Qt::KeyboardModifiers modifiers = {}) {
  // The path box, sheet list and stored state are never touched here; a test changes the selection
  // only by a real mouse event, so the window's own handlers do the rest.
  QListWidget* list = w.Controls()->File1;
  // The rectangle comes in the coordinates of the viewport, so the click must go to the viewport
  // and not to the list widget. The row also needs a laid-out list, which is why callers show the
  // window first.
  const QRect rect = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
}

// Both events are built by hand and sent synchronously, so the window's reaction is complete when
// this returns. The drop is sent whether or not the enter event was accepted. The events only
// point to the mime data, so the caller keeps ownership and deletes it.
void Drop(QWidget* target, QMimeData* mime) {
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
}

}  // namespace

class Form1TargetsTest : public QObject {
  Q_OBJECT

 private slots:
  void theListsStartAtTheFolderAndHideDotFiles() {
    WindowUnderTest t;
    Ui::Form1& ui = *t.window->Controls();
    QCOMPARE(ui.Dir1->Path(), FixtureFolder());
    QCOMPARE(ui.File1->Path(), FixtureFolder());
    // The exact count is what catches an extra entry: a dot file that got through would make it
    // four.
    QCOMPARE(ui.File1->ListCount(), 3);
    QCOMPARE(ui.File1->List(0), QStringLiteral("メモ.txt"));
    QCOMPARE(ui.File1->List(1), QStringLiteral("名簿.xlsx"));
    // The number of drives depends on the machine, so only a lower bound is checked; the entry
    // that must be there is the fallback root, in first place.
    QVERIFY(ui.Drive1->count() >= 1);
    QCOMPARE(ui.Drive1->itemData(0).toString(), tavrin::ui::DriveListBox::FallbackRoot());
  }

  // A volume that cannot be read (a drive without its medium) gives the message and lands on the fallback drive,
  // whose folder the lists then show; a drive that can be read shows the folder last shown on it.
  void aDriveThatIsNotReady() {
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    // The entry's data is the path the drive box tries to read, and this one does not exist.
    // Adding the entry does not select it; the next line does, and that starts the check.
    ui.Drive1->addItem(QStringLiteral("/media/empty [DVD]"), QStringLiteral("/nonexistent/tavrin-empty-drive"));
    ui.Drive1->setCurrentIndex(ui.Drive1->count() - 1);
    // Comparing with a list of one also proves that falling back, which changes the drive a second
    // time, does not give a second message.
    QCOMPARE(t.messages.errors, QStringList{QStringLiteral("選択されたドライブはディバイスの準備ができていません。")});
    QCOMPARE(ui.Drive1->RootPath(), tavrin::ui::DriveListBox::FallbackRoot());
    QCOMPARE(ui.Dir1->Path(), FixtureFolder());
    QCOMPARE(ui.File1->Path(), FixtureFolder());
  }

  // One window goes through the selection sizes one, three, one and none, because the box must be
  // right after each change and not only from a fresh start.
  void selectingFilesFillsThePathBox() {
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    w.ShowCentered();
    // A row is planted so that the count of zero below shows the sheet list being emptied by the
    // selection, not merely being empty from the start.
    ui.List3->addItem(QStringLiteral("stale"));
    ClickFile(w, 1);
    QCOMPARE(ui.txtTfile->text(), InFixtures(QStringLiteral("名簿.xlsx")));
    QVERIFY(ui.txtTfile->isEnabled());
    QCOMPARE(ToQString(w.State().gTarget), InFixtures(QStringLiteral("名簿.xlsx")));
    // The folder is kept with its trailing separator, so folder and file name can be joined as
    // they are.
    QCOMPARE(ToQString(w.State().gFolder), FixtureFolder() + Sep());
    QCOMPARE(ui.List3->count(), 0);
    QCOMPARE(ui.txtTfile->selectedText(), ui.txtTfile->text());

    // Three with Shift: the several-files notice, in a disabled box and in gTarget.
    ClickFile(w, 0);
    // The plain click on row 0 sets the anchor, so the Shift-click on row 2 takes rows 0 to 2, all
    // three files.
    ClickFile(w, 2, Qt::ShiftModifier);
    QCOMPARE(ui.txtTfile->text(), QStringLiteral("複数のExcelファイルが選択されています"));
    QVERIFY(!ui.txtTfile->isEnabled());
    QCOMPARE(ToQString(w.State().gTarget), ui.txtTfile->text());

    // Ctrl-clicks down to one: the box opens again with the remaining file.
    ClickFile(w, 0, Qt::ControlModifier);
    // Ctrl toggles one row at a time: rows 0 and 2 leave the selection of 0, 1 and 2, and row 1,
    // 名簿.xlsx, remains.
    ClickFile(w, 2, Qt::ControlModifier);
    QCOMPARE(ui.txtTfile->text(), InFixtures(QStringLiteral("名簿.xlsx")));
    QVERIFY(ui.txtTfile->isEnabled());

    // And to none: gTarget is empty, while the box shows the list's first file in the folder.
    ClickFile(w, 1, Qt::ControlModifier);
    QVERIFY(w.State().gTarget.empty());
    QCOMPARE(ui.txtTfile->text(), InFixtures(QStringLiteral("メモ.txt")));
    QVERIFY(ui.txtTfile->isEnabled());
  }

  void folderModeOnAndOff() {
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    w.ShowCentered();
    ClickFile(w, 1);
    // Rows 1 and 2 are selected first, so that ticking the box has a selection and a notice to
    // replace.
    ClickFile(w, 2, Qt::ShiftModifier);
    ui.chkSelFdr->setChecked(true);
    QVERIFY(ui.File1->selectedItems().isEmpty());
    QVERIFY(!ui.File1->isEnabled());
    QCOMPARE(ui.txtTfile->text(), QStringLiteral("すべてのExcelファイルの検索が選択されています"));
    QVERIFY(!ui.txtTfile->isEnabled());
    // Unticking does not restore the two files: the list and the box are usable again, but both
    // come back empty.
    ui.chkSelFdr->setChecked(false);
    QVERIFY(ui.File1->isEnabled() && ui.File1->selectedItems().isEmpty());
    QVERIFY(ui.txtTfile->isEnabled() && ui.txtTfile->text().isEmpty());
  }

  void dropsTakeTheFirstLocalFile() {
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    w.ShowCentered();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    ClickFile(w, 2);
    auto* two = new QMimeData;
    two->setUrls(
        {QUrl::fromLocalFile(QStringLiteral("/srv/帳票/a.xls")), QUrl::fromLocalFile(QStringLiteral("/srv/b.xls"))});
    Drop(ui.txtTfile, two);
    QCOMPARE(ui.txtTfile->text(), QStringLiteral("/srv/帳票/a.xls"));
    QVERIFY(ui.File1->selectedItems().isEmpty());
    QCOMPARE(ToQString(w.State().gFileName), QStringLiteral("a.xls"));
    QCOMPARE(ToQString(w.State().gFolder), QStringLiteral("/srv/帳票/"));
    QCOMPARE(QApplication::focusWidget(), ui.txtTfile);
    QCOMPARE(ui.txtTfile->selectedText(), ui.txtTfile->text());
    // A file in a root folder: the folder part is the root with one separator.
    auto* root = new QMimeData;
    root->setUrls({QUrl::fromLocalFile(QStringLiteral("/book.xls"))});
    Drop(ui.txtTfile, root);
    QCOMPARE(ToQString(w.State().gFolder), QStringLiteral("/"));
    QCOMPARE(ToQString(w.State().gTarget), QStringLiteral("/book.xls"));
    // A drop that carries no file changes nothing.
    auto* text = new QMimeData;
    text->setText(QStringLiteral("東京"));
    Drop(ui.txtTfile, text);
    QCOMPARE(ui.txtTfile->text(), QStringLiteral("/book.xls"));
    delete two;
    delete root;
    delete text;
  }

  void typingFollowsInGTargetAndEmptiesTheSheetList() {
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    w.ShowCentered();
    ui.txtTfile->setFocus();
    // The keys go in one at a time with a new stale row before each, so every single keystroke has
    // to empty the sheet list and update gTarget, not just the first or the last.
    for (const QString& key : {QStringLiteral("/"), QStringLiteral("a"), QStringLiteral("b")}) {
      ui.List3->addItem(QStringLiteral("stale"));
      QTest::keyClicks(ui.txtTfile, key);
      QCOMPARE(ui.List3->count(), 0);
      QCOMPARE(ToQString(w.State().gTarget), ui.txtTfile->text());
    }
    QCOMPARE(ui.txtTfile->text(), QStringLiteral("/ab"));
  }

  void theFileDoubleClickChecksTheName_data() {
    QTest::addColumn<bool>("check1");
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("errors");
    // Row 0 is メモ.txt in both cases. With Check1 clear the double-click must not even check the
    // name, so no message is expected for the same file that is refused when it is ticked.
    QTest::newRow("not ticked: only a click") << false << 0 << QStringList{};
    QTest::newRow("a text file") << true << 0 << QStringList{"メモ.txtはExcelファイルではありません"};
  }

  void theFileDoubleClickChecksTheName() {
    QFETCH(bool, check1);
    QFETCH(int, row);
    QFETCH(QStringList, errors);
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    w.ShowCentered();
    ui.Check1->setChecked(check1);
    QListWidget* list = ui.File1;
    const QPoint at = list->visualItemRect(list->item(row)).center();
    // The single click comes first, as with a real user, so the row is already selected when the
    // double-click arrives.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(t.messages.errors, errors);
    // These two hold in both cases: a refused file stays selected and its path stays in the box.
    QVERIFY(list->item(row)->isSelected());
    QCOMPARE(ui.txtTfile->text(), InFixtures(list->item(row)->text()));
  }

  void theSheetListRefuses_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("empty") << "" << "ファイル名(パス)が入力されていません";
    QTest::newRow("blanks") << "  " << "  はExcelファイルではありません";
    QTest::newRow("not a workbook") << "/srv/a.txt" << "/srv/a.txtはExcelファイルではありません";
    QTest::newRow("several files") << "複数のExcelファイルが選択されています"
                                   << "複数のExcelファイルが選択されています\r\nSheetの指定は1ファイル検索時のみ有効です";
    QTest::newRow("folder mode") << "すべてのExcelファイルの検索が選択されています"
                                 << "すべてのExcelファイルの検索が選択されています\r\nSheetの指定は1ファイル検索時のみ有効です";
    QTest::newRow("missing") << "/srv/none.xls" << "/srv/none.xls\r\n指定されたファイルが存在しません";
    // clang-format on
  }

  void theSheetListRefuses() {
    QFETCH(QString, box);
    QFETCH(QString, message);
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    ui.txtTfile->setText(box);
    ui.Command3->click();
    QCOMPARE(t.messages.errors, QStringList{message});
    QCOMPARE(ui.List3->count(), 0);
    QCOMPARE(ui.Label11->text(), QStringLiteral("1ファイル検索時のみ有効"));
    QVERIFY(ui.Command3->isEnabled());
    QCOMPARE(w.State().gAbort, int16_t(message.endsWith(QStringLiteral("指定されたファイルが存在しません")) ? 1 : 0));
  }

  // A workbook that cannot be read is told as what it is, not as a missing file.
  void theSheetListTellsWhyAFileCannotBeRead() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/empty.xlsx");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    ui.txtTfile->setText(path);
    ui.Command3->click();
    QCOMPARE(t.messages.errors, QStringList{path + QStringLiteral("\r\nファイルが空です（0バイト）。")});
    QCOMPARE(ui.List3->count(), 0);
  }

  void theSheetListLoadsAndLimitsTheSearch() {
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    w.ShowCentered();
    ui.txtTfile->setText(InFixtures(QStringLiteral("名簿.xlsx")));
    ui.Command3->click();
    ui.Command3->click();  // a second load gives the same list, not a doubled one
    QVERIFY(t.messages.errors.isEmpty());
    QCOMPARE(ui.List3->count(), 2);
    QCOMPARE(ui.List3->item(0)->text(), QStringLiteral("会員名簿"));
    QCOMPARE(ui.List3->item(1)->text(), QStringLiteral("集計"));
    QVERIFY(ui.List3->selectedItems().isEmpty());

    SetConditions(w, false);
    // The sheets are loaded but none is selected, so the start is refused; the empty Label7 below
    // shows that no search ran.
    ui.Command2->click();
    QCOMPARE(t.messages.errors, QStringList{QStringLiteral("Sheetが指定されていません")});
    QVERIFY(ui.Label7->text().isEmpty());

    // The recorder keeps adding messages, so the expected one is removed before the search that
    // must give none.
    t.messages.errors.clear();
    ui.List3->item(1)->setSelected(true);
    ui.Command2->click();
    QVERIFY(t.messages.errors.isEmpty());
    // With row 1 selected only the hits on 集計 may appear, two of them, although 会員名簿 is in the
    // same workbook.
    QCOMPARE(w.Results().Count(), size_t{2});
    QCOMPARE(ToQString(w.Results().lstKekka3()[0]), QStringLiteral("集計"));
    QCOMPARE(ui.Label7->text(), QStringLiteral("2件 HITしました"));
  }

  void aPathThatDiffersFromTheSelectionAsksFirst() {
    // Both answers are played, each on a new window, because a yes leaves the sheet list filled.
    for (const bool ok : {false, true}) {
      WindowUnderTest t;
      Form1& w = *t.window;
      Ui::Form1& ui = *w.Controls();
      w.ShowCentered();
      ClickFile(w, 2);  // 売上.xlsx: one sheet
      // Typed over the selection: the box changes and gTarget follows, so make them differ as a drop of text would.
      ui.txtTfile->setText(InFixtures(QStringLiteral("名簿.xlsx")));
      w.State().gTarget = ToText(InFixtures(QStringLiteral("売上.xlsx")));
      // The answer is queued before the click, since the question is asked and answered inside
      // click().
      t.messages.answers.push_back(ok);
      ui.Command3->click();
      QCOMPARE(t.messages.questions.size(), 1);
      QVERIFY(t.messages.questions[0].contains(QStringLiteral("を対象ファイルとしますが")));
      // A yes loads the path in the box: 名簿.xlsx has two sheets and the selected 売上.xlsx only one,
      // so 2 proves which file was read. A no loads nothing and leaves 0.
      QCOMPARE(ui.List3->count(), ok ? 2 : 0);
    }
  }

  // A folder of files that are no readable workbook, written here: each box names the file and its own reason,
  // "show no more" on the first gathers the rest, and one list at the end holds every failure of the run; the
  // status still tells the hits of the workbook that could be read.
  void aFolderRunTellsEachFailureAndGathersTheRest_data() {
    QTest::addColumn<int>("showNoMoreAt");
    QTest::newRow("a box for each") << 0;
    QTest::newRow("show no more after the first") << 1;
  }
  void aFolderRunTellsEachFailureAndGathersTheRest() {
    QFETCH(int, showNoMoreAt);
    QTemporaryDir folder;
    const QString dir = folder.path();
    QVERIFY(QFile::copy(InFixtures(QStringLiteral("名簿.xlsx")), dir + QStringLiteral("/a.xlsx")));
    const auto write = [&](const QString& name, const QByteArray& bytes) {
      QFile f(dir + QChar(u'/') + name);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    };
    write(QStringLiteral("b_empty.xls"), QByteArray());
    write(QStringLiteral("c_text.xls"), "name,age\nAnn,3\n");
    write(QStringLiteral("d_damaged.xlsx"), QByteArray("PK\x03\x04", 4) + QByteArray(40, '\0'));
    WindowUnderTest t(dir);
    t.messages.showNoMoreAt = showNoMoreAt;
    Form1& w = *t.window;
    SetConditions(w, true);
    w.Controls()->Command2->click();
    const QString empty = dir + QStringLiteral("/b_empty.xls | ファイルが空です（0バイト）。");
    const QString text = dir + QStringLiteral("/c_text.xls | Excelのブックではありません。");
    const QString damaged = dir + QStringLiteral("/d_damaged.xlsx | ファイルが壊れています。");
    QStringList boxes;
    for (const QString& row : {empty, text, damaged})
      boxes << QString(row).replace(QStringLiteral(" | "), QStringLiteral("\r\n"));
    if (showNoMoreAt == 0) {
      QCOMPARE(t.messages.fileBoxes, boxes);
      QVERIFY(t.messages.lists.isEmpty());
    } else {
      QCOMPARE(t.messages.fileBoxes, boxes.mid(0, 1));
      QCOMPARE(t.messages.lists.size(), 1);
      QCOMPARE(t.messages.lists[0],
               (QStringList{QStringLiteral("次のファイルは検索できませんでした。（3件）"), empty, text, damaged}));
    }
    QCOMPARE(t.messages.errors, t.messages.fileBoxes);
    QVERIFY(w.Results().Count() > 0);
    QCOMPARE(w.Controls()->Label7->text(), QString::number(w.Results().Count()) + QStringLiteral("件 HITしました"));
  }
};

QTEST_MAIN(Form1TargetsTest)
#include "form1_targets_test.moc"
