#pragma once
// A copy of katrel-cli for the commands that take no --host (check,
// journal): beside it a nastr.dat naming a port of 127.0.0.1, so that it
// reaches nothing else whatever it does.
#include "settings/settings_file.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

class LoopbackCliCopy {
  public:
    explicit LoopbackCliCopy(quint16 port) : program_(folder_.filePath("katrel-cli")) {
        SettingsValues values;
        values.HostAddr = "127.0.0.1";
        values.HostPort = port;
        if (!folder_.isValid() ||
            !WriteSettingsFile(folder_.filePath("nastr.dat"), FormatSettings(values)) ||
            !QFile::copy(QStringLiteral(KATREL_CLI_PATH), program_))
            qFatal("cannot make a copy of katrel-cli");
    }

    const QString& Program() const { return program_; }

  private:
    QTemporaryDir folder_;
    QString program_;
};
