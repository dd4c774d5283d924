/*
 * Computes SHA-256 over bytes that may arrive in pieces of any size. update() fills a 64-byte
 * buffer, sends whole blocks to compress() and keeps the rest; finalize() pads that rest,
 * compresses it and writes out the state. compress() picks the processor's instructions or the
 * portable rounds at each call; both take and leave h_ in the same order, so the choice may change
 * between calls. Finalize once, after the last update: h_ and the byte total are not reset.
 */
#include "ModelStore/SHA256.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kvt {
namespace {

constexpr std::array<std::uint32_t, 64> roundConstants = {0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b,
    0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc,
    0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1,
    0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08,
    0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814,
    0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31; with 0 the left shift would be by 32, which is undefined.
constexpr std::uint32_t rotr(std::uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

// One round on the working variables, named by their place in this round; the caller rotates the names.
#define ZINDLE_SHA256_ROUND(a, b, c, d, e, f, g, h, word, constant)                                                    \
    do {                                                                                                               \
        const std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + (g ^ (e & (f ^ g))) + constant + word; \
        d += t1;                                                                                                       \
        h = t1 + (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) | (c & (a | b)));                                 \
    } while (false)

// The schedule is kept as a ring of sixteen words, so that it and the state stay in registers.
void compressPortable(std::array<std::uint32_t, 8>& state, const std::uint8_t* block)
{
    std::uint32_t w[16];
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* word = block + 4 * i;
        // The algorithm reads words big-endian, and shifting gives that on any host: bytes 61 62
        // 63 80 become 0x61626380.
        w[i] = std::uint32_t(word[0]) << 24 | std::uint32_t(word[1]) << 16 | std::uint32_t(word[2]) << 8 | word[3];
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6],
                  h = state[7];
    // Eight rounds per pass, because the names move one place each round and are back where they
    // began after eight. This spares moving the values themselves.
    for (int i = 0; i < 64; i += 8) {
        if (i >= 16) {
            for (int j = 0; j < 8; ++j) {
                // w[n] still holds the word from 16 rounds back, so += turns it into the new one.
                // In round 18, n is 2 and the words 15, 7 and 2 back are w[3], w[11] and w[0];
                // w[0] was renewed two steps earlier, so j must rise.
                const int n = (i + j) & 15;
                const std::uint32_t w15 = w[(n + 1) & 15], w2 = w[(n + 14) & 15];
                w[n] += (rotr(w15, 7) ^ rotr(w15, 18) ^ (w15 >> 3)) + w[(n + 9) & 15] +
                    (rotr(w2, 17) ^ rotr(w2, 19) ^ (w2 >> 10));
            }
        }
        const int n = i & 15;
        ZINDLE_SHA256_ROUND(a, b, c, d, e, f, g, h, w[n], roundConstants[i]);
        ZINDLE_SHA256_ROUND(h, a, b, c, d, e, f, g, w[n + 1], roundConstants[i + 1]);
        ZINDLE_SHA256_ROUND(g, h, a, b, c, d, e, f, w[n + 2], roundConstants[i + 2]);
        ZINDLE_SHA256_ROUND(f, g, h, a, b, c, d, e, w[n + 3], roundConstants[i + 3]);
        ZINDLE_SHA256_ROUND(e, f, g, h, a, b, c, d, w[n + 4], roundConstants[i + 4]);
        ZINDLE_SHA256_ROUND(d, e, f, g, h, a, b, c, w[n + 5], roundConstants[i + 5]);
        ZINDLE_SHA256_ROUND(c, d, e, f, g, h, a, b, w[n + 6], roundConstants[i + 6]);
        ZINDLE_SHA256_ROUND(b, c, d, e, f, g, h, a, w[n + 7], roundConstants[i + 7]);
    }
    // Adds the rounds' result to the state the block began with; the sums wrap modulo 2^32, as the
    // algorithm requires.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

#undef ZINDLE_SHA256_ROUND

#if defined(__x86_64__)
// The processor's SHA-256 instructions keep the state as the word pairs ABEF and CDGH.
__attribute__((target("sha,sse4.1,ssse3"))) void compressWithExtensions(
    std::array<std::uint32_t, 8>& h, const std::uint8_t* blocks, size_t count)
{
    // Reverses the bytes within each 32-bit lane, since the input is big-endian and the processor
    // little-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i cdab = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[0])), 0xB1);
    __m128i efgh = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[4])), 0x1B);
    // Names list the lanes from high to low. h loads with A and E in the lowest lanes, so the
    // shuffles and these two merges regroup it into the order the instructions expect.
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; count > 0; --count, blocks += 64) {
        const __m128i savedAbef = abef;
        const __m128i savedCdgh = cdgh;
        __m128i schedule[16];
        for (int i = 0; i < 16; ++i) {
            if (i < 4) {
                schedule[i] =
                    _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byteSwap);
            } else {
                // Derives four words at once from the previous sixteen. The alignr picks the words
                // seven back: for i = 4, words 9 to 12 out of vectors 2 and 3. msg2 adds the last
                // term, part of which depends on words made in this same step.
                const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(schedule[i - 4], schedule[i - 3]),
                    _mm_alignr_epi8(schedule[i - 1], schedule[i - 2], 4));
                schedule[i] = _mm_sha256msg2_epu32(partial, schedule[i - 1]);
            }
            __m128i message =
                _mm_add_epi32(schedule[i], _mm_loadu_si128(reinterpret_cast<const __m128i*>(&roundConstants[4 * i])));
            // Each instruction runs two rounds on the low two lanes of message, hence the shuffle
            // that brings the upper two down. After two rounds the old ABEF is the new CDGH, so
            // the result goes into cdgh and the names trade roles; the second call trades them
            // back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, message);
            message = _mm_shuffle_epi32(message, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, message);
        }
        abef = _mm_add_epi32(abef, savedAbef);
        cdgh = _mm_add_epi32(cdgh, savedCdgh);
    }

    // Undoes the regrouping, so that h is A to H in memory again for the portable path and
    // finalize().
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[4]), _mm_alignr_epi8(dchg, feba, 8));
}

