// The main window as a user meets it: its controls as designed, the option coupling, select-all, and whole searches
// from the start button over fixture workbooks, compared with what tavrin-find prints for the same input.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "gui/window_fonts.h"
#include "results/result_lists.h"
#include "ui/result_views.h"
#include "ui/target_lists.h"
#include "ui_form1.h"
#include "window_test_support.h"

using tavrin::Hantei;
using tavrin::testing::FixtureFolder;
using tavrin::testing::HanteiBox;
using tavrin::testing::Hit;
using tavrin::testing::HitsOfTsv;
using tavrin::testing::InFixtures;
using tavrin::testing::Sep;
using tavrin::testing::SetConditions;
using tavrin::testing::WindowHits;
using tavrin::testing::WindowUnderTest;
using tavrin::ui::Form1;
using tavrin::ui::ToQString;

namespace {

QList<Hit> FindHits(const QStringList& args) {
  QProcess find;
  find.start(QStringLiteral(TAVRIN_FIND), args);
  find.waitForFinished(60000);
  return HitsOfTsv(find.readAllStandardOutput());
}

// Asks Qt's accessibility layer, as a screen reader would, so a name that Qt derives from a
// caption counts as well as one set by hand. A widget without an interface gives an empty string,
// which then fails the comparison.
QString AccessibleName(QWidget* w) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
  return iface ? iface->text(QAccessible::Name) : QString();
}

}  // namespace

