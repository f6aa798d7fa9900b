#pragma once
// A window whose title bar shows nothing.
class QWidget;

// Tells the window system the window's title is empty, creating its native
// window if need be: on X11 Qt names an untitled window after the program.
// Other platforms keep the title Qt gave them.
void ClearNativeTitle(QWidget& window);
