// What the controller and the file system hand the window is shown as it is
// written, never read as markup: a name with tags in it stays one line of
// text in the progress label, the message boxes, the lists and the
// information window. And the about box's title bar stays empty under X11,
// where an untitled window is otherwise named after the program.
#include "support/card_listing.h"
#include "support/each_event_pass.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"
#include "support/source_files.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTextDocument>
#include <QTimer>

#include <xcb/xcb.h>

#include <optional>

using namespace std::chrono_literals;

namespace {

enum class Place {
    LabelProgress,   // Label3 while a label file goes out, named by its path
    CutListProgress, // Label3 while a cut list goes out, named as listed
    MissingFileBox,  // the error box naming a label file that is not there
    RenameNoticeBox, // the box telling the card name a cut list gets
    CardList,        // an entry of ListBox2, named by the controller
    SourceList,      // an entry of ListBox1, named by the file system
    SerialNumber,    // the information window's serial number, the controller's reply
};

// One text as a control showed it, and whether it showed as written: plain
// text, or text that Qt's automatic format reads as plain too.
struct Shown {
    QString text;
    bool asWritten;
};

Shown ShownBy(Qt::TextFormat format, const QString& text) {
    return {text,
            format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text))};
}

// A tooltip is read as markup whenever it looks like some: it shows as
// written when it is plain, or when what it shows, escaped into the one
// paragraph the window wraps it in, gives back the tooltip itself.
bool TipAsWritten(const QString& tip) {
    if (!Qt::mightBeRichText(tip))
        return true;
    QTextDocument shown;
    shown.setHtml(tip);
    return tip == QStringLiteral("<p style='white-space:pre'>%1</p>")
                      .arg(shown.toPlainText().toHtmlEscaped());
}

// The recording dialogs, but with the program's own message and error boxes,
// so that the test sees each box as the operator would; each is read and
// closed as soon as it shows.
class RealBoxes : public RecordingDialogs {
  public:
    RealBoxes() {
        SetDialogs(nullptr);
        real_ = &CurrentDialogs();
        SetDialogs(this);
        QObject::connect(&poll_, &QTimer::timeout, [this] { CloseOpenBoxes(); });
        poll_.start(10ms);
    }

    void ShowMessage(const QString& text) override {
        RecordingDialogs::ShowMessage(text);
        real_->ShowMessage(text);
    }
    void ShowError(const QString& caption, const QString& text) override {
        RecordingDialogs::ShowError(caption, text);
        real_->ShowError(caption, text);
    }

    QList<Shown> boxes;

  private:
    void CloseOpenBoxes() {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) {
                boxes.append(ShownBy(box->textFormat(), box->text()));
                box->done(QMessageBox::Ok);
            }
    }

    Dialogs* real_ = nullptr;
    QTimer poll_;
};

// The program against a scripted controller that takes labels and uploads
// without acknowledging them, its source folder the test's own.
struct PlainRig {
    PlainRig(const QByteArray& serial, const QByteArray& listing)
        : fixture(peer.Port(), source.path()) {
        peer.OnCommand("{GN}", "N" + serial + "_\r\n"); // answered before the usual serial
        peer.AnswerHandshake(79, listing);
    }
    ~PlainRig() { fixture.Close(); } // while the boxes are still answered

    bool Start() {
        fixture.Start().Controller().TestLink().SetAckBound(300ms);
        return fixture.WaitReady();
    }

    MainWindow& Form() { return *fixture.form; }

    // Label3 at each pass of the window's event loop while `command` runs.
    QList<Shown> ProgressDuring(const std::function<void()>& command) {
        const QLabel* label = Find<QLabel>(Form(), "Label3");
        QList<Shown> shown;
        EachEventPass sampler([&] {
            if (!label->text().isEmpty())
                shown.append(ShownBy(label->textFormat(), label->text()));
        });
        command();
        sampler.Stop();
        return shown;
    }

    QList<Shown> Entries(const char* listName) {
        QList<Shown> shown;
        const auto* list = Find<PopupListBox>(Form(), listName);
        // An entry is plain text by nature; a tooltip would be read as markup.
        for (int i = 0; i < list->count(); ++i)
            shown.append({list->item(i)->text(), TipAsWritten(list->item(i)->toolTip())});
        return shown;
    }

    ScriptedPeer peer;
    QTemporaryDir source;
    FormFixture fixture;
    RealBoxes dialogs;
};

} // namespace

Q_DECLARE_METATYPE(Place)

class TestPlainTexts : public QObject {
    Q_OBJECT

  private slots:
    void shownAsWritten_data() {
        QTest::addColumn<Place>("place");
        QTest::addColumn<QString>("text"); // a file's name, a card name or a reply, as it comes

        // A file's name holds no '/'; a missing file's path may, its folders missing too.
        const QStringList fileNames = {"<b>BOLD<br>line2", "<u>UNDER<br>X",
                                       "Tom &amp; Jerry & <i>co", "a < b"};
        const QStringList paths = {"<b>BOLD</b><br>line2", "<u>UNDER</u><br>X",
                                   "Tom &amp; Jerry & <i>co</i>"};
        // Card names, and the start of a file's name that the card name is made of: eight bytes.
        const QStringList cardNames = {"<b>X<br>", "<u>U<br>", "&amp;<b>"};
        const struct {
            Place place;
            const char* name;
            const QStringList& texts;
        } places[] = {
            {Place::LabelProgress, "label progress", fileNames},
            {Place::CutListProgress, "cut-list progress", fileNames},
            {Place::MissingFileBox, "missing file box", paths},
            {Place::RenameNoticeBox, "rename notice box", cardNames},
            {Place::CardList, "card list", cardNames},
            {Place::SourceList, "source list", fileNames},
            {Place::SerialNumber, "serial number", cardNames},
        };
        for (const auto& [place, placeName, texts] : places)
            for (const QString& text : texts)
                QTest::addRow("%s: %s", placeName, qPrintable(text)) << place << text;
    }

