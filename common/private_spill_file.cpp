/*
 * Words the two spill file errors, each a fixed sentence followed by the reason passed in.
 */
#include "common/private_spill_file.h"

QString SpillWriteErrorText(const QString& reason) {
    return QStringLiteral("Cannot keep a copy of the file for its upload. %1").arg(reason);
}

QString SpillReadErrorText(const QString& reason) {
    return QStringLiteral("Cannot read the copy of the file for its upload. %1").arg(reason);
}
