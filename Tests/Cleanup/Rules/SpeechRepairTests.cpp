/*
 * Checks that a spoken correction such as "3 pm, sorry, 4 pm" is reduced to the value the speaker
 * settled on. The input passes through two resolvers in turn, and text that is quoted or not
 * clearly a correction must come out unchanged.
 */
#include "Cleanup/Rules/ExplicitSpeechRepair.h"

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

class CorrectionsAreResolved : public ::testing::TestWithParam<Case>
{};

TEST_P(CorrectionsAreResolved, keepingTheCorrectedValue)
{
    // The time repair runs first, so the explicit repair works on its result and not on the raw
    // input.
    EXPECT_EQ(ExplicitSpeechRepair::resolve(SpokenTimeRepair::resolve(GetParam().input)), GetParam().expected);
}

// "at 3, no actually 4" keeps the preposition and gives "at 4", while "two coffees, make that
// three teas" is left alone because the nouns differ.
INSTANTIATE_TEST_SUITE_P(SpeechRepair, CorrectionsAreResolved,
    ::testing::Values(Case{u"Let's meet at 3 pm, sorry, 4 PM."_s, u"Let's meet at 4 pm."_s},
        Case{u"meet at 3 pm, sorry, 4 pm tomorrow"_s, u"meet at 3 pm, sorry, 4 pm tomorrow"_s},
        Case{u"\"at 3 pm, sorry, 4 pm\""_s, u"\"at 3 pm, sorry, 4 pm\""_s},
        Case{u"on Tuesday, no actually Wednesday"_s, u"on Wednesday"_s},
        Case{u"at o'clock, sorry, at five"_s, u"at five"_s},
        Case{u"see you at 3, wait, no, at 4."_s, u"see you at 4."_s}, Case{u"at 3, no actually at 4"_s, u"at 4"_s},
        Case{u"at 3, no actually 4"_s, u"at 4"_s}, Case{u"Friday, I mean, on Saturday"_s, u"Saturday"_s},
        Case{u"two coffees, make that three coffees"_s, u"three coffees"_s},
        Case{u"two coffees, make that three teas"_s, u"two coffees, make that three teas"_s},
        Case{u"five pm, sorry, six pm"_s, u"six pm"_s},
        Case{u"three tickets, sorry, four tickets and Monday, sorry, Friday"_s, u"four tickets and Friday"_s},
        Case{u"Monday. Sorry, Tuesday"_s, u"Tuesday"_s}));

} // namespace
} // namespace zindle
