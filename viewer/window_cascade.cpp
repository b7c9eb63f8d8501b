#include "window_cascade.h"

#include <QPointer>
#include <QScreen>
#include <QWidget>

namespace tavrin::viewer {

QPoint NextCascadePosition(const QRect& previous, const QSize& frame, const QRect& available, int step) {
  QPoint at = previous.topLeft() + QPoint(step, step);
  if (at.x() + frame.width() > available.right() + 1) at.setX(available.left());
  if (at.y() + frame.height() > available.bottom() + 1) at.setY(available.top());
  // A window that starts left of or above the free area (a previous one dragged there) comes back into it.
  at.setX(qMax(at.x(), available.left()));
  at.setY(qMax(at.y(), available.top()));
  return at;
}

void PlaceCascaded(QWidget* window) {
  // One program, one window thread: the last window is the program's, not a setting.
  static QPointer<QWidget> last;
  if (last && last->isVisible() && last != window) {
    const QScreen* screen = last->screen();
    const QRect available = screen ? screen->availableGeometry() : last->frameGeometry();
    // Before it is shown the new window has no frame yet; the previous one's frame margins are the best guess.
    const QSize margins = last->frameGeometry().size() - last->size();
    window->move(NextCascadePosition(last->frameGeometry(), window->size() + margins, available));
  }
  last = window;
}

}  // namespace tavrin::viewer
