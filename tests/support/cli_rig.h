#pragma once
// katrel-cli against the controller emulator on 127.0.0.1, each with a
// folder of its own: the card's and the operator's source folder.
#include "support/cli_process.h"
#include "support/emulator_process.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

inline void WriteFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A controller with a card folder of its own holding `cardFiles`, and a
// source folder for the files to upload.
class CliRig {
  public:
    CliRig(const QStringList& emulatorArguments, const QStringList& cardFiles) {
        for (const QString& name : cardFiles)
            WriteFile(card.filePath(name), "9 old\r\n");
        emulator = std::make_unique<EmulatorProcess>(QStringList(emulatorArguments)
                                                     << "--card" << card.path());
    }

    bool Running() const { return emulator->isRunning(); }
    QString ErrorText() const { return emulator->errorText(); }

    CliOutcome Run(const QStringList& arguments) const { return Start(arguments)->Finish(); }

    // katrel-cli left to run against the controller while the test acts.
    std::unique_ptr<RunningCli> Start(const QStringList& arguments) const {
        return std::make_unique<RunningCli>(QStringList(arguments)
                                            << "--host"
                                            << "127.0.0.1"
                                            << "--port" << QString::number(emulator->port()));
    }

    QString Source(const QString& relativePath) const { return source.filePath(relativePath); }

    QStringList CardFiles() const { return QDir(card.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir card;
    QTemporaryDir source;
    std::unique_ptr<EmulatorProcess> emulator;
};
