#pragma once
// Where a new workbook window opens: down and to the right of the one opened before it, so that a second jump does
// not hide the first window exactly under the new one, and back at the top left of the screen's free area when the
// step would take it beyond that area.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tavrin::viewer {

// The step between two windows: about a title bar, so that each earlier window's title stays readable.
inline constexpr int kCascadeStep = 28;

// The top left of a window of frame size `frame` that follows one whose frame was `previous`, within `available`.
QPoint NextCascadePosition(const QRect& previous, const QSize& frame, const QRect& available, int step = kCascadeStep);

// Moves window, not yet shown, to follow the workbook window opened last while that one is still on screen; the
// first window opens where the desktop puts it. Remembers window as the last one.
void PlaceCascaded(QWidget* window);

}  // namespace tavrin::viewer
