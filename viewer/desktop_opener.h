#pragma once
// Handing a file or folder to the desktop: the workbook to the desktop's own spreadsheet application for editing,
// its folder to the file manager. Behind an interface so that tests start no program.
#include <QString>
#include <memory>

#include "gui/desktop_launch.h"

namespace tavrin::viewer {

class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  // Opens a local file or folder with the desktop's application for it; not started, with the desktop's reason
  // when it gave one, when none could be. The path is as the program carries it: the bytes of a name that is not
  // UTF-8 as lone surrogates (base/native_path.h), handed on as those bytes.
  virtual ui::LaunchResult OpenLocal(const QString& path) = 0;
};

// The desktop's own opener, whose outcome is checked (ui::OpenWithDesktop).
std::shared_ptr<DesktopOpener> SystemDesktopOpener();

}  // namespace tavrin::viewer
