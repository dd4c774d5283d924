#include "Cleanup/Guards/CleanupRejection.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

struct Case
{
    QString raw;
    QString candidate;
    std::optional<QString> expected;
};

void PrintTo(const Case& value, std::ostream* out)
{
    *out << value.raw.toStdString() << " -> " << value.candidate.toStdString();
}

class Rejection : public ::testing::TestWithParam<Case>
{};

TEST_P(Rejection, refusesResultsThatChangeTheMeaning)
{
    EXPECT_EQ(CleanupPolicy::rejection(GetParam().raw, GetParam().candidate), GetParam().expected);
}

const QString accepted;

INSTANTIATE_TEST_SUITE_P(CleanupPolicy, Rejection,
    ::testing::Values(Case{u"hello there"_s, u"  \n"_s, u"The cleanup returned empty text."_s},
        Case{u"hello there"_s, u"привет"_s, u"The cleanup returned text outside the English language setting."_s},
        Case{QString(30, u'a'), QString(80, u'a'), std::nullopt},
        Case{QString(30, u'a'), QString(81, u'a'), u"The cleanup added too much text."_s},
        Case{QString(100, u'a'), QString(200, u'a'), std::nullopt},
        Case{QString(100, u'a'), QString(201, u'a'), u"The cleanup added too much text."_s},
        Case{u"the plan is ready"_s, u"Here's the edited text: the plan is ready"_s,
            u"The cleanup returned commentary instead of dictation."_s},
        Case{u"the plan is ready"_s, u"<think>hm</think> the plan is ready"_s,
            u"The cleanup returned commentary instead of dictation."_s},
        Case{u"here is the plan for today"_s, u"Here is the plan for today."_s, std::nullopt},
        Case{u"explain the plan to Dana"_s, u"The plan is to ship."_s,
            u"The cleanup may have answered a dictated request."_s},
        Case{u"explain the plan to Dana"_s, u"Explain the plan to Dana."_s, std::nullopt},
        Case{u"don't delete or share the file"_s, u"Don't delete the file; share it."_s,
            u"The cleanup may have changed a negative statement."_s},
        Case{u"don't delete or share the file"_s, u"Don't delete or share the file."_s, std::nullopt},
        Case{u"I think we should go"_s, u"We should go"_s, u"The cleanup may have removed uncertainty."_s},
        Case{u"see https://example.com/a."_s, u"See https://example.com/b."_s,
            u"The cleanup changed a link or email address."_s},
        Case{u"keep it at 5 GB"_s, u"Keep it at 5 Gb."_s, u"The cleanup changed a measurement or its unit."_s},
        Case{u"keep it at five gigs"_s, u"Keep it at 5 GB."_s, std::nullopt},
        Case{u"meet at 3:00"_s, u"Meet at 3."_s, std::nullopt},
        Case{u"twenty one people came"_s, u"21 people came."_s, std::nullopt},
        Case{u"twenty one people came"_s, u"12 people came."_s, u"The cleanup introduced a different number."_s},
        Case{u"the first step is done"_s, u"Step 1 is done."_s, std::nullopt},
        Case{u"we need 1500 screws"_s, u"We need 1,500 screws."_s, u"The cleanup introduced a different number."_s},
        Case{u"we need 15 screws"_s, u"We need screws."_s, u"The cleanup removed a number."_s},
        Case{u"ten boxes scratch that twelve boxes"_s, u"Twelve boxes."_s, std::nullopt},
        Case{u"ten boxes scratch that twelve boxes"_s, u"13 boxes."_s, u"The cleanup introduced a different number."_s},
        Case{u"please send the quarterly budget report to finance tomorrow"_s, u"Please send it tomorrow."_s,
            u"The cleanup may have removed part of the dictation."_s},
        Case{u"buy milk and bread"_s, u"• Milk\n• Bread\n• Cheese"_s,
            u"The cleanup added a list item that wasn't spoken."_s},
        Case{u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
             u"seventeen eighteen nineteen"_s,
            u"one two three four five"_s, u"The cleanup may have removed part of the dictation."_s}));

} // namespace
} // namespace zindle
