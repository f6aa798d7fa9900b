// A file's time on Windows, 100 ns ticks since 1601, as nanoseconds since
// 1970: exact where 64 bits hold it, held at the end where they do not, never
// wrapped round (a file of 2026 once read as one of 1811).
#include "common/file_time.h"
#include "common/regular_file.h"
#include "transfer/journal_entries.h"

#include <QDateTime>
#include <QTest>

#include <limits>

#ifdef _WIN32
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <windows.h>
#endif

namespace {

constexpr uint64_t TicksTo1970 = 116'444'736'000'000'000;

// The ticks since 1601 of a time since 1970.
uint64_t TicksAt(const QDateTime& time) {
    return TicksTo1970 + uint64_t(time.toMSecsSinceEpoch()) * 10'000;
}

const QDateTime InDecember2026(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC);

} // namespace

class TestFileTime : public QObject {
    Q_OBJECT

  private slots:
    void convertsWithoutWrapping_data() {
        constexpr int64_t Most = std::numeric_limits<int64_t>::max();
        constexpr int64_t Least = std::numeric_limits<int64_t>::min();
        QTest::addColumn<quint64>("ticks");
        QTest::addColumn<qint64>("ns");
        QTest::newRow("1601, the first tick") << quint64(0) << qint64(Least);
        QTest::newRow("1677, the first time 64 bits hold")
            << quint64(TicksTo1970 - uint64_t(-(Least / 100))) << qint64(Least / 100 * 100);
        QTest::newRow("1970") << quint64(TicksTo1970) << qint64(0);
        QTest::newRow("1970, a tick before") << quint64(TicksTo1970 - 1) << qint64(-100);
        QTest::newRow("1970, a tick after") << quint64(TicksTo1970 + 1) << qint64(100);
        QTest::newRow("2026-12-17 10:00") << quint64(TicksAt(InDecember2026))
                                          << qint64(InDecember2026.toMSecsSinceEpoch() * 1'000'000);
        QTest::newRow("2262, the last time 64 bits hold")
            << quint64(TicksTo1970 + Most / 100) << qint64(Most / 100 * 100);
        QTest::newRow("2262, a tick later")
            << quint64(TicksTo1970 + Most / 100 + 1) << qint64(Most);
        QTest::newRow("30828, Windows' last") << quint64(Most) << qint64(Most);
        QTest::newRow("beyond Windows' last")
            << std::numeric_limits<quint64>::max() << qint64(Most);
    }
    void convertsWithoutWrapping() {
        QFETCH(quint64, ticks);
        QFETCH(qint64, ns);
        QCOMPARE(NsSince1970FromFileTime(ticks), ns);
    }

    // The journal's time of a file dated in December 2026 is that time.
    void journalHasTheFilesTime() {
        const FileIdentity file{.modifiedNs = NsSince1970FromFileTime(TicksAt(InDecember2026))};
        QCOMPARE(ModifiedTime(file).toUTC(), InDecember2026);
    }

#ifdef _WIN32
    // A file the system dates in December 2026 reads as of that time.
    void fileOnDiskHasItsTime() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cut.txt"));
        QFile written(path);
        QVERIFY(written.open(QIODevice::WriteOnly) && written.write("1 a\r\n") == 5);
        written.close();
        const HANDLE handle =
            CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(),
                        FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY(handle != INVALID_HANDLE_VALUE);
        const uint64_t ticks = TicksAt(InDecember2026);
        const FILETIME time{DWORD(ticks), DWORD(ticks >> 32)};
        const bool set = SetFileTime(handle, nullptr, nullptr, &time);
        CloseHandle(handle);
        QVERIFY(set);
        QCOMPARE(ModifiedTime(RegularFile(path).Identity()).toUTC(), InDecember2026);
    }
#endif
};

QTEST_GUILESS_MAIN(TestFileTime)
#include "test_file_time.moc"
