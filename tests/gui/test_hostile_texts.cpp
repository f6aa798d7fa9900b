// The window shows what the controller and the file system hand it as
// visible placeholders, never as layout: the serial number in the
// information window, a card name in the card list, a file name in the
// source list, which still deletes the file of that very name.
#include "support/card_listing.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>

class TestHostileTexts : public QObject {
    Q_OBJECT

  private slots:
    void controllersBytesAndFileNamesShowPlaceholders() {
        QTemporaryDir source;
        const QString fileName = QStringLiteral("pay\nroll\x1b[2J.txt");
        const QString path = source.filePath(fileName);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1 one\r\n");
        file.close();

        ScriptedPeer peer;
        // Retitles and clears a terminal, breaks the line; 0x98 is the code
        // page's one C1 character. Answered before the usual serial.
        peer.OnCommand("{GN}", "N\x1b]0;owned\x07\x1b[2J\r\nx\x98_\r\n");
        peer.AnswerHandshake(80, CardListing({{"a\x1b[2J\nb", 45}}));
        FormFixture fixture(peer.Port(), source.path());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());

        form.showInformation();
        QCOMPARE(Find<QLineEdit>(*fixture.form2, "LabeledEdit1")->text(),
                 QString::fromUtf8("␛]0;owned␇␛[2J␍␊x�"));
        const PopupListBox* cards = Find<PopupListBox>(form, "ListBox2");
        QTRY_COMPARE(cards->count(), 1);
        QCOMPARE(cards->item(0)->text(), QString::fromUtf8("a␛[2J␊b   45%"));

        PopupListBox* files = Find<PopupListBox>(form, "ListBox1");
        QCOMPARE(files->count(), 1);
        QCOMPARE(files->item(0)->text(), QString::fromUtf8("pay␊roll␛[2J.txt"));
        files->item(0)->setSelected(true);
        Find<QAction>(form, "N5")->trigger();
        QVERIFY(!QFile::exists(path));
        QCOMPARE(files->count(), 0);
    }
};

QTEST_MAIN(TestHostileTexts)
#include "test_hostile_texts.moc"
