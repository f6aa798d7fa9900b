#pragma once
// The controllers, card names and source paths the journal's benchmarks
// fill their journals with.
#include "common/text.h"
#include "journal/journal_entry.h"

#include <QString>

inline JournalController Controller(int n) {
    return {.host = QStringLiteral("127.0.0.1"),
            .port = 4001 + n,
            .serial = "SN" + Bytes::number(20417 + n)};
}

// Card names as the card lists them, eight bytes at most, some in Cyrillic (Windows-1251).
inline Bytes CardName(int n) {
    static const Bytes prefixes[] = {"R", "\xD0", "\xCA\xD0", "ZK"};
    return prefixes[n % 4] + Bytes::number(n).rightJustified(5, '0');
}

// Many orders' folders hold a file of the same name: a card name comes from
// several sources, `cardNames` of them in all.
inline QString SourcePath(int n, int cardNames) {
    return QStringLiteral("/srv/заказы/%1/раскрой-%2.txt").arg(n).arg(n % cardNames);
}
