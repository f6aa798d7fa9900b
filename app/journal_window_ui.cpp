/*
 * Shows the journal in a table that follows a text filter and gives a row's sent cut list back as
 * a file. Both the two-second beat and the filter go through journal_, and ShowFault runs after
 * each such read, so the note under the table tells how the latest one went. A right click stores
 * the row's cut list in chosen_, and the save action works from that member alone. The beat runs
 * only between a show event and the next hide event; the window's place and size are set once, in
 * ShowOver.
 */
#include "app/journal_window_ui.h"

#include "app/dialogs.h"
#include "app/journal_texts.h"
#include "app/new_file.h"
#include "app/transfer_texts.h"
#include "app/window_font.h"
#include "app/window_placement.h"
#include "app/window_texts.h"
#include "journal/local_journal_store.h"
#include "transfer/journal_entries.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>
#include <QWindow>

#include <chrono>

namespace {

// Outer size: inside a 1024 x 768 screen with its task bar.
constexpr QSize kOuterSize(960, 600);
constexpr std::chrono::seconds kRereadInterval{2};
constexpr std::chrono::milliseconds kFilterPause{300};

// Wide enough for the usual contents; the outcome takes the rest.
constexpr int kColumnWidths[] = {118, 190, 230, 90, 70};

} // namespace

// Opens a LocalJournalStore on the folder and hands it to the other constructor, which does all
// the building.
JournalWindow::JournalWindow(const QString& folder)
    : JournalWindow(std::make_unique<LocalJournalStore>(folder)) {}

// Takes ownership of the store and passes it on to journal_. Everything is built hidden and
// nothing is read here: ShowOver does the first read.
JournalWindow::JournalWindow(std::unique_ptr<JournalStore> store)
    : journal_(std::move(store)), filterBox_(new QLineEdit(this)), table_(new QTableView(this)),
      note_(new QLabel(this)), rowMenu_(new QMenu(this)), saveFile_(new QAction(this)) {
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
    caption->setTextFormat(Qt::PlainText);
    caption->setBuddy(filterBox_);
    filterPause_.setSingleShot(true);
    filterPause_.setInterval(kFilterPause);
    // Starting a running QTimer begins its interval again, so each key pushes the filter back.
    // Keys at 0, 200 and 400 ms lead to one ApplyFilter, at about 700 ms.
    connect(filterBox_, &QLineEdit::textChanged, &filterPause_, qOverload<>(&QTimer::start));
    connect(&filterPause_, &QTimer::timeout, this, &JournalWindow::ApplyFilter);

    table_->setObjectName(QStringLiteral("JournalTable"));
    // The model has to be set before the column widths below, since the header has no sections to
    // size until a model gives it columns.
    table_->setModel(&journal_);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setAlternatingRowColors(true);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Five widths for six columns: 118 + 190 + 230 + 90 + 70 = 698, so of the 960 outer width
    // about 260 is left for the stretched outcome column, less the frame and any scroll bar.
    for (int column = 0; column < int(std::size(kColumnWidths)); ++column)
        table_->setColumnWidth(column, kColumnWidths[column]);

    table_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table_, &QWidget::customContextMenuRequested, this, &JournalWindow::OfferRowMenu);
    saveFile_->setObjectName(QStringLiteral("JournalSaveFile"));
    saveFile_->setText(JournalSaveFileText());
    connect(saveFile_, &QAction::triggered, this, &JournalWindow::SaveChosenCutList);
    rowMenu_->setObjectName(QStringLiteral("JournalRowMenu"));
    rowMenu_->setToolTipsVisible(true); // why a disabled entry cannot be had
    rowMenu_->addAction(saveFile_);

    note_->setObjectName(QStringLiteral("JournalNote"));
    note_->setTextFormat(Qt::PlainText);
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
    connect(&reread_, &QTimer::timeout, this, &JournalWindow::ReadIfChanged);
    resize(kOuterSize); // until the frame is known, see ShowOver
}

