#pragma once
// A small test harness with neither Qt nor a framework, so that the socket
// layer's test builds and runs the same on Linux and under Wine. A failed
// CHECK marks the running test failed and lets it go on; a failed REQUIRE
// ends it.
#include <optional>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

namespace harness {

void Register(const char* name, void (*body)());
void Fail(const std::string& what, const char* file, int line);
struct Stop {}; // thrown by a failed REQUIRE
struct Skip {   // thrown when the machine cannot run a test
    std::string reason;
};

// Names the table row that the checks below it belong to.
class Row {
  public:
    explicit Row(std::string name);
    ~Row();
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
};

// Bytes as C would write them, cut short when long.
std::string Quote(std::string_view bytes);

template <class T> std::string Show(const T& value) {
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        return Quote(value);
    } else if constexpr (requires(std::ostream & out) { out << value; }) {
        std::ostringstream out;
        out << value;
        return out.str();
    } else if constexpr (requires {
                             value.has_value();
                             *value;
                         }) {
        return value ? Show(*value) : "none";
    } else if constexpr (std::ranges::range<T>) {
        std::string shown = "{";
        for (const auto& item : value)
            shown += (shown.size() > 1 ? ", " : "") + Show(item);
        return shown + "}";
    } else {
        return "(not shown)";
    }
}

} // namespace harness

#define TEST_CASE(name)                                                                            \
    static void name();                                                                            \
    static const bool name##Registered = (::harness::Register(#name, name), true);                 \
    static void name()

#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::harness::Fail(#condition, __FILE__, __LINE__);                                       \
    } while (0)

#define REQUIRE(condition)                                                                         \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            ::harness::Fail(#condition, __FILE__, __LINE__);                                       \
            throw ::harness::Stop{};                                                               \
        }                                                                                          \
    } while (0)

#define CHECK_EQ(actual, expected)                                                                 \
    do {                                                                                           \
        const auto& actualValue = (actual);                                                        \
        const auto& expectedValue = (expected);                                                    \
        if (!(actualValue == expectedValue))                                                       \
            ::harness::Fail(std::string(#actual) + " is " + ::harness::Show(actualValue) +         \
                                ", expected " + ::harness::Show(expectedValue),                    \
                            __FILE__, __LINE__);                                                   \
    } while (0)
