/*
 * Checks two entry points of SpeechSanitizer: clean, which strips captions and hesitation sounds
 * from dictated text, and cleanedOutput, which also takes the source text and uses it to decide
 * whether a bracketed aside goes. The first is driven by a table, the second by a few outputs
 * judged against one source sentence. Many rows expect no change, since the same letters can be a
 * unit, an address, a quotation or part of a word.
 */
#include "Cleanup/Rules/SpeechSanitizer.h"

#include "TextCase.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

class SanitizerCleans : public ::testing::TestWithParam<TextCase>
{};

TEST_P(SanitizerCleans, removesCaptionsAndFillersOnly)
{
    EXPECT_EQ(SpeechSanitizer::clean(GetParam().input), GetParam().expected) << GetParam().input.toStdString();
}

// Removal also repairs the spacing around the gap: "Yes , (coughs) fine ." becomes "Yes, fine."
// The minus in "-5" and the dot in ".env" or ".5" belong to the word after them and must survive
// when the "Um," in front goes.
INSTANTIATE_TEST_SUITE_P(Sanitizer, SanitizerCleans,
    ::testing::Values(TextCase{u"   "_s, u""_s}, TextCase{u"um"_s, u""_s}, TextCase{u"(coughs)"_s, u""_s},
        TextCase{u"[inaudible]"_s, u""_s}, TextCase{u"*sighs*"_s, u""_s},
        TextCase{u"Hello um, world"_s, u"Hello world"_s}, TextCase{u"Well... uh— let's go"_s, u"Well... let's go"_s},
        TextCase{u"Cut it to 5 mm"_s, u"Cut it to 5 mm"_s},
        TextCase{u"it takes 2 ah batteries"_s, u"it takes 2 ah batteries"_s},
        TextCase{u"the word um is a filler"_s, u"the word um is a filler"_s},
        TextCase{u"write jo@um dot com"_s, u"write jo@um dot com"_s},
        TextCase{u"so visit www.example.org/um now"_s, u"so visit www.example.org/um now"_s},
        TextCase{u"see https://example.com/um"_s, u"see https://example.com/um"_s},
        TextCase{u"she said \"um, no\" twice"_s, u"she said \"um, no\" twice"_s},
        TextCase{u"umbrella and hummus"_s, u"umbrella and hummus"_s}, TextCase{u"[laughter] Right"_s, u"Right"_s},
        TextCase{u"(loud airplane engine noise) ok"_s, u"ok"_s},
        TextCase{u"(laughing at this)"_s, u"(laughing at this)"_s},
        TextCase{u"Yes , (coughs) fine ."_s, u"Yes, fine."_s}, TextCase{u"(coughs), so"_s, u"so"_s},
        // Capitals among lower-case words are an abbreviation or a date field, not a hesitation.
        TextCase{u"taken to the ER last night"_s, u"taken to the ER last night"_s},
        TextCase{u"use YYYY-MM-DD here"_s, u"use YYYY-MM-DD here"_s}, TextCase{u"UM, HELLO"_s, u"HELLO"_s},
        TextCase{u"five mm wide"_s, u"five mm wide"_s}, TextCase{u"Um, -5 degrees"_s, u"-5 degrees"_s},
        TextCase{u"Um, open the .env file"_s, u"open the .env file"_s}, TextCase{u"Um, .5 more"_s, u".5 more"_s},
        TextCase{u"err, fine"_s, u"fine"_s}));

TEST(SanitizerOutput, dropsAnAsideCopiedFromTheSource)
{
    const QString source = u"so we left and then we went to the shop"_s;
    // The aside repeats "and then we went to the" from the source, so it is dropped.
    EXPECT_EQ(SpeechSanitizer::cleanedOutput(u"We left. (and then we went to the -)"_s, source), u"We left."_s);
    // "went to" is in the source as well, but two words are too short a match to drop the aside.
    EXPECT_EQ(SpeechSanitizer::cleanedOutput(u"We left. (went to -)"_s, source), u"We left. (went to -)"_s);
    // The same aside is kept once the source has a parenthesis of its own.
    EXPECT_EQ(SpeechSanitizer::cleanedOutput(u"We left. (and then we went to the -)"_s, source + u" (really)"_s),
        u"We left. (and then we went to the -)"_s);
    // One changed word, "flew" for "went", is enough to break the match.
    EXPECT_EQ(SpeechSanitizer::cleanedOutput(u"We left. (and then we flew to the -)"_s, source),
        u"We left. (and then we flew to the -)"_s);
}

} // namespace
} // namespace zindle
