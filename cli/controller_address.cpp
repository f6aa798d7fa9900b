#include "cli/controller_address.h"

#include "cli/exit_status.h"
#include "common/errors.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString SettingsPath(const CliRequest& request) {
    if (request.settingsFile) {
        if (!QFileInfo(*request.settingsFile).isFile())
            throw CliFailure(ExitBadCommandLine,
                             QStringLiteral("no settings file %1").arg(*request.settingsFile));
        return *request.settingsFile;
    }
    return QDir(SettingsFolder(QCoreApplication::applicationDirPath()))
        .filePath(QString::fromLatin1(SettingsFileName));
}

} // namespace

ControllerAddress FindControllerAddress(const CliRequest& request) {
    const QString path = SettingsPath(request);
    Bytes host = DefaultHostAddr;
    Bytes portText = Bytes::number(DefaultHostPort);
    try {
        ReadSettingsFile(path, [&](char key, const Bytes& value) {
            if (key == 'i')
                host = value;
            else if (key == 'r')
                portText = value;
        });
    } catch (const CommandError& error) {
        throw CliFailure(ExitBadCommandLine, error.text());
    }

    ControllerAddress address;
    address.host = request.host ? FromUnicode(*request.host) : host;
    if (request.port) {
        address.port = *request.port;
    } else if (const auto port = ReadPortText(ToUnicode(portText))) {
        address.port = *port;
    } else {
        throw CliFailure(ExitBadCommandLine,
                         QStringLiteral("%1: bad port '%2'").arg(path, ToUnicode(portText)));
    }
    return address;
}
