/*
 * Checks the WAV encoder and decoder and the resampler on values small enough to work out by hand,
 * without outside tools. The helpers build files chunk by chunk, so that a test can leave out,
 * reorder or damage one part and expect a certain refusal. Sample values are mostly compared
 * exactly, which ties the tests to the scaling and rounding in use.
 */
#include "AudioIO/Resample.h"
#include "AudioIO/WAV.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kvt;

namespace {

// The size field stays zero, and the tests decode such files all the same: the decoder must not
// depend on it.
QByteArray riff(QByteArray chunks)
{
    return "RIFF" + QByteArray(4, '\0') + "WAVE" + chunks;
}

// The size is little-endian and leaves out the pad byte that follows an odd body: a body of "x"
// has size 1 and takes 10 bytes in all.
QByteArray chunk(const char* id, QByteArray body)
{
    QByteArray bytes(id, 4);
    const auto size = std::uint32_t(body.size());
    for (int i = 0; i < 4; ++i)
        bytes.append(char((size >> (8 * i)) & 0xFF));
    return bytes + body + (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}

// The fields follow the WAV layout, with the byte rate and the bytes per frame worked out from the
// others: two channels of 16 bits at 16000 Hz give 64000 and 4. Anything in extra comes after
// these 16 bytes and counts in the chunk's size.
QByteArray format(int tag, int channels, int rate, int bits, QByteArray extra = {})
{
    QByteArray body;
    const auto put = [&](std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i)
            body.append(char((value >> (8 * i)) & 0xFF));
    };
    put(std::uint32_t(tag), 2);
    put(std::uint32_t(channels), 2);
    put(std::uint32_t(rate), 4);
    put(std::uint32_t(rate * channels * bits / 8), 4);
    put(std::uint32_t(channels * bits / 8), 2);
    put(std::uint32_t(bits), 2);
    return chunk("fmt ", body + extra);
}

WAVError::Kind failure(const QByteArray& bytes, QString* detail = nullptr)
{
    try {
        WAV::decode(bytes);
    } catch (const WAVError& error) {
        if (detail)
            *detail = error.detail();
        return error.kind();
    }
    // Reached only when nothing was thrown. The kind returned here is among those the tests
    // expect, so the failure recorded on this line is what makes the test fail.
    ADD_FAILURE() << "decoded";
    return WAVError::Kind::unsupported;
}

} // namespace

TEST(WAV, encodesSixteenBitsRoundingHalvesAwayFromZero)
{
    const QByteArray empty = WAV::encode({}, 16000, 1);
    ASSERT_EQ(empty.size(), 44);
    // 0x24 is 36: the 44 bytes of the header less the 8 that the size field does not count.
    EXPECT_EQ(empty.mid(4, 4), QByteArray("\x24\0\0\0", 4));
    EXPECT_EQ(empty.mid(40, 4), QByteArray(4, '\0'));
    const QByteArray bytes = WAV::encode({1.0f, -1.0f, 0.5f, 2.0f, -3.0f, std::nanf("")}, 16000, 1);
    std::vector<std::int16_t> stored;
    for (int i = 44; i < bytes.size(); i += 2)
        stored.push_back(std::int16_t(std::uint8_t(bytes[i]) | (std::uint8_t(bytes[i + 1]) << 8)));
    // The scale is 32767, so 0.5 gives 16383.5 and rounds to 16384. Values beyond full scale are
    // clamped, and NaN is stored as the highest value.
    EXPECT_EQ(stored, (std::vector<std::int16_t>{32767, -32767, 16384, 32767, -32767, 32767}));
}

