#include "cli/controller_address.h"

#include "cli/console_output.h"
#include "cli/exit_status.h"
#include "common/escaped_text.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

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
        // The window's port, which a connect can use only from 1 to 65535; never the default
        // in place of one the file gave unread.
        const SettingsValues& values = loaded.values;
        const int32_t port = values.HostPort;
        if (!values.UnreadHostPort.isEmpty() || port < 1 || port > 65535)
            throw CliFailure(ExitBadCommandLine,
                             QStringLiteral("%1: bad port '%2'")
                                 .arg(EscapedText(path), values.UnreadHostPort.isEmpty()
                                                             ? QString::number(port)
                                                             : EscapedText(values.UnreadHostPort)));
        address.port = uint16_t(port);
    }
    // Only once the address is whole: a port line the command needed is an error, not a warning.
    for (const Bytes& line : loaded.skippedLines)
        ReportError(QStringLiteral("warning: %1: line '%2' not understood: skipped")
                        .arg(EscapedText(path), EscapedText(line)));
    return address;
}
