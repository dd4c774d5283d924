/*
 * Pins down what the text helpers take for a character and how they cut, change case, trim,
 * compare and search. Three measures are in play: characters as a reader sees them, positions in
 * UTF-16 units, and lengths in UTF-8 bytes. A table checks the counts; the remaining tests build
 * on the same idea of a character, so that no cut or match separates a letter from its accent.
 * Expected results do not depend on the user's locale.
 */
#include "Support/Text/Characters.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <unicode/locid.h>

using namespace zindle;

namespace {

struct GraphemeCase
{
    // Ends up in the test's name, where GoogleTest takes only letters, digits and underscores, and
    // must be unique.
    const char* name;
    const char16_t* text;
    qsizetype characters;
    qsizetype utf8Bytes;
};

class Graphemes : public ::testing::TestWithParam<GraphemeCase>
{};

TEST_P(Graphemes, CountAsPeopleSeeThem)
{
    const GraphemeCase& c = GetParam();
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(characterCount(text), c.characters);
    // Both ends count as boundaries, so n characters have n + 1 of them, and the empty text has
    // the single boundary 0.
    EXPECT_EQ(characterBoundaries(text).size(), size_t(c.characters) + 1);
    EXPECT_EQ(characterBoundaries(text).back(), text.size());
    EXPECT_EQ(utf8Length(text), c.utf8Bytes);
    EXPECT_EQ(utf8Length(text), text.toUtf8().size());
}

// The byte counts can be worked out: "zwjFamily" is three emoji of 4 bytes, two joiners of 3 and
// "!", so 12 + 6 + 1 = 19, yet two characters. "flags" is four 4-byte symbols that pair into two
// flags. A lone surrogate counts as one character and one byte. Its literal is in two parts
// because "b" is a hex digit and would otherwise be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(Cases, Graphemes,
    ::testing::Values(GraphemeCase{"empty", u"", 0, 0}, GraphemeCase{"ascii", u"plain text", 10, 10},
        GraphemeCase{"crlf", u"a\r\nb", 3, 4}, GraphemeCase{"latin1", u"café", 4, 5},
        GraphemeCase{"combiningAccent", u"cafe\u0301", 4, 6}, GraphemeCase{"twoAccents", u"e\u0301\u0323x", 2, 6},
        GraphemeCase{"flags", u"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 2, 16},
        GraphemeCase{"zwjFamily", u"\U0001F468\u200D\U0001F469\u200D\U0001F467!", 2, 19},
        GraphemeCase{"skinTone", u"\U0001F44B\U0001F3FD", 1, 8},
        GraphemeCase{"hangulJamo", u"\u1100\u1161\u11A8", 1, 9},
        GraphemeCase{"loneSurrogate",
            u"a\xD800"
            "b",
            3, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Characters, CutsNeverSplitACharacter)
{
    // Eight characters: accented e, t, é, space, family, space, o, k. Five from the left therefore
    // end with the family, and four from the right begin with it.
    const QString text = QStringLiteral("e\u0301t\u00E9 \U0001F468\u200D\U0001F469\u200D\U0001F467 ok");
    EXPECT_EQ(leftCharacters(text, 2), QStringLiteral("e\u0301t"));
    EXPECT_EQ(leftCharacters(text, 5), QStringLiteral("e\u0301t\u00E9 \U0001F468\u200D\U0001F469\u200D\U0001F467"));
    // Asking for more characters than there are gives the whole text.
    EXPECT_EQ(leftCharacters(text, 100), text);
    EXPECT_EQ(leftCharacters(text, 0), QString());
    EXPECT_EQ(rightCharacters(text, 4), QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 ok"));
    EXPECT_EQ(rightCharacters(text, 100), text);
    // Positions are in UTF-16 units: the e and its accent fill 0 to 2, the x 2 to 3.
    EXPECT_EQ(characterBoundaries(u"e\u0301x"), (std::vector<qsizetype>{0, 2, 3}));

    // The family takes 18 bytes: with 20 allowed it fits, with 19 after "ab" it does not, nor does half of it.
    const QString family = QStringLiteral("ab\U0001F468\u200D\U0001F469\u200D\U0001F467");
    EXPECT_EQ(leftUtf8Bytes(family, 20), family);
    EXPECT_EQ(leftUtf8Bytes(family, 19), QStringLiteral("ab"));
    // The "e" alone would fit into two bytes, but with its accent the character takes three, so
    // nothing is kept.
    EXPECT_EQ(leftUtf8Bytes(u"e\u0301", 2), QString());
    EXPECT_EQ(leftUtf8Bytes(u"abc", 0), QString());
}

TEST(Characters, CaseIgnoresTheUsersLocale)
{
    // Turkish pairs "i" with a dotted capital and "I" with a dotless small letter, which would
    // spoil the results below. ICU and Qt each have a default locale of their own, so both are
    // switched. These defaults hold for the whole process and are set again at the end for the
    // sake of later tests.
    const icu::Locale before = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    EXPECT_EQ(uppercased(u"istanbul"), QStringLiteral("ISTANBUL"));
    EXPECT_EQ(lowercased(u"ISPARTA"), QStringLiteral("isparta"));
    // The dotted capital still lowers to "i" and a combining dot, as everywhere but in Turkish.
    EXPECT_EQ(lowercased(u"\u0130"), QStringLiteral("i\u0307"));
    // The last sigma takes its final form, so lowercasing has to look at a letter's place in the
    // word.
    EXPECT_EQ(lowercased(u"ΣΟΦΟΣ"), QStringLiteral("σοφος"));
    EXPECT_EQ(withCapitalFirst(u"istanbul is big"), QStringLiteral("Istanbul is big"));
    EXPECT_EQ(withCapitalFirst(u"e\u0301t\u00E9"), QStringLiteral("E\u0301t\u00E9"));
    // One letter may become two, and both are capitals: "SS", not "Ss".
    EXPECT_EQ(withCapitalFirst(u"ßx"), QStringLiteral("SSx"));
    EXPECT_EQ(withCapitalFirst(u""), QString());
    QLocale::setDefault(QLocale::c());
    icu::Locale::setDefault(before, status);
}

TEST(Characters, TrimsUnicodeWhiteSpaceOnly)
{
    // White space inside the text, the no-break space included, must survive the trimming.
    const QString inner = QStringLiteral("a \u00A0b");
    for (const QString& padding :
        {QStringLiteral(" \t\n\r"), QStringLiteral("\u00A0\u2003\u3000"), QStringLiteral("\u2028\u2029\u0085")}) {
        EXPECT_EQ(trimmed(padding + inner + padding), inner);
        EXPECT_TRUE(isBlank(padding));
    }
    // Zero-width characters are not white space: a lone one is content to keep.
    EXPECT_EQ(trimmed(u"\u200B x\u200D"), QStringLiteral("\u200B x\u200D"));
    EXPECT_FALSE(isBlank(u"\u200B"));
    EXPECT_TRUE(isBlank(u""));
    EXPECT_EQ(trimmed(u"   "), QString());
}

TEST(Characters, DisplayOrderIgnoresCaseAndWidthButNotAccents)
{
    EXPECT_EQ(compareForDisplay(u"apple", u"APPLE"), 0);
    EXPECT_EQ(compareForDisplay(u"ＡＢＣ", u"abc"), 0);
    EXPECT_LT(compareForDisplay(u"apple", u"Banana"), 0);
    EXPECT_GT(compareForDisplay(u"zebra", u"Apple"), 0);
    EXPECT_LT(compareForDisplay(u"resume", u"résumé"), 0);
    // An accented letter sorts with its base letter. By code point "é" would come after "f".
    EXPECT_LT(compareForDisplay(u"\u00E9clair", u"fig"), 0);
}

TEST(Characters, ContainmentIgnoresCaseAndTheWayAnAccentIsWrittenButNotTheAccent)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* search;
        bool found;
    };
    // A match has to cover whole characters, compared without regard to case or composition. An
    // empty search is found.
    const Case cases[] = {
        {u"Caf\u00E9 at noon", u"CAF\u00C9", true}, // case
        {u"Cafe\u0301 at noon", u"caf\u00E9", true}, // decomposed note, precomposed search
        {u"Caf\u00E9 at noon", u"cafe\u0301", true}, // and the other way round
        {u"Cafe\u0301 at noon", u"cafe", false}, // the accent counts
        {u"Caf\u00E9 at noon", u"cafe", false},
        {u"Cafe\u0301 at noon", u"e", false}, // nor does a bare letter match the accented one
        {u"q\u0301 and q", u"q", true}, // the second q is whole
        {u"q\u0301", u"q", false}, // no precomposed form: still one character
        {u"\u0130stanbul", u"\u0130STANBUL", true},
        {u"two  spaces", u" ", true},
        {u"anything", u"", true},
        {u"", u"a", false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString search = QString::fromUtf16(c.search);
        EXPECT_EQ(containsIgnoringCase(text, search), c.found) << text.toStdString() << " / " << search.toStdString();
    }
}

} // namespace
