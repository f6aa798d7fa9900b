#include "link/inet_address.h"

#include "common/int_convert.h"

#include <QList>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

namespace {

// One group: decimal, octal after a leading 0, hexadecimal after 0x.
std::optional<uint64_t> ParseGroup(const Bytes& group) {
    if (group.isEmpty())
        return std::nullopt;
    int base = 10;
    qsizetype p = 0;
    if (group.size() > 1 && group[0] == '0' && (group[1] == 'x' || group[1] == 'X')) {
        base = 16;
        p = 2;
    } else if (group[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    if (p == group.size() && base == 16)
        return 0; // "0x" alone reads as 0, as the classic parser does
    for (; p < group.size(); ++p) {
        const char c = group[p];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        if (d >= base)
            return std::nullopt;
        value = value * base + d;
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<uint32_t> ParseDottedAddress(const Bytes& text) {
    const QList<Bytes> groups = text.split('.');
    if (groups.size() > 4)
        return std::nullopt;
    uint64_t address = 0;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const auto value = ParseGroup(groups[i]);
        if (!value)
            return std::nullopt;
        const bool last = i == groups.size() - 1;
        if (!last) {
            if (*value > 255)
                return std::nullopt;
            address |= *value << (8 * (3 - i));
        } else {
            const int remainingBytes = 4 - int(i);
            const uint64_t limit =
                remainingBytes == 4 ? 0xFFFFFFFFull : (1ull << (8 * remainingBytes)) - 1;
            if (*value > limit)
                return std::nullopt;
            address |= *value;
        }
    }
    return uint32_t(address);
}

std::optional<uint32_t> ResolveAddress(const Bytes& host) {
    if (!host.isEmpty() && host[0] >= '0' && host[0] <= '9')
        return ParseDottedAddress(host);
    if (host.isEmpty())
        return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.constData(), nullptr, &hints, &found) != 0 || !found)
        return std::nullopt;
    const uint32_t address =
        ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    return address;
}

std::optional<uint16_t> ParsePort(const Bytes& text) {
    const auto value = TryStrToInt64(text);
    if (!value)
        return std::nullopt;
    return uint16_t(uint64_t(*value) & 0xFFFF);
}
