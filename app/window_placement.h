#pragma once
// Where the windows go on the screen. Each has a designed position (the main
// window and the address dialog) or opens centred over the main window (the
// information window and the about box); a position that would leave part of
// the window off the screen, as on a small screen or at a high display
// scaling, gives way to the nearest one that shows it whole.
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Top-left corner for a window of outer size `outer` wanted at `wanted`:
// `wanted` when the window lies wholly inside `area` there, otherwise moved
// the least needed to do so. A window larger than the area is kept at the
// area's left or top edge, so that its title bar stays reachable.
QPoint KeptInside(QPoint wanted, QSize outer, const QRect& area);

// Moves `window`'s outer frame to `wanted`, kept inside the available area
// (the screen less the task bar) of the screen under the middle of the
// window so placed, or of the window's own screen when no screen is there. Creates the native
// window first, so that the frame around the client area is known.
void PlaceOnScreen(QWidget* window, QPoint wanted);

// Top-left corner that centres a window of outer size `outer` over `owner`'s
// outer frame.
QPoint CentredOver(const QWidget* owner, QSize outer);
