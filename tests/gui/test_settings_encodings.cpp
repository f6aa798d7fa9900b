// The window started with a nastr.dat an editor saved in UTF-8 or UTF-16.
#include "app/main_window.h"
#include "app/popup_list_box.h"
#include "support/form_fixture.h"
#include "support/scripted_peer.h"

#include <QCheckBox>
#include <QStringEncoder>

namespace {

bool WriteRaw(const QString& path, const Bytes& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

Bytes ReadRaw(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : Bytes();
}

Bytes Encoded(const QString& encoding, const QString& text) {
    if (encoding == "UTF-8 without mark")
        return text.toUtf8();
    const QStringConverter::Encoding code = encoding == "UTF-8"      ? QStringConverter::Utf8
                                            : encoding == "UTF-16LE" ? QStringConverter::Utf16LE
                                                                     : QStringConverter::Utf16BE;
    QStringEncoder encoder(code, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

QStringList Lines(const PopupListBox* list) {
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines.append(list->item(i)->text());
    return lines;
}

// The operator's settings: a Cyrillic source folder holding one cut list, no ticks, the peer.
SettingsValues OperatorSettings(uint16_t port, const QString& sourceFolder) {
    SettingsValues values = LoopbackSettings(port, sourceFolder);
    values.DeleteAfterUpload = false;
    values.DeleteBeforeUpload = false;
    return values;
}

} // namespace

class TestSettingsEncodings : public QObject {
    Q_OBJECT

  private slots:
    void encodings_data() {
        QTest::addColumn<QString>("encoding");
        for (const char* encoding : {"UTF-16LE", "UTF-16BE", "UTF-8", "UTF-8 without mark"})
            QTest::newRow(encoding) << QString(encoding);
    }

    // Every setting is read: the folder lists its cut list, the ticks are off, the window talks
    // to the peer; nothing is told, and the close writes the same settings in Windows-1251.
    void editorSavedFileRead_data() { encodings_data(); }
    void editorSavedFileRead() {
        QFETCH(QString, encoding);
        QTemporaryDir sources;
        QVERIFY(sources.isValid());
        const QString folder = QDir(sources.path()).filePath(QStringLiteral("Раскрой 2"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteRaw(QDir(folder).filePath("cut.txt"), "1\r\n"));
        ScriptedPeer peer;
        peer.AnswerHandshake(80);
        const SettingsValues values = OperatorSettings(peer.Port(), folder);
        FormFixture fixture(values);
        QVERIFY(
            WriteRaw(fixture.SettingsPath(), Encoded(encoding, ToUnicode(FormatSettings(values)))));

        MainWindow& form = fixture.Start();
        QCOMPARE(form.SourceFolder(), folder);
        QCOMPARE(Lines(Find<PopupListBox>(form, "ListBox1")), QStringList{"cut.txt"});
        QVERIFY(!Find<QCheckBox>(form, "CheckBox1")->isChecked());
        QVERIFY(!Find<QCheckBox>(form, "CheckBox2")->isChecked());
        QVERIFY(fixture.WaitReady());
        QCOMPARE(peer.Connections(), 1);
        QVERIFY(fixture.dialogs.messages.isEmpty());

        fixture.Close();
        QCOMPARE(ReadRaw(fixture.SettingsPath()), FormatSettings(values));
        QVERIFY(fixture.dialogs.errors.isEmpty());
    }

    // A folder Windows-1251 cannot hold is told once and not taken; the other settings are, and
    // the close leaves the operator's file as it stands.
    void unheldFolderKeepsFile_data() { encodings_data(); }
    void unheldFolderKeepsFile() {
        QFETCH(QString, encoding);
        ScriptedPeer peer;
        peer.AnswerHandshake(80);
        const SettingsValues values = OperatorSettings(peer.Port(), "D:\\cuts");
        FormFixture fixture(values);
        const QString folderLine = QStringLiteral("a=D:\\Ωmega");
        const Bytes content =
            Encoded(encoding, ToUnicode(FormatSettings(values)).replace("a=D:\\cuts", folderLine));
        QVERIFY(WriteRaw(fixture.SettingsPath(), content));

        MainWindow& form = fixture.Start();
        QCOMPARE(form.SourceFolder(), QString());
        QVERIFY(!Find<QCheckBox>(form, "CheckBox1")->isChecked());
        QVERIFY(fixture.WaitReady());
        QTest::qWait(100);
        QCOMPARE(fixture.dialogs.messages.size(), 1);
        QVERIFY2(fixture.dialogs.messages[0].contains(folderLine),
                 qPrintable(fixture.dialogs.messages[0]));

        Find<QCheckBox>(form, "CheckBox1")->setChecked(true);
        fixture.Close();
        QCOMPARE(ReadRaw(fixture.SettingsPath()), content);
        QVERIFY(fixture.dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(TestSettingsEncodings)
#include "test_settings_encodings.moc"
