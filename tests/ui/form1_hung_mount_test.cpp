// The window's start and its drive and folder lists with a volume that never answers: a FUSE file system made by
// the test (hung_fuse.c), whose statfs, getattr and readdir sleep, as a share whose server went away does. The
// mount is made in a mount namespace of the test's own, so that no other program on the machine meets it; where
// no such namespace or no /dev/fuse can be had, the test skips. A third mount stands as one subfolder of a tree
// searched with its subfolders: a share that stops answering part-way through the walk.
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#ifdef __linux__
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include "search/search_run.h"
#include "ui/folder_walk.h"
#include "ui/target_lists.h"
#include "ui/window_texts.h"
#include "window_test_support.h"

using tavrin::testing::HitsOfTsv;
using tavrin::testing::InFixtures;
using tavrin::testing::WindowHits;
using tavrin::testing::WindowUnderTest;

namespace {

bool gOwnMounts = false;

// A mount namespace of the process's own, its mounts kept from the rest of the machine: as root a plain one,
// otherwise one inside a user namespace that maps the user to root.
void EnterOwnMountNamespace() {
#ifdef __linux__
  auto privateMounts = [] { return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0; };
  if (unshare(CLONE_NEWNS) == 0) {
    gOwnMounts = privateMounts();
    return;
  }
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return;
  auto write = [](const char* path, const QByteArray& text) {
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
  };
  write("/proc/self/setgroups", "deny");
  if (!write("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
      !write("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")) {
    return;
  }
  gOwnMounts = privateMounts();
#endif
}

bool Mounted(const QString& point) {
  QFile table(QStringLiteral("/proc/self/mounts"));
  if (!table.open(QIODevice::ReadOnly)) return false;
  return table.readAll().contains(" " + QFile::encodeName(point) + " ");
}

QList<QStringList> FindHits(const QStringList& args) {
  QProcess find;
  find.start(QStringLiteral(TAVRIN_FIND), args);
  if (!find.waitForFinished(60000)) return {};
  return HitsOfTsv(find.readAllStandardOutput());
}

class PaintSeen final : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) painted = true;
    return QObject::eventFilter(watched, event);
  }
  bool painted = false;
};

}  // namespace

