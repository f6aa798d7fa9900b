#pragma once
// Files in a folder under names given as bytes, as an unzip or a share
// leaves a Windows-1251 name on Linux, where Qt's own file functions cannot
// reach them: removed again by their bytes when the object goes, so that the
// folder's QTemporaryDir can remove the folder.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

class ByteNamedFiles {
  public:
    explicit ByteNamedFiles(const QString& folder) : folder_(QFile::encodeName(folder)) {}
    ~ByteNamedFiles() {
        for (const QByteArray& path : paths_)
            ::unlink(path.constData());
    }
    ByteNamedFiles(const ByteNamedFiles&) = delete;
    ByteNamedFiles& operator=(const ByteNamedFiles&) = delete;

    // False when the file could not be made whole.
    bool Create(const QByteArray& name, const QByteArray& content) {
        const QByteArray path = folder_ + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0)
            return false;
        paths_.append(path);
        const bool written =
            ::write(fd, content.constData(), size_t(content.size())) == ssize_t(content.size());
        return ::close(fd) == 0 && written;
    }

    // The file's content now, by its bytes; empty when it is gone.
    QByteArray Content(const QByteArray& name) const {
        const int fd = ::open((folder_ + '/' + name).constData(), O_RDONLY);
        QByteArray content;
        char piece[4096];
        for (ssize_t got; fd >= 0 && (got = ::read(fd, piece, sizeof piece)) > 0;)
            content.append(piece, got);
        if (fd >= 0)
            ::close(fd);
        return content;
    }

  private:
    QByteArray folder_;
    QList<QByteArray> paths_;
};
