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
           Line(QStringLiteral(" IP порт рольганга")) + "r=" + Bytes::number(v.HostPort) + "\r\n";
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

void ReadSettingsFile(const QString& path,
                      const std::function<void(char key, const Bytes& value)>& apply) {
    if (!QFileInfo::exists(path))
        return;
    TextLineReader reader(path);
    while (!reader.AtEnd()) {
        const Bytes line = reader.ReadTextLine();
        const char key = line.isEmpty() ? ' ' : line[0];
        if (!IsSettingKey(key))
            continue;
        const Bytes value = Trim(line.mid(2));
        if (value.isEmpty())
            continue;
        apply(key, value);
    }
}

LoadedSettings LoadSettingsFile(const QString& path, const SettingsValues& start) {
    LoadedSettings loaded;
    SettingsValues& values = loaded.values;
    const SettingsValues defaults;
    values = start;
    values.ComPortName = defaults.ComPortName;
    values.HostAddr = defaults.HostAddr;
    values.HostPort = defaults.HostPort;
    try {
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
                try {
                    values.HostPort = StrToInt(value);
                } catch (const ConversionError&) {
                    loaded.badPort = value;
                    throw;
                }
                break;
            default:
                break; // the other keys set nothing
            }
        });
    } catch (const ConversionError&) {
        // the bad port is recorded
    } catch (const CommandError& error) {
        loaded.readError = error.text();
    }
    return loaded;
}
