#include "Cleanup/Rules/SpeechSanitizer.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

struct Case
{
    QString input;
    QString expected;
};

class SanitizerCleans : public ::testing::TestWithParam<Case>
{};

TEST_P(SanitizerCleans, removesCaptionsAndFillersOnly)
{
    EXPECT_EQ(SpeechSanitizer::clean(GetParam().input), GetParam().expected) << GetParam().input.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sanitizer, SanitizerCleans,
    ::testing::Values(Case{u"   "_s, u""_s}, Case{u"um"_s, u""_s}, Case{u"(coughs)"_s, u""_s},
        Case{u"[inaudible]"_s, u""_s}, Case{u"*sighs*"_s, u""_s}, Case{u"Hello um, world"_s, u"Hello world"_s},
        Case{u"Well... uh— let's go"_s, u"Well... let's go"_s}, Case{u"Cut it to 5 mm"_s, u"Cut it to 5 mm"_s},
        Case{u"it takes 2 ah batteries"_s, u"it takes 2 ah batteries"_s},
        Case{u"the word um is a filler"_s, u"the word um is a filler"_s},
        Case{u"write jo@um dot com"_s, u"write jo@um dot com"_s},
        Case{u"so visit www.example.org/um now"_s, u"so visit www.example.org/um now"_s},
        Case{u"see https://example.com/um"_s, u"see https://example.com/um"_s},
        Case{u"she said \"um, no\" twice"_s, u"she said \"um, no\" twice"_s},
        Case{u"umbrella and hummus"_s, u"umbrella and hummus"_s}, Case{u"[laughter] Right"_s, u"Right"_s},
        Case{u"(loud airplane engine noise) ok"_s, u"ok"_s}, Case{u"(laughing at this)"_s, u"(laughing at this)"_s},
        Case{u"Yes , (coughs) fine ."_s, u"Yes, fine."_s}, Case{u"(coughs), so"_s, u"so"_s},
        // Capitals among lower-case words are an abbreviation or a date field, not a hesitation.
        Case{u"taken to the ER last night"_s, u"taken to the ER last night"_s},
        Case{u"use YYYY-MM-DD here"_s, u"use YYYY-MM-DD here"_s}, Case{u"UM, HELLO"_s, u"HELLO"_s},
        Case{u"five mm wide"_s, u"five mm wide"_s}, Case{u"Um, -5 degrees"_s, u"-5 degrees"_s},
        Case{u"Um, open the .env file"_s, u"open the .env file"_s}, Case{u"Um, .5 more"_s, u".5 more"_s},
        Case{u"err, fine"_s, u"fine"_s}));

TEST(SanitizerOutput, dropsAnAsideCopiedFromTheSource)
{
    const QString source = u"so we left and then we went to the shop"_s;
    EXPECT_EQ(SpeechSanitizer::cleanedOutput(u"We left. (and then we went to the -)"_s, source), u"We left."_s);
    EXPECT_EQ(SpeechSanitizer::cleanedOutput(u"We left. (went to -)"_s, source), u"We left. (went to -)"_s);
    EXPECT_EQ(SpeechSanitizer::cleanedOutput(u"We left. (and then we went to the -)"_s, source + u" (really)"_s),
        u"We left. (and then we went to the -)"_s);
    EXPECT_EQ(SpeechSanitizer::cleanedOutput(u"We left. (and then we flew to the -)"_s, source),
        u"We left. (and then we flew to the -)"_s);
}

} // namespace
} // namespace zindle
