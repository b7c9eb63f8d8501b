#pragma once
// The version dialog: product name, version, the project's web link and the author's notice. Shown modal from the
// main window's help menu:
//
//   frmVer dialog(this, messages);
//   dialog.exec();
#include <QDialog>

#include <array>
#include <memory>

#include "gui/desktop_launch.h"
#include "search/messages.h"

class QGroupBox;
class QLabel;
class QMouseEvent;
class QPushButton;
class QUrl;

namespace Ui {
class frmVer;
}

namespace tavrin::ui {

// The project's web address: the text the link shows and the address a click opens. They are two values because
// the shown text is for reading and the opened one for the browser; keep them naming the same place.
inline constexpr char16_t kLinkCaption[] = u"https://tavrin.example/";
inline constexpr char16_t kLinkUrl[] = u"https://tavrin.example/";

// Shown when the desktop has no browser to hand the address to; the address follows on a line of its own, so that
// the user can still copy it into a browser, and the desktop's reason, when it gave one, on the next.
inline constexpr char16_t kBrowserFailedMessage[] = u"Webブラウザを起動できませんでした。";

// Hands a web address to the desktop. An interface so that tests click the link without starting a browser.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Not started when the address could not be handed to a browser, with the desktop's reason when it gave one.
  virtual LaunchResult Open(const QUrl& url) = 0;
};

// The desktop's default browser, with the desktop's opener's outcome.
class DesktopUrlOpener final : public UrlOpener {
 public:
  LaunchResult Open(const QUrl& url) override;
  // One shared instance: it holds no state, and the dialog's default argument needs an object that outlives it.
  static DesktopUrlOpener& Instance();
};

class frmVer : public QDialog {
  Q_OBJECT

 public:
  // messages shows the browser failure; both references must outlive the dialog.
  frmVer(QWidget* parent, MessageService& messages, UrlOpener& opener = DesktopUrlOpener::Instance());
  ~frmVer() override;

  // The controls under the names the main window and the tests know them by. Label1 keeps the indices of the
  // original control array, which has gaps (3 to 5 do not exist and stay null).
  std::array<QLabel*, 9> Label1{};
  QLabel* lblLink1 = nullptr;
  QPushButton* Command1 = nullptr;
  QGroupBox* Frame1 = nullptr;

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OpenLink();

  std::unique_ptr<Ui::frmVer> ui_;
  MessageService& messages_;
  UrlOpener& opener_;
  bool linkPressed_ = false;
};

}  // namespace tavrin::ui
