#include "settings/settings_file.h"

#include "common/errors.h"
#include "common/int_convert.h"
#include "common/regular_file.h"
#include "settings/settings_text.h"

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

// False for a value that is no port: the port is then unread until a later r line.
bool ApplyPort(SettingsValues& values, const Bytes& value) {
    const std::optional<int32_t> port = TryStrToInt32(value);
    const bool read = port && IsHostPort(*port);
    values.HostPort = read ? *port : DefaultHostPort;
    values.UnreadHostPort = read ? Bytes() : value;
    return read;
}

// The file's bytes; throws CommandError as RegularFile does.
Bytes FileContent(const QString& path) {
    RegularFile file(path);
    Bytes content;
    constexpr int64_t kChunk = 64 * 1024;
    for (;;) {
        const qsizetype held = content.size();
        content.resize(held + kChunk);
        const int64_t read = file.Read(content.data() + held, kChunk);
        content.resize(held + qsizetype(read));
        if (read == 0)
            return content;
    }
}

// The first character as a key byte; a character outside ASCII is no key.
char KeyOf(const QString& line) {
    return line.isEmpty() || line[0].unicode() > 0x7F ? ' ' : char(line[0].unicode());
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

bool IsHostPort(int64_t port) {
    return port >= 1 && port <= 65535;
}

SkippedSettingsLines
ReadSettingsFile(const QString& path,
                 const std::function<bool(char key, const Bytes& value)>& apply) {
    SkippedSettingsLines skipped;
    if (SettingsFileMissing(path))
        return skipped;
    const Bytes content = FileContent(path);
    const std::optional<QList<QString>> lines = SettingsTextLines(content);
    if (!lines)
        throw ReadError(path, SystemFault::Other,
                        QStringLiteral("The text is not valid %1.")
                            .arg(SettingsEncodingName(DetectSettingsEncoding(content))));
    for (const QString& text : *lines) {
        const char key = KeyOf(text);
        if (!IsSettingKey(key))
            continue;
        if (!FitsCodePage(text)) {
            skipped.notHeld.append(text);
            continue;
        }
        const Bytes line = FromUnicode(text);
        const Bytes value = Trim(line.mid(2));
        if (value.isEmpty())
            continue;
        if (!apply(key, value))
            skipped.notUnderstood.append(line);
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
        const SkippedSettingsLines skipped =
            ReadSettingsFile(path, [&](char key, const Bytes& value) {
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
        loaded.skippedLines = skipped.notUnderstood;
        loaded.unheldLines = skipped.notHeld;
    } catch (const CommandError& error) {
        loaded.readError = error.text();
    }
    return loaded;
}
