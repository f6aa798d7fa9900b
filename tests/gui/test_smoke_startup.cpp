/*
 * Runs one complete start against a scripted controller and checks the resulting window state
 * together with the exact commands sent.
 */
#include "support/form_fixture.h"
#include "support/scripted_peer.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

class TestSmokeStartup : public QObject {
    Q_OBJECT
  private slots:
    void handshakeReachesReady() {
        ScriptedPeer peer;
        // The literal is split because a hex escape runs on through following hex digits, so \xC9
        // would swallow ABC. The size is explicit: 2 + 8 + 1 + 8 = 19 bytes.
        peer.AnswerHandshake(80, QByteArray("\x03\xC9"
                                            "ABC     "
                                            "\x2E"
                                            "DEF     ",
                                            19));
        FormFixture fixture(peer.Port());
        MainWindow& form = fixture.Start();
        QVERIFY(fixture.WaitReady());
        QCOMPARE(Find<PopupListBox>(form, "ListBox2")->count(), 2);
        QCOMPARE(Find<PopupListBox>(form, "ListBox2")->item(1)->text(), QString("DEF       45%"));
        QVERIFY(Find<QPushButton>(form, "Button1")->isEnabled());
        QCOMPARE(Find<QLabel>(form, "Label4")->text(), QString("SD карта"));
        // An exact comparison: a repeated, reordered or additional command fails it.
        QCOMPARE(peer.Received(), QByteArray("{GN}{GM}{GB}{GD}{GV}{GR}{>}{GQ}"));
    }
};

QTEST_MAIN(TestSmokeStartup)
#include "test_smoke_startup.moc"
