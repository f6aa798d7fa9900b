#pragma once
// The name a cut-list file gets on the controller's memory card: at most
// eight capitals, digits, '-' and '_', Cyrillic letters spelled in Latin.
#include "common/text.h"

#include <QString>
#include <array>
#include <optional>

// The file name as listed on disk, in the code page; characters the code
// page cannot hold are left out. A name the system's encoding could not read
// (common/system_file_name.h) is its bytes.
Bytes ListedNameBytes(const QString& fileName);

// The part before the first ".txt" (in any letter case), at most eight
// bytes, in capitals; empty when the name has no ".txt" or begins with it.
Bytes UpperBaseName(const Bytes& listedName);

struct TranslitRow {
    char letter;       // Cyrillic capital
    const char* latin; // its spelling on the card, possibly empty
};

extern const std::array<TranslitRow, 33> TranslitTable;

// Keeps '-', '_', digits and Latin capitals, spells Cyrillic capitals in
// Latin and leaves out every other byte.
Bytes MakeDeviceName(const Bytes& upperBaseName);

// The name the operator knows the file by, in capitals, when its card name
// differs from it; none when the card keeps it.
std::optional<QString> RenamedFrom(const Bytes& upperBase, const Bytes& deviceName);
