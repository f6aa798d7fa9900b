#pragma once
// Secondary windows open centred over the main window the first time, and
// afterwards wherever the operator left them.
#include <QPoint>
#include <QSize>

class QWidget;

// Top-left corner that centres a window of outer size `outer` over
// `owner`'s outer frame, never left of or above the screen's origin.
QPoint CentredOver(const QWidget* owner, QSize outer);
