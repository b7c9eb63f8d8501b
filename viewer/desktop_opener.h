#pragma once
// Handing a file or folder to the desktop: the workbook to the desktop's own spreadsheet application for editing,
// its folder to the file manager. Behind an interface so that tests start no program.
#include <QString>
#include <memory>

namespace tavrin::viewer {

class DesktopOpener {
 public:
  virtual ~DesktopOpener() = default;
  // Opens a local file or folder with the desktop's application for it; false when none could be started.
  virtual bool OpenLocal(const QString& path) = 0;
};

// The desktop's own opener (QDesktopServices).
std::shared_ptr<DesktopOpener> SystemDesktopOpener();

}  // namespace tavrin::viewer
