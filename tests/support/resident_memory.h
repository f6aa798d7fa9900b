#pragma once
// How much memory a process holds, from /proc (Linux only).
#include <QFile>
#include <QString>

// VmRSS of the process in KiB; -1 once it has gone. 0: this process.
inline qint64 ResidentKiB(qint64 pid = 0) {
    QFile status(pid == 0 ? QStringLiteral("/proc/self/status")
                          : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
