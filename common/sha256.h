#pragma once
// SHA-256 of a cut list's body, for the journal and for telling whether a
// file on disk is still the one that was sent. Processors with the SHA
// extensions hash several times faster than the portable code; the others
// use Qt's. Both give the same digest.
#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

#include <array>
#include <cstdint>

class Sha256 {
  public:
    Sha256();
    void Add(QByteArrayView bytes);
    // The 32-byte digest of everything added.
    QByteArray Result();

    // Whether this processor hashes with its SHA extensions.
    static bool Accelerated();

  private:
    static constexpr qsizetype BlockSize = 64;

    bool accelerated_;
    QCryptographicHash portable_{QCryptographicHash::Sha256};
    std::array<uint32_t, 8> state_;
    std::array<uint8_t, BlockSize> partial_{};
    qsizetype partialSize_ = 0;
    uint64_t totalBytes_ = 0;
};
