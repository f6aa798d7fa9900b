#include "common/int_convert.h"

#include "common/errors.h"
#include "common/integer_text.h"

#include <limits>

std::optional<int64_t> TryStrToInt64(const Bytes& text) {
    return ParseInt64(std::string_view(text.constData(), size_t(text.size())));
}

std::optional<int32_t> TryStrToInt32(const Bytes& text) {
    const auto value = TryStrToInt64(text);
    if (!value || *value < std::numeric_limits<int32_t>::min() ||
        *value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return int32_t(*value);
}

QString InvalidIntegerText(const Bytes& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(ToUnicode(text));
}

int32_t StrToInt(const Bytes& text) {
    const auto value = TryStrToInt32(text);
    if (!value)
        throw ConversionError(InvalidIntegerText(text));
    return *value;
}

int64_t StrToInt64(const Bytes& text) {
    const auto value = TryStrToInt64(text);
    if (!value)
        throw ConversionError(InvalidIntegerText(text));
    return *value;
}