TEST(WAV, decodesEveryWidthAndTheExtensibleFormat)
{
    // Eight-bit samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives 127 / 128.
    const PCM eight = WAV::decode(riff(format(1, 1, 8000, 8) + chunk("data", QByteArray("\x00\x80\xff", 3))));
    EXPECT_EQ(eight.samples, (Samples{-1.0f, 0.0f, 0.9921875f}));
    EXPECT_EQ(eight.sampleRate, 8000);
    // Wider samples are signed and little-endian. Decoding divides by 32768, so 32767 stays just
    // below 1.
    const PCM sixteen = WAV::decode(riff(format(1, 2, 16000, 16) + chunk("data", QByteArray("\x00\x80\xff\x7f", 4))));
    EXPECT_EQ(sixteen.samples, (Samples{-1.0f, 0.999969482421875f}));
    EXPECT_EQ(sixteen.channels, 2);
    const PCM twentyFour = WAV::decode(riff(format(1, 1, 8000, 24) + chunk("data", QByteArray("\x00\x00\x80", 3))));
    EXPECT_EQ(twentyFour.samples, (Samples{-1.0f}));
    float half = 0.5f;
    const QByteArray floatSample(reinterpret_cast<const char*>(&half), 4);
    // An odd chunk before "data" is skipped with its pad byte; the extensible tag names float in its sub-format.
    const QByteArray extensible = format(0xFFFE, 1, 8000, 32, QByteArray("\x16\0\x20\0\0\0\0\0\x03\0", 10));
    EXPECT_EQ(WAV::decode(riff(extensible + chunk("odd ", "x") + chunk("data", floatSample))).samples, Samples{0.5f});

    // Encoding multiplies by 32767 and decoding divides by 32768, so values come back slightly
    // off: 0.75 is stored as 24575 and read as 0.74997. Two steps of 1 / 32768 cover this and the
    // rounding.
    const Samples original{0.25f, -0.75f, 0.1f, 0.0f};
    const PCM round = WAV::decode(WAV::encode(original, 44100, 2));
    EXPECT_EQ(round.channels, 2);
    EXPECT_EQ(round.sampleRate, 44100);
    for (std::size_t i = 0; i < original.size(); ++i)
        EXPECT_NEAR(round.samples[i], original[i], 1.0 / 16384);
}

TEST(WAV, refusesWhatItCannotRead)
{
    QString detail;
    EXPECT_EQ(failure("RIFF"), WAVError::Kind::notRIFF);
    EXPECT_EQ(failure(riff({})), WAVError::Kind::truncated);
    EXPECT_EQ(failure(riff(chunk("data", "ab"))), WAVError::Kind::unsupported);
    // Chunks after "data" are read too: the format chunk that is too short turns the refusal from
    // unsupported into truncated.
    EXPECT_EQ(failure(riff(chunk("data", "ab") + chunk("fmt ", "short"))), WAVError::Kind::truncated);
    failure(riff(chunk("data", "ab")), &detail);
    EXPECT_EQ(detail, u"sample rate 0");
    // Rates no recording has: resampled to 16 kHz, a 1 Hz file would grow 16000 times.
    for (const int rate : {1, 7999, 384001}) {
        EXPECT_EQ(failure(riff(format(1, 1, rate, 16) + chunk("data", "abcd")), &detail), WAVError::Kind::unsupported);
        EXPECT_EQ(detail, QStringLiteral("sample rate %1").arg(rate));
    }
    // Both limits, 8000 and 384000, are themselves accepted.
    EXPECT_EQ(WAV::decode(riff(format(1, 1, 8000, 16) + chunk("data", "ab"))).sampleRate, 8000);
    EXPECT_EQ(WAV::decode(riff(format(1, 1, 384000, 16) + chunk("data", "ab"))).sampleRate, 384000);
    // With 4 bits the helper's bytes per frame come to 4 / 8 = 0 in whole numbers.
    failure(riff(format(1, 1, 8000, 4) + chunk("data", "ab")), &detail);
    EXPECT_EQ(detail, u"0 bits/sample");
    failure(riff(format(1, 1, 8000, 12) + chunk("data", "ab")), &detail);
    EXPECT_EQ(detail, u"PCM 12-bit");
    failure(riff(format(3, 1, 8000, 16) + chunk("data", "ab")), &detail);
    EXPECT_EQ(detail, u"float 16-bit");
    failure(riff(format(2, 1, 8000, 16) + chunk("data", "ab")), &detail);
    EXPECT_EQ(detail, u"format tag 2");
    // A data chunk that claims more than the file holds is read as far as it goes.
    QByteArray claimsMore = riff(format(1, 1, 8000, 16) + chunk("data", QByteArray("\x00\x40", 2)));
    // The sixth byte from the end is the lowest of the data chunk's size, which now claims 16
    // bytes where 2 follow. Those two are 0x4000, or 16384 / 32768 = 0.5.
    claimsMore[claimsMore.size() - 6] = '\x10';
    EXPECT_EQ(WAV::decode(claimsMore).samples, Samples{0.5f});
}

