// Everything the operator reads fits its control in the window font: every
// caption, field, list line and message box of the four windows, each with
// the longest text it shows; and Qt's own dialogs speak Russian in that font.
#include "app/error_report.h"
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "app/transfer_texts.h"
#include "app/window_font.h"
#include "app/window_texts.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"
#include "transfer/card_session.h"
#include "transfer/upload_check.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// The widest line the card list shows: eight wide capitals (card names are
// eight characters) and a percentage.
const QString kWidestCardName = QStringLiteral("WWWWWWWW");
const QString kWidestCardLine = kWidestCardName + QStringLiteral("  100%");
const QByteArray kLargestFreeSpace = "34359738368"; // a 32 GB card, empty

// A text and the room its control gives it.
struct Fit {
    QString text;
    QSize needed;
    QSize available;
};

QSize LineSize(const QFontMetrics& metrics, const QString& text) {
    return {metrics.horizontalAdvance(text), metrics.height()};
}

// What the style draws beside a control's text (frame, indicator, padding).
// Taken on a large content, so that no minimum control size of the style counts.
int StyleMarginWidth(const QWidget& control, QStyle::ContentsType type,
                     const QStyleOption& option) {
    const QSize large(1000, 1000);
    return control.style()->sizeFromContents(type, &option, large, &control).width() -
           large.width();
}

// The text laid out as the label lays it out: wrapped at its width when it
// wraps, and on as many lines as it has. Laid out from the top, so that no
// centring rounds the height up.
Fit LabelFit(const QLabel& label) {
    const QRect room = label.contentsRect();
    const int flags = int(label.alignment() & Qt::AlignHorizontal_Mask) |
                      (label.wordWrap() ? Qt::TextWordWrap : 0);
    const QRect laidOut = label.fontMetrics().boundingRect(
        QRect(0, 0, room.width(), QWIDGETSIZE_MAX), flags, label.text());
    return {label.text(), laidOut.size(), room.size()};
}

// Buttons, check boxes and fields: the width with the style's margins, the
// height of the bare text line (their heights follow the designed layout,
// not the style's padding).
Fit ButtonFit(const QAbstractButton& button, QStyle::ContentsType type) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const auto* push = qobject_cast<const QPushButton*>(&button);
    if (push && push->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    QSize needed = LineSize(button.fontMetrics(), button.text());
    needed.rwidth() += StyleMarginWidth(button, type, option);
    return {button.text(), needed, button.size()};
}

Fit LineEditFit(const QLineEdit& edit) {
    // QLineEdit keeps 2 pixels between its frame and its text on either side.
    constexpr int kInnerMargins = 2 * 2;
    const QString text = edit.text().isEmpty() ? edit.placeholderText() : edit.displayText();
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.hasFrame()
                           ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit)
                           : 0;
    const QMargins margins = edit.textMargins() + edit.contentsMargins();
    QSize needed = LineSize(edit.fontMetrics(), text);
    needed.rwidth() += kInnerMargins + margins.left() + margins.right() +
                       StyleMarginWidth(edit, QStyle::CT_LineEdit, option);
    return {text, needed, edit.size()};
}

QList<Fit> ListLineFits(const QListWidget& list) {
    // The item views' text margin, on either side of a line.
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    QList<Fit> fits;
    for (int i = 0; i < list.count(); ++i) {
        const QString text = list.item(i)->text();
        QSize needed = LineSize(list.fontMetrics(), text);
        needed.rwidth() += 2 * margin;
        fits.append(
            {text, needed, {list.viewport()->width(), list.visualItemRect(list.item(i)).height()}});
    }
    return fits;
}

