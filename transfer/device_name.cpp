#include "transfer/device_name.h"

#include "common/system_file_name.h"

#include <algorithm>

const std::array<TranslitRow, 33> TranslitTable{{
    {'\xC0', "A"},  {'\xC1', "B"},  {'\xC2', "V"},    {'\xC3', "G"}, {'\xC4', "D"}, {'\xC5', "E"},
    {'\xA8', "E"},  {'\xC6', "ZH"}, {'\xC7', "Z"},    {'\xC8', "I"}, {'\xC9', "Y"}, {'\xCA', "K"},
    {'\xCB', "L"},  {'\xCC', "M"},  {'\xCD', "N"},    {'\xCE', "O"}, {'\xCF', "P"}, {'\xD0', "R"},
    {'\xD1', "S"},  {'\xD2', "T"},  {'\xD3', "U"},    {'\xD4', "F"}, {'\xD5', "H"}, {'\xD6', "TS"},
    {'\xD7', "CH"}, {'\xD8', "SH"}, {'\xD9', "SHCH"}, {'\xDA', ""},  {'\xDB', "Y"}, {'\xDC', ""},
    {'\xDD', "E"},  {'\xDE', "YU"}, {'\xDF', "YA"},
}};

namespace {

constexpr qsizetype kMaxBaseLength = 8;

bool KeptAsIs(char c) {
    return c == '-' || c == '_' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

} // namespace

Bytes ListedNameBytes(const QString& fileName) {
    // The bytes of a name the system's encoding could not read: the office
    // wrote it in the code page.
    if (!QtTakesPath(fileName))
        return SystemPathBytes(fileName);
    return FromUnicodeDropping(fileName);
}

Bytes UpperBaseName(const Bytes& listedName) {
    // The folder search finds cut lists whatever the extension's letter case.
    const qsizetype extension = listedName.toLower().indexOf(".txt");
    if (extension <= 0)
        return {};
    return UpperCase1251(listedName.left(std::min(extension, kMaxBaseLength)));
}

Bytes MakeDeviceName(const Bytes& upperBaseName) {
    Bytes result;
    for (const char c : UpperCase1251(upperBaseName)) {
        if (KeptAsIs(c)) {
            result.append(c);
            continue;
        }
        const auto row = std::find_if(TranslitTable.begin(), TranslitTable.end(),
                                      [c](const TranslitRow& r) { return r.letter == c; });
        if (row != TranslitTable.end())
            result.append(row->latin);
    }
    return result;
}

std::optional<QString> RenamedFrom(const Bytes& upperBase, const Bytes& deviceName) {
    if (upperBase == deviceName)
        return std::nullopt;
    return ToUnicode(upperBase);
}