TEST(Resample, linearMixdownAndChannels)
{
    Samples ramp(48000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i % 1000) / 1000.0f;
    // At a ratio of exactly 3, output i falls on input 3 * i, so nothing is interpolated and the
    // values must be equal.
    const Samples down = Resample::linear(ramp, 48000, 16000);
    ASSERT_EQ(down.size(), 16000u);
    for (std::size_t i = 0; i < down.size(); i += 997)
        EXPECT_EQ(down[i], ramp[3 * i]);
    const Samples up = Resample::linear({0.0f, 0.3f, 0.6f}, 16000, 48000);
    // Each step is a third of an input sample. The last two positions lie past the last input and
    // repeat it instead of running on upwards.
    const Samples expected{0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.6f, 0.6f};
    ASSERT_EQ(up.size(), expected.size());
    for (std::size_t i = 0; i < up.size(); ++i)
        EXPECT_NEAR(up[i], expected[i], 1e-6) << i;
    EXPECT_EQ(up.back(), 0.6f);
    EXPECT_EQ(Resample::linear({0.5f}, 16000, 48000), Samples{0.5f});
    // Any positive rates convert, those of no recording too; a rate not above 0 leaves the samples as they are.
    EXPECT_EQ(Resample::linear({0, 4, 8}, 2, 4), (Samples{0, 2, 4, 6, 8, 8}));
    EXPECT_EQ(Resample::linear({0, 4, 8}, 1, 16000).size(), 48000u);
    for (const double rate : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(Resample::linear({0.5f, 0.25f}, rate, 16000), (Samples{0.5f, 0.25f})) << rate;
        EXPECT_EQ(Resample::linear({0.5f, 0.25f}, 16000, rate), (Samples{0.5f, 0.25f})) << rate;
    }
    // An output past the bound is refused before anything is allocated.
    EXPECT_TRUE(Resample::linear({0.5f, 0.25f}, 1, std::numeric_limits<double>::max()).empty());
    // Two samples at this ratio would need twice the bound.
    EXPECT_TRUE(Resample::linear({0.5f, 0.25f}, 1, double(Resample::largestOutput)).empty());
    // The other extreme: two samples at such a rate last far less than one sample at 1 Hz, and
    // nothing comes out.
    EXPECT_TRUE(Resample::linear({0.5f, 0.25f}, std::numeric_limits<double>::max(), 1).empty());
    EXPECT_EQ(Resample::linear(Samples(10, 0.5f), 8000, 384000).size(), 480u);

    // An incomplete last frame is dropped: (1 + 3) / 2 and (5 + 7) / 2 remain, and the 9 goes.
    // Deinterleaving drops its unpaired 5 in the same way.
    EXPECT_EQ(Resample::mixdownMono({1, 3, 5, 7, 9}, 2), (Samples{2, 6}));
    EXPECT_TRUE(Resample::mixdownMono({1}, 2).empty());
    EXPECT_EQ(Resample::deinterleave({1, 2, 3}, 1), (ChannelSamples{{1, 2, 3}}));
    EXPECT_EQ(Resample::deinterleave({1, 2, 3, 4, 5}, 2), (ChannelSamples{{1, 3}, {2, 4}}));
    // The shortest channel sets the length, so the 3 has no partner and is left out.
    EXPECT_EQ(Resample::interleave({{1, 2, 3}, {4, 5}}), (Samples{1, 4, 2, 5}));
    const PCM pcm{{1, 3, 1, 3}, 8000, 2};
    EXPECT_EQ(Resample::toMono(pcm, 8000), (Samples{2, 2}));
}
