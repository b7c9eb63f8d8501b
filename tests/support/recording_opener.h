#pragma once
// A desktop opener for tests that starts no program: it records every path handed to it, as carried (the bytes of a
// name that is not UTF-8 kept), and succeeds or fails as the test sets it.
#include <QString>
#include <QStringList>

#include "viewer/desktop_opener.h"

namespace tavrin::testing {

class RecordingOpener final : public viewer::DesktopOpener {
 public:
  ui::LaunchResult OpenLocal(const QString& path) override {
    opened.push_back(path);
    return {works, works ? QString() : QStringLiteral("xdg-open: no method available")};
  }
  QStringList opened;
  bool works = true;
};

}  // namespace tavrin::testing
