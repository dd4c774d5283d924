/*
 * Joins newly dictated text to what already stands before the cursor. adjust() is the route for
 * delivery: it asks whether the context stops mid-sentence, lowers the first word if that is
 * allowed, and then decides on a space from the adjusted text. repeatsContext() stands apart from
 * that route and compares normalised words, so case and punctuation do not hide a repetition. The
 * other tests walk whole characters and judge each by its first scalar, while cutting is done in
 * UTF-16 units.
 */
#include "Cleanup/Rules/CursorContinuation.h"

#include "Cleanup/Rules/RuleText.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

using namespace Qt::StringLiterals;

namespace zindle::CursorContinuation {
namespace {

// The characters of a text, each as its UTF-16 range.
std::vector<QStringView> charactersOf(QStringView text)
{
    // A text of n characters has n + 1 boundaries, so fewer than two boundaries give an empty
    // list. The views point into `text`, which must outlive them.
    const std::vector<qsizetype> boundaries = characterBoundaries(text);
    std::vector<QStringView> characters;
    for (size_t index = 0; index + 1 < boundaries.size(); ++index)
        characters.push_back(text.mid(boundaries[index], boundaries[index + 1] - boundaries[index]));
    return characters;
}

char32_t firstScalar(QStringView character)
{
    // An empty view gives 0, which is neither a letter, a digit nor a capital, so the tests below
    // simply fail on it.
    return character.isEmpty() ? 0 : character.toUcs4().front();
}

bool isBlank(QStringView character)
{
    // Line breaks are left out on purpose of the rule: endsMidSentence() skips blanks, and must
    // still meet a line break behind them.
    return character == u" " || character == u"\t" || character == u"\u00A0";
}

bool isLetter(QStringView character)
{
    return QChar::isLetter(firstScalar(character));
}

bool isLetterOrDigit(QStringView character)
{
    return RuleText::isLetterOrDigit(firstScalar(character));
}

bool isUppercase(QStringView character)
{
    return QChar::isUpper(firstScalar(character));
}

QString normalised(QStringView text)
{
    static const Pattern separators(uR"re([^\p{L}\p{N}']+)re"_s);
    // The curly apostrophe has to become a straight one before the separators are replaced,
    // because the pattern keeps only the straight one and would split the word. "It’s 3:30!"
    // becomes "it's 3 30".
    QString lowered = lowercased(text);
    lowered.replace(u'’', u'\'');
    return RuleText::trimmedSpacesAndTabs(separators.replaceAll(lowered, u" "_s)).toString();
}

} // namespace

const QSet<QString>& commonWords()
{
    // Entries must be lower case with straight apostrophes, the form in which lowercasedStart()
    // looks them up. Take care with words that are also names: with "may" in the set, the month at
    // the start of a text would lose its capital.
    static const QSet<QString> words{u"a"_s, u"an"_s, u"the"_s, u"and"_s, u"or"_s, u"but"_s, u"so"_s, u"because"_s,
        u"if"_s, u"then"_s, u"than"_s, u"that"_s, u"this"_s, u"these"_s, u"those"_s, u"which"_s, u"who"_s, u"whom"_s,
        u"whose"_s, u"what"_s, u"when"_s, u"where"_s, u"why"_s, u"how"_s, u"while"_s, u"whether"_s, u"although"_s,
        u"though"_s, u"unless"_s, u"until"_s, u"since"_s, u"as"_s, u"also"_s, u"too"_s, u"just"_s, u"only"_s, u"even"_s,
        u"still"_s, u"already"_s, u"yet"_s, u"again"_s, u"it"_s, u"it's"_s, u"its"_s, u"we"_s, u"we're"_s, u"we'll"_s,
        u"we've"_s, u"you"_s, u"you're"_s, u"you'll"_s, u"you've"_s, u"they"_s, u"they're"_s, u"they'll"_s, u"he"_s,
        u"she"_s, u"him"_s, u"her"_s, u"his"_s, u"them"_s, u"their"_s, u"our"_s, u"your"_s, u"my"_s, u"me"_s, u"us"_s,
        u"there"_s, u"here"_s, u"is"_s, u"are"_s, u"was"_s, u"were"_s, u"be"_s, u"been"_s, u"being"_s, u"am"_s, u"do"_s,
        u"does"_s, u"did"_s, u"done"_s, u"have"_s, u"has"_s, u"had"_s, u"can"_s, u"could"_s, u"would"_s, u"should"_s,
        u"shall"_s, u"might"_s, u"must"_s, u"not"_s, u"no"_s, u"yes"_s, u"don't"_s, u"doesn't"_s, u"didn't"_s,
        u"can't"_s, u"won't"_s, u"isn't"_s, u"aren't"_s, u"wasn't"_s, u"weren't"_s, u"couldn't"_s, u"wouldn't"_s,
        u"shouldn't"_s, u"that's"_s, u"there's"_s, u"of"_s, u"to"_s, u"in"_s, u"on"_s, u"at"_s, u"by"_s, u"for"_s,
        u"from"_s, u"with"_s, u"about"_s, u"into"_s, u"onto"_s, u"over"_s, u"under"_s, u"after"_s, u"before"_s,
        u"between"_s, u"through"_s, u"during"_s, u"without"_s, u"within"_s, u"around"_s, u"against"_s, u"along"_s,
        u"across"_s, u"off"_s, u"up"_s, u"down"_s, u"out"_s, u"all"_s, u"any"_s, u"some"_s, u"each"_s, u"every"_s,
        u"both"_s, u"either"_s, u"neither"_s, u"more"_s, u"most"_s, u"much"_s, u"many"_s, u"few"_s, u"less"_s,
        u"least"_s, u"other"_s, u"another"_s, u"such"_s, u"same"_s, u"very"_s, u"really"_s, u"quite"_s, u"rather"_s,
        u"maybe"_s, u"perhaps"_s, u"probably"_s, u"possibly"_s, u"definitely"_s, u"actually"_s, u"basically"_s,
        u"especially"_s, u"usually"_s, u"always"_s, u"never"_s, u"sometimes"_s, u"often"_s, u"now"_s, u"today"_s,
        u"tomorrow"_s, u"tonight"_s, u"yesterday"_s, u"soon"_s, u"later"_s, u"once"_s, u"twice"_s, u"please"_s,
        u"thanks"_s, u"thank"_s, u"sorry"_s, u"well"_s, u"okay"_s, u"ok"_s, u"like"_s, u"get"_s, u"got"_s, u"make"_s,
        u"made"_s, u"take"_s, u"took"_s, u"give"_s, u"gave"_s, u"go"_s, u"goes"_s, u"went"_s, u"going"_s, u"come"_s,
        u"came"_s, u"see"_s, u"saw"_s, u"know"_s, u"knew"_s, u"think"_s, u"thought"_s, u"want"_s, u"need"_s, u"use"_s,
        u"used"_s, u"try"_s, u"tried"_s, u"send"_s, u"sent"_s, u"check"_s, u"let"_s, u"let's"_s, u"keep"_s, u"put"_s,
        u"say"_s, u"said"_s, u"tell"_s, u"told"_s, u"ask"_s, u"asked"_s, u"look"_s, u"looks"_s, u"find"_s, u"found"_s,
        u"feel"_s, u"seem"_s, u"seems"_s, u"work"_s, u"works"_s, u"worked"_s, u"call"_s, u"move"_s, u"change"_s,
        u"add"_s, u"remove"_s, u"update"_s, u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s, u"seven"_s,
        u"eight"_s, u"nine"_s, u"ten"_s, u"first"_s, u"second"_s, u"next"_s, u"last"_s, u"new"_s, u"old"_s, u"good"_s,
        u"great"_s, u"better"_s, u"best"_s, u"bad"_s, u"big"_s, u"small"_s, u"little"_s, u"long"_s, u"short"_s,
        u"high"_s, u"low"_s, u"right"_s, u"left"_s, u"sure"_s, u"fine"_s, u"able"_s, u"likely"_s, u"enough"_s,
        u"almost"_s, u"instead"_s, u"otherwise"_s, u"however"_s, u"therefore"_s, u"meanwhile"_s, u"anyway"_s, u"plus"_s,
        u"via"_s, u"per"_s, u"including"_s, u"something"_s, u"anything"_s, u"everything"_s, u"nothing"_s, u"someone"_s,
        u"anyone"_s, u"everyone"_s, u"nobody"_s, u"somewhere"_s};
    return words;
}

bool repeatsContext(QStringView candidate, QStringView before)
{
    // Tries the longest tail of the context first and drops one word from its front each time.
    // With "we meet at the station" before the cursor, the candidate "At the station, bring tea"
    // matches on the third try, with "at the station". An empty context has no words and never
    // matches.
    const QStringList contextWords = normalised(before).split(u' ', Qt::SkipEmptyParts);
    // Only the start of the candidate can match, so a long one is cut. The 40 extra characters
    // leave room for punctuation that normalising removes.
    const QString head = normalised(leftCharacters(candidate, characterCount(before) + 40));
    for (qsizetype count = contextWords.size(); count >= 1; --count) {
        const QString tail = contextWords.sliced(contextWords.size() - count).join(u' ');
        // Tails only get shorter, so the first one under 12 characters ends the search. "the
        // station" has 11 and is too short to count as a repetition.
        if (characterCount(tail) < 12)
            return false;
        // The added space makes the tail end at a whole word: "at the station" is not repeated by
        // "at the stations are".
        if (head == tail || head.startsWith(tail + u' '))
            return true;
    }
    return false;
}

bool endsMidSentence(QStringView before)
{
    // Looks past trailing blanks to the last real character. "Hello, " is mid-sentence, "Done. "
    // is not, and a context of blanks alone is not either.
    const std::vector<QStringView> characters = charactersOf(before);
    auto last = characters.rbegin();
    while (last != characters.rend() && isBlank(*last))
        ++last;
    if (last == characters.rend())
        return false;
    // A line break starts afresh whatever comes before it, so "milk,\n" is not mid-sentence.
    switch (firstScalar(*last)) {
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x85:
    case 0x2028:
    case 0x2029:
        return false;
    default:
        break;
    }
    if (isLetterOrDigit(*last))
        return true;
    // A colon is missing here although needsSpace() knows it: after "Note:" the new text keeps its
    // capital but still gets a space.
    return *last == u"," || *last == u";" || *last == u"–" || *last == u"—" || *last == u"-";
}

std::optional<QString> lowercasedStart(QStringView text, const QStringList& vocabulary)
{
    const std::vector<QStringView> characters = charactersOf(text);
    // The first word is measured twice, in characters to index the list and in UTF-16 units to cut
    // the text. The two differ for letters that take more than one unit.
    size_t wordLength = 0;
    qsizetype wordUnits = 0;
    while (wordLength < characters.size() &&
        (isLetter(characters[wordLength]) || characters[wordLength] == u"'" || characters[wordLength] == u"’")) {
        wordUnits += characters[wordLength].size();
        ++wordLength;
    }
    if (wordLength == 0 || !isUppercase(characters[0]))
        return std::nullopt;
    // A second capital marks an abbreviation such as "PDF", which stays as it is.
    for (size_t index = 1; index < wordLength; ++index) {
        if (isUppercase(characters[index]))
            return std::nullopt;
    }
    const QStringView word = text.left(wordUnits);
    QString lowered = lowercased(word);
    lowered.replace(u'’', u'\'');
    const QString base = lowered.section(u'\'', 0, 0);
    if (base == u"i")
        return std::nullopt;
    bool listedLowered = false;
    for (const QString& line : vocabulary) {
        const QStringView bare = RuleText::trimmedSpacesAndTabs(line);
        if (bare.isEmpty())
            continue;
        // A vocabulary line with its own capitals vetoes the change, even for a common word. The
        // veto returns at once while a lower-case entry only sets a flag, so the order of the
        // lines does not matter.
        if (bare.compare(word, Qt::CaseInsensitive) == 0 && bare != lowered)
            return std::nullopt;
        if (bare == lowered)
            listedLowered = true;
    }
    // An unknown word may be a name, so it keeps its capital unless the vocabulary lists it in
    // lower case.
    if (!commonWords().contains(lowered) && !commonWords().contains(base) && !listedLowered)
        return std::nullopt;
    // The word comes back with straight apostrophes: "Don’t wait" becomes "don't wait". The rest
    // of the text is untouched.
    return lowered + text.sliced(wordUnits).toString();
}

bool needsSpace(QStringView before, QStringView text)
{
    const std::vector<QStringView> contextCharacters = charactersOf(before);
    if (contextCharacters.empty() || QChar::isSpace(firstScalar(contextCharacters.back())))
        return false;
    const std::vector<QStringView> textCharacters = charactersOf(text);
    // Text that opens with punctuation, such as ", and then", attaches directly to the context.
    if (textCharacters.empty() || !isLetterOrDigit(textCharacters.front()))
        return false;
    const QStringView last = contextCharacters.back();
    if (isLetterOrDigit(last))
        return true;
    // Hyphens, dashes, slashes and opening brackets are absent, so "well-" followed by "known"
    // stays joined. The straight double quote is absent too, as it can open a quotation.
    static const QString spaceAfter = u".,;:!?)]}%…”’"_s;
    return last.size() == 1 && spaceAfter.contains(last[0]);
}

Result adjust(const QString& text, const std::optional<QString>& before, const QStringList& vocabulary)
{
    // Without context there is nothing to continue, so the capital stays and no space is asked
    // for.
    if (!before || before->isEmpty() || text.isEmpty())
        return {text, false};
    QString adjusted = text;
    if (endsMidSentence(*before)) {
        if (std::optional<QString> lowered = lowercasedStart(text, vocabulary))
            adjusted = *lowered;
    }
    const bool space = needsSpace(*before, adjusted);
    return {adjusted, space};
}

} // namespace zindle::CursorContinuation
