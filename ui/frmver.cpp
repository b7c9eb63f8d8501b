#include "frmver.h"

#include <QEvent>
#include <QMouseEvent>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "gui/window_fonts.h"
#include "search/version.h"
#include "ui_frmver.h"

namespace tavrin::ui {

namespace {

// The hand stays on for one pixel beyond the link on its left and top, so that the pointer does not flicker to
// the arrow while it enters the link from there; on the right and bottom the zone ends on the link's edge.
constexpr int kZoneMargin = 1;

bool InPointerZone(const QRect& link, QPoint p) {
  const int left = link.x(), top = link.y();
  // QRect's right() is the last pixel inside; the edge itself is x() + width().
  return !(p.x() < left - kZoneMargin || left + link.width() < p.x() || p.y() < top - kZoneMargin ||
           top + link.height() < p.y());
}

}  // namespace

LaunchResult DesktopUrlOpener::Open(const QUrl& url) { return OpenWithDesktop(url); }

DesktopUrlOpener& DesktopUrlOpener::Instance() {
  static DesktopUrlOpener opener;
  return opener;
}

frmVer::frmVer(QWidget* parent, MessageService& messages, UrlOpener& opener)
    : QDialog(parent), ui_(std::make_unique<Ui::frmVer>()), messages_(messages), opener_(opener) {
  ui_->setupUi(this);
  Label1[0] = ui_->Label1_0;
  Label1[1] = ui_->Label1_1;
  Label1[2] = ui_->Label1_2;
  Label1[6] = ui_->Label1_6;
  Label1[7] = ui_->Label1_7;
  Label1[8] = ui_->Label1_8;
  lblLink1 = ui_->lblLink1;
  Command1 = ui_->Command1;
  Frame1 = ui_->Frame1;

  // A fixed dialog with a close button only: no minimise, no maximise, no help button.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(size());

  // The dialog was laid out for the program's 9-point Japanese font, which keeps the lines inside the fixed frame.
  const QFont font = WindowFont();
  setFont(font);

  Label1[1]->setText(QString::fromUtf16(kVersionText));

  QFont linkFont = font;
  linkFont.setUnderline(true);
  lblLink1->setFont(linkFont);
  QPalette linkPalette = lblLink1->palette();
  linkPalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  lblLink1->setPalette(linkPalette);
  lblLink1->setText(QString::fromUtf16(kLinkCaption));
  lblLink1->setAccessibleName(lblLink1->text());

  // The link and the notice lines size themselves to their text from where the layout puts them.
  for (QLabel* label : {lblLink1, Label1[2], Label1[8], Label1[7], Label1[6]}) label->adjustSize();

  // The pointer follows the moves over the link and over the dialog's bare surface only: no control passes its
  // mouse events on to the dialog, and the link reports its own.
  setMouseTracking(true);
  for (QWidget* child : findChildren<QWidget*>()) child->setAttribute(Qt::WA_NoMousePropagation);
  lblLink1->setMouseTracking(true);
  lblLink1->installEventFilter(this);
}

frmVer::~frmVer() = default;

void frmVer::mouseMoveEvent(QMouseEvent* event) {
  // The dialog's pointer is what the link and the labels beside it show, so the hand set here stays over them.
  if (InPointerZone(lblLink1->geometry(), event->position().toPoint())) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
  QDialog::mouseMoveEvent(event);
}

bool frmVer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblLink1) {
    switch (event->type()) {
      case QEvent::MouseMove: setCursor(Qt::PointingHandCursor); break;
      case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) linkPressed_ = true;
        break;
      case QEvent::MouseButtonRelease: {
        // A click is a press and a release on the link: letting go elsewhere takes it back.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && linkPressed_) {
          linkPressed_ = false;
          if (lblLink1->rect().contains(mouse->position().toPoint())) OpenLink();
        }
        break;
      }
      default: break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void frmVer::OpenLink() {
  // The dialog stays open, so that a second click opens the page again.
  const LaunchResult launched = opener_.Open(QUrl(QString::fromUtf16(kLinkUrl)));
  if (!launched.started) {
    Text text = kBrowserFailedMessage;
    text += u'\n';
    text += kLinkUrl;
    if (!launched.reason.isEmpty()) text += u'\n' + launched.reason.toStdU16String();
    messages_.Error(text);
  }
}

}  // namespace tavrin::ui
