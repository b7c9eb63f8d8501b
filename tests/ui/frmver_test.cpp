// The version dialog as the user meets it: its controls where the layout puts them, the pointer over the link and
// around it, and the link's click, with a browser that opens and one that does not.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "search/version.h"
#include "support/recording_messages.h"
#include "ui/frmver.h"

using tavrin::testing::RecordingMessages;
using tavrin::ui::frmVer;

namespace {

class FakeOpener final : public tavrin::ui::UrlOpener {
 public:
  explicit FakeOpener(bool succeeds = true) : succeeds_(succeeds) {}
  tavrin::ui::LaunchResult Open(const QUrl& url) override {
    opened.push_back(url);
    return {succeeds_, succeeds_ ? QString() : QStringLiteral("xdg-open: no method available")};
  }
  std::vector<QUrl> opened;

 private:
  bool succeeds_;
};

QString Q(const char16_t* text) { return QString::fromUtf16(text); }

// A mouse move as the window system delivers it: to the deepest control under the point, which may pass it on to
// its parents. buttons are the ones held down (a drag).
void MoveOver(frmVer& dialog, QPoint p, Qt::MouseButtons buttons = Qt::NoButton) {
  QWidget* target = dialog.childAt(p);
  if (!target) target = &dialog;
  const QPoint local = target->mapFrom(&dialog, p);
  QMouseEvent move(QEvent::MouseMove, local, target->mapToGlobal(local), Qt::NoButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
}

bool ShowsHand(const QWidget& w) {
  return w.testAttribute(Qt::WA_SetCursor) && w.cursor().shape() == Qt::PointingHandCursor;
}

// A point of the bare surface far from the link, and one on the link.
QPoint FarSurface(const frmVer& dialog) { return dialog.lblLink1->geometry().topLeft() - QPoint(60, 0); }
QPoint OnLink(const frmVer& dialog) { return dialog.lblLink1->geometry().center(); }

}  // namespace

class FrmVerTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsByNameWithCaptionsAndGeometry_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("caption");  // a null text: any caption but an empty one
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("autoSize");  // then only the position is the layout's; the size is the text's
    const QString any;
    // clang-format off
    QTest::newRow("Label1(0)") << "Label1_0" << "frmVer" << "Tavrin" << QRect(88, 16, 109, 17) << false;
    QTest::newRow("Label1(1)") << "Label1_1" << "frmVer" << "Version 1.0" << QRect(156, 40, 69, 17) << false;
    QTest::newRow("lblLink1") << "lblLink1" << "frmVer" << Q(tavrin::ui::kLinkCaption) << QRect(104, 64, 132, 12)
                              << true;
    QTest::newRow("Command1") << "Command1" << "frmVer" << "OK" << QRect(268, 12, 65, 21) << false;
    QTest::newRow("Frame1") << "Frame1" << "frmVer" << "" << QRect(8, 84, 325, 89) << false;
    QTest::newRow("Label1(2)") << "Label1_2" << "Frame1" << any << QRect(8, 16, 200, 12) << true;
    QTest::newRow("Label1(8)") << "Label1_8" << "Frame1" << any << QRect(8, 32, 311, 12) << true;
    QTest::newRow("Label1(7)") << "Label1_7" << "Frame1" << any << QRect(8, 48, 267, 12) << true;
    QTest::newRow("Label1(6)") << "Label1_6" << "Frame1" << any << QRect(8, 64, 128, 12) << true;
    // clang-format on
  }

  void controlsByNameWithCaptionsAndGeometry() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, caption);
    QFETCH(QRect, rect);
    QFETCH(bool, autoSize);
    RecordingMessages messages;
    FakeOpener opener;
    frmVer dialog(nullptr, messages, opener);
    auto* control = dialog.findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget()->objectName(), parent);

    QString text;
    if (auto* label = qobject_cast<QLabel*>(control)) text = label->text();
    if (auto* button = qobject_cast<QPushButton*>(control)) text = button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(control)) text = frame->title();
    if (caption.isNull()) {
      QVERIFY(!text.isEmpty());
    } else {
      QCOMPARE(text, caption);
    }

    QCOMPARE(control->pos(), rect.topLeft());
    if (autoSize) {
      QCOMPARE(control->size(), control->sizeHint());
      // The fixed layout has room for the text only if the text stays inside what holds it.
      QVERIFY2(control->parentWidget()->rect().contains(control->geometry()), qPrintable(text));
    } else {
      QCOMPARE(control->size(), rect.size());
    }
  }

  // The members the main window uses are the controls of the form, the array under the original indices.
  void indexedMembersAreTheNamedControls() {
    RecordingMessages messages;
    frmVer dialog(nullptr, messages);
    for (int i : {0, 1, 2, 6, 7, 8}) {
      QCOMPARE(dialog.Label1[i], dialog.findChild<QLabel*>(QStringLiteral("Label1_%1").arg(i)));
    }
    for (int i : {3, 4, 5}) QVERIFY(!dialog.Label1[i]);
    QCOMPARE(dialog.lblLink1, dialog.findChild<QLabel*>("lblLink1"));
    QCOMPARE(dialog.Command1, dialog.findChild<QPushButton*>("Command1"));
    QCOMPARE(dialog.Frame1, dialog.findChild<QGroupBox*>("Frame1"));
    QCOMPARE(dialog.Label1[1]->text(), Q(tavrin::kVersionText));
  }

  void windowIsAFixedModalDialogWithCloseOnly() {
    RecordingMessages messages;
    frmVer dialog(nullptr, messages);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("バージョン情報"));
    QCOMPARE(dialog.size(), QSize(343, 188));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QVERIFY(dialog.isModal());
    const Qt::WindowFlags flags = dialog.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(flags & Qt::WindowContextHelpButtonHint));
  }

  void opensCentredOnItsOwner() {
    QWidget owner;
    owner.setGeometry(200, 150, 854, 634);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    RecordingMessages messages;
    frmVer dialog(&owner, messages);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint offset = dialog.frameGeometry().center() - owner.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2").arg(offset.x()).arg(offset.y())));
  }

  void linkLooksLikeALink() {
    RecordingMessages messages;
    frmVer dialog(nullptr, messages);
    const QFont font = dialog.lblLink1->font();
    QCOMPARE(font.families(), (QStringList{"ＭＳ Ｐゴシック", "IPAPGothic", "Noto Sans CJK JP"}));
    QCOMPARE(font.pointSize(), 9);
    QVERIFY(font.underline());
    QCOMPARE(dialog.lblLink1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(dialog.lblLink1->accessibleName(), Q(tavrin::ui::kLinkCaption));
  }

  void okClosesTheModalDialog() {
    RecordingMessages messages;
    frmVer dialog(nullptr, messages);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.Command1->click(); });
    // Should the click not close it, this leaves the modal loop instead of hanging.
    QTimer::singleShot(2000, &dialog, [&dialog] { dialog.done(-1); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
  }

  // Points given from the link's left (or right) edge and its top (or bottom) edge.
  void pointerZone_data() {
    QTest::addColumn<bool>("fromRight");
    QTest::addColumn<int>("dx");
    QTest::addColumn<bool>("fromBottom");
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("hand");
    QTest::newRow("one pixel left of the link") << false << -1 << false << 5 << true;
    QTest::newRow("two pixels left of the link") << false << -2 << false << 5 << false;
    QTest::newRow("one pixel above the link") << false << 10 << false << -1 << true;
    QTest::newRow("two pixels above the link") << false << 10 << false << -2 << false;
    QTest::newRow("top-left corner of the zone") << false << -1 << false << -1 << true;
    QTest::newRow("beside the corner, left") << false << -2 << false << -1 << false;
    QTest::newRow("beside the corner, above") << false << -1 << false << -2 << false;
    QTest::newRow("on the right edge") << true << 0 << false << 5 << true;
    QTest::newRow("one pixel past the right edge") << true << 1 << false << 5 << false;
    QTest::newRow("on the bottom edge") << false << 10 << true << 0 << true;
    QTest::newRow("one pixel past the bottom edge") << false << 10 << true << 1 << false;
    QTest::newRow("bottom-right corner") << true << 0 << true << 0 << true;
    QTest::newRow("past the bottom-right corner") << true << 1 << true << 1 << false;
  }

  void pointerZone() {
    QFETCH(bool, fromRight);
    QFETCH(int, dx);
    QFETCH(bool, fromBottom);
    QFETCH(int, dy);
    QFETCH(bool, hand);
    RecordingMessages messages;
    frmVer dialog(nullptr, messages);
    dialog.show();
    const QRect link = dialog.lblLink1->geometry();
    const QPoint p((fromRight ? link.x() + link.width() : link.x()) + dx,
                   (fromBottom ? link.y() + link.height() : link.y()) + dy);
    QVERIFY2(!dialog.childAt(p), "the point must be on the dialog's bare surface");

    // Start from the other pointer, so that the move itself must set the expected one.
    MoveOver(dialog, hand ? FarSurface(dialog) : OnLink(dialog));
    QCOMPARE(ShowsHand(dialog), !hand);
    MoveOver(dialog, p);
    QCOMPARE(ShowsHand(dialog), hand);
  }

  void onAndOffTheLink() {
    RecordingMessages messages;
    frmVer dialog(nullptr, messages);
    dialog.show();
    QCOMPARE(dialog.cursor().shape(), Qt::ArrowCursor);  // a new showing starts with the default pointer
    MoveOver(dialog, OnLink(dialog));
    QVERIFY(ShowsHand(dialog));
    QVERIFY(!dialog.lblLink1->testAttribute(Qt::WA_SetCursor));  // the link shows the dialog's pointer
    MoveOver(dialog, FarSurface(dialog));
    QCOMPARE(dialog.cursor().shape(), Qt::ArrowCursor);
  }

  void otherControlsLeaveThePointer_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("dragging");
    for (const char* name : {"Command1", "Frame1", "Label1_0", "Label1_1", "Label1_7"}) {
      QTest::newRow(name) << name << false;
      QTest::newRow(qPrintable(QStringLiteral("%1, dragging").arg(name))) << name << true;
    }
  }

  void otherControlsLeaveThePointer() {
    QFETCH(QString, name);
    QFETCH(bool, dragging);
    RecordingMessages messages;
    frmVer dialog(nullptr, messages);
    dialog.show();
    auto* control = dialog.findChild<QWidget*>(name);
    QVERIFY(control);
    const QPoint over = control->mapTo(&dialog, control->rect().center());
    const Qt::MouseButtons buttons = dragging ? Qt::LeftButton : Qt::NoButton;
    for (bool hand : {true, false}) {
      MoveOver(dialog, hand ? OnLink(dialog) : FarSurface(dialog));
      QCOMPARE(ShowsHand(dialog), hand);
      MoveOver(dialog, over, buttons);
      QCOMPARE(ShowsHand(dialog), hand);
    }
  }

  void linkClickOpensTheAddressEachTime() {
    RecordingMessages messages;
    FakeOpener opener;
    frmVer dialog(nullptr, messages, opener);
    dialog.show();
    QTest::mouseClick(dialog.lblLink1, Qt::LeftButton, {}, dialog.lblLink1->rect().center());
    QTest::mouseClick(dialog.lblLink1, Qt::LeftButton, {}, dialog.lblLink1->rect().center());
    QCOMPARE(opener.opened.size(), size_t{2});
    QCOMPARE(opener.opened[0], QUrl(Q(tavrin::ui::kLinkUrl)));
    QCOMPARE(opener.opened[1], QUrl(Q(tavrin::ui::kLinkUrl)));
    QVERIFY(messages.shown.empty());
    QVERIFY(dialog.isVisible());
  }

  // A press on the link that is let go elsewhere, or a click of another button, opens nothing.
  void onlyALeftClickOnTheLinkOpens() {
    RecordingMessages messages;
    FakeOpener opener;
    frmVer dialog(nullptr, messages, opener);
    dialog.show();
    QTest::mousePress(dialog.lblLink1, Qt::LeftButton, {}, dialog.lblLink1->rect().center());
    QTest::mouseRelease(dialog.lblLink1, Qt::LeftButton, {}, dialog.lblLink1->rect().bottomRight() + QPoint(5, 5));
    QTest::mouseClick(dialog.lblLink1, Qt::RightButton, {}, dialog.lblLink1->rect().center());
    QVERIFY(opener.opened.empty());
  }

  void browserThatCannotStartGivesAMessage() {
    RecordingMessages messages;
    FakeOpener opener(false);
    frmVer dialog(nullptr, messages, opener);
    dialog.show();
    QTest::mouseClick(dialog.lblLink1, Qt::LeftButton, {}, dialog.lblLink1->rect().center());
    QCOMPARE(opener.opened.size(), size_t{1});
    QCOMPARE(messages.errors.size(), size_t{1});
    QVERIFY(messages.questions.empty());
    const QString text = QString::fromStdU16String(messages.errors[0]);
    QVERIFY(text.startsWith(Q(tavrin::ui::kBrowserFailedMessage)));
    QVERIFY(text.contains(Q(tavrin::ui::kLinkUrl)));                            // so that the user can open it by hand
    QVERIFY(text.endsWith(QStringLiteral("\nxdg-open: no method available")));  // and the desktop's reason
    QVERIFY(dialog.isVisible());
  }
};

QTEST_MAIN(FrmVerTest)
#include "frmver_test.moc"
