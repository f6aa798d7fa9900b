/*
 * Keeps spilled bytes in a file that only its one descriptor reaches, so closing that frees the
 * disk space. Append writes at size_ and ReadAt reads at the offset given, both by position, so
 * neither disturbs the other. A failed call becomes a CommandError, except an interrupted read or
 * write, which is tried again.
 */
#include "common/private_spill_file.h"

#include "common/errors.h"
#include "common/regular_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

int SpillDescriptor() {
    const QByteArray folder = QFile::encodeName(QDir::tempPath());
    const int opened = ::open(folder.constData(), O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    // These three can mean that nameless files are not supported here. With any other error the
    // named file is not tried, and errno stays set for the constructor's message.
    if (opened >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return opened;
    // A file system without nameless files: named for a moment only.
    QByteArray name = folder + "/katrel-body-XXXXXX";
    const int made = ::mkostemp(name.data(), O_CLOEXEC);
    if (made >= 0)
        ::unlink(name.constData());
    return made;
}

} // namespace

PrivateSpillFile::PrivateSpillFile() : handle_(SpillDescriptor()) {
    if (handle_ < 0)
        throw CommandError(SpillWriteErrorText(SystemReason(errno)));
}

PrivateSpillFile::~PrivateSpillFile() {
    ::close(int(handle_));
}

void PrivateSpillFile::Append(QByteArrayView bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t wrote =
            ::pwrite(int(handle_), bytes.data() + done, size_t(bytes.size() - done), size_);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            throw CommandError(SpillWriteErrorText(SystemReason(wrote < 0 ? errno : ENOSPC)));
        done += wrote;
        // Counted piece by piece, so that after a failure part way size_ still matches what was
        // written.
        size_ += wrote;
    }
}

int64_t PrivateSpillFile::ReadAt(int64_t offset, char* data, int64_t max) const {
    int64_t done = 0;
    while (done < max) {
        const ssize_t got = ::pread(int(handle_), data + done, size_t(max - done), offset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw CommandError(SpillReadErrorText(SystemReason(errno)));
        if (got == 0)
            break;
        done += got;
    }
    return done;
}