class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void controlsStandAsDesigned_data() {
    // The row title is the control's design name, such as chkHantei(0), while the first column
    // holds the object name used for the lookup, chkHantei_0. An empty caption means either a
    // control without a caption or a label that starts blank.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");  // pixels: the design's twips / 15, inside the control's frame
    // clang-format off
    QTest::newRow("txtTfile") << "txtTfile" << "" << QRect(16, 28, 293, 18);
    QTest::newRow("Drive1") << "Drive1" << "" << QRect(16, 68, 293, 20);
    QTest::newRow("Dir1") << "Dir1" << "" << QRect(16, 92, 293, 132);
    QTest::newRow("chkSelFdr") << "chkSelFdr" << "選択したフォルダ内のすべてのExcelファイルを対象" << QRect(20, 228, 289, 17);
    QTest::newRow("File1") << "File1" << "" << QRect(16, 248, 293, 174);
    QTest::newRow("Check1") << "Check1" << "上記の選択行をダブルクリックで開く （Excelのみ）" << QRect(20, 428, 281, 13);
    QTest::newRow("Frame4") << "Frame4" << "Sheet単位で検索" << QRect(16, 452, 293, 153);
    QTest::newRow("Command3") << "Command3" << "Sheet読込み" << QRect(16, 20, 97, 17);
    QTest::newRow("List3") << "List3" << "" << QRect(16, 40, 265, 100);
    QTest::newRow("Frame2") << "Frame2" << "検索条件" << QRect(332, 12, 505, 169);
    QTest::newRow("txtKensakuMoji") << "txtKensakuMoji" << "" << QRect(136, 20, 337, 21);
    QTest::newRow("txtKensakuSub") << "txtKensakuSub" << "" << QRect(136, 60, 337, 21);
    QTest::newRow("chkHantei(0)") << "chkHantei_0" << "完全一致で検索する （検索文字サブは入力できません）" << QRect(140, 104, 317, 17);
    QTest::newRow("chkHantei(1)") << "chkHantei_1" << "大文字/小文字の区別をする" << QRect(140, 124, 169, 17);
    QTest::newRow("chkHantei(2)") << "chkHantei_2" << "半角/全角を区別する" << QRect(336, 124, 133, 17);
    QTest::newRow("chkHantei(3)") << "chkHantei_3" << "検索文字の前後のスペースを取る" << QRect(140, 144, 205, 17);
    QTest::newRow("Command2") << "Command2" << "検索開始" << QRect(332, 192, 113, 53);
    QTest::newRow("Command1") << "Command1" << "検索中止" << QRect(456, 192, 113, 53);
    QTest::newRow("Frame1") << "Frame1" << "検索範囲（A～IV）" << QRect(588, 188, 249, 57);
    QTest::newRow("txtFstCol") << "txtFstCol" << "" << QRect(64, 20, 33, 21);
    QTest::newRow("txtEndCol") << "txtEndCol" << "" << QRect(184, 20, 33, 21);
    QTest::newRow("chkhoukoku") << "chkhoukoku"
                                << "複数ファイル検索時、Excel形式以外のファイルを読込んだ場合にメッセージを出す"
                                << QRect(344, 256, 457, 13);
    QTest::newRow("Frame3") << "Frame3" << "下の検索結果欄で、現在選択されている行の詳細" << QRect(332, 284, 509, 109);
    QTest::newRow("lblKekka(0)") << "lblKekka_0" << "" << QRect(88, 24, 409, 17);
    QTest::newRow("lblKekka(3)") << "lblKekka_3" << "" << QRect(80, 84, 25, 17);
    QTest::newRow("lblRomaji") << "lblRomaji" << "" << QRect(112, 84, 25, 17);
    QTest::newRow("lblKekka(4)") << "lblKekka_4" << "" << QRect(168, 84, 33, 17);
    QTest::newRow("Label7") << "Label7" << "" << QRect(392, 404, 225, 13);
    QTest::newRow("List1") << "List1" << "" << QRect(332, 420, 509, 184);
    QTest::newRow("Label8") << "Label8"
                            << "選択した行をダブルクリックするとExcelを開き、対象項目をフォーカスします（起動に数秒かかります）"
                            << QRect(336, 608, 513, 17);
    QTest::newRow("lstKekka2") << "lstKekka2" << "" << QRect(340, 536, 481, 40);
    QTest::newRow("List2") << "List2" << "" << QRect(340, 504, 249, 16);
    // clang-format on
  }

  void controlsStandAsDesigned() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    WindowUnderTest t;
    QWidget* w = t.window->findChild<QWidget*>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->geometry(), geometry);
    QString text;
    if (auto* b = qobject_cast<QAbstractButton*>(w))
      text = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(w))
      text = g->title();
    else if (auto* l = qobject_cast<QLabel*>(w))
      text = l->text();
    QCOMPARE(text, caption);
  }

  // An auto-size label takes its caption's width from where the design put it, and every caption fits the width
  // the design gave it, so nothing is cut or overlaps in the Japanese font.
  void captionsFitTheirDesignWidths_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    // The width stays in twips as in the design and is converted only when compared, so a row can
    // be checked against the design directly.
    QTest::addColumn<int>("designWidth");
    // clang-format off
    QTest::newRow("Label3(0)") << "Label3_0" << "検索対象ファイルのパス （対象ファイルが1つの場合）" << 4050;
    QTest::newRow("Label3(1)") << "Label3_1" << "フォルダまたはファイルの選択" << 2310;
    QTest::newRow("Label11") << "Label11" << "1ファイル検索時のみ有効" << 1965;
    QTest::newRow("Label2(2)") << "Label2_2" << "検索文字（メイン）" << 1335;
    QTest::newRow("Label2(5)") << "Label2_5" << "メインとなるキーワードを１つ入力して下さい" << 3285;
    QTest::newRow("Label2(3)") << "Label2_3" << "検索文字（サブ）" << 1245;
    QTest::newRow("Label2(4)") << "Label2_4" << "検索文字（サブ）が複数の場合は、カンマ（半角）で区切って下さい" << 5070;
    QTest::newRow("Label2(0)") << "Label2_0" << "開始列" << 540;
    QTest::newRow("Label4") << "Label4" << "～" << 180;
    QTest::newRow("Label2(1)") << "Label2_1" << "終了列" << 540;
    QTest::newRow("Label6(2)") << "Label6_2" << "文字列：" << 630;
    QTest::newRow("Label6(3)") << "Label6_3" << "ファイル名：" << 885;
    QTest::newRow("Label6(4)") << "Label6_4" << "シート名：" << 735;
    QTest::newRow("Label6(0)") << "Label6_0" << "列" << 180;
    QTest::newRow("Label6(1)") << "Label6_1" << "行" << 180;
    QTest::newRow("Label5") << "Label5" << "検索結果" << 720;
    QTest::newRow("Label8") << "Label8"
                            << "選択した行をダブルクリックするとExcelを開き、対象項目をフォーカスします（起動に数秒かかります）"
                            << 7695;
    // clang-format on
  }

  void captionsFitTheirDesignWidths() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, designWidth);
    WindowUnderTest t;
    auto* label = t.window->findChild<QLabel*>(name);
    QVERIFY(label);
    QCOMPARE(label->text(), caption);
    const int needed = label->fontMetrics().horizontalAdvance(caption);
    // A pixel or two of the font's own rounding is allowed; a caption that would run into its neighbour is not.
    QVERIFY2(needed <= tavrin::ui::PixelsOfTwips(designWidth) + 2,
             qPrintable(QStringLiteral("%1 needs %2 px, the design gives %3")
                            .arg(name)
                            .arg(needed)
                            .arg(tavrin::ui::PixelsOfTwips(designWidth))));
  }

  void windowIsFixedWithCloseAndMinimiseOnly() {
    WindowUnderTest t;
    Form1& w = *t.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Tavrin"));
    QCOMPARE(w.centralWidget()->size(), QSize(854, 634));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    const QList<QAction*> menus = w.menuBar()->actions();
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QStringLiteral("ファイル(&F)"));
    // The designed item stays the menu's last; the items beyond the design stand before it.
    QCOMPARE(menus[0]->menu()->actions().value(menus[0]->menu()->actions().size() - 1)->text(),
             QStringLiteral("終了(&E)"));
    QCOMPARE(menus[1]->text(), QStringLiteral("ヘルプ(&H)"));
    QCOMPARE(menus[1]->menu()->actions().value(0)->text(), QStringLiteral("バージョン情報(&A)"));
  }

  void aWindowLargerThanTheScreenFitsAndScrolls() {
    // The offscreen screen (800 x 600) is smaller than the designed window (854 x 634 and the menu), as a laptop of
    // 1366 x 768 at 125% is: the window stays within the available area, the menu bar on it, and every control can
    // be scrolled into view, each still where the design put it.
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    const QRect designedList = ui.List1->geometry();
    w.ShowCentered();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect available = w.screen()->availableGeometry();
    if (available.width() >= 900 && available.height() >= 700) QSKIP("the screen holds the whole window");
    QVERIFY2(available.contains(w.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(w.frameGeometry().x())
                                                                   .arg(w.frameGeometry().y())
                                                                   .arg(w.frameGeometry().width())
                                                                   .arg(w.frameGeometry().height())));
    QVERIFY(available.contains(w.menuBar()->mapToGlobal(QPoint(0, 0))));
    auto* area = qobject_cast<QScrollArea*>(w.centralWidget());
    QVERIFY(area);
    QCOMPARE(area->widget(), ui.centralwidget);
    QCOMPARE(ui.centralwidget->size(), QSize(854, 634));
    QCOMPARE(ui.List1->geometry(), designedList);
    for (QWidget* control : std::initializer_list<QWidget*>{ui.Command2, ui.Command1, ui.List1, ui.txtKensakuMoji,
                                                            ui.File1, ui.chkSelFdr}) {
      area->ensureWidgetVisible(control, 0, 0);
      const QRect shown(control->mapTo(area->viewport(), QPoint(0, 0)), control->size());
      QVERIFY2(area->viewport()->rect().contains(shown), qPrintable(control->objectName()));
    }
    // The keyboard reaches every control too: each that Tab moves to is scrolled into view.
    area->horizontalScrollBar()->setValue(0);
    area->verticalScrollBar()->setValue(0);
    ui.txtKensakuMoji->setFocus(Qt::OtherFocusReason);
    QSet<QWidget*> reached;
    for (int i = 0; i < 40; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focused = QApplication::focusWidget();
      QVERIFY(focused);
      reached.insert(focused);
      if (!area->viewport()->isAncestorOf(focused)) continue;
      const QRect shown(focused->mapTo(area->viewport(), QPoint(0, 0)), focused->size());
      QVERIFY2(area->viewport()->rect().intersects(shown), qPrintable(focused->objectName()));
    }
    QVERIFY(reached.contains(ui.Command2));
  }

  void coloursAndTheDetailStyle() {
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    // Label2 is reached by its design index, as are lblKekka and chkHantei below: Label2[5] is the
    // hint for the main keyword and Label2[4] the one about commas.
    for (QLabel* red : {w.Label2[5], w.Label2[4], ui.Label11, ui.Label7}) {
      QCOMPARE(red->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    }
    QCOMPARE(ui.Label8->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    for (QLabel* detail : w.lblKekka) {
      QVERIFY(detail->font().underline());
      // This is the first family the label asks for, not the one the machine finally draws with,
      // so the check also passes where that font is not installed.
      QCOMPARE(detail->font().families().value(0), QStringLiteral("ＭＳ Ｐゴシック"));
      QCOMPARE(detail->font().pointSize(), 9);
      // A QLabel does not paint its own background by default, so without this flag the palette's
      // background colour would not be seen.
      QVERIFY(detail->autoFillBackground());
    }
    // Only the horizontal part is compared, since the alignment value also carries the vertical
    // flags. The two labels hold the column and row numbers.
    QCOMPARE(w.lblKekka[3]->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(w.lblKekka[4]->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // The padded rows line up only where a full-width character is two half-width ones wide.
    const QFontMetrics rows(ui.List1->font());
    QCOMPARE(rows.horizontalAdvance(QStringLiteral("東")), 2 * rows.horizontalAdvance(QStringLiteral("A")));
  }

  void accessibleNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessible");
    // clang-format off
    QTest::newRow("txtKensakuMoji") << "txtKensakuMoji" << "検索文字（メイン）";
    QTest::newRow("txtKensakuSub") << "txtKensakuSub" << "検索文字（サブ）";
    QTest::newRow("txtTfile") << "txtTfile" << "検索対象ファイルのパス";
    QTest::newRow("txtFstCol") << "txtFstCol" << "開始列";
    QTest::newRow("txtEndCol") << "txtEndCol" << "終了列";
    QTest::newRow("List1") << "List1" << "検索結果";
    QTest::newRow("List3") << "List3" << "Sheet単位で検索";
    QTest::newRow("Drive1") << "Drive1" << "ドライブ";
    QTest::newRow("Dir1") << "Dir1" << "フォルダ";
    QTest::newRow("File1") << "File1" << "ファイル";
    QTest::newRow("Command2") << "Command2" << "検索開始";
    QTest::newRow("chkHantei(1)") << "chkHantei_1" << "大文字/小文字の区別をする";
    // The hidden lists behind the detail: hidden, they still stand on the accessibility bus.
    QTest::newRow("List2") << "List2" << "検索結果のパス";
    QTest::newRow("lstKekka1") << "lstKekka1" << "検索結果のセルの文字列";
    QTest::newRow("lstKekka2") << "lstKekka2" << "検索結果のファイル名";
    QTest::newRow("lstKekka3") << "lstKekka3" << "検索結果のシート名";
    QTest::newRow("lstKekka4") << "lstKekka4" << "検索結果の列番号";
    QTest::newRow("lstKekka5") << "lstKekka5" << "検索結果の行番号";
    // clang-format on
  }

  void accessibleNames() {
    QFETCH(QString, name);
    QFETCH(QString, accessible);
    WindowUnderTest t;
    QWidget* w = t.window->findChild<QWidget*>(name);
    QVERIFY(w);
    // A control renamed in the form fails at the lookup above; a control that lost its name fails
    // here with an empty string.
    QCOMPARE(AccessibleName(w), accessible);
  }

  // Every button, Qt's own ones too (the menu bar's), is named for a screen reader.
  void everyButtonIsNamed() {
    WindowUnderTest t;
    for (QAbstractButton* button : t.window->findChildren<QAbstractButton*>()) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
      QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(),
               qPrintable(button->objectName() + QLatin1Char(' ') + button->metaObject()->className()));
    }
  }

  void tabOrderAndTheLoadState() {
    WindowUnderTest t;
    Form1& w = *t.window;
    w.ShowCentered();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), w.Controls()->txtKensakuMoji);
    QStringList order;
    QWidget* at = w.Controls()->txtKensakuMoji;
    for (int i = 0; i < 20; ++i) {
      order.push_back(at->objectName());
      do at = at->nextInFocusChain();
      while (at->focusPolicy() & Qt::TabFocus ? false : true);
    }
    const QStringList expected = {"txtKensakuMoji", "txtKensakuSub", "Command2",    "Command1",    "List1",
                                  "chkHantei_0",    "chkHantei_1",   "chkHantei_2", "chkHantei_3", "txtFstCol",
                                  "txtEndCol",      "chkhoukoku",    "txtTfile",    "Drive1",      "Dir1",
                                  "chkSelFdr",      "File1",         "Check1",      "Command3",    "List3"};
    QCOMPARE(order, expected);
    Ui::Form1& ui = *w.Controls();
    for (QWidget* hidden :
         {static_cast<QWidget*>(ui.List2), static_cast<QWidget*>(ui.lstKekka1), static_cast<QWidget*>(ui.lstKekka5)}) {
      QVERIFY(!hidden->isVisible());
    }
    QVERIFY(ui.Label7->text().isEmpty());
    QVERIFY(ui.lblKekka_3->text().isEmpty() && ui.lblKekka_4->text().isEmpty() && ui.lblRomaji->text().isEmpty());
    for (QCheckBox* box : w.chkHantei) QVERIFY(box->isEnabled() && !box->isChecked());
  }

  void optionCoupling() {
    WindowUnderTest t;
    Form1& w = *t.window;
    QLineEdit* sub = w.Controls()->txtKensakuSub;
    sub->setText(QStringLiteral("年少,比率"));
    HanteiBox(w, Hantei::Case)->setChecked(true);
    HanteiBox(w, Hantei::Width)->setChecked(true);
    // Exact match empties and disables the sub keywords and unchecks and disables case and width.
    HanteiBox(w, Hantei::Exact)->setChecked(true);
    QVERIFY(sub->text().isEmpty() && !sub->isEnabled());
    QVERIFY(!HanteiBox(w, Hantei::Case)->isChecked() && !HanteiBox(w, Hantei::Case)->isEnabled());
    QVERIFY(!HanteiBox(w, Hantei::Width)->isChecked() && !HanteiBox(w, Hantei::Width)->isEnabled());
    // Trim, the only box still open, changes nothing of that.
    HanteiBox(w, Hantei::Trim)->setChecked(true);
    QVERIFY(sub->text().isEmpty() && !sub->isEnabled() && !HanteiBox(w, Hantei::Case)->isEnabled());
    // Leaving exact match opens the three again and brings back neither text nor checks.
    HanteiBox(w, Hantei::Exact)->setChecked(false);
    QVERIFY(sub->isEnabled() && sub->text().isEmpty());
    QVERIFY(HanteiBox(w, Hantei::Case)->isEnabled() && !HanteiBox(w, Hantei::Case)->isChecked());
    QVERIFY(HanteiBox(w, Hantei::Width)->isEnabled() && !HanteiBox(w, Hantei::Width)->isChecked());
    QVERIFY(HanteiBox(w, Hantei::Trim)->isChecked());
  }

  void tabbingIntoABoxSelectsItsWholeText() {
    WindowUnderTest t;
    Form1& w = *t.window;
    w.ShowCentered();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    Ui::Form1& ui = *w.Controls();
    ui.txtKensakuMoji->setText(QStringLiteral("東京都"));
    ui.txtKensakuSub->setText(QStringLiteral("港区"));
    // This focus change is only preparation; the one under test comes from the real Tab key on the
    // next line, which also proves that the sub box follows the main one.
    ui.txtKensakuMoji->setFocus();
    QTest::keyClick(ui.txtKensakuMoji, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ui.txtKensakuSub);
    QCOMPARE(ui.txtKensakuSub->selectedText(), QStringLiteral("港区"));
    // An empty box must take the focus without a selection.
    ui.txtFstCol->clear();
    ui.txtFstCol->setFocus(Qt::TabFocusReason);
    QVERIFY(!ui.txtFstCol->hasSelectedText());
    ui.txtEndCol->setText(QStringLiteral("IV"));
    // Shift+Tab has a focus reason of its own, so entering backwards is checked separately from
    // entering forwards.
    ui.txtEndCol->setFocus(Qt::BacktabFocusReason);
    QCOMPARE(ui.txtEndCol->selectedText(), QStringLiteral("IV"));
    ui.txtKensakuMoji->setFocus(Qt::TabFocusReason);
    QCOMPARE(ui.txtKensakuMoji->selectedText(), QStringLiteral("東京都"));
  }

  // Folder mode over the fixtures: every workbook, in the file list's order; the text file is skipped.
  void aFolderSearchListsWhatTavrinFindPrints() {
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    SetConditions(w, true);
    w.ShowCentered();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    ui.Command2->click();
    QVERIFY(t.messages.errors.isEmpty());
    const QList<Hit> expected = FindHits({QStringLiteral("東京"), FixtureFolder()});
    QCOMPARE(expected.size(), 8);
    QCOMPARE(WindowHits(w), expected);
    QCOMPARE(ui.Label7->text(), QStringLiteral("8件 HITしました"));
    QCOMPARE(QApplication::focusWidget(), ui.List1);
    QVERIFY(ui.Command2->isEnabled());
    QCOMPARE(ui.List1->model()->rowCount(), 8);
    // The visible row is the cell text padded to 50 bytes.
    QCOMPARE(ui.List1->model()->index(0, 0).data().toString(),
             QStringLiteral("東京都千代田区") + QString(36, QLatin1Char(' ')));
  }

  // The sub keywords as the box holds them at each search, also once changed, as tavrin-find --sub takes them.
  void subKeywordsNarrowTheHitsAsTheBoxSays() {
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    SetConditions(w, true);
    for (const QString& sub : {QStringLiteral("都"), QStringLiteral("港区,都"), QString()}) {
      ui.txtKensakuSub->setText(sub);
      ui.Command2->click();
      QStringList args{QStringLiteral("東京"), FixtureFolder()};
      if (!sub.isEmpty()) args << QStringLiteral("--sub") << sub;
      const QList<Hit> expected = FindHits(args);
      QVERIFY(!expected.isEmpty());
      QCOMPARE(WindowHits(w), expected);
    }
    QCOMPARE(WindowHits(w).size(), 8);
  }

  void selectingARowShowsItsDetail_data() {
    // The number is the position in the folder search's results, counted from 0; the workbooks
    // follow each other, so positions 0 to 6 are hits in 名簿.xlsx and 7 is the one in 売上.xlsx.
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("detail");  // text, file, sheet, column, (letters), row
    QTest::newRow("first") << 0 << QStringList{"東京都千代田区", "名簿.xlsx", "会員名簿", "3", "(C)", "2"};
    QTest::newRow("column IV") << 4 << QStringList{"東京の列IV", "名簿.xlsx", "会員名簿", "256", "(IV)", "3"};
    // A row number of 70000 does not fit in 16 bits, so this case fails if the number is narrowed
    // on its way to the label.
    QTest::newRow("below row 65536") << 6 << QStringList{"東京 最終行", "名簿.xlsx", "集計", "3", "(C)", "70000"};
    QTest::newRow("second workbook") << 7 << QStringList{"東京", "売上.xlsx", "売上", "1", "(A)", "2"};
  }

  void selectingARowShowsItsDetail() {
    QFETCH(int, row);
    QFETCH(QStringList, detail);
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    SetConditions(w, true);
    w.ShowCentered();
    ui.Command2->click();
    // By the keyboard: the first Down selects the first row, each further Down the next.
    QTest::keyClick(ui.List1, Qt::Key_Down);
    for (int i = 0; i < row; ++i) QTest::keyClick(ui.List1, Qt::Key_Down);
    const QStringList shown = {w.lblKekka[0]->text(), w.lblKekka[1]->text(), w.lblKekka[2]->text(),
                               w.lblKekka[3]->text(), ui.lblRomaji->text(),  w.lblKekka[4]->text()};
    QCOMPARE(shown, detail);
    // By the mouse, on another row and back: the captions are replaced, never added to.
    const QRect other = ui.List1->visualRect(ui.List1->model()->index(row == 0 ? 1 : 0, 0));
    QTest::mouseClick(ui.List1->viewport(), Qt::LeftButton, {}, other.center());
    QVERIFY(w.lblKekka[0]->text() != detail[0] || w.lblKekka[4]->text() != detail[5]);
    const QRect back = ui.List1->visualRect(ui.List1->model()->index(row, 0));
    QTest::mouseClick(ui.List1->viewport(), Qt::LeftButton, {}, back.center());
    QTest::mouseClick(ui.List1->viewport(), Qt::LeftButton, {}, back.center());
    QCOMPARE(w.lblKekka[0]->text(), detail[0]);
    QCOMPARE(ui.lblRomaji->text(), detail[4]);
  }

  void aSingleWorkbookFromThePathBox() {
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    const QString path = FixtureFolder() + Sep() + QStringLiteral("名簿.xlsx");
    ui.txtKensakuMoji->setText(QStringLiteral("東京"));
    // The range is narrowed to B to C, and the tool gets the same limits below, so hits outside
    // these columns must be missing on both sides.
    ui.txtFstCol->setText(QStringLiteral("B"));
    ui.txtEndCol->setText(QStringLiteral("C"));
    // A blank on each side stands for a carelessly pasted path. The search trims it and writes the
    // trimmed path back, which is why the box is compared with the bare path afterwards.
    ui.txtTfile->setText(QStringLiteral(" ") + path + QStringLiteral(" "));
    ui.Command2->click();
    QVERIFY(t.messages.errors.isEmpty());
    QCOMPARE(ui.txtTfile->text(), path);
    // A path that was typed and not selected in the list must still be split into file name and
    // folder, the folder with its closing separator.
    QCOMPARE(ToQString(w.State().gFileName), QStringLiteral("名簿.xlsx"));
    QCOMPARE(ToQString(w.State().gFolder), FixtureFolder() + Sep());
    QCOMPARE(WindowHits(w), FindHits({"--from", "B", "--to", "C", "東京", path}));
  }

  // More hits than a 16-bit counter holds, from a workbook written here: an HTML table saved under a workbook's
  // name, as web systems export them, which the engine reads as a worksheet.
  void fortyThousandHitsAreCountedAsFortyThousand() {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/export.xls");
    {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      QByteArray html = "<html><body><table>\n";
      for (int row = 1; row <= 40000; ++row) html += "<tr><td>東京 " + QByteArray::number(row) + "</td></tr>\n";
      html += "</table></body></html>\n";
      file.write(html);
    }
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    SetConditions(w, false);
    ui.txtTfile->setText(path);
    ui.Command2->click();
    QVERIFY(t.messages.errors.isEmpty());
    QCOMPARE(w.Results().Count(), size_t{40000});
    QCOMPARE(ui.Label7->text(), QStringLiteral("40000件 HITしました"));
  }

  void aStopKeepsTheRowsFoundSoFar() {
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    SetConditions(w, false);
    ui.txtTfile->setText(FixtureFolder() + Sep() + QStringLiteral("名簿.xlsx"));
    w.ShowCentered();
    // The stop is pressed as soon as the search first lets the window's events run.
    QTimer::singleShot(0, ui.Command1, &QPushButton::click);
    QTest::qWait(10);  // lets the window settle, so the search's first look at the events is not skipped
    // This shot is queued after the wait, and click() on the next line does not return until the
    // search is over. The stop can therefore only fire from inside the search, when it lets events
    // run.
    QTimer::singleShot(0, ui.Command1, &QPushButton::click);
    ui.Command2->click();
    QCOMPARE(ui.Label7->text(), QStringLiteral("検索が中止されました"));
    QCOMPARE(QApplication::focusWidget(), ui.txtKensakuMoji);
    // Without a stop this workbook gives 7 hits, so between 1 and 6 shows that the search was cut
    // short but kept what it had. The exact number depends on when the events ran.
    QVERIFY(w.Results().Count() >= 1);
    QVERIFY(w.Results().Count() < 7);
    QCOMPARE(ToQString(w.Results().lstKekka1()[0]), QStringLiteral("東京都千代田区"));
    // The list on screen must show the kept rows as well, neither emptied nor behind the results.
    QCOMPARE(ui.List1->model()->rowCount(), static_cast<int>(w.Results().Count()));
  }

  void aRefusalLeavesTheListsAndLabelsEmpty_data() {
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("range out of order") << "東京" << "B" << "A" << "入力範囲の左右を確認して下さい";
    // A lower-case letter is not turned into upper case: a to B gets the same refusal as B to A.
    QTest::newRow("lower-case start") << "東京" << "a" << "B" << "入力範囲の左右を確認して下さい";
    QTest::newRow("no keyword") << "" << "A" << "IV" << "検索文字（メイン）を入力して下さい";
    QTest::newRow("no range") << "東京" << "" << "IV" << "検索範囲が入力されていません";
    // clang-format on
  }

  void aRefusalLeavesTheListsAndLabelsEmpty() {
    QFETCH(QString, keyword);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    WindowUnderTest t;
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    SetConditions(w, true);
    // A good search and a selected row come first, so that the lists, the detail labels and Label7
    // all hold something the refused start has to clear.
    ui.Command2->click();
    QTest::keyClick(ui.List1, Qt::Key_Down);
    QVERIFY(!w.lblKekka[0]->text().isEmpty());
    ui.txtKensakuMoji->setText(keyword);
    ui.txtFstCol->setText(from);
    ui.txtEndCol->setText(to);
    ui.Command2->click();
    // One message in total also shows that the good search before it gave none.
    QCOMPARE(t.messages.errors.size(), 1);
    // Only the beginning is compared, so the message may go on after the expected words.
    QVERIFY(t.messages.errors[0].startsWith(message));
    QCOMPARE(w.Results().Count(), size_t{0});
    QCOMPARE(ui.List1->model()->rowCount(), 0);
    for (QLabel* l : w.lblKekka) QVERIFY(l->text().isEmpty());
    QVERIFY(ui.lblRomaji->text().isEmpty());
    QVERIFY(ui.Label7->text().isEmpty());
    // A refusal must leave the start button usable, or the user could not correct the input and
    // try again.
    QVERIFY(ui.Command2->isEnabled());
  }

  // A folder of a thousand workbooks: the window keeps painting and answering while the run goes on, a row can be
  // selected and shows its detail, and the hits are still those of tavrin-find, in its order. The run must span
  // several of the window's event slices (a few milliseconds each); three hundred small books no longer did once the
  // search spent a few microseconds on each.
  void newRowsReachTheViewsPacedAndAllAtTheEnd() {
    // A view lays out every row again for each batch it is told of: batches grow with the list, so that a large
    // result costs a few layouts rather than one per few milliseconds, and the first rows go at once.
    tavrin::ModuleState state;
    tavrin::ui::WindowHits hits(state);
    tavrin::ui::ResultListModel model(hits.Lists(), &tavrin::ResultLists::List1);
    hits.AddModel(&model);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto add = [&](int n) {
      for (int i = 0; i < n; ++i) hits.AddHit(u"東京", 1, i + 1, u"Sheet1");
    };
    add(1);
    hits.Sync();
    QCOMPARE(model.rowCount(), 1);
    add(3);
    hits.Sync();  // 3 new rows against 1 shown: at once
    QCOMPARE(model.rowCount(), 4);
    add(3);
    hits.Sync();  // 3 new rows against 4 shown, within the pace: they wait
    QCOMPARE(model.rowCount(), 4);
    QTest::qWait(static_cast<int>(tavrin::ui::WindowHits::kPaceMs) + 20);
    hits.Sync();
    QCOMPARE(model.rowCount(), 7);
    add(2);
    hits.Flush();
    QCOMPARE(model.rowCount(), 9);
    hits.Clear();
    QCOMPARE(model.rowCount(), 0);
    add(1);
    hits.Sync();
    QCOMPARE(model.rowCount(), 1);
  }

  void aLongFolderSearchStaysResponsive() {
    QTemporaryDir folder;
    const QString source = FixtureFolder() + Sep() + QStringLiteral("売上.xlsx");
    for (int i = 0; i < 1000; ++i) {
      QVERIFY(
          QFile::copy(source, folder.path() + Sep() + QStringLiteral("売上%1.xlsx").arg(i, 3, 10, QLatin1Char('0'))));
    }
    WindowUnderTest t(folder.path());
    Form1& w = *t.window;
    Ui::Form1& ui = *w.Controls();
    SetConditions(w, true);
    w.ShowCentered();
    int ticks = 0;
    QString detailDuringRun;
    int statusSeen = 0;
    QTimer timer;
    timer.setInterval(1);
    connect(&timer, &QTimer::timeout, [&] {
      ++ticks;
      if (ui.Label7->text() == QStringLiteral("ただいま処理中です・・・")) ++statusSeen;
      if (detailDuringRun.isEmpty() && ui.List1->model()->rowCount() > 2 && !ui.Command2->isEnabled()) {
        ui.List1->setCurrentIndex(ui.List1->model()->index(1, 0));
        detailDuringRun = w.lblKekka[1]->text();
      }
    });
    timer.start();
    ui.Command2->click();
    timer.stop();
    QVERIFY2(ticks >= 2, qPrintable(QString::number(ticks)));  // the timer ran inside the run, more than once
    QVERIFY(statusSeen > 0);
    QCOMPARE(detailDuringRun, QStringLiteral("売上001.xlsx"));
    QCOMPARE(ui.Label7->text(), QStringLiteral("1000件 HITしました"));
    QCOMPARE(WindowHits(w), FindHits({QStringLiteral("東京"), folder.path()}));
  }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