class Form1HungMountTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!gOwnMounts) QSKIP("no mount namespace of the test's own: a FUSE mount would be seen machine-wide");
    if (!QFile::exists(QStringLiteral("/dev/fuse"))) QSKIP("/dev/fuse is not there");
    mountPoint_ = dir_.path() + QStringLiteral("/hung");
    slowPoint_ = dir_.path() + QStringLiteral("/slow");
    // The tree: a and c plain folders with a workbook each, b a mount that never answers.
    tree_ = dir_.path() + QStringLiteral("/tree");
    for (const auto& [from, to] : {std::pair{QStringLiteral("名簿.xlsx"), QStringLiteral("/a/名簿.xlsx")},
                                   std::pair{QStringLiteral("売上.xlsx"), QStringLiteral("/c/売上.xlsx")}}) {
      QVERIFY(QDir().mkpath(QFileInfo(tree_ + to).absolutePath()) && QFile::copy(InFixtures(from), tree_ + to));
    }
    if (!Mount(fuse_, mountPoint_, 3600) || !Mount(slowFuse_, slowPoint_, 1) ||
        !Mount(treeFuse_, tree_ + QStringLiteral("/b"), 3600)) {
      QSKIP("/dev/fuse is not usable here: the test's FUSE server could not mount");
    }
  }

  void cleanupTestCase() {
    for (auto [server, point] : {std::pair{&fuse_, mountPoint_}, std::pair{&slowFuse_, slowPoint_},
                                 std::pair{&treeFuse_, tree_ + QStringLiteral("/b")}}) {
      if (server->state() == QProcess::NotRunning) continue;
      // Killing the server ends every request still waiting on it; the mount goes with the namespace.
      server->kill();
      server->waitForFinished(5000);
      QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), QStringLiteral("-z"), point});
    }
  }

  void theWindowPaintsWithinASecond() {
    QElapsedTimer clock;
    clock.start();
    WindowUnderTest t;
    PaintSeen paint;
    t.window->installEventFilter(&paint);
    t.window->ShowCentered();
    QTRY_VERIFY_WITH_TIMEOUT(paint.painted, 5000);
    qInfo("first paint after %lld ms", static_cast<long long>(clock.elapsed()));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QStringLiteral("first paint after %1 ms").arg(clock.elapsed())));
    // The volume is listed by its root, though it never told its name.
    QVERIFY(t.window->Controls()->Drive1->findData(mountPoint_) >= 0);
  }

  void theHungDriveIsNotReadyAndTheWindowGoesBack() {
    WindowUnderTest t;
    tavrin::ui::DriveListBox& drives = *t.window->Controls()->Drive1;
    t.window->ShowCentered();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(drives.SetDrive(mountPoint_));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(t.messages.errors, QStringList{tavrin::ui::ToQString(tavrin::ui::kMsgDriveNotReady)});
    QCOMPARE(drives.RootPath(), tavrin::ui::DriveListBox::FallbackRoot());
    // Asked again, it answers at once: the question still out is not asked a second time.
    clock.restart();
    QVERIFY(!tavrin::ui::DriveListBox::IsReady(mountPoint_));
    QVERIFY(clock.elapsed() < 100);
  }

  void anIndexUpdateThatHangsDoesNotHoldTheClose() {
    bool ended = false;
    WindowUnderTest t(tavrin::testing::FixtureFolder(), QString(), [&ended] { ended = true; });
    QTemporaryDir index;
    tavrin::ui::Form1Services services = t.services;
    services.indexFile = index.filePath(QStringLiteral("index.sqlite"));
    tavrin::ui::Form1 w(services);
    w.Controls()->File1->SetPath(mountPoint_);
    w.UpdateIndexAction()->trigger();
    QTest::qWait(200);
    QVERIFY(w.IndexUpdateRunning());
    QElapsedTimer clock;
    clock.start();
    w.close();
    // The update was given its few seconds, then the program ends as it does when closed mid-search.
    QVERIFY(ended);
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
  }

  void theFolderAndFileListsGiveUpOnIt() {
    WindowUnderTest t;
    Ui::Form1& ui = *t.window->Controls();
    const QString before = ui.Dir1->Path();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!ui.Dir1->SetPath(mountPoint_ + QStringLiteral("/sub")));
    QCOMPARE(ui.Dir1->Path(), before);
    ui.File1->SetPath(mountPoint_);
    QCOMPARE(ui.File1->ListCount(), 0);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
  }

  void aSlowFolderListsItsFilesWhenTheyCome() {
    WindowUnderTest t;
    Ui::Form1& ui = *t.window->Controls();
    QElapsedTimer clock;
    clock.start();
    ui.File1->SetPath(slowPoint_);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(ui.File1->ListCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(ui.File1->ListCount(), 1, 15000);
    QCOMPARE(ui.File1->List(0), QStringLiteral("late.xlsx"));
    // A late answer for a folder no longer shown changes nothing.
    ui.File1->SetPath(slowPoint_);
    ui.File1->SetPath(t.window->Controls()->Dir1->Path());
    const int here = ui.File1->ListCount();
    QTest::qWait(3000);
    QCOMPARE(ui.File1->ListCount(), here);
  }

  // The walk waits for b no longer than its limit, the window taking its events meanwhile; b is told among the
  // run's failures, and a and c give the rows tavrin-find -r gives for them.
  void aSubfolderThatStopsAnsweringIsToldAndTheRestSearched() {
    WindowUnderTest t(tree_);
    t.window->ShowCentered();
    PaintSeen paint;
    QLabel* status = t.window->Controls()->Label7;
    status->installEventFilter(&paint);
    int ticks = 0;
    bool paintedWhileWaiting = false;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] {
      if (++ticks == 5) {
        paint.painted = false;
        status->update();
      } else if (ticks == 10) {
        paintedWhileWaiting = paint.painted;
      }
    });
    tick.start(100);
    QElapsedTimer clock;
    clock.start();
    Search(t);
    const qint64 took = clock.elapsed();
    const qint64 limit = tavrin::ui::kFolderWalkAnswerLimit.count();
    QVERIFY2(took >= limit && took < limit + 3000, qPrintable(QString::number(took)));
    QVERIFY2(ticks >= limit / 100 / 2, qPrintable(QString::number(ticks)));
    QVERIFY(paintedWhileWaiting);

    QList<QStringList> expected =
        FindHits({QStringLiteral("-r"), QStringLiteral("東京"), tree_ + QStringLiteral("/a")});
    expected += FindHits({QStringLiteral("-r"), QStringLiteral("東京"), tree_ + QStringLiteral("/c")});
    QVERIFY(!expected.isEmpty());
    QCOMPARE(WindowHits(*t.window), expected);
    QCOMPARE(t.messages.fileBoxes.size(), 1);
    QVERIFY2(t.messages.fileBoxes[0].startsWith(tree_ + QStringLiteral("/b")), qPrintable(t.messages.fileBoxes[0]));
    QVERIFY2(t.messages.fileBoxes[0].contains(QStringLiteral("時間内に応答がありませんでした")),
             qPrintable(t.messages.fileBoxes[0]));
    QCOMPARE(status->text(), QString::number(expected.size()) + QStringLiteral("件 HITしました"));
  }

  void theStopButtonEndsTheWalk() {
    WindowUnderTest t(tree_);
    t.window->ShowCentered();
    QTimer::singleShot(300, t.window.get(), [&t] { t.window->Controls()->Command1->click(); });
    QElapsedTimer clock;
    clock.start();
    Search(t);
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(t.window->Controls()->Label7->text(), tavrin::ui::ToQString(tavrin::kStatusStopped));
    QVERIFY(t.messages.errors.isEmpty());
    QVERIFY(t.window->Controls()->Command2->isEnabled());
  }

 private:
  static void Search(WindowUnderTest& t) {
    tavrin::testing::SetConditions(*t.window, true);
    t.window->SubfoldersAction()->setChecked(true);
    t.window->Controls()->Command2->click();
  }

  static bool Mount(QProcess& server, const QString& point, int seconds) {
    if (!QDir().mkpath(point)) return false;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(TAVRIN_HUNG_FUSE), {point, QString::number(seconds)});
    QElapsedTimer wait;
    wait.start();
    while (!Mounted(point) && wait.elapsed() < 3000 && server.state() != QProcess::NotRunning) QTest::qWait(20);
    return Mounted(point);
  }

  QTemporaryDir dir_;
  QString mountPoint_, slowPoint_, tree_;
  QProcess fuse_, slowFuse_, treeFuse_;
};

int main(int argc, char** argv) {
  // Before any thread starts: a user namespace can only be entered by a single-threaded process.
  EnterOwnMountNamespace();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  Form1HungMountTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "form1_hung_mount_test.moc"
