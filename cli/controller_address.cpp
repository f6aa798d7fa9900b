#include "cli/controller_address.h"

#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "common/escaped_text.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"
#include "settings/shop_setting.h"

#include <QFileInfo>

namespace {

QString SettingsPath(const CliRequest& request) {
    if (request.settingsFile) {
        // Anything else that is no readable file the read names, as the window does.
        if (SettingsFileMissing(*request.settingsFile))
            throw CliFailure(
                ExitBadCommandLine,
                QStringLiteral("no settings file %1").arg(EscapedText(*request.settingsFile)));
        return *request.settingsFile;
    }
    return SettingsFilePath(ProgramSettingsFolder());
}

} // namespace

ShopDatabase FindShopDatabase(const CliRequest& request) {
    return ShopDatabase(ShopDatabaseSetting(QFileInfo(SettingsPath(request)).absolutePath()));
}

ControllerAddress FindControllerAddress(const CliRequest& request) {
    const QString path = SettingsPath(request);
    const LoadedSettings loaded = LoadSettingsFile(path);
    if (loaded.readError)
        throw CliFailure(ExitBadCommandLine, QStringLiteral("settings file not read: ") +
                                                 EscapedText(*loaded.readError));

    ControllerAddress address;
    address.host = request.host ? FromUnicode(*request.host) : loaded.values.HostAddr;
    if (request.port) {
        address.port = *request.port;
    } else {
        // The window's port; never the default in place of one the file gave unread.
        const SettingsValues& values = loaded.values;
        if (!values.UnreadHostPort.isEmpty())
            throw CliFailure(ExitBadCommandLine,
                             QStringLiteral("%1: bad port '%2'")
                                 .arg(EscapedText(path), EscapedText(values.UnreadHostPort)));
        address.port = uint16_t(values.HostPort);
    }
    // An address or port line no value can hold would leave the default in its place.
    for (const QString& line : loaded.unheldLines)
        if ((line[0] == u'i' && !request.host) || (line[0] == u'r' && !request.port))
            throw CliFailure(ExitBadCommandLine,
                             QStringLiteral("%1: line '%2' has characters Windows-1251 lacks")
                                 .arg(EscapedText(path), EscapedText(line)));
    // Only once the address is whole: a port line the command needed is an error, not a warning.
    for (const Bytes& line : loaded.skippedLines)
        ReportError(QStringLiteral("warning: %1: line '%2' not understood: skipped")
                        .arg(EscapedText(path), EscapedText(line)));
    for (const QString& line : loaded.unheldLines)
        ReportError(
            QStringLiteral("warning: %1: line '%2' has characters Windows-1251 lacks: skipped")
                .arg(EscapedText(path), EscapedText(line)));
    return address;
}
