#include "common/regular_file.h"

CommandError CannotOpen(const QString& path, SystemFault kind, const QString& reason) {
    return CommandError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason),
                        {.step = FileFault::Step::Open, .path = path, .kind = kind});
}

CommandError CannotOpen(const QString& path, unsigned long error) {
    return CannotOpen(path, SystemFaultOf(error), SystemReason(error));
}

CommandError ReadError(const QString& path, SystemFault kind, const QString& reason) {
    return CommandError(QStringLiteral("Read error in file \"%1\". %2").arg(path, reason),
                        {.step = FileFault::Step::Read, .path = path, .kind = kind});
}

CommandError ReadError(const QString& path, unsigned long error) {
    return ReadError(path, SystemFaultOf(error), SystemReason(error));
}
