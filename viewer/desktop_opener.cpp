#include "desktop_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace tavrin::viewer {

namespace {

class SystemOpener final : public DesktopOpener {
 public:
  bool OpenLocal(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
};

}  // namespace

std::shared_ptr<DesktopOpener> SystemDesktopOpener() { return std::make_shared<SystemOpener>(); }

}  // namespace tavrin::viewer
