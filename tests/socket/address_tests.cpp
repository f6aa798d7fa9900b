// Reading the controller's address and port texts, without connecting.
#include "link/inet_address.h"
#include "socket/harness.h"

#include <optional>
#include <string>

namespace {

std::string Dotted(std::optional<uint32_t> address) {
    if (!address)
        return "invalid";
    return std::to_string(*address >> 24) + "." + std::to_string((*address >> 16) & 255) + "." +
           std::to_string((*address >> 8) & 255) + "." + std::to_string(*address & 255);
}

struct AddressRow {
    const char* name;
    std::string text;
    const char* address; // dotted decimal, or "invalid"
};

} // namespace

TEST_CASE(parsesDottedAddress) {
    // The last group fills all the bytes the earlier ones leave: in 10.1.258 it covers two, and
    // 258 = 1 * 256 + 2 gives 10.1.1.2. Its limit grows with them, so 65536 is too large there,
    // while a single group may reach 4294967295. A leading 0 makes a group octal, 010 being 8, and
    // 0x makes it hexadecimal.
    const AddressRow rows[] = {
        {"padded groups", "192.168.000.106", "192.168.0.106"},
        {"leading 0 is octal", "010.0.0.1", "8.0.0.1"},
        {"octal in every group", "0300.0250.00.0152", "192.168.0.106"},
        {"hexadecimal group", "0x7f.1", "127.0.0.1"},
        {"0x alone is 0", "0x.0X1.0.1", "0.1.0.1"},
        {"two groups", "127.1", "127.0.0.1"},
        {"three groups", "10.1.258", "10.1.1.2"},
        {"one group", "4294967295", "255.255.255.255"},
        {"group above 255", "256.1.1.1", "invalid"},
        {"last group above 255", "1.2.3.256", "invalid"},
        {"last of three groups above 16 bits", "10.1.65536", "invalid"},
        {"one group above 32 bits", "4294967296", "invalid"},
        {"five groups", "1.2.3.4.5", "invalid"},
        {"empty", "", "invalid"},
        {"empty group", "1..2", "invalid"},
        {"trailing dot", "1.2.3.", "invalid"},
        {"8 in octal group", "1.2.3.08", "invalid"},
        {"letter", "1.2.3.4a", "invalid"},
    };
    for (const auto& row : rows) {
        harness::Row name(row.name);
        CHECK_EQ(Dotted(ParseDottedAddress(row.text)), std::string(row.address));
    }
}

TEST_CASE(resolvesAddress) {
    const AddressRow rows[] = {
        {"dotted", "192.168.000.106", "192.168.0.106"},
        {"bad dotted is no name", "1.2.3.08", "invalid"},
        {"host name", "localhost", "127.0.0.1"},
        {"empty", "", "invalid"},
    };
    for (const auto& row : rows) {
        harness::Row name(row.name);
        CHECK_EQ(Dotted(ResolveAddress(row.text)), std::string(row.address));
    }
}

TEST_CASE(parsesPort) {
    // The number is reduced to its low 16 bits instead of being refused: 99999 - 65536 = 34463,
    // and -1 becomes 65535. $17 is 1 * 16 + 7 = 23. A port of 0 is a valid result, distinct from
    // no port.
    const struct {
        const char* name;
        const char* text;
        int port; // -1: no port
    } rows[] = {
        {"telnet", "23", 23},
        {"low 16 bits", "99999", 34463},
        {"65536 wraps to 0", "65536", 0},
        {"hexadecimal", "$17", 23},
        {"negative", "-1", 65535},
        {"trailing letter", "23x", -1},
        {"letters", "abc", -1},
        {"empty", "", -1},
    };
    for (const auto& row : rows) {
        harness::Row name(row.name);
        const auto parsed = ParsePort(row.text);
        CHECK_EQ(parsed ? int(*parsed) : -1, row.port);
    }
}
