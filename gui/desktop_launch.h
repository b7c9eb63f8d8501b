#pragma once
// Handing a file, a folder or a web address to the desktop, and knowing whether that worked. On Linux desktops
// QDesktopServices hands the address to xdg-open without waiting and reports success even when xdg-open then finds
// no application ("xdg-open: no method available"); so xdg-open is run here and its exit code read.
#include <QString>
#include <QUrl>

namespace tavrin::ui {

struct LaunchResult {
  bool started = false;
  QString reason;  // why not, when the desktop said: the opener's own words after a sentence of ours
};

// How long the desktop's opener is given to report a failure. An opener still running then is starting the
// application itself and holding on to it, which is success; it is left to run and never stopped by the program.
inline constexpr int kLaunchSettleMs = 3000;

// The desktop's application for the url: a local file or folder (QUrl::fromLocalFile) or a web address.
LaunchResult OpenWithDesktop(const QUrl& url, int settleMs = kLaunchSettleMs);

// The desktop's application for a local file or folder, as the program carries its path: the bytes of a name that
// is not UTF-8 as lone surrogates (base/native_path.h), which reach the opener as those bytes. A URL has no room
// for them: it would hand over U+FFFD, a name that is not there.
LaunchResult OpenLocalWithDesktop(const QString& path, int settleMs = kLaunchSettleMs);

// The folder that holds a local file, its path carried as above, bytes and all.
QString FolderOfLocal(const QString& path);

}  // namespace tavrin::ui
