#include "common/long_path.h"

// No short names here: a name is what it is written as.
QString LongPath(const QString& path) {
    return path;
}
