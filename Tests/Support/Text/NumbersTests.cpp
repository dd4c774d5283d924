/*
 * Checks that numbers are written and read the same way on any user's system, with a dot and plain
 * ASCII digits. Formatting is tested for fixed decimals and for the shortest text that reads back
 * unchanged; parsing gives an empty optional for text that is not a number in its entirety or is
 * out of range. Halves round away from zero, judged by the value the double really holds and not
 * by the decimal written in the source.
 */
#include "Support/Text/Numbers.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

using namespace zindle;

namespace {

TEST(Numbers, FixedRoundsHalfAwayFromZeroWithADot)
{
    // A null locale only asks for the current one. The answer is copied at once, since the next
    // setlocale call may overwrite the string it points to.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = before ? before : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    // German writes a decimal comma. The C library and Qt keep separate settings, so both are
    // changed to show that neither leaks into the output.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // 0.125 is an exact half at two decimals and gives 0.13, where rounding to even would give
    // 0.12. The sign survives rounding to zero, as in "-0.0".
    const struct
    {
        double value;
        int decimals;
        const char* expected;
    } cases[] = {{2.5, 0, "3"}, {-2.5, 0, "-3"}, {0.125, 2, "0.13"}, {0.375, 2, "0.38"}, {1.25, 1, "1.3"},
        {1.35, 1, "1.4"}, {1.005, 2, "1.00"}, // 1.005 is really 1.00499999999999989...
        {12345.678, 1, "12345.7"}, {0.0, 1, "0.0"}, {3.0, 3, "3.000"}, {1e21, 0, "1000000000000000000000"},
        {0.05, 1, "0.1"}, // 0.05 is really 0.05000000000000000277
        {9007199254740993.0, 1, "9007199254740992.0"}, {-0.04, 1, "-0.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(formatFixed(c.value, c.decimals), QString::fromLatin1(c.expected)) << c.value;
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(Numbers, ShortestReadsBackTheSameDouble)
{
    EXPECT_EQ(formatShortest(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(formatShortest(2.0), QStringLiteral("2"));
    EXPECT_EQ(formatShortest(1e21), QStringLiteral("1e+21"));
    EXPECT_EQ(formatShortest(-1.5), QStringLiteral("-1.5"));
    // Compared exactly: 0.1 + 0.2 needs 17 digits to come back, and the smallest subnormal must
    // not be turned away as out of range.
    for (const double value : {0.1 + 0.2, 1.0 / 3.0, 6.02214076e23, std::numeric_limits<double>::denorm_min()})
        EXPECT_EQ(parseDecimal(formatShortest(value)), value);
}

TEST(Numbers, IntegersTakeOneSignAndDigitsOnly)
{
    // The lowest value has no positive counterpart in 64 bits, so it cannot be read as a positive
    // number and then negated. Arabic-Indic digits are refused although Unicode calls them digits.
    const struct
    {
        const char16_t* text;
        std::optional<qint64> expected;
    } cases[] = {{u"42", 42}, {u"+42", 42}, {u"-42", -42}, {u"007", 7}, {u"9223372036854775807", INT64_MAX},
        {u"-9223372036854775808", INT64_MIN}, {u"9223372036854775808", std::nullopt}, {u"", std::nullopt},
        {u"+", std::nullopt}, {u"-", std::nullopt}, {u"+-1", std::nullopt}, {u"++1", std::nullopt},
        {u" 1", std::nullopt}, {u"1 ", std::nullopt}, {u"1.0", std::nullopt}, {u"1e3", std::nullopt},
        {u"1,000", std::nullopt}, {u"\u0661\u0662", std::nullopt}, {u"0x10", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parseInteger(QString::fromUtf16(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
}

TEST(Numbers, DecimalsTakeAFractionAndExponentButNoSpecialValues)
{
    // A number too large for a double, such as 1e400, gives no value rather than infinity.
    const struct
    {
        const char16_t* text;
        std::optional<double> expected;
    } cases[] = {{u"1.5", 1.5}, {u"+1.5", 1.5}, {u"-0.25", -0.25}, {u"1e3", 1000.0}, {u"2.5E-1", 0.25},
        {u"1e+2", 100.0}, {u".5", 0.5}, {u"7", 7.0}, {u"1e400", std::nullopt}, {u"nan", std::nullopt},
        {u"inf", std::nullopt}, {u"-infinity", std::nullopt}, {u"1,5", std::nullopt}, {u"", std::nullopt},
        {u"1.5 ", std::nullopt}, {u"0x1p3", std::nullopt}, {u"+-1", std::nullopt}, {u"e5", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parseDecimal(QString::fromUtf16(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
}

TEST(Numbers, RoundingGoesHalfAwayFromZero)
{
    EXPECT_EQ(roundHalfAwayFromZero(2.5), 3);
    EXPECT_EQ(roundHalfAwayFromZero(-2.5), -3);
    // The largest double below one half: adding 0.5 and rounding down would give 1, because the
    // sum itself rounds up to 1.0.
    EXPECT_EQ(roundHalfAwayFromZero(0.49999999999999994), 0);
    EXPECT_EQ(roundHalfAwayFromZero(-0.4), 0);
    // A double still holds this half exactly, and the result is beyond 32 bits.
    EXPECT_EQ(roundHalfAwayFromZero(1e15 + 0.5), 1000000000000001);
}

} // namespace
