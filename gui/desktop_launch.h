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

}  // namespace tavrin::ui
