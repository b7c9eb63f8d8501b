#include "desktop_launch.h"

#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <memory>
#include <string>

#include "base/native_path.h"
#include "qt_text.h"

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace tavrin::ui {

namespace {

// xdg-open's exit codes, in the user's words.
QString XdgOpenFailure(int code) {
  switch (code) {
    case 1: return QStringLiteral("開く指示が受け付けられませんでした。");
    case 2: return QStringLiteral("開く対象が見つかりません。");
    case 3: return QStringLiteral("これを開くアプリケーションがデスクトップに設定されていません。");
    case 4: return QStringLiteral("アプリケーションを起動できませんでした。");
    default: return QStringLiteral("開く処理が失敗しました（終了コード %1）。").arg(code);
  }
}

// The last line the opener wrote on its error output: it names what went wrong in the desktop's own terms.
QString LastLine(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QStringList lines = QString::fromLocal8Bit(file.read(4096)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return lines.isEmpty() ? QString() : lines.back().trimmed().left(200);
}

#if defined(Q_OS_UNIX)
// The opener's command line as the system takes it, made before the child is started: the child may only exec.
struct NativeCommand {
  std::string program, target;
  char* argv[3] = {nullptr, nullptr, nullptr};
};

// QProcess writes its arguments out as UTF-8, which has no form for the bytes of a name that is not UTF-8 (carried
// as lone surrogates): the child execs the opener itself with the target's own bytes. Should that exec fail,
// QProcess's own exec of the same program fails alike, and reports it.
void ExecWithNativeTarget(QProcess& process, const QString& program, const QString& target) {
  auto command = std::make_shared<NativeCommand>();
  command->program = QFile::encodeName(program).toStdString();
  command->target = NativePathOf(ToText(target));
  command->argv[0] = command->program.data();
  command->argv[1] = command->target.data();
  process.setChildProcessModifier([command] { ::execv(command->program.c_str(), command->argv); });
}
#endif

// The target is one argument of xdg-open itself, never a shell's command line, so no character in a path means
// anything but itself. Its error output goes to a file, not a pipe: an application it starts inherits that output
// and would be killed by a write to a pipe that nobody reads any more. native: the target is a local path that
// may carry the bytes of a name that is not UTF-8.
LaunchResult RunXdgOpen(const QString& program, const QString& target, int settleMs, bool native) {
  auto* errors = new QTemporaryFile();
  if (!errors->open()) {
    delete errors;
    return {false, QStringLiteral("一時ファイルを作成できませんでした。")};
  }
  errors->close();
  // No parent: an opener still running when the program ends is the user's application starting, not ours to stop.
  auto* process = new QProcess();
  errors->setParent(process);
  process->setProgram(program);
  process->setArguments({target});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(errors->fileName());
#if defined(Q_OS_UNIX)
  if (native) ExecWithNativeTarget(*process, program, target);
#else
  (void)native;
#endif

  QEventLoop loop;
  bool failedToStart = false;
  QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) {
      failedToStart = true;
      loop.quit();
    }
  });
  QTimer::singleShot(settleMs, &loop, &QEventLoop::quit);
  process->start();
  if (!failedToStart && process->state() != QProcess::NotRunning) loop.exec();

  if (failedToStart) {
    const QString why = process->errorString();
    delete process;
    return {false, QStringLiteral("%1 を起動できませんでした（%2）。").arg(program, why)};
  }
  if (process->state() != QProcess::NotRunning) {
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return {true, {}};
  }
  const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
  LaunchResult result{ok, {}};
  if (!ok) {
    result.reason = process->exitStatus() == QProcess::NormalExit ? XdgOpenFailure(process->exitCode())
                                                                  : QStringLiteral("開く処理が異常終了しました。");
    const QString said = LastLine(errors->fileName());
    if (!said.isEmpty()) result.reason += QStringLiteral("（%1）").arg(said);
  }
  delete process;
  return result;
}

}  // namespace

LaunchResult OpenWithDesktop(const QUrl& url, int settleMs) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!xdgOpen.isEmpty()) {
    if (url.isLocalFile()) return RunXdgOpen(xdgOpen, url.toLocalFile(), settleMs, true);
    return RunXdgOpen(xdgOpen, url.toString(QUrl::FullyEncoded), settleMs, false);
  }
#else
  (void)settleMs;
#endif
  // Elsewhere the platform's own call tells whether an application took the address.
  if (QDesktopServices::openUrl(url)) return {true, {}};
  return {false, QStringLiteral("これを開くアプリケーションがデスクトップに見つかりません。")};
}

LaunchResult OpenLocalWithDesktop(const QString& path, int settleMs) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS) && !defined(Q_OS_ANDROID)
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!xdgOpen.isEmpty()) return RunXdgOpen(xdgOpen, path, settleMs, true);
#endif
  return OpenWithDesktop(QUrl::fromLocalFile(path), settleMs);
}

QString FolderOfLocal(const QString& path) { return ToQString(TextOfPath(PathOf(ToText(path)).parent_path())); }

}  // namespace tavrin::ui
