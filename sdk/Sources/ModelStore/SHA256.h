#pragma once
// The SDK's own SHA-256 (FIPS 180-4), with which the model store verifies every model file against the digest the
// hub lists and records the local digest in its manifest. One instance hashes one message, fed in pieces of any
// size; whole blocks are read in place from the caller's buffer and nothing is allocated per block. On processors
// with the SHA extensions the blocks go through them. A plain value for one thread at a time.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace kvt {

class SHA256
{
public:
    using Digest = std::array<std::uint8_t, 32>;

    void update(QByteArrayView bytes);
    // Pads the message and returns its digest; the instance is not used afterwards.
    Digest finalize();

    static Digest digest(QByteArrayView bytes);
    // Two lower-case hexadecimal digits per byte, high nibble first.
    static QString hex(QByteArrayView bytes);
    static QString hex(const Digest& digest);
    // The 64-digit form used throughout the store and its manifest.
    static QString hexDigest(QByteArrayView bytes);

    // Whether blocks go through the processor's SHA instructions when it has them (the default). Tests and
    // benchmarks turn it off to measure and check the portable rounds.
    static void useProcessorExtensions(bool use);

private:
    void compress(const std::uint8_t* blocks, size_t count);

    std::array<std::uint32_t, 8> h_ = {
        0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::array<std::uint8_t, 64> pending_{};
    size_t pendingLength_ = 0;
    std::uint64_t totalBytes_ = 0;
};

} // namespace kvt
