#include "settings/settings_file.h"

#include "common/errors.h"
#include "common/int_convert.h"
#include "common/text_line_reader.h"

#include <QFileInfo>
#include <QSaveFile>

namespace {

Bytes Line(const QString& text) {
    return FromUnicode(text) + "\r\n";
}

bool IsSettingKey(char key) {
    return (key >= 'a' && key <= 'p') || key == 'r';
}

// The port line as the values hold it: the number read, or the value that was not one.
Bytes PortText(const SettingsValues& v) {
    return v.UnreadHostPort.isEmpty() ? Bytes::number(v.HostPort) : v.UnreadHostPort;
}

// False for a value that is not an integer: the port is then unread until a later r line.
bool ApplyPort(SettingsValues& values, const Bytes& value) {
    const std::optional<int32_t> port = TryStrToInt32(value);
    values.HostPort = port.value_or(DefaultHostPort);
    values.UnreadHostPort = port ? Bytes() : value;
    return port.has_value();
}

} // namespace

Bytes TickText(bool ticked) {
    return ticked ? "-1" : "0";
}

bool TickFromValue(const Bytes& value) {
    return value != "0";
}

Bytes FormatSettings(const SettingsValues& v) {
    return Line(QStringLiteral(" каталог входных файлов")) + "a=" + v.SourceFolder + "\r\n" +
           Line(QStringLiteral(" COM порт")) + "c=" + v.ComPortName + "\r\n" +
           Line(QStringLiteral(" удалять или нет исходные файлы после конвертации")) +
           "p=" + TickText(v.DeleteAfterUpload) + "\r\n" +
           Line(QStringLiteral(" удалять или нет файлы до конвертации")) +
           "d=" + TickText(v.DeleteBeforeUpload) + "\r\n" +
           Line(QStringLiteral(" IP адрес рольганга")) + "i=" + v.HostAddr + "\r\n" +
           Line(QStringLiteral(" IP порт рольганга")) + "r=" + PortText(v) + "\r\n";
}

bool WriteSettingsFile(const QString& path, const Bytes& content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The flush shows a write that stopped part way (disk full): commit()
    // alone would still rename the truncated file over the old one.
    if (file.write(content) != content.size() || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool SettingsFileMissing(const QString& path) {
    const QFileInfo entry(path);
    return !entry.exists() && !entry.isSymLink();
}

QList<Bytes> ReadSettingsFile(const QString& path,
                              const std::function<bool(char key, const Bytes& value)>& apply) {
    QList<Bytes> skipped;
    if (SettingsFileMissing(path))
        return skipped;
    TextLineReader reader(path);
    while (!reader.AtEnd()) {
        const Bytes line = reader.ReadTextLine();
        const char key = line.isEmpty() ? ' ' : line[0];
        if (!IsSettingKey(key))
            continue;
        const Bytes value = Trim(line.mid(2));
        if (value.isEmpty())
            continue;
        if (!apply(key, value))
            skipped.append(line);
    }
    return skipped;
}

LoadedSettings LoadSettingsFile(const QString& path, const SettingsValues& start) {
    LoadedSettings loaded;
    SettingsValues& values = loaded.values;
    const SettingsValues defaults;
    values = start;
    values.ComPortName = defaults.ComPortName;
    values.HostAddr = defaults.HostAddr;
    values.HostPort = defaults.HostPort;
    values.UnreadHostPort = defaults.UnreadHostPort;
    try {
        loaded.skippedLines = ReadSettingsFile(path, [&](char key, const Bytes& value) {
            switch (key) {
            case 'a':
                values.SourceFolder = value;
                break;
            case 'c':
                values.ComPortName = value;
                break;
            case 'd':
                values.DeleteBeforeUpload = TickFromValue(value);
                break;
            case 'i':
                values.HostAddr = value;
                break;
            case 'p':
                values.DeleteAfterUpload = TickFromValue(value);
                break;
            case 'r':
                return ApplyPort(values, value);
            default:
                break; // the other keys set nothing
            }
            return true;
        });
    } catch (const CommandError& error) {
        loaded.readError = error.text();
    }
    return loaded;
}
