#pragma once
// What the emulated controller did with the bytes it received, from its
// trace (katrel-emulator --help, "Trace"), for one comparison with what an
// upload should have done.
#include "support/emulator_process.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <functional>

// The trace lines of what reached the card, in order: commands other than
// the queries and the listing request, body lines, stores, deletes, dropped
// bodies, and the bytes the controller skipped or the commands it ignored.
inline QStringList CardTraffic(const QStringList& trace) {
    static const QStringList kinds{"recv ", "store ",  "delete ",      "drop ",
                                   "skip ", "ignore ", "keep no body "};
    QStringList traffic;
    for (const QString& line : trace) {
        const bool routine = line == "recv {>}" || (line.size() == 9 && line.startsWith("recv {G"));
        if (!routine && std::any_of(kinds.begin(), kinds.end(),
                                    [&](const QString& kind) { return line.startsWith(kind); }))
            traffic << line;
    }
    return traffic;
}

// The traffic of ASCII cut lists uploaded whole under `cardName`, one after
// another: each header announces its body, the body follows line by line,
// and the card stores exactly that.
inline QStringList UploadedWhole(const QString& cardName, const QList<QByteArray>& bodies) {
    QStringList traffic;
    for (const QByteArray& body : bodies) {
        traffic << QStringLiteral("recv {<%1\\%2\\}").arg(cardName).arg(body.size());
        QStringList lines = QString::fromLatin1(body).split(QStringLiteral("\r\n"));
        lines.removeLast(); // after the last CR LF
        for (const QString& line : lines)
            traffic << QStringLiteral("recv line ") + line;
        traffic << QStringLiteral("store \"%1\" %2 bytes").arg(cardName).arg(body.size());
    }
    return traffic;
}

// Waits until every connection the controller took has closed: the emulator
// writes its trace out between reads, so a reply can reach the program before
// the trace lines in front of it reach the test.
inline bool AllConnectionsClosed(EmulatorProcess& emulator, int timeoutMs = 5000) {
    return emulator.waitForTrace(QStringLiteral("close "), timeoutMs,
                                 emulator.countTrace(QStringLiteral("connect ")));
}

// Waits until `done` holds, at most `timeoutMs`, taking in the controller's
// trace meanwhile: left unread, the trace of a long upload fills its pipe
// and stalls the controller.
inline bool WaitTakingTrace(EmulatorProcess& emulator, const std::function<bool()>& done,
                            int timeoutMs = 30000) {
    return QTest::qWaitFor(
        [&] {
            emulator.trace();
            return done();
        },
        timeoutMs);
}
