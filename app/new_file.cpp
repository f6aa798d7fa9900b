#include "app/new_file.h"

#include <QFile>
#include <QFileInfo>

std::optional<NewFileFault> WriteNewFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // NewOnly fails when a name is there, at the moment of making: no race with another program.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const QFileInfo there(path);
        return NewFileFault{.exists = there.exists() || there.isSymLink(),
                            .reason = file.errorString()};
    }
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const QString reason = file.errorString();
    file.close();
    if (written && file.error() == QFileDevice::NoError)
        return std::nullopt;
    file.remove();
    return NewFileFault{.exists = false, .reason = reason};
}
