/*
 * Runs dictated sentences through SpeechFormatter::prepare and checks both the text it returns and
 * its complete flag. The rows share one parameterized body and may carry their own switches for
 * corrections and lists. In the table, complete is true where the whole utterance became a list or
 * the testing phrase, and false where prose stays prose, even if words in it were rewritten.
 */
#include "Cleanup/Rules/SpeechFormatter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

struct Case
{
    QString input;
    QString expected;
    bool complete = false;
    // Both rules are on unless a row names other switches, so a row with just two strings expects
    // complete to be false with corrections and lists enabled.
    SpeechFormatter::Switches switches{.backtrack = true, .lists = true};
};

void PrintTo(const Case& value, std::ostream* out)
{
    *out << value.input.toStdString();
}

class FormatterPrepares : public ::testing::TestWithParam<Case>
{};

TEST_P(FormatterPrepares, formatsByRules)
{
    const PreparedDictation prepared = SpeechFormatter::prepare(GetParam().input, GetParam().switches);
    EXPECT_EQ(prepared.text, GetParam().expected);
    EXPECT_EQ(prepared.complete, GetParam().complete);
}

// With corrections off and lists on, the three-apples request comes back word for word, "sorry"
// included, instead of becoming a list.
constexpr SpeechFormatter::Switches listsOnly{.backtrack = false, .lists = true};

// In "add some apples, actually two apples to the shopping list" the correction leaves two apples,
// the number becomes 2, and a single item is written without a bullet. The comma in 1,000 does not
// split an item. Ordinals that run backwards, or a lone "first", stay prose.
INSTANTIATE_TEST_SUITE_P(Formatter, FormatterPrepares,
    ::testing::Values(Case{u"  "_s, u""_s},
        Case{u"Testing testing 1 2 3"_s, u"Testing, testing, one, two, three."_s, true},
        Case{u"test in, test in, one, two, three!"_s, u"Testing, testing, one, two, three."_s, true},
        Case{u"testing one two three"_s, u"testing one two three"_s},
        Case{u"So, yeah, let's start"_s, u"Let's start"_s}, Case{u"so, okay, yeah, send it"_s, u"Okay, send it"_s},
        Case{u"we said so yeah fine"_s, u"we said so yeah fine"_s},
        Case{u"meet Tuesday, sorry, Wednesday"_s, u"meet Wednesday"_s}, Case{u"at 3 pm, sorry, 4 pm."_s, u"at 4 pm."_s},
        Case{u"say \"Tuesday sorry Wednesday\" now"_s, u"say \"Tuesday sorry Wednesday\" now"_s},
        Case{u"my to-do list: call mum, pay rent"_s, u"• Call mum\n• Pay rent"_s, true},
        Case{u"shopping list: milk"_s, u"milk"_s, true},
        Case{u"add milk, two eggs and bread to the shopping list"_s, u"• Milk\n• 2 eggs\n• Bread"_s, true},
        Case{u"put bread on the grocery list, and jam"_s, u"• Bread\n• Jam"_s, true},
        Case{u"add milk to the shopping list. Then call Bob."_s, u"add milk to the shopping list. Then call Bob."_s},
        Case{u"add three apples, sorry, two apples to the shopping list"_s,
            u"add three apples, sorry, two apples to the shopping list"_s, false, listsOnly},
        Case{u"add some apples, actually two apples to the shopping list"_s, u"2 apples"_s, true},
        Case{u"The shopping list is on the fridge."_s, u"The shopping list is on the fridge."_s},
        Case{u"Put bread on the shopping lists"_s, u"Put bread on the shopping lists"_s},
        Case{u"Add 1,000 screws to the shopping list"_s, u"1,000 screws"_s, true},
        Case{u"first call Anna, second book the room"_s, u"1. Call Anna\n2. Book the room"_s, true},
        Case{u"second do this, first do that"_s, u"second do this, first do that"_s},
        Case{u"first, do this"_s, u"first, do this"_s},
        Case{u"write to jane dot doe at example dot com new paragraph thanks"_s,
            u"write to jane.doe@example.com\n\nThanks"_s},
        Case{u"it costs twenty five percent more"_s, u"it costs 25% more"_s}));

} // namespace
} // namespace zindle
