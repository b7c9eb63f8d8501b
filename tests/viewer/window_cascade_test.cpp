// New workbook windows open each down and to the right of the one before, not on top of it, and come back to the
// top left of the screen's free area when the next step would leave it.
#include <QApplication>
#include <QScreen>
#include <QtTest>

#include "engine/object_model/engine_application.h"
#include "results/jump.h"
#include "search/messages.h"
#include "viewer/window_cascade.h"
#include "viewer/workbook_window.h"

using tavrin::viewer::NextCascadePosition;
using tavrin::viewer::WorkbookWindow;

namespace {

class Messages final : public tavrin::MessageService {
 public:
  void Error(const tavrin::Text& text) override { errors.push_back(QString::fromStdU16String(text)); }
  bool Question(const tavrin::Text&) override { return false; }
  QStringList errors;
};

QList<WorkbookWindow*> Windows() {
  QList<WorkbookWindow*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<WorkbookWindow*>(w); window && window->isVisible()) out.push_back(window);
  }
  return out;
}

}  // namespace

class WindowCascadeTest : public QObject {
  Q_OBJECT

 private slots:
  void nextPosition_data() {
    QTest::addColumn<QRect>("previous");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("expected");
    // The free area is (0, 30) to (1279, 1023): a panel above.
    // clang-format off
    QTest::newRow("a step down and right") << QRect(100, 100, 800, 600) << QSize(800, 600) << QPoint(128, 128);
    QTest::newRow("right edge: back to the left") << QRect(470, 100, 800, 600) << QSize(800, 600) << QPoint(0, 128);
    QTest::newRow("bottom edge: back to the top") << QRect(100, 420, 800, 600) << QSize(800, 600) << QPoint(128, 30);
    QTest::newRow("exactly fits") << QRect(452, 396, 800, 600) << QSize(800, 600) << QPoint(480, 424);
    QTest::newRow("dragged above the area") << QRect(100, -200, 800, 600) << QSize(800, 600) << QPoint(128, 30);
    // clang-format on
  }
  void nextPosition() {
    QFETCH(QRect, previous);
    QFETCH(QSize, frame);
    QFETCH(QPoint, expected);
    QCOMPARE(NextCascadePosition(previous, frame, QRect(0, 30, 1280, 994)), expected);
  }

  void secondJumpOpensBesideTheFirst() {
    tavrin::engine::EngineFactory factory;
    Messages messages;
    tavrin::viewer::ShowWorkbooksInWindows(factory, messages);
    const tavrin::Text book = (QStringLiteral(TAVRIN_VIEWER_FIXTURES) + QStringLiteral("/jump.xlsx")).toStdU16String();
    tavrin::JumpToCell(factory, messages, book, u"一覧", u"5", u"2");
    QCOMPARE(Windows().size(), 1);
    WorkbookWindow* first = Windows()[0];
    QVERIFY(QTest::qWaitForWindowExposed(first));
    tavrin::JumpToCell(factory, messages, book, u"一覧", u"5", u"2");
    QVERIFY(messages.errors.isEmpty());
    QCOMPARE(Windows().size(), 2);
    WorkbookWindow* second = Windows()[0] == first ? Windows()[1] : Windows()[0];
    QVERIFY(QTest::qWaitForWindowExposed(second));
    QVERIFY2(second->pos() != first->pos(), "the second window lies exactly over the first");
    const QRect available = first->screen()->availableGeometry();
    QCOMPARE(second->frameGeometry().topLeft(),
             NextCascadePosition(first->frameGeometry(), second->frameGeometry().size(), available));
    for (WorkbookWindow* w : Windows()) w->close();
  }
};

QTEST_MAIN(WindowCascadeTest)
#include "window_cascade_test.moc"