#endif

// Shared by the whole process. A relaxed load is enough, since the flag guards no other data and
// both paths give the same result.
std::atomic<bool> extensionsWanted = true;

bool hasExtensions()
{
#if defined(__x86_64__)
    static const bool supported = __builtin_cpu_supports("sha") && __builtin_cpu_supports("sse4.1");
    return supported && extensionsWanted.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

} // namespace

void SHA256::useProcessorExtensions(bool use)
{
    extensionsWanted = use;
}

void SHA256::compress(const std::uint8_t* blocks, size_t count)
{
#if defined(__x86_64__)
    if (hasExtensions()) {
        compressWithExtensions(h_, blocks, count);
        return;
    }
#endif
    for (size_t i = 0; i < count; ++i)
        compressPortable(h_, blocks + 64 * i);
}

void SHA256::update(QByteArrayView bytes)
{
    // An empty view may carry a null pointer, which must not reach memcpy.
    if (bytes.isEmpty())
        return;
    auto next = reinterpret_cast<const std::uint8_t*>(bytes.data());
    size_t left = size_t(bytes.size());
    totalBytes_ += left;
    if (pendingLength_ > 0) {
        const size_t taken = std::min(64 - pendingLength_, left);
        std::memcpy(pending_.data() + pendingLength_, next, taken);
        pendingLength_ += taken;
        next += taken;
        left -= taken;
        if (pendingLength_ < 64)
            return;
        compress(pending_.data(), 1);
        pendingLength_ = 0;
    }
    // Whole blocks are hashed from the caller's memory without a copy. With 10 bytes pending and
    // 150 arriving, 54 complete the buffer, 64 go directly and 32 stay behind.
    const size_t wholeBlocks = left / 64;
    if (wholeBlocks > 0)
        compress(next, wholeBlocks);
    next += wholeBlocks * 64;
    left -= wholeBlocks * 64;
    std::memcpy(pending_.data(), next, left);
    // Below 64 here, so finalize() has room for its 0x80 byte.
    pendingLength_ = left;
}

SHA256::Digest SHA256::finalize()
{
    const std::uint64_t bits = totalBytes_ * 8;
    pending_[pendingLength_++] = 0x80;
    // The length needs the block's last 8 bytes. 55 pending bytes become 56 with the 0x80 and fit;
    // 56 become 57, so this block is filled with zeros and the length goes into another.
    if (pendingLength_ > 56) {
        std::memset(pending_.data() + pendingLength_, 0, 64 - pendingLength_);
        compress(pending_.data(), 1);
        pendingLength_ = 0;
    }
    std::memset(pending_.data() + pendingLength_, 0, 56 - pendingLength_);
    // The bit count is stored big-endian: after 3 bytes it is 24, so pending_[63] is 24 and the
    // seven bytes before it are 0.
    for (int i = 0; i < 8; ++i)
        pending_[56 + i] = std::uint8_t(bits >> (56 - 8 * i));
    compress(pending_.data(), 1);
    pendingLength_ = 0;

    Digest digest;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = std::uint8_t(h_[i] >> (24 - 8 * j));
    }
    return digest;
}

SHA256::Digest SHA256::digest(QByteArrayView bytes)
{
    SHA256 state;
    state.update(bytes);
    return state.finalize();
}

QString SHA256::hex(QByteArrayView bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    QString text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // The cast comes first because char may be signed: 0xA7 could otherwise shift as a
        // negative number and index before the table. It gives "a7".
        text.append(QLatin1Char(digits[std::uint8_t(byte) >> 4]));
        text.append(QLatin1Char(digits[std::uint8_t(byte) & 0x0F]));
    }
    return text;
}

QString SHA256::hex(const Digest& digest)
{
    return hex(QByteArrayView(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())));
}

QString SHA256::hexDigest(QByteArrayView bytes)
{
    return hex(digest(bytes));
}

} // namespace kvt
