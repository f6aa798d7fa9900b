#pragma once
// How much memory a process holds, from /proc (Linux only), and whether
// AddressSanitizer keeps freed memory aside meanwhile.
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

// AddressSanitizer holds freed memory in quarantine for a while, which the
// process's resident size counts: bounds on growth allow for it there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif
