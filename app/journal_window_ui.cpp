/*
 * Shows the journal table under a filter box and keeps it up to date while visible. The table view
 * looks at the filter model, which looks at the journal model; typing changes only the filter, and
 * ReadNew feeds only the journal model, whose row signals carry new entries through to the view.
 * ShowOver reads once before showing, and the show and hide events then start and stop the timer
 * that repeats the read.
 */
#include "app/journal_window_ui.h"

#include "app/journal_texts.h"
#include "app/window_font.h"
#include "app/window_placement.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>

namespace {

// Outer size: inside a 1024 x 768 screen with its task bar.
constexpr QSize kOuterSize(960, 600);
constexpr std::chrono::seconds kRereadInterval{2};

// Wide enough for the usual contents; the outcome takes the rest.
constexpr int kColumnWidths[] = {118, 190, 230, 90, 70};

} // namespace

// The filter takes the journal model as its source while being constructed, so journal_ has to
// stay declared before filter_.
JournalWindow::JournalWindow(const QString& folder)
    : journal_(folder), filter_(&journal_), filterBox_(new QLineEdit(this)),
      table_(new QTableView(this)), note_(new QLabel(this)) {
    setObjectName(QStringLiteral("JournalWindow"));
    setWindowTitle(JournalWindowTitle());
    setFont(WindowFont());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    // The program ends with its main window, whether or not the journal is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    filterBox_->setObjectName(QStringLiteral("JournalFilter"));
    filterBox_->setPlaceholderText(JournalFilterHint());
    filterBox_->setClearButtonEnabled(true);
    auto* caption = new QLabel(JournalFilterCaption(), this);
    caption->setBuddy(filterBox_);
    connect(filterBox_, &QLineEdit::textChanged, &filter_, &JournalFilterModel::SetText);

    table_->setObjectName(QStringLiteral("JournalTable"));
    table_->setModel(&filter_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Must follow setModel: before it the header has no sections to size. Five widths serve six
    // columns, as the last one stretches.
    for (int column = 0; column < int(std::size(kColumnWidths)); ++column)
        table_->setColumnWidth(column, kColumnWidths[column]);

    note_->setObjectName(QStringLiteral("JournalNote"));
    note_->setWordWrap(true);
    note_->hide();

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(caption);
    filterRow->addWidget(filterBox_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filterRow);
    layout->addWidget(table_);
    layout->addWidget(note_);

    reread_.setInterval(kRereadInterval);
    connect(&reread_, &QTimer::timeout, this, &JournalWindow::ReadNew);
    resize(kOuterSize); // until the frame is known, see ShowOver
}

void JournalWindow::ShowOver(const QWidget* owner) {
    ReadNew();
    if (!placed_) {
        placed_ = true;
        // The frame is known once the native window exists.
        create();
        // The frame's share is taken off so that the outside measures 960 x 600: with margins of 8
        // left, right and below and 31 above, the inside becomes 944 x 561.
        const QMargins frame = windowHandle()->frameMargins();
        resize(kOuterSize.width() - frame.left() - frame.right(),
               kOuterSize.height() - frame.top() - frame.bottom());
        PlaceOnScreen(this, CentredOver(owner, kOuterSize));
    }
    show();
    raise();
    activateWindow();
}

void JournalWindow::showEvent(QShowEvent* event) {
    reread_.start();
    QWidget::showEvent(event);
}

void JournalWindow::hideEvent(QHideEvent* event) {
    reread_.stop();
    QWidget::hideEvent(event);
}

void JournalWindow::ReadNew() {
    journal_.ReadNew();
    const QString skipped = JournalSkippedText(journal_.TornLines(), journal_.Unreadable());
    note_->setText(skipped);
    // The note can go away again: a file that was unreadable may be read on the next beat, while
    // skipped torn lines stay counted.
    note_->setVisible(!skipped.isEmpty());
}
