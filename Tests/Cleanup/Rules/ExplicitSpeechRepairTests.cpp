#include "Cleanup/Rules/ExplicitSpeechRepair.h"

#include "TextCase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

class CorrectionsAreResolved : public ::testing::TestWithParam<TextCase>
{};

TEST_P(CorrectionsAreResolved, keepingTheCorrectedValue)
{
    EXPECT_EQ(ExplicitSpeechRepair::resolve(SpokenTimeRepair::resolve(GetParam().input)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(SpeechRepair, CorrectionsAreResolved,
    ::testing::Values(TextCase{u"Let's meet at 3 pm, sorry, 4 PM."_s, u"Let's meet at 4 pm."_s},
        TextCase{u"meet at 3 pm, sorry, 4 pm tomorrow"_s, u"meet at 3 pm, sorry, 4 pm tomorrow"_s},
        TextCase{u"\"at 3 pm, sorry, 4 pm\""_s, u"\"at 3 pm, sorry, 4 pm\""_s},
        TextCase{u"on Tuesday, no actually Wednesday"_s, u"on Wednesday"_s},
        TextCase{u"at o'clock, sorry, at five"_s, u"at five"_s},
        TextCase{u"see you at 3, wait, no, at 4."_s, u"see you at 4."_s},
        TextCase{u"at 3, no actually at 4"_s, u"at 4"_s}, TextCase{u"at 3, no actually 4"_s, u"at 4"_s},
        TextCase{u"Friday, I mean, on Saturday"_s, u"Saturday"_s},
        TextCase{u"two coffees, make that three coffees"_s, u"three coffees"_s},
        TextCase{u"two coffees, make that three teas"_s, u"two coffees, make that three teas"_s},
        TextCase{u"five pm, sorry, six pm"_s, u"six pm"_s},
        TextCase{u"three tickets, sorry, four tickets and Monday, sorry, Friday"_s, u"four tickets and Friday"_s},
        TextCase{u"Monday. Sorry, Tuesday"_s, u"Tuesday"_s}));

} // namespace
} // namespace zindle