void JournalWindow::ShowOver(const QWidget* owner) {
    // Read before showing, so the rows are up to date when the window appears and not only after
    // the first beat, two seconds later.
    ReadIfChanged();
    if (!placed_) {
        placed_ = true;
        // The frame is known once the native window exists.
        create();
        // windowHandle() is null until create() has run. resize() takes the size without the
        // frame, so the margins come off the outer size: with 8 at the left, right and bottom and
        // 31 at the top, 960 x 600 becomes 944 x 561.
        const QMargins frame = windowHandle()->frameMargins();
        resize(kOuterSize.width() - frame.left() - frame.right(),
               kOuterSize.height() - frame.top() - frame.bottom());
        PlaceOnScreen(this, CentredOver(owner, kOuterSize));
    }
    show();
    // show() does nothing for a window that is already visible, so these two calls bring an open
    // journal forward when it is asked for again.
    raise();
    activateWindow();
}

void JournalWindow::showEvent(QShowEvent* event) {
    // Also reached when the window system shows the window again, as after minimising; start() on
    // a running timer merely begins the interval anew.
    reread_.start();
    QWidget::showEvent(event);
}

void JournalWindow::hideEvent(QHideEvent* event) {
    reread_.stop();
    QWidget::hideEvent(event);
}

void JournalWindow::ReadIfChanged() {
    journal_.ReadIfChanged();
    // Called on each beat even if nothing changed, so a fault that has passed also takes its note
    // away.
    ShowFault();
}

void JournalWindow::ApplyFilter() {
    // Takes the text as it stands when the pause ends, not as it was at the key that started the
    // timer.
    journal_.SetFilter(filterBox_->text());
    ShowFault();
}

void JournalWindow::OfferRowMenu(const QPoint& at) {
    const QModelIndex index = table_->indexAt(at);
    // A click below the last row hits no index, so there is no menu and chosen_ keeps its former
    // value.
    if (!index.isValid())
        return;
    table_->selectRow(index.row());
    // Kept in a member because popup() returns at once and the action fires later. By then a beat
    // may have put new rows on top, so the row number could mean another entry.
    chosen_ = journal_.SentCutListAt(index.row());
    // Must come before the switch: the Unreadable case takes its tip from the text that this call
    // puts in the note.
    ShowFault();
    saveFile_->setEnabled(chosen_.kept == SentCutList::Kept::Body);
    switch (chosen_.kept) {
    case SentCutList::Kept::Body:
        saveFile_->setToolTip({});
        break;
    case SentCutList::Kept::NothingSent:
        saveFile_->setToolTip(JournalNothingSentText());
        break;
    case SentCutList::Kept::NoLongerKept:
        saveFile_->setToolTip(JournalBodyGoneText());
        break;
    case SentCutList::Kept::Unreadable:
        saveFile_->setToolTip(PlainTextTip(note_->text()));
        break;
    }
    rowMenu_->popup(table_->viewport()->mapToGlobal(at));
}

void JournalWindow::SaveChosenCutList() {
    if (chosen_.kept != SentCutList::Kept::Body)
        return;
    // The first save is offered in the documents folder, later ones where the last file was
    // chosen. The folder is held in this window only.
    const QString folder = saveFolder_.isEmpty()
                               ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                               : saveFolder_;
    const std::optional<QString> path = CurrentDialogs().SaveFile(
        this, JournalSaveTitle(), QDir(folder).filePath(SourceFileName(chosen_.source)));
    if (!path)
        return;
    // Remembered before the write, so after a failed attempt the dialog opens in the same folder
    // again.
    saveFolder_ = QFileInfo(*path).absolutePath();
    // A file that is already there is reported as such and any other fault with the system's
    // reason. chosen_ is unchanged either way.
    if (const std::optional<NewFileFault> fault = WriteNewFile(*path, chosen_.body))
        CurrentDialogs().ShowMessage(fault->exists ? JournalFileExistsText(*path)
                                                   : JournalSaveFailedText(*path, fault->reason));
}

void JournalWindow::ShowFault() {
    // One optional decides both text and visibility: without a fault the note is empty and hidden,
    // and the layout gives its room back to the table.
    const std::optional<JournalFault> fault = journal_.Fault();
    note_->setText(fault ? JournalFaultSentence(*fault) : QString());
    note_->setVisible(fault.has_value());
}
