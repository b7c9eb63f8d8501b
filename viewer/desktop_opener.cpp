#include "desktop_opener.h"

namespace tavrin::viewer {

namespace {

class SystemOpener final : public DesktopOpener {
 public:
  ui::LaunchResult OpenLocal(const QString& path) override { return ui::OpenLocalWithDesktop(path); }
};

}  // namespace

std::shared_ptr<DesktopOpener> SystemDesktopOpener() { return std::make_shared<SystemOpener>(); }

}  // namespace tavrin::viewer
