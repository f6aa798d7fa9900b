#include "common/sha256.h"

#include <algorithm>
#include <cstring>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KATREL_SHA_EXTENSIONS 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace {

constexpr std::array<uint32_t, 8> InitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                  0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

#ifdef KATREL_SHA_EXTENSIONS

alignas(16) constexpr uint32_t RoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

bool ProcessorHasShaExtensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    const bool sha = b & (1u << 29);
    return ssse3 && sse41 && sha;
}

// Each 64-byte block: 16 steps of four rounds. The state is kept as the
// instructions want it, ABEF and CDGH; each pair of rounds leaves the
// previous ABEF as the next CDGH.
__attribute__((target("sha,ssse3,sse4.1"))) void HashBlocks(uint32_t* state, const uint8_t* blocks,
                                                            qsizetype count) {
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    const __m128i dcba =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(state)), 0xB1);
    const __m128i hgfe =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<__m128i*>(state + 4)), 0x1B);
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
    for (; count > 0; --count, blocks += 64) {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i words[4];
#pragma GCC unroll 16
        for (int step = 0; step < 16; ++step) {
            __m128i& w = words[step % 4];
            if (step < 4) {
                w = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * step)),
                    byteSwap);
            } else {
                // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four at a time.
                const __m128i& back4 = words[(step + 3) % 4];
                const __m128i sum = _mm_add_epi32(_mm_sha256msg1_epu32(w, words[(step + 1) % 4]),
                                                  _mm_alignr_epi8(back4, words[(step + 2) % 4], 4));
                w = _mm_sha256msg2_epu32(sum, back4);
            }
            __m128i wk = _mm_add_epi32(
                w, _mm_load_si128(reinterpret_cast<const __m128i*>(RoundConstants + 4 * step)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            wk = _mm_shuffle_epi32(wk, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
        }
        abef = _mm_add_epi32(abef, abefBefore);
        cdgh = _mm_add_epi32(cdgh, cdghBefore);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool ProcessorHasShaExtensions() {
    return false;
}

void HashBlocks(uint32_t*, const uint8_t*, qsizetype) {}

#endif

} // namespace

bool Sha256::Accelerated() {
    static const bool has = ProcessorHasShaExtensions();
    return has;
}

Sha256::Sha256() : accelerated_(Accelerated()), state_(InitialState) {}

void Sha256::Add(QByteArrayView bytes) {
    if (!accelerated_) {
        portable_.addData(bytes);
        return;
    }
    if (bytes.isEmpty())
        return; // an empty view may point nowhere
    totalBytes_ += uint64_t(bytes.size());
    auto data = reinterpret_cast<const uint8_t*>(bytes.data());
    qsizetype left = bytes.size();
    if (partialSize_ > 0) {
        const qsizetype taken = std::min(left, BlockSize - partialSize_);
        std::memcpy(partial_.data() + partialSize_, data, size_t(taken));
        partialSize_ += taken;
        data += taken;
        left -= taken;
        if (partialSize_ < BlockSize)
            return;
        HashBlocks(state_.data(), partial_.data(), 1);
        partialSize_ = 0;
    }
    HashBlocks(state_.data(), data, left / BlockSize);
    data += left / BlockSize * BlockSize;
    partialSize_ = left % BlockSize;
    std::memcpy(partial_.data(), data, size_t(partialSize_));
}

QByteArray Sha256::Result() {
    if (!accelerated_)
        return portable_.result();
    // The end mark, zeros up to eight bytes short of a block's end, and the
    // length in bits, most significant byte first.
    std::array<uint8_t, 2 * BlockSize> tail{};
    std::memcpy(tail.data(), partial_.data(), size_t(partialSize_));
    tail[size_t(partialSize_)] = 0x80;
    const qsizetype tailSize = partialSize_ + 1 + 8 <= BlockSize ? BlockSize : 2 * BlockSize;
    const uint64_t bits = totalBytes_ * 8;
    for (int i = 0; i < 8; ++i)
        tail[size_t(tailSize - 1 - i)] = uint8_t(bits >> (8 * i));
    std::array<uint32_t, 8> state = state_;
    HashBlocks(state.data(), tail.data(), tailSize / BlockSize);
    QByteArray digest(32, Qt::Uninitialized);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 4; ++j)
            digest[i * 4 + j] = char(state[size_t(i)] >> (24 - 8 * j));
    return digest;
}
