// The message boxes as the user sees them: icon, buttons and title, and the answer each button gives. Every box is
// found and answered from a timer, so the modal loop never waits for a person.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

#include <functional>

#include "ui/qt_message_service.h"

using tavrin::Text;
using tavrin::ui::QtMessageService;

namespace {

QMessageBox* VisibleMessageBox() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  }
  return nullptr;
}

// Looks for the box every 10 ms once its modal loop runs and hands it to act; after two seconds without a box it
// leaves every event loop, so that a box that never appears (or is never closed) fails the test instead of hanging.
void WhenBoxShows(std::function<void(QMessageBox*)> act, bool* seen, int triesLeft = 200) {
  QTimer::singleShot(10, [act, seen, triesLeft] {
    if (QMessageBox* box = VisibleMessageBox()) {
      *seen = true;
      act(box);
    } else if (triesLeft > 0) {
      WhenBoxShows(act, seen, triesLeft - 1);
    } else {
      QCoreApplication::exit(1);
    }
  });
}

// Clicks the button; a box without it is closed anyway, so that the failure shows in the checks and not as a hang.
void Click(QMessageBox* box, QMessageBox::StandardButton which) {
  if (QAbstractButton* button = box->button(which)) {
    button->click();
  } else {
    box->done(-1);
  }
}

QString ToQString(const Text& text) { return QString::fromUtf16(text.data(), text.size()); }

}  // namespace

class QtMessageServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void errorHasErrorIconOkAndTitle() {
    QtMessageService messages;
    bool seen = false;
    QMessageBox::Icon icon{};
    QMessageBox::StandardButtons buttons{};
    QString title, text;
    WhenBoxShows(
        [&](QMessageBox* box) {
          icon = box->icon();
          buttons = box->standardButtons();
          title = box->windowTitle();
          text = box->text();
          Click(box, QMessageBox::Ok);
        },
        &seen);
    messages.Error(u"検索範囲が入力されていません");
    QVERIFY(seen);
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(title, QStringLiteral("エラー"));
    QCOMPARE(text, QStringLiteral("検索範囲が入力されていません"));
  }

  void questionHasQuestionIconOkCancelAndProgramTitle() {
    QtMessageService messages;
    bool seen = false;
    QMessageBox::Icon icon{};
    QMessageBox::StandardButtons buttons{};
    QString title, text;
    WhenBoxShows(
        [&](QMessageBox* box) {
          icon = box->icon();
          buttons = box->standardButtons();
          title = box->windowTitle();
          text = box->text();
          Click(box, QMessageBox::Ok);
        },
        &seen);
    const Text question = u"続けますか？";
    const bool ok = messages.Question(question);
    QVERIFY(seen);
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok | QMessageBox::Cancel));
    QCOMPARE(title, QStringLiteral("Tavrin"));
    QCOMPARE(text, ToQString(question));
    QVERIFY(ok);
  }

  void questionAnsweredCancelGivesFalse() {
    QtMessageService messages;
    bool seen = false;
    WhenBoxShows([](QMessageBox* box) { Click(box, QMessageBox::Cancel); }, &seen);
    QVERIFY(!messages.Question(u"続けますか？"));
    QVERIFY(seen);
  }

  // Closing a question with Escape must not count as OK.
  void questionClosedWithEscapeGivesFalse() {
    QtMessageService messages;
    bool seen = false;
    WhenBoxShows([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, &seen);
    QVERIFY(!messages.Question(u"続けますか？"));
    QVERIFY(seen);
  }

  // With a parent the box is modal over it and still answered the same way.
  void errorOverAParentWindow() {
    QWidget parent;
    parent.show();
    QtMessageService messages(&parent);
    bool seen = false;
    QWidget* boxParent = nullptr;
    WhenBoxShows(
        [&](QMessageBox* box) {
          boxParent = box->parentWidget();
          Click(box, QMessageBox::Ok);
        },
        &seen);
    messages.Error(u"半角英字で入力して下さい");
    QVERIFY(seen);
    QCOMPARE(boxParent, &parent);
  }

  // A file's box: the error box with the check box under the text; its answer is whether the user ticked it.
  void fileErrorOffersToShowNoMore_data() {
    QTest::addColumn<bool>("tick");
    QTest::newRow("ticked") << true;
    QTest::newRow("left") << false;
  }
  void fileErrorOffersToShowNoMore() {
    QFETCH(bool, tick);
    QtMessageService messages;
    bool seen = false;
    QString checkText, text;
    WhenBoxShows(
        [&](QMessageBox* box) {
          text = box->text();
          if (QCheckBox* check = box->checkBox()) {
            checkText = check->text();
            QCOMPARE(check->accessibleName(), check->text());
            check->setChecked(tick);
          }
          Click(box, QMessageBox::Ok);
        },
        &seen);
    const bool answer = messages.FileError(u"/data/a.xls\r\nファイルが壊れています。");
    QVERIFY(seen);
    QCOMPARE(answer, tick);
    QCOMPARE(checkText, QStringLiteral("以降のファイルについては表示しない"));
    QCOMPARE(text, QStringLiteral("/data/a.xls\r\nファイルが壊れています。"));
  }

  // The gathered failures: one dialog, the heading above a list of every file with its reason, in order.
  void fileErrorsShowOneListOfEveryFailure() {
    QtMessageService messages;
    QStringList rows;
    QString title;
    bool seen = false;
    QTimer::singleShot(50, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        seen = true;
        title = dialog->windowTitle();
        if (auto* list = dialog->findChild<QTreeWidget*>()) {
          QCOMPARE(list->accessibleName(), QStringLiteral("検索できなかったファイルの一覧"));
          for (int i = 0; i < list->topLevelItemCount(); ++i) {
            rows << list->topLevelItem(i)->text(0) + QStringLiteral("|") + list->topLevelItem(i)->text(1);
          }
        }
        dialog->accept();
      }
      if (!seen) QCoreApplication::exit(1);
    });
    messages.FileErrors(
        u"次のファイルは検索できませんでした。（2件）",
        {{u"/data/a.xls", u"ファイルが壊れています。"}, {u"/data/b.xls", u"ファイルが空です（0バイト）。"}});
    QVERIFY(seen);
    QCOMPARE(title, QStringLiteral("エラー"));
    QCOMPARE(rows, (QStringList{QStringLiteral("/data/a.xls|ファイルが壊れています。"),
                                QStringLiteral("/data/b.xls|ファイルが空です（0バイト）。")}));
  }

  // A name's bytes that are not UTF-8 are carried as lone surrogates; every box and list shows them as U+FFFD.
  void namesThatAreNotUtf8ShowWithReplacementCharacters() {
    const Text path = Text(u"/data/bad") + char16_t{0xDCFF} + u".xls";
    const QString shown = QStringLiteral("/data/bad\uFFFD.xls");
    QtMessageService messages;
    bool seen = false;
    QString text;
    WhenBoxShows(
        [&](QMessageBox* box) {
          text = box->text();
          Click(box, QMessageBox::Ok);
        },
        &seen);
    messages.FileError(path + u"\r\nファイルが壊れています。");
    QVERIFY(seen);
    QCOMPARE(text, shown + QStringLiteral("\r\nファイルが壊れています。"));

    QString row;
    bool listed = false;
    QTimer::singleShot(50, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog || !dialog->isVisible()) continue;
        listed = true;
        if (auto* list = dialog->findChild<QTreeWidget*>(); list && list->topLevelItemCount() == 1) {
          row = list->topLevelItem(0)->text(0);
        }
        dialog->accept();
      }
      if (!listed) QCoreApplication::exit(1);
    });
    messages.FileErrors(u"次のファイルは検索できませんでした。（1件）", {{path, u"ファイルが壊れています。"}});
    QVERIFY(listed);
    QCOMPARE(row, shown);
  }
};

QTEST_MAIN(QtMessageServiceTest)
#include "qt_message_service_test.moc"
