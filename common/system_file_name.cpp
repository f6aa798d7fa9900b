/*
 * Converts file names between the system's bytes and QString without losing names that Qt cannot
 * convert back exactly. FileNameFromSystem carries the high bytes of such a name as lone low
 * surrogates, SystemPathBytes restores them, and QtTakesPath tells whether a path holds any.
 */
#include "common/system_file_name.h"

#include <QFile>

namespace {

constexpr char16_t CarrierBase = 0xDC00;
constexpr unsigned char FirstCarriedByte = 0x80;

// The byte a unit of the path stands for; a unit of a surrogate pair stands
// for none.
std::optional<unsigned char> CarriedByteAt(const QString& path, qsizetype i) {
    // After a high surrogate this unit is half of a real character: U+10480 is D801 DC80, and its
    // DC80 must not be read as byte 0x80.
    if (i > 0 && path[i - 1].isHighSurrogate())
        return std::nullopt;
    return CarriedByte(path[i].unicode());
}

} // namespace

QString FileNameFromSystem(const QByteArray& name) {
    const QString decoded = QFile::decodeName(name);
    // Decoding alone does not show a loss; only encoding back and comparing does.
    if (QFile::encodeName(decoded) == name)
        return decoded;
    QString carried;
    carried.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // For example, byte 0xC0 becomes U+DCC0, while 0x41 stays "A".
        carried += byte < FirstCarriedByte ? QChar(byte) : QChar(char16_t(CarrierBase + byte));
    }
    return carried;
}

std::optional<unsigned char> CarriedByte(char32_t character) {
    if (character < CarrierBase + FirstCarriedByte || character > CarrierBase + 0xFF)
        return std::nullopt;
    return static_cast<unsigned char>(character - CarrierBase);
}

bool QtTakesPath(const QString& path) {
    for (qsizetype i = 0; i < path.size(); ++i)
        if (CarriedByteAt(path, i))
            return false;
    return true;
}

QByteArray SystemPathBytes(const QString& path) {
    QByteArray bytes;
    QString run; // characters that Qt encodes itself
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (const auto byte = CarriedByteAt(path, i)) {
            // The pending run is encoded first, so that the bytes keep their order in the path.
            bytes += QFile::encodeName(run) + char(*byte);
            run.clear();
        } else {
            run += path[i];
        }
    }
    return bytes + QFile::encodeName(run);
}