// Every visible text of `window` that needs more room than it has, one line
// each; a control of a kind not measured here counts too, so none is missed.
QStringList Overflows(const QString& windowName, const QWidget& window) {
    QStringList overflows;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisible())
            continue;
        QList<Fit> fits;
        if (const auto* label = qobject_cast<const QLabel*>(control))
            fits = {LabelFit(*label)};
        else if (const auto* box = qobject_cast<const QCheckBox*>(control))
            fits = {ButtonFit(*box, QStyle::CT_CheckBox)};
        else if (const auto* button = qobject_cast<const QPushButton*>(control))
            fits = {ButtonFit(*button, QStyle::CT_PushButton)};
        else if (const auto* edit = qobject_cast<const QLineEdit*>(control))
            fits = {LineEditFit(*edit)};
        else if (const auto* list = qobject_cast<const QListWidget*>(control))
            fits = ListLineFits(*list);
        else if (const auto* other = qobject_cast<const QAbstractButton*>(control);
                 other && !other->text().isEmpty()) // an icon alone cannot overflow
            overflows.append(
                QStringLiteral("%1/%2: a %3 is not measured")
                    .arg(windowName, control->objectName(), control->metaObject()->className()));
        for (const Fit& fit : fits) {
            if (fit.text.isEmpty() || (fit.needed.width() <= fit.available.width() &&
                                       fit.needed.height() <= fit.available.height()))
                continue;
            overflows.append(QStringLiteral("%1/%2 \"%3\": needs %4x%5, has %6x%7")
                                 .arg(windowName, control->objectName(), fit.text)
                                 .arg(fit.needed.width())
                                 .arg(fit.needed.height())
                                 .arg(fit.available.width())
                                 .arg(fit.available.height()));
        }
    }
    return overflows;
}

bool HasCyrillic(const QString& text) {
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

// Qt's own dialogs speak Russian as the program does, in the window font: every visible caption
// with a Latin letter and no Cyrillic one is left in English, and every text in another face
// fell back from the application's font.
QStringList ForeignTexts(const QString& windowName, const QWidget& window) {
    const QString windowFamily = QFontInfo(WindowFont()).family();
    QStringList foreign;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(control))
            text = label->text();
        else if (const auto* button = qobject_cast<const QAbstractButton*>(control))
            text = button->text();
        if (!control->isVisible() || text.isEmpty())
            continue;
        // "OK" is Russian too.
        if (text.contains(QRegularExpression("[A-Za-z]")) && !HasCyrillic(text) &&
            text != QStringLiteral("OK"))
            foreign.append(QStringLiteral("%1/%2 \"%3\": not Russian")
                               .arg(windowName, control->objectName(), text));
        if (const QString family = QFontInfo(control->font()).family(); family != windowFamily)
            foreign.append(QStringLiteral("%1/%2 \"%3\": in %4")
                               .arg(windowName, control->objectName(), text, family));
    }
    return foreign;
}

template <class Dialog> Dialog* ShownDialog() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<Dialog*>(window); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Qt's message boxes and dialogs exist only while they wait in exec(): each is measured from
// inside its own event loop, then closed.
template <class Dialog>
QStringList DialogFindings(const QString& windowName, const std::function<void()>& open) {
    QStringList findings{windowName + QStringLiteral(": not opened")};
    QObject measuring; // a dialog that never opened leaves no measurement pending past here
    QTimer::singleShot(0, &measuring, [&] {
        Dialog* dialog = nullptr;
        if (!QTest::qWaitFor([&] { return (dialog = ShownDialog<Dialog>()) != nullptr; }, 5000))
            return;
        QTest::qWait(100); // the folder dialog fills its view and captions after it is shown
        findings = Overflows(windowName, *dialog) + ForeignTexts(windowName, *dialog);
        dialog->close();
    });
    open();
    return findings;
}

} // namespace

class TestCaptions : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase();
    void everyTextFits();
    void qtTranslationsBesideTheProgramFirst();
};

// As the program sets itself up at start.
void TestCaptions::initTestCase() {
    QVERIFY2(!InstallQtTranslations(QCoreApplication::applicationDirPath()).isEmpty(),
             "Qt's Russian catalogue was not found (qt6-translations-l10n)");
    SetApplicationFont();
}

