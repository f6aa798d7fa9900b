#pragma once
// The source list's marks: before each file's name a small sign of where it
// stands with the card (SourceFileState), drawn for the list's palette so
// that it reads on a light and a dark one alike. The line's text stays the
// file's name.
#include "transfer/source_file_state.h"

#include <QPalette>
#include <QPixmap>

class QListWidget;

// The source list shows each name as VisibleText and keeps the name itself
// beside it.
inline constexpr int FileNameRole = Qt::UserRole;
// The role a source-list line keeps its file's SourceFileState in, as an
// int; a line without one shows no mark.
inline constexpr int SourceStateRole = Qt::UserRole + 1;

// The mark of `state`, `side` pixels square, in the colours of `palette`.
QPixmap SourceMark(SourceFileState state, const QPalette& palette, int side);

// Paints each line of the source list with its mark, at the lists' fixed line height.
void InstallSourceMarkPainter(QListWidget* list);
