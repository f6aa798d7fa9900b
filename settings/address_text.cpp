#include "settings/address_text.h"

#include "common/int_convert.h"
#include "settings/settings_file.h"

#include <QList>

namespace {

constexpr int kSplitDots = 3;
constexpr int kMaxLeadingZerosRemoved = 2;

Bytes PaddedGroup(const Bytes& group) {
    if (group.size() == 1)
        return "00" + group;
    if (group.size() == 2)
        return "0" + group;
    return group;
}

} // namespace

QString FillAddressField(const Bytes& hostAddr) {
    QList<Bytes> groups;
    Bytes rest = hostAddr;
    for (int i = 0; i < kSplitDots; ++i) {
        const qsizetype dot = rest.indexOf('.');
        if (dot < 0) {
            groups.append(Bytes());
            continue;
        }
        groups.append(PaddedGroup(rest.left(dot)));
        rest = rest.mid(dot + 1);
    }
    groups.append(PaddedGroup(rest));
    return ToUnicode(groups.join('.'));
}

Bytes NormaliseAddress(const QString& fieldText) {
    Bytes address = FromUnicode(fieldText);
    address.replace(' ', '0');
    // Two passes of a plain replace-all: a group "000" needs both.
    address.replace(".0", ".");
    address.replace(".0", ".");
    for (int i = 0; i < kMaxLeadingZerosRemoved && address.startsWith('0'); ++i)
        address.remove(0, 1);
    return address;
}

int32_t ParsePortField(const QString& text) {
    return StrToInt(FromUnicode(text));
}

bool PortFieldOutOfRange(const QString& text) {
    const std::optional<int64_t> port = TryStrToInt64(FromUnicode(text));
    return port && !IsHostPort(*port);
}
