// The digest kept in the journal for each cut list: the published test
// vectors, and the processor's SHA extensions giving exactly what Qt's
// portable hash gives, however the bytes are split between the additions.
#include "common/sha256.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

QByteArray Hashed(const QList<QByteArrayView>& additions) {
    Sha256 hash;
    for (const QByteArrayView bytes : additions)
        hash.Add(bytes);
    return hash.Result().toHex();
}

QByteArray Expected(QByteArrayView bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class TestSha256 : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        qInfo("%s", Sha256::Accelerated() ? "hashing with the processor's SHA extensions"
                                          : "no SHA extensions: Qt's portable hash");
    }

    void publishedVectors_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("empty") << QByteArray()
                               << QByteArray("e3b0c44298fc1c149afbf4c8996fb924"
                                             "27ae41e4649b934ca495991b7852b855");
        QTest::newRow("abc") << QByteArray("abc")
                             << QByteArray("ba7816bf8f01cfea414140de5dae2223"
                                           "b00361a396177a9cb410ff61f20015ad");
        QTest::newRow("two blocks of padding")
            << QByteArray("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")
            << QByteArray("248d6a61d20638b8e5c026930c3e6039"
                          "a33ce45964ff2167f6ecedd419db06c1");
        QTest::newRow("a million a") << QByteArray(1000000, 'a')
                                     << QByteArray("cdc76e5c9914fb9281a1c7e284d73e67"
                                                   "f1809a48a497200e046d39ccc7112cd0");
    }
    void publishedVectors() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, digest);
        QCOMPARE(Hashed({message}), digest);
    }

    // Every length around the block and padding edges, whole and a byte at a time.
    void everyShortLength() {
        const QByteArray bytes = QByteArray("\xc0\xf2\xee\x20\xf0\xe0\xf1\xea\xf0\xee\xe9\r\n")
                                     .repeated(30); // Windows-1251 text, as a cut list is
        for (qsizetype length = 0; length <= 300; ++length) {
            const QByteArrayView message(bytes.constData(), length);
            QList<QByteArrayView> byBytes;
            for (qsizetype i = 0; i < length; ++i)
                byBytes.append(message.sliced(i, 1));
            QCOMPARE(Hashed({message}), Expected(message));
            QCOMPARE(Hashed(byBytes), Expected(message));
        }
    }

    // A body of a few megabytes, added in pieces of random sizes, empty ones too.
    void randomPieces() {
        QRandomGenerator random(20261218);
        QByteArray body(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(body.data()), body.size() / 4);
        for (int round = 0; round < 5; ++round) {
            QList<QByteArrayView> pieces;
            for (qsizetype at = 0; at < body.size();) {
                const qsizetype size =
                    std::min<qsizetype>(random.bounded(0, 200000), body.size() - at);
                pieces.append(QByteArrayView(body).sliced(at, size));
                at += size;
            }
            QCOMPARE(Hashed(pieces), Expected(body));
        }
    }
};

QTEST_GUILESS_MAIN(TestSha256)
#include "test_sha256.moc"
