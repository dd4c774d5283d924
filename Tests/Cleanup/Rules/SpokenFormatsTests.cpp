/*
 * Checks the passes that turn spoken forms into written ones: e-mail and web addresses, line and
 * paragraph breaks, and numbers with their units. Layout and numbers are tested one pass at a
 * time, while the two address passes are chained. Rows whose output equals the input mark where a
 * pass must hold back, for example inside quotation marks.
 */
#include "Cleanup/Rules/SpokenFormats.h"
#include "Cleanup/Rules/SpokenNumbers.h"

#include "TextCase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

QString addresses(const QString& text)
{
    // E-mails go first, so that the name and the domain around "at" are joined as one address; the
    // web pass then handles domains that belong to no e-mail, as in "meet at example dot com".
    return SpokenFormats::joinWebAddresses(SpokenFormats::joinEmails(text));
}

class AddressesAreJoined : public ::testing::TestWithParam<TextCase>
{};

TEST_P(AddressesAreJoined, asWritten)
{
    EXPECT_EQ(addresses(GetParam().input), GetParam().expected);
}

// The word before "at" matters: "office" is taken as a mailbox, whereas "meet" and "look" keep
// their "at". E-mail addresses are lowercased, but a web path keeps its case, so "slash Intro"
// gives "/Intro".
INSTANTIATE_TEST_SUITE_P(SpokenFormats, AddressesAreJoined,
    ::testing::Values(TextCase{u"write to jane dot doe at example dot com"_s, u"write to jane.doe@example.com"_s},
        TextCase{u"info at acme dot co dot uk"_s, u"info@acme.co.uk"_s},
        TextCase{u"meet at example dot com"_s, u"meet at example.com"_s},
        TextCase{u"office at example dot com"_s, u"office@example.com"_s},
        TextCase{u"look at example dot com"_s, u"look at example.com"_s},
        TextCase{u"john at example dot museum"_s, u"john at example dot museum"_s},
        TextCase{u"john underscore smith at example dot com"_s, u"john_smith@example.com"_s},
        TextCase{u"John at Example dot COM"_s, u"john@example.com"_s},
        TextCase{u"the docs at example.com"_s, u"the docs@example.com"_s},
        TextCase{u"\"jane at example dot com\""_s, u"\"jane at example dot com\""_s},
        TextCase{u"see example dot com slash pricing"_s, u"see example.com/pricing"_s},
        TextCase{u"www dot example dot org"_s, u"www.example.org"_s}, TextCase{u"example.com"_s, u"example.com"_s},
        TextCase{u"example.com slash docs slash Intro"_s, u"example.com/docs/Intro"_s},
        TextCase{u"x.com"_s, u"x.com"_s}));

class LayoutCommands : public ::testing::TestWithParam<TextCase>
{};

TEST_P(LayoutCommands, becomeBreaksOnlyWhenDictated)
{
    EXPECT_EQ(SpokenFormats::layoutCommands(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SpokenFormats, LayoutCommands,
    ::testing::Values(
        TextCase{u"Dear Sam, new paragraph thanks for the notes"_s, u"Dear Sam\n\nThanks for the notes"_s},
        TextCase{u"add a new line after each item"_s, u"add a new line after each item"_s},
        TextCase{u"new line"_s, u"new line"_s}, TextCase{u"new line first"_s, u"new line first"_s},
        TextCase{u"first line, new line, second line"_s, u"first line\nSecond line"_s},
        TextCase{u"Start a new paragraph here"_s, u"Start a new paragraph here"_s},
        TextCase{u"one new line 2 items"_s, u"one new line 2 items"_s},
        TextCase{u"done new line Zed"_s, u"done\nZed"_s},
        TextCase{u"say \"new line\" now"_s, u"say \"new line\" now"_s}));

class NumbersAreWritten : public ::testing::TestWithParam<TextCase>
{};

TEST_P(NumbersAreWritten, withTheirUnits)
{
    EXPECT_EQ(SpokenNumbers::format(GetParam().input), GetParam().expected);
}

// "one point one two three four five six seven" stops after six decimals and leaves "seven" as a
// word. Lowercase mb and gb become MB and GB, but Mb and Gb stay, because they can mean bits.
// "five pounds" gets no currency sign, as it can also be a weight. Amounts with "hundred" stay in
// words, and so does "point five", which has no whole part.
INSTANTIATE_TEST_SUITE_P(SpokenNumbers, NumbersAreWritten,
    ::testing::Values(TextCase{u"twenty five percent"_s, u"25%"_s}, TextCase{u"twenty-five per cent"_s, u"25%"_s},
        TextCase{u"Ten Minutes"_s, u"10 minutes"_s}, TextCase{u"five dollars"_s, u"$5"_s},
        TextCase{u"five pounds"_s, u"5 pounds"_s}, TextCase{u"three point five gigs"_s, u"3.5 GB"_s},
        TextCase{u"2.5 gigs"_s, u"2.5 GB"_s}, TextCase{u"10mb"_s, u"10 MB"_s}, TextCase{u"10 Mb"_s, u"10 Mb"_s},
        TextCase{u"100 Gb"_s, u"100 Gb"_s}, TextCase{u"100 GB"_s, u"100 GB"_s}, TextCase{u"100 gb"_s, u"100 GB"_s},
        TextCase{u"two hundred fifty dollars"_s, u"two hundred fifty dollars"_s},
        TextCase{u"one hundred and five percent"_s, u"one hundred and five percent"_s},
        TextCase{u"pi is three point one four one five nine"_s, u"pi is 3.14159"_s},
        TextCase{u"one point one two three four five six seven"_s, u"1.123456 seven"_s},
        TextCase{u"one second"_s, u"1 second"_s}, TextCase{u"nineteen minutes"_s, u"19 minutes"_s},
        TextCase{u"\"ten minutes\""_s, u"\"ten minutes\""_s}, TextCase{u"version one point two"_s, u"version 1.2"_s},
        TextCase{u"point five"_s, u"point five"_s}, TextCase{u"1,500 dollars"_s, u"1,500 dollars"_s},
        TextCase{u"$5 dollars"_s, u"$5 dollars"_s}, TextCase{u"twenty second of May"_s, u"20 second of May"_s}));

} // namespace
} // namespace zindle
