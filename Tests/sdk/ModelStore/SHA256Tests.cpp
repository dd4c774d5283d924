/*
 * Checks the SHA-256 code against OpenSSL's and against fixed digests. The parameterised tests run
 * once with processor extensions and once without, through a static switch that the fixture sets
 * before a test and turns back on after it, so later tests do not inherit the portable setting.
 */
#include "ModelStore/SHA256.h"

#include <openssl/evp.h>

#include <gtest/gtest.h>

namespace kvt {
namespace {

QString opensslHex(QByteArrayView bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr);
    return SHA256::hex(QByteArrayView(reinterpret_cast<const char*>(digest), length));
}

QByteArray message(qsizetype length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    // 131 is odd, so the values (7, 138, 13, ...) repeat only after 256 bytes. Four 64-byte blocks
    // in a row therefore differ, and a block skipped or taken twice shows in the digest.
    for (qsizetype i = 0; i < length; ++i)
        bytes[i] = char((i * 131 + 7) & 0xFF);
    return bytes;
}

class SHA256Rounds : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { SHA256::useProcessorExtensions(GetParam()); }
    void TearDown() override { SHA256::useProcessorExtensions(true); }
};

TEST_P(SHA256Rounds, MatchesOpenSSLAtEveryLengthAroundTheBlockEdges)
{
    // Padding adds at least one byte and an 8-byte length, so 55 bytes still fit in one block and
    // 56 need a second.
    for (qsizetype length = 0; length <= 300; ++length) {
        const QByteArray bytes = message(length);
        ASSERT_EQ(SHA256::hexDigest(bytes), opensslHex(bytes)) << length << " bytes";
    }
    const QByteArray large = message(1 << 20);
    EXPECT_EQ(SHA256::hexDigest(large), opensslHex(large));
}

TEST_P(SHA256Rounds, PiecesOfAnySizeGiveTheDigestOfTheirConcatenation)
{
    const QByteArray bytes = message(5000);
    // Pieces of 63 and 65 drift across the block edges, so update() has to carry a partial block
    // from call to call.
    for (const qsizetype piece : {1, 63, 64, 65, 1000}) {
        SHA256 hash;
        for (qsizetype at = 0; at < bytes.size(); at += piece)
            hash.update(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
        EXPECT_EQ(SHA256::hex(hash.finalize()), SHA256::hexDigest(bytes)) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(, SHA256Rounds, ::testing::Values(true, false),
    [](const auto& info) { return info.param ? "ProcessorExtensions" : "Portable"; });

TEST(SHA256, KnownDigestsAndHexText)
{
    EXPECT_EQ(SHA256::hexDigest(QByteArray()),
        QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(
        SHA256::hexDigest("abc"), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // The length is given because the first byte is zero, where a C string would end.
    EXPECT_EQ(SHA256::hex(QByteArray("\x00\xff", 2)), QStringLiteral("00ff"));
    EXPECT_EQ(SHA256::hex(QByteArray()), QString());
}

} // namespace
} // namespace kvt
