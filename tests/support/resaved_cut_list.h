#pragma once
// A cut list the operator saves again while it is being uploaded, the ways
// editors and scripts save: a new version written aside and renamed over the
// file, the file rewritten in place (shorter, or as long: only its time and
// bytes tell the versions apart), or lines appended to it. The appended lines
// hold a delete command for the card file OLD1: had they gone out past the
// size the header announced, the controller would have taken them for
// commands.
//
// The upload is made slow (the emulator's --ack-delay) and the file is saved
// again once the controller has the first body line: the header is out, the
// body is not.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdio>

enum class Resave { Not, Replaced, Shortened, Rewritten, Grown };

// Thirty lines: at 40 ms an acknowledgement the upload takes over a second.
// Each line is some 4 KB long, so that no read-ahead of the file holds it
// whole: what the upload sends comes either from what it read before the
// header or from the disk as it is now.
inline QByteArray SlowCutList(const QByteArray& tag) {
    QByteArray content;
    for (int i = 1; i <= 30; ++i)
        content += QByteArray::number(i) + " " + tag.repeated(4000 / tag.size()) + "\r\n";
    return content;
}

// The rows every front end meets: the column "resave".
inline void AddResaveRows() {
    QTest::addColumn<Resave>("resave");
    QTest::newRow("unchanged") << Resave::Not;
    QTest::newRow("replaced: written aside, renamed over") << Resave::Replaced;
    QTest::newRow("shortened in place") << Resave::Shortened;
    QTest::newRow("rewritten in place, as long") << Resave::Rewritten;
    QTest::newRow("grown in place by a delete command") << Resave::Grown;
}

// Saves the file at `path` again as `resave` says and returns what it holds
// then; a test that cannot change its own fixture stops at once.
inline QByteArray ResaveCutList(const QString& path, Resave resave) {
    const auto write = [](const QString& target, QIODevice::OpenMode mode,
                          const QByteArray& bytes) {
        QFile file(target);
        if (!file.open(mode) || file.write(bytes) != bytes.size() || !file.flush())
            qFatal("cannot write %s", qPrintable(target));
    };
    QFile current(path);
    if (!current.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    const QByteArray before = current.readAll();
    current.close();

    switch (resave) {
    case Resave::Not:
        return before;
    case Resave::Replaced: {
        const QByteArray saved = SlowCutList("new"); // as long as the old one
        const QString aside = path + ".saving";
        write(aside, QIODevice::WriteOnly, saved);
        if (std::rename(QFile::encodeName(aside).constData(), QFile::encodeName(path).constData()))
            qFatal("cannot rename %s", qPrintable(aside));
        return saved;
    }
    case Resave::Shortened: {
        const QByteArray saved = "1 short\r\n2 short\r\n";
        write(path, QIODevice::WriteOnly | QIODevice::Truncate, saved);
        return saved;
    }
    case Resave::Rewritten: {
        const QByteArray saved = SlowCutList("new");
        write(path, QIODevice::WriteOnly | QIODevice::Truncate, saved);
        return saved;
    }
    case Resave::Grown: {
        const QByteArray added = "31 grown\r\n{/OLD1\\}\r\n";
        write(path, QIODevice::Append, added);
        return before + added;
    }
    }
    return before;
}

// The clock times, to the second, from `first` to `last`: the operator is
// told when the version the card got was read, which lies between the
// test's start and the save.
inline QStringList ClockSecondsBetween(const QDateTime& first, const QDateTime& last) {
    QStringList seconds;
    for (QDateTime at = first.addMSecs(-first.time().msec()); at <= last; at = at.addSecs(1))
        seconds << at.toString(QStringLiteral("HH:mm:ss"));
    return seconds;
}