// The windows filled as an operator sees them at their fullest: the widest
// card line, a source file whose whole name goes onto the card, the longest
// status texts, the address and port at their longest, and a message box and
// an error box with texts the program shows, and Qt's folder dialog.
void TestCaptions::everyTextFits() {
    QTemporaryDir source;
    QFile sourceFile(source.filePath(kWidestCardName + QStringLiteral(".txt")));
    QVERIFY(sourceFile.open(QIODevice::WriteOnly));
    sourceFile.close();
    ScriptedPeer peer;
    QByteArray listing(1, '\x02');
    listing += char(100 + 1) + kWidestCardName.toLatin1(); // status 100, shown as "100%"
    peer.AnswerHandshake(80, listing, kLargestFreeSpace);
    FormFixture fixture(peer.Port(), source.path());
    MainWindow& form = fixture.Start();
    QVERIFY(fixture.WaitReady());
    QCOMPARE(Find<PopupListBox>(form, "ListBox2")->item(0)->text(), kWidestCardLine);
    QCOMPARE(Find<PopupListBox>(form, "ListBox1")->count(), 1);
    // The widest of the link's status texts.
    MainWindow::SetLabelText(Find<QLabel>(form, "Label2"), ControllerBusyText());
    MainWindow::SetLabelText(Find<QLabel>(form, "Label3"),
                             ProgressText(kWidestCardName + QStringLiteral(".txt"), 99, 100));

    form.showInformation();
    fixture.form3->SetFields(QStringLiteral("127.000.000.001"), QStringLiteral("99999"));
    fixture.form3->show();
    fixture.aboutBox->show();
    const std::pair<QString, QWidget*> windows[] = {{"main window", &form},
                                                    {"information window", fixture.form2},
                                                    {"address dialog", fixture.form3},
                                                    {"about box", fixture.aboutBox}};
    QStringList overflows;
    for (const auto& [name, window] : windows) {
        QVERIFY(QTest::qWaitForWindowExposed(window));
        overflows += Overflows(name, *window);
    }

    SetDialogs(nullptr); // the real boxes, not the fixture's record
    overflows += DialogFindings<QMessageBox>("message box", [] {
        CurrentDialogs().ShowMessage(*RenameNoticeText(CardNameOf(QStringLiteral("Раскрой1.txt"))));
    });
    overflows += DialogFindings<QMessageBox>("error box", [] { ReportError(LinkFaultText({})); });
    overflows += DialogFindings<QMessageBox>("error box, controller in use", [] {
        ReportError(ControllerInUseText(LockHolder{QStringLiteral("katrel-cli"), 4194304}));
    });
    overflows += DialogFindings<QFileDialog>("folder dialog", [&] {
        CurrentDialogs().ChooseFolder(
            &form, QStringLiteral("Выбор каталога файлов для конвертации"), source.path());
    });
    SetDialogs(&fixture.dialogs);

    // The family fontconfig found tells a missing font package from a tight layout.
    QVERIFY2(overflows.isEmpty(),
             qPrintable(QStringLiteral("window font %1\n%2")
                            .arg(QFontInfo(WindowFont()).family(), overflows.join(u'\n'))));
}

// The Windows build ships Qt's catalogue in a "translations" folder beside the program, where no
// Qt installation is: that copy is the one taken.
void TestCaptions::qtTranslationsBesideTheProgramFirst() {
    QTemporaryDir program;
    QVERIFY(program.isValid());
    const QString qtCatalogue =
        QDir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)).filePath("qtbase_ru.qm");
    QVERIFY(QDir(program.path()).mkdir("translations"));
    const QString shipped = program.filePath("translations/qtbase_ru.qm");
    QVERIFY(QFile::copy(qtCatalogue, shipped));
    QCOMPARE(InstallQtTranslations(program.path()), shipped);
}

QTEST_MAIN(TestCaptions)
#include "test_captions.moc"
