#include "Cleanup/Rules/SpokenFormats.h"
#include "Cleanup/Rules/SpokenNumbers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

struct Case
{
    QString input;
    QString expected;
};

void PrintTo(const Case& value, std::ostream* out)
{
    *out << value.input.toStdString();
}

QString addresses(const QString& text)
{
    return SpokenFormats::joinWebAddresses(SpokenFormats::joinEmails(text));
}

class AddressesAreJoined : public ::testing::TestWithParam<Case>
{};

TEST_P(AddressesAreJoined, asWritten)
{
    EXPECT_EQ(addresses(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SpokenFormats, AddressesAreJoined,
    ::testing::Values(Case{u"write to jane dot doe at example dot com"_s, u"write to jane.doe@example.com"_s},
        Case{u"info at acme dot co dot uk"_s, u"info@acme.co.uk"_s},
        Case{u"meet at example dot com"_s, u"meet at example.com"_s},
        Case{u"office at example dot com"_s, u"office@example.com"_s},
        Case{u"look at example dot com"_s, u"look at example.com"_s},
        Case{u"john at example dot museum"_s, u"john at example dot museum"_s},
        Case{u"john underscore smith at example dot com"_s, u"john_smith@example.com"_s},
        Case{u"John at Example dot COM"_s, u"john@example.com"_s},
        Case{u"the docs at example.com"_s, u"the docs@example.com"_s},
        Case{u"\"jane at example dot com\""_s, u"\"jane at example dot com\""_s},
        Case{u"see example dot com slash pricing"_s, u"see example.com/pricing"_s},
        Case{u"www dot example dot org"_s, u"www.example.org"_s}, Case{u"example.com"_s, u"example.com"_s},
        Case{u"example.com slash docs slash Intro"_s, u"example.com/docs/Intro"_s}, Case{u"x.com"_s, u"x.com"_s}));

class LayoutCommands : public ::testing::TestWithParam<Case>
{};

TEST_P(LayoutCommands, becomeBreaksOnlyWhenDictated)
{
    EXPECT_EQ(SpokenFormats::layoutCommands(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SpokenFormats, LayoutCommands,
    ::testing::Values(Case{u"Dear Sam, new paragraph thanks for the notes"_s, u"Dear Sam\n\nThanks for the notes"_s},
        Case{u"add a new line after each item"_s, u"add a new line after each item"_s},
        Case{u"new line"_s, u"new line"_s}, Case{u"new line first"_s, u"new line first"_s},
        Case{u"first line, new line, second line"_s, u"first line\nSecond line"_s},
        Case{u"Start a new paragraph here"_s, u"Start a new paragraph here"_s},
        Case{u"one new line 2 items"_s, u"one new line 2 items"_s}, Case{u"done new line Zed"_s, u"done\nZed"_s},
        Case{u"say \"new line\" now"_s, u"say \"new line\" now"_s}));

class NumbersAreWritten : public ::testing::TestWithParam<Case>
{};

TEST_P(NumbersAreWritten, withTheirUnits)
{
    EXPECT_EQ(SpokenNumbers::format(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SpokenNumbers, NumbersAreWritten,
    ::testing::Values(Case{u"twenty five percent"_s, u"25%"_s}, Case{u"twenty-five per cent"_s, u"25%"_s},
        Case{u"Ten Minutes"_s, u"10 minutes"_s}, Case{u"five dollars"_s, u"$5"_s},
        Case{u"five pounds"_s, u"5 pounds"_s}, Case{u"three point five gigs"_s, u"3.5 GB"_s},
        Case{u"2.5 gigs"_s, u"2.5 GB"_s}, Case{u"10mb"_s, u"10 MB"_s}, Case{u"10 Mb"_s, u"10 Mb"_s},
        Case{u"100 Gb"_s, u"100 Gb"_s}, Case{u"100 GB"_s, u"100 GB"_s}, Case{u"100 gb"_s, u"100 GB"_s},
        Case{u"two hundred fifty dollars"_s, u"two hundred fifty dollars"_s},
        Case{u"one hundred and five percent"_s, u"one hundred and five percent"_s},
        Case{u"pi is three point one four one five nine"_s, u"pi is 3.14159"_s},
        Case{u"one point one two three four five six seven"_s, u"1.123456 seven"_s},
        Case{u"one second"_s, u"1 second"_s}, Case{u"nineteen minutes"_s, u"19 minutes"_s},
        Case{u"\"ten minutes\""_s, u"\"ten minutes\""_s}, Case{u"version one point two"_s, u"version 1.2"_s},
        Case{u"point five"_s, u"point five"_s}, Case{u"1,500 dollars"_s, u"1,500 dollars"_s},
        Case{u"$5 dollars"_s, u"$5 dollars"_s}, Case{u"twenty second of May"_s, u"20 second of May"_s}));

} // namespace
} // namespace zindle
