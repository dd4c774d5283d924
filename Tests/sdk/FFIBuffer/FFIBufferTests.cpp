/*
 * Pins the byte layout that FFIWriter produces and FFIReader consumes: big-endian numbers, and
 * texts and arrays behind a four-byte length or count. The writer tests compare against literal
 * bytes, while the round-trip test feeds one class into the other, so a mistake shared by both
 * still shows in the literal ones. The remaining tests give the reader short, oversized or null
 * input, which has to yield empty values instead of an error.
 */
#include "FFIBuffer/FFIReader.h"
#include "FFIBuffer/FFIWriter.h"

#include <gtest/gtest.h>

#include <memory>

namespace kvt {
namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (const int value : values)
        result.append(char(value));
    return result;
}

TEST(FFIWriter, WritesBigEndianNumbersAndLengthPrefixedTexts)
{
    FFIWriter writer;
    writer.u32(1);
    writer.u32(-1);
    writer.u64(1);
    writer.f32(1.0f);
    writer.string(QStringLiteral("\u00e9"));
    writer.string(QString());
    // The prefix counts UTF-8 bytes, not characters: the single letter é gives length 2 and then
    // C3 A9. A null QString is written as length 0 with nothing after it.
    EXPECT_EQ(writer.bytes(),
        bytes({0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 1, 0x3F, 0x80, 0, 0, 0, 0, 0, 2, 0xC3, 0xA9, 0,
            0, 0, 0}));
}

TEST(FFIWriter, EmitsBuffersOfTheCAllocator)
{
    // Holding the pointer with ffiFree as its deleter releases the buffer even when an expectation
    // fails. The raw pointer carries no size, so the 7 read below is four prefix bytes plus the
    // three of "ABC".
    const std::unique_ptr<std::uint8_t, decltype(&ffiFree)> emitted(ffiEmit("ABC"), ffiFree);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(emitted.get()), 7), bytes({0, 0, 0, 3, 0x41, 0x42, 0x43}));
    const std::unique_ptr<char, decltype(&ffiFree)> text(ffiCString(QStringLiteral("AB")), ffiFree);
    EXPECT_EQ(QByteArray(text.get(), 3), bytes({0x41, 0x42, 0}));
    ffiFree(nullptr);
}

TEST(FFIReader, ReadsBackWhatTheWriterWrote)
{
    FFIWriter writer;
    // Larger than the signed 32-bit maximum of 2147483647, so a reader that sign-extends would
    // return a negative number here.
    writer.u32(4'000'000'000);
    writer.u64(0x0102030405060708u);
    writer.f64(-2.5);
    const float values[] = {1.5f, -0.25f};
    writer.f32Array(values);
    writer.string(QStringLiteral("h\u00e9"));
    // The bytes carry no type tags, so the reads must follow the order of the writes exactly.
    FFIReader reader(writer.bytes());
    EXPECT_EQ(reader.u32(), 4'000'000'000);
    EXPECT_EQ(reader.u64(), 0x0102030405060708u);
    EXPECT_EQ(reader.f64(), -2.5);
    EXPECT_EQ(reader.f32Array(), (std::vector<float>{1.5f, -0.25f}));
    EXPECT_EQ(reader.string(), QStringLiteral("h\u00e9"));
    EXPECT_TRUE(reader.isAtEnd());
}

TEST(FFIReader, LengthPrefixedBuffersKeepAtMostTheirPayload)
{
    // A prefix of 5 with two bytes behind it keeps those 2; a prefix of 1 drops the surplus byte;
    // three bytes are too few for a prefix and leave nothing.
    EXPECT_EQ(FFIReader::lengthPrefixed(bytes({0, 0, 0, 5, 0x41, 0x42})).remaining(), 2);
    FFIReader one = FFIReader::lengthPrefixed(bytes({0, 0, 0, 1, 0x41, 0x42}));
    EXPECT_EQ(one.remaining(), 1);
    EXPECT_TRUE(FFIReader::lengthPrefixed(bytes({0, 0, 0})).isEmpty());
}

TEST(FFIReader, ShortInputGivesEmptyValuesAndEndsTheReader)
{
    FFIReader shortNumber(bytes({0, 0, 0}));
    EXPECT_EQ(shortNumber.u32(), 0);
    EXPECT_TRUE(shortNumber.isAtEnd());

    // The text promises three bytes and has two. The partial "AB" is not returned, and the reader
    // jumps to its end, so the later u64 gives 0.
    FFIReader shortText(bytes({0, 0, 0, 3, 0x41, 0x42}));
    EXPECT_EQ(shortText.string(), QString());
    EXPECT_TRUE(shortText.isAtEnd());
    EXPECT_EQ(shortText.u64(), 0u);

    // The count says two entries but the bytes stop after "A". The whole list is dropped,
    // including the entry that was complete.
    FFIReader tooFewLengths(bytes({0, 0, 0, 2, 0, 0, 0, 1, 0x41}));
    EXPECT_TRUE(tooFewLengths.strings().isEmpty());

    // A zero length as the very last four bytes is a valid empty entry and must not be mistaken
    // for truncation.
    FFIReader lastEntryEmpty(bytes({0, 0, 0, 2, 0, 0, 0, 1, 0x41, 0, 0, 0, 0}));
    EXPECT_EQ(lastEntryEmpty.strings(), (QStringList{QStringLiteral("A"), QString()}));

    // A count of 4294967295 with no data behind it: sizing a float vector from it would ask for
    // about 16 GiB.
    FFIReader hugeCount(bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(hugeCount.f32Array().empty());
    FFIReader hugeStrings(bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(hugeStrings.strings().isEmpty());
}

TEST(FFIReader, RepairsInvalidUtf8AndAcceptsNullPointers)
{
    // The byte FF cannot occur in UTF-8; it becomes U+FFFD while the valid "A" before it is kept.
    FFIReader reader(bytes({0, 0, 0, 2, 0x41, 0xFF}));
    EXPECT_EQ(reader.string(), QStringLiteral("A\uFFFD"));

    const FFIReader fromNull(nullptr, 4);
    EXPECT_TRUE(fromNull.isEmpty());
    EXPECT_TRUE(fromNull.isAtEnd());
    const char data[] = "abc";
    EXPECT_TRUE(FFIReader(data, 0).isEmpty());
    EXPECT_TRUE(FFIReader(data, -1).isEmpty());
    EXPECT_EQ(FFIReader(data, 3).remaining(), 3);
}

} // namespace
} // namespace kvt
