#pragma once
// The controllers, card names, source paths and cut lists the journal's
// benchmarks fill their journals with.
#include "common/text.h"
#include "journal/journal_entry.h"

#include <QByteArray>
#include <QCryptographicHash>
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

inline QByteArray Sha256Hex(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// A cut list as the roller table takes it: one cut a line.
inline QByteArray CutList(int lines, int version) {
    QByteArray body;
    body.reserve(lines * 24);
    for (int line = 0; line < lines; ++line)
        body += "P" + QByteArray::number(version) + ";" + QByteArray::number(line) + ";" +
                QByteArray::number(600 + (line * 37 + version) % 2400) + ";1\r\n";
    return body;
}
