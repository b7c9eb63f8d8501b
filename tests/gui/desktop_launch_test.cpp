// Handing things to the desktop, with an xdg-open of the test's own first on PATH: the opener's failure is reported
// with its words, its success is success, the target reaches it as one argument whatever its characters, and an
// opener that keeps running (it is running the application) is success without waiting for it.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "gui/desktop_launch.h"

using tavrin::ui::LaunchResult;
using tavrin::ui::OpenWithDesktop;

class DesktopLaunchTest : public QObject {
  Q_OBJECT

  QTemporaryDir bin_;
  QByteArray path_;

  // Installs xdg-open as this shell script body.
  void Opener(const QByteArray& body) {
    QFile script(bin_.path() + QStringLiteral("/xdg-open"));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n" + body + "\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

 private slots:
  void initTestCase() {
    path_ = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin_.path()) + ":" + path_);
  }
  void cleanupTestCase() { qputenv("PATH", path_); }

  void noMethodAvailableIsAFailureWithItsWords() {
    Opener("echo 'xdg-open: no method available for opening '\"'$1'\" >&2; exit 3");
    const LaunchResult r = OpenWithDesktop(QUrl::fromLocalFile(QStringLiteral("/tmp/a.xlsx")));
    QVERIFY(!r.started);
    QVERIFY2(r.reason.startsWith(QStringLiteral("これを開くアプリケーションがデスクトップに設定されていません。")),
             qPrintable(r.reason));
    QVERIFY2(r.reason.contains(QStringLiteral("xdg-open: no method available")), qPrintable(r.reason));
  }

  void otherExitCodesFail_data() {
    QTest::addColumn<int>("code");
    QTest::newRow("file missing") << 2;
    QTest::newRow("action failed") << 4;
    QTest::newRow("unknown") << 9;
  }
  void otherExitCodesFail() {
    QFETCH(int, code);
    Opener("exit " + QByteArray::number(code));
    const LaunchResult r = OpenWithDesktop(QUrl(QStringLiteral("https://tavrin.example/")));
    QVERIFY(!r.started);
    QVERIFY(!r.reason.isEmpty());
  }

  // The path is one argument, so that a shell's characters in a folder's name mean nothing.
  void theTargetIsOneArgumentAsItIs_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("spaces and Japanese") << QStringLiteral("/srv/共有 フォルダ/売上 2024.xlsx");
    QTest::newRow("shell characters") << QStringLiteral("/srv/a;b $(touch x) `id` 'q\" & |.xls");
  }
  void theTargetIsOneArgumentAsItIs() {
    QFETCH(QString, path);
    const QString seen = bin_.path() + QStringLiteral("/seen");
    QFile::remove(seen);
    Opener("printf '%s\\n%s' \"$#\" \"$1\" > '" + QFile::encodeName(seen) + "'");
    const LaunchResult r = OpenWithDesktop(QUrl::fromLocalFile(path));
    QVERIFY(r.started);
    QFile file(seen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(file.readAll()), QStringLiteral("1\n") + path);
  }

  // A local path as the program carries it: the bytes of a name that is not UTF-8 as lone surrogates, which reach
  // the opener as those very bytes, beside characters that are UTF-8 and a shell's.
  void aLocalPathReachesTheOpenerAsItsBytes_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("UTF-8") << QStringLiteral("/srv/共有 フォルダ/a;b $(x).xlsx")
                           << QByteArray("/srv/共有 フォルダ/a;b $(x).xlsx");
    QTest::newRow("not UTF-8") << QStringLiteral("/srv/bad") + QChar(0xDCFF) + QStringLiteral("/sub") + QChar(0xDCE3) +
                                      QChar(0xDC81)
                               << QByteArray("/srv/bad\xFF/sub\xE3\x81");
  }
  void aLocalPathReachesTheOpenerAsItsBytes() {
    QFETCH(QString, path);
    QFETCH(QByteArray, bytes);
    const QString seen = bin_.path() + QStringLiteral("/seen");
    QFile::remove(seen);
    Opener("printf '%s\\n%s' \"$#\" \"$1\" > '" + QFile::encodeName(seen) + "'");
    const LaunchResult r = tavrin::ui::OpenLocalWithDesktop(path);
    QVERIFY(r.started);
    QFile file(seen);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), "1\n" + bytes);
  }

  // Its failures are the opener's as before: the exit code read, the words kept.
  void aLocalPathsOpenerFailureIsTold() {
    Opener("echo 'xdg-open: file does not exist' >&2; exit 2");
    const LaunchResult r = tavrin::ui::OpenLocalWithDesktop(QStringLiteral("/srv/bad") + QChar(0xDCFF));
    QVERIFY(!r.started);
    QVERIFY2(r.reason.startsWith(QStringLiteral("開く対象が見つかりません。")), qPrintable(r.reason));
    QVERIFY2(r.reason.contains(QStringLiteral("file does not exist")), qPrintable(r.reason));
  }

  void theFolderOfALocalPathKeepsItsBytes() {
    const QString path = QStringLiteral("/srv/bad") + QChar(0xDCFF) + QStringLiteral("/名簿.xlsx");
    QCOMPARE(tavrin::ui::FolderOfLocal(path), QStringLiteral("/srv/bad") + QChar(0xDCFF));
  }

  void anOpenerThatKeepsRunningIsSuccessAndNotAwaited() {
    Opener("exec sleep 2");
    QElapsedTimer timer;
    timer.start();
    const LaunchResult r = OpenWithDesktop(QUrl::fromLocalFile(QStringLiteral("/tmp/a.xlsx")), 200);
    QVERIFY(r.started);
    QVERIFY(timer.elapsed() < 1900);  // it returned at the settle time, not when the opener ended
    // The opener ends on its own, and its process is then freed, as every launch's is: nothing is left behind.
    QTRY_VERIFY_WITH_TIMEOUT(ChildProcesses().isEmpty(), 10000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

 private:
  // The processes this one started that are still running, as the kernel lists them for each of its threads.
  static QStringList ChildProcesses() {
    QStringList children;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile file(QStringLiteral("/proc/self/task/%1/children").arg(task));
      if (file.open(QIODevice::ReadOnly))
        children += QString::fromLatin1(file.readAll()).split(u' ', Qt::SkipEmptyParts);
    }
    return children;
  }
};

QTEST_MAIN(DesktopLaunchTest)
#include "desktop_launch_test.moc"