    void shownAsWritten() {
        QFETCH(Place, place);
        QFETCH(QString, text);
        PlainRig rig(place == Place::SerialNumber ? text.toLatin1() : "1234",
                     CardListing(place == Place::CardList
                                     ? QList<ListedCardFile>{{text.toLatin1(), 45}}
                                     : QList<ListedCardFile>{}));
        QVERIFY(rig.Start());
        MainWindow& form = rig.Form();

        QList<Shown> shown;
        QString expected; // what each text shown holds as it is
        switch (place) {
        case Place::LabelProgress: {
            expected = WriteSourceFile(rig.source, text + ".eti", "A\r\nB\r\n");
            rig.dialogs.fileAnswer = expected;
            shown = rig.ProgressDuring([&] { Find<QAction>(form, "N8")->trigger(); });
            break;
        }
        case Place::CutListProgress:
        case Place::RenameNoticeBox:
            expected = text + ".txt";
            WriteSourceFile(rig.source, expected, "1 a\r\n");
            form.FillSourceList();
            // Unacknowledged, the file would stay on disk with a box of its own.
            Find<QCheckBox>(form, "CheckBox1")->setChecked(false);
            shown = rig.ProgressDuring([&] { Find<QPushButton>(form, "Button1")->click(); });
            if (place == Place::RenameNoticeBox) {
                shown = rig.dialogs.boxes;
                expected = text.toUpper();
            }
            break;
        case Place::MissingFileBox:
            expected = rig.source.filePath(text + ".eti");
            rig.dialogs.fileAnswer = expected;
            Find<QAction>(form, "N8")->trigger();
            shown = rig.dialogs.boxes;
            break;
        case Place::CardList:
            QTRY_COMPARE(Find<PopupListBox>(form, "ListBox2")->count(), 1);
            expected = text;
            shown = rig.Entries("ListBox2");
            break;
        case Place::SourceList:
            expected = text + ".txt";
            WriteSourceFile(rig.source, expected, "1 a\r\n");
            form.FillSourceList();
            shown = rig.Entries("ListBox1");
            break;
        case Place::SerialNumber: {
            form.showInformation();
            const QLineEdit* serial = Find<QLineEdit>(*rig.fixture.form2, "LabeledEdit1");
            shown = {{serial->text(), true}}; // a line edit knows no markup
            expected = text;
            break;
        }
        }

        QVERIFY(!shown.isEmpty());
        for (const Shown& one : shown) {
            QVERIFY2(one.text.contains(expected), qPrintable(one.text));
            QVERIFY2(one.asWritten, qPrintable(one.text));
        }
    }

    // What the window manager is given as the title: the platform's own
    // property, shown in Xvfb by this suite run again on the X11 platform.
    void aboutBoxTitleEmptyOnX11() {
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            return CheckAboutTitleOnThisDisplay();
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            QSKIP("no Xvfb to show the about box in");
        QProcess server;
        // The server picks a free display and writes its number.
        server.start(xvfb, {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "640x480x24"});
        QVERIFY(server.waitForReadyRead(10000));
        const QString display = QString::fromLatin1(server.readLine().trimmed());

        QProcess suite;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", ":" + display);
        suite.setProcessEnvironment(environment);
        suite.setProcessChannelMode(QProcess::MergedChannels);
        suite.start(QCoreApplication::applicationFilePath(), {"aboutBoxTitleEmptyOnX11"});
        const bool finished = suite.waitForFinished(60000);
        server.terminate();
        server.waitForFinished(10000);
        QVERIFY(finished);
        QVERIFY2(suite.exitStatus() == QProcess::NormalExit && suite.exitCode() == 0,
                 suite.readAll().constData());
    }

  private:
    void CheckAboutTitleOnThisDisplay() {
        QWidget owner;
        owner.resize(300, 200);
        owner.show();
        AboutBox box;
        bool shown = false;
        std::optional<QByteArray> netName, name;
        QTimer::singleShot(0, &box, [&] {
            shown = QTest::qWaitFor([&box] { return box.isVisible(); }, 5000);
            const xcb_window_t window = xcb_window_t(box.winId());
            netName = WindowProperty(window, "_NET_WM_NAME");
            name = WindowProperty(window, "WM_NAME");
            box.close();
        });
        box.ShowModalOver(&owner);
        QVERIFY(shown);
        // The window manager shows _NET_WM_NAME, and WM_NAME when that is not there.
        QVERIFY(netName.has_value());
        QCOMPARE(*netName, QByteArray());
        QCOMPARE(name.value_or(QByteArray()), QByteArray());
    }

    // The property's bytes; none when the window does not have it.
    static std::optional<QByteArray> WindowProperty(xcb_window_t window, const char* property) {
        xcb_connection_t* connection =
            qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, uint16_t(strlen(property)), property),
            nullptr);
        if (!atom || atom->atom == XCB_ATOM_NONE) {
            free(atom);
            return std::nullopt;
        }
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr);
        free(atom);
        std::optional<QByteArray> value;
        if (reply && reply->type != XCB_ATOM_NONE)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        free(reply);
        return value;
    }
};

QTEST_MAIN(TestPlainTexts)
#include "test_plain_texts.moc"
