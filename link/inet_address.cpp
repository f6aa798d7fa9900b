/*
 * Turns address and port texts into numbers, with an empty optional for a text that does not
 * parse. The first character decides the way of an address: a digit commits it to the dotted
 * reading, with no name lookup if that fails. The dotted reading splits at the dots, converts each
 * group by its prefix and packs the groups from the top byte down.
 */
#include "link/inet_address.h"

#include "common/integer_text.h"
#include "link/tcp_socket.h"

#include <string>
#include <vector>

namespace {

// One group: decimal, octal after a leading 0, hexadecimal after 0x.
std::optional<uint64_t> ParseGroup(std::string_view group) {
    if (group.empty())
        return std::nullopt;
    int base = 10;
    size_t p = 0;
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
        // In base 8 the digits 8 and 9 get this far, so "08" is invalid rather than 8.
        if (d >= base)
            return std::nullopt;
        value = value * base + d;
        // Checked after each digit, so the value stays within 32 bits and the next multiplication
        // cannot overflow 64.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> SplitAtDots(std::string_view text) {
    std::vector<std::string_view> groups;
    for (;;) {
        const size_t dot = text.find('.');
        // Empty groups are kept: "1..2" gives "1", "" and "2", and ParseGroup then turns the
        // address down.
        groups.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos)
            return groups;
        text.remove_prefix(dot + 1);
    }
}

} // namespace

std::optional<uint32_t> ParseDottedAddress(std::string_view text) {
    const std::vector<std::string_view> groups = SplitAtDots(text);
    if (groups.size() > 4)
        return std::nullopt;
    uint64_t address = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        const auto value = ParseGroup(groups[i]);
        if (!value)
            return std::nullopt;
        const bool last = i == groups.size() - 1;
        if (!last) {
            if (*value > 255)
                return std::nullopt;
            address |= *value << (8 * (3 - i));
        } else {
            // In "10.1.258" the last group has i = 2, so 2 bytes remain and the limit is 65535;
            // 258 fills them as 1 and 2, giving 10.1.1.2.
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

std::optional<uint32_t> ResolveAddress(std::string_view host) {
    if (host.empty())
        return std::nullopt;
    if (host[0] >= '0' && host[0] <= '9')
        return ParseDottedAddress(host);
    return LookUpIpv4(std::string(host));
}

std::optional<uint16_t> ParsePort(std::string_view text) {
    const auto value = ParseInt64(text);
    if (!value)
        return std::nullopt;
    // 65616 becomes 80, and a negative number wraps: -1 becomes 65535.
    return uint16_t(uint64_t(*value) & 0xFFFF);
}
