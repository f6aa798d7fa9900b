#pragma once
#include <QFont>

// "MS Sans Serif", 8 points (11 pixels): the font of all four windows.
QFont WindowFont();
