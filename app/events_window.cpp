/*
 * Keeps a bounded, five-column list of events that grows at the bottom. The constructor fixes the
 * look and the columns; Add stamps each event with the PC's time of the call, so texts should be
 * added as things happen. ShowOver may be called again and again.
 */
#include "app/events_window.h"

#include "app/window_font.h"
#include "app/window_placement.h"
#include "app/window_texts.h"

#include <QDateTime>
#include <QHeaderView>
#include <QScrollBar>

namespace {

constexpr QSize kSize(760, 320);

} // namespace

EventsWindow::EventsWindow() {
    setObjectName(QStringLiteral("EventsWindow"));
    setWindowTitle(QStringLiteral("События"));
    setFont(WindowFont());
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHeaderLabels({QStringLiteral("Время"), QStringLiteral("Файл"),
                     QStringLiteral("Имя на карте"), QStringLiteral("Событие"),
                     QStringLiteral("Причина")});
    header()->setStretchLastSection(true);
    // Wide enough for the usual contents; the reason takes the rest.
    const int widths[] = {118, 160, 90, 200};
    for (int column = 0; column < int(std::size(widths)); ++column)
        setColumnWidth(column, widths[column]);
    resize(kSize);
}

// The scroll bar is asked before the row goes in: a longer list raises the maximum, and the
// operator's place could no longer be told from it.
void EventsWindow::Add(const EventTexts& texts) {
    // The view follows the newest unless the operator scrolled up to read.
    const bool atBottom = verticalScrollBar()->value() == verticalScrollBar()->maximum();
    auto* item = new QTreeWidgetItem(
        {QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), texts.file,
         texts.cardName, texts.what, texts.why});
    for (int column = 0; column < columnCount(); ++column)
        item->setToolTip(column, PlainTextTip(item->text(column)));
    addTopLevelItem(item);
    // takeTopLevelItem hands the item over to the caller, so it has to be deleted here. With 1000
    // events kept, the 1001st pushes out the oldest.
    while (topLevelItemCount() > MaxEvents)
        delete takeTopLevelItem(0);
    if (atBottom)
        scrollToBottom();
}

void EventsWindow::ShowOver(const QWidget* owner) {
    if (!placed_) {
        placed_ = true;
        PlaceOnScreen(this, CentredOver(owner, kSize));
    }
    show();
    raise();
    activateWindow();
}
