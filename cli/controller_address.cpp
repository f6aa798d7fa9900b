#include "cli/controller_address.h"

#include "cli/exit_status.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

#include <QFileInfo>

namespace {

QString SettingsPath(const CliRequest& request) {
    if (request.settingsFile) {
        if (!QFileInfo(*request.settingsFile).isFile())
            throw CliFailure(ExitBadCommandLine,
                             QStringLiteral("no settings file %1").arg(*request.settingsFile));
        return *request.settingsFile;
    }
    return SettingsFilePath(ProgramSettingsFolder());
}

} // namespace

ControllerAddress FindControllerAddress(const CliRequest& request) {
    const QString path = SettingsPath(request);
    const LoadedSettings loaded = LoadSettingsFile(path);
    if (loaded.readError)
        throw CliFailure(ExitBadCommandLine, *loaded.readError);

    ControllerAddress address;
    address.host = request.host ? FromUnicode(*request.host) : loaded.values.HostAddr;
    if (request.port) {
        address.port = *request.port;
        return address;
    }
    // The window's port, which a connect can use only from 1 to 65535.
    const int32_t port = loaded.values.HostPort;
    if (loaded.badPort || port < 1 || port > 65535)
        throw CliFailure(
            ExitBadCommandLine,
            QStringLiteral("%1: bad port '%2'")
                .arg(path, loaded.badPort ? ToUnicode(*loaded.badPort) : QString::number(port)));
    address.port = uint16_t(port);
    return address;
}
