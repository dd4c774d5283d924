/*
 * Removes captions and hesitation sounds in one pass, then repairs the spacing and punctuation
 * that the removals leave behind. Matches, quoted ranges and the lower-case flag are all taken
 * from the untouched input, and a set of keep-tests decides for each match whether it stays. A
 * model's answer takes the same path first; after that, the words of a closing parenthesis are
 * looked up in the words of the source.
 */
#include "Cleanup/Rules/SpeechSanitizer.h"

#include "Cleanup/Rules/RuleText.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

using namespace Qt::StringLiterals;

namespace zindle::SpeechSanitizer {
namespace {

// A caption counts only inside a matching pair of round brackets, square brackets or asterisks, so
// "the music" in running speech stays. A filler needs no brackets.
const Pattern& noiseOrFiller()
{
    static const Pattern pattern = [] {
        const QString inner =
            uR"re((?:clear(?:s|ing|ed)?\s+(?:his\s+|her\s+|my\s+|the\s+)?throat|throat[ -]clear(?:ing)?|cough(?:s|ing)?|sigh(?:s|ing)?|sniff(?:s|ing)?|laugh(?:s|ing|ter)?|chuckl(?:es|ing)|breath(?:ing|es)?|inhales?|exhales?|background noise|silence|music|applause|inaudible)|(?:(?:loud|faint|distant|continuous|background|indistinct)\s+){0,2}(?:(?:airplane|aeroplane|aircraft|plane|jet|helicopter|engine|motor|traffic|car|truck|bus|train|boat|fan|air conditioner|machinery|wind|rain|water|keyboard|clock|door|crowd|people|voices|background))(?:\s+engine)?\s+(?:noises?|sounds?|roar(?:s|ing)?|rumbl(?:es|ing)|hum(?:s|ming)?|whirr(?:s|ing)?|revv?ing|rattl(?:es|ing)|passing|running|blowing|howling|pouring|dripping|typing|click(?:s|ing)?|tick(?:s|ing)?|slam(?:s|ming)?|chatter(?:ing)?|talking|murmur(?:s|ing)?)|(?:ambient|background|airplane|aeroplane|engine|traffic|wind|room) noise|unintelligible(?: speech)?|indistinct (?:speech|chatter))re"_s;
        // The lookarounds keep the sounds from matching inside words such as "umbrella", or just
        // before "@" or "/". One comma, semicolon or ellipsis goes with the filler, and so does a
        // dash that follows it.
        const QString filler =
            uR"re((?<![\p{L}\p{N}_])(?:u+m+|u+h+|e+r+m*|h+m+|m{2,}|a+h+)(?![\p{L}\p{N}_@/])[,;…]?(?:[-–—][. …]*)?)re"_s;
        return Pattern(uR"re((?:\(\s*(?:)re"_s + inner + uR"re()\s*\)|\[\s*(?:)re"_s + inner +
                uR"re()\s*\]|\*\s*(?:)re"_s + inner + uR"re()\s*\*)|)re"_s + filler,
            Pattern::caseInsensitive);
    }();
    return pattern;
}

// After a digit, "mm", "um" and "ah" all count as units. After a number word only "mm" does, so
// "five um, six" still loses its hesitation.
bool isUnitAfterNumber(QStringView before, QStringView matched)
{
    static const Pattern digitBefore(uR"re(\d\s*$)re"_s);
    // "five mm wide" keeps its unit as much as "5 mm wide" does.
    static const Pattern numberWordBefore(
        uR"re(\b(?:zero|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen|twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety|hundred|thousand)\s+$)re"_s,
        Pattern::caseInsensitive);
    static const Pattern unit(uR"re(^(?:mm|um|ah)$)re"_s, Pattern::caseInsensitive);
    // The match may carry a comma or dash, as in "5 mm, wide", which has to go before the
    // whole-word test.
    static const Pattern edges(uR"re(^[\s\p{P}]+|[\s\p{P}]+$)re"_s);
    const QString word = edges.replaceAll(matched, QString());
    if (digitBefore.isFoundIn(before))
        return unit.isFoundIn(word);
    return numberWordBefore.isFoundIn(before) && word.compare(u"mm", Qt::CaseInsensitive) == 0;
}

// "ER" and "MM" in a sentence that has lower-case letters are an abbreviation and a date field, not hesitations.
bool isCapitalisedWord(QStringView matched, bool textHasLowerCase)
{
    // In a text that is all capitals, capitals say nothing about a single word.
    if (!textHasLowerCase)
        return false;
    qsizetype capitals = 0;
    for (QChar character : matched) {
        if (!character.isLetter())
            break;
        // "Um" at the start of a sentence ends here and is still removed.
        if (!character.isUpper())
            return false;
        ++capitals;
    }
    return capitals >= 2;
}

bool hasLowerCase(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar character) { return character.isLower(); });
}

// The end of `text` from the start of its last two words, with the spaces after them. Every test on the text before a
// filler looks only at its last words, and reading no further keeps a long dictation with many fillers linear.
QStringView lastWords(QStringView text)
{
    qsizetype start = text.size();
    const auto skip = [&](bool spaces) {
        while (start > 0 && text[start - 1].isSpace() == spaces)
            --start;
    };
    for (int word = 0; word < 2; ++word) {
        skip(true);
        skip(false);
    }
    return text.mid(start);
}

// Quotation marks, addresses and units protect captions and fillers alike. The last two tests
// apply to fillers only, recognised by their first character being a letter where a caption has a
// bracket or asterisk. "How do you spell um" therefore keeps its last word.
bool isKept(const PatternMatch& match, QStringView text, const std::vector<RuleText::Range>& quoted, bool lowerCase)
{
    static const Pattern inAddress(uR"re((?:https?://|www\.)\S*$|[\p{L}\p{N}._%+\-]+@$)re"_s, Pattern::caseInsensitive);
    static const Pattern aboutTheWord(uR"re(\b(?:word|spell|spelled|say|means)\s+$)re"_s);
    const QStringView before = lastWords(text.left(match.start()));
    const QString matched = match.captured();
    if (RuleText::overlaps(quoted, match) || inAddress.isFoundIn(before) || isUnitAfterNumber(before, matched))
        return true;
    const bool filler = !matched.isEmpty() && matched[0].isLetter();
    if (filler && aboutTheWord.isFoundIn(lowercased(before)))
        return true;
    return filler && isCapitalisedWord(matched, lowerCase);
}

// The steps build on each other. "It works, um." arrives as "It works, .", the space before the
// full stop goes, and the comma then gives way to the full stop: "It works."
QString tidied(const QString& text)
{
    static const Pattern spaces(uR"re([ \t]{2,})re"_s);
    // A "." that a letter or digit follows starts a name (".env") or a number (".5"), so its space stays.
    static const Pattern spaceBeforePunctuation(uR"re([ \t]+([,;:!?]|\.(?![\p{L}\p{N}])))re"_s);
    static const Pattern doubledPunctuation(uR"re([,;]\s*([!?]|\.(?![\p{L}\p{N}])))re"_s);
    // A full stop or hyphen before a digit stays, so a text may begin with ".5" or "-5".
    static const Pattern leadingPunctuation(uR"re(^(?:[,;:!?…]|[.\-](?!\d))+\s*)re"_s);
    QString result = spaces.replaceAll(text, u" "_s);
    result = spaceBeforePunctuation.replaceAll(result, u"$1"_s);
    result = doubledPunctuation.replaceAll(result, u"$1"_s);
    result = leadingPunctuation.replaceAll(trimmed(result), QString());
    // If only punctuation is left, as after "Um...", the result is empty.
    return RuleText::containsLetterOrDigit(result) ? result : QString();
}

// An apostrophe splits a word, so "don't" gives "don" and "t". Both sides of the comparison are
// split this way and still agree.
QStringList wordsOf(QStringView text)
{
    static const Pattern word(uR"re([\p{L}\p{N}]+)re"_s);
    const QString lowered = lowercased(text);
    QStringList words;
    for (const PatternMatch& match : word.allMatches(lowered))
        words.append(match.captured());
    return words;
}

} // namespace

QString clean(QStringView text)
{
    const std::vector<RuleText::Range> quoted = RuleText::quotedRanges(text);
    const std::vector<PatternMatch> matches = noiseOrFiller().allMatches(text);
    const bool lowerCase = hasLowerCase(text);
    QString result = text.toString();
    bool removed = false;
    // Going from the last match to the first keeps the offsets of earlier matches valid while
    // `result` shrinks.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        if (isKept(*match, text, quoted, lowerCase))
            continue;
        result.remove(match->start(), match->end() - match->start());
        removed = true;
    }
    // Without a removal the text is only trimmed, so its own inner spacing and punctuation stay as
    // they were.
    return removed ? tidied(result) : trimmed(result);
}

QString cleanedOutput(QStringView output, QStringView source)
{
    // The aside must end the text, hold no nested parentheses or line break, and close with a
    // dash, the mark of a broken-off phrase.
    static const Pattern copiedAside(uR"re(\s+\([^()\n]{1,100}[-–—](?:[. …]*)\)\s*$)re"_s);
    const QString cleaned = clean(output);
    // A source with its own parenthesis or quotation mark may be the reason for the aside, so
    // nothing is cut.
    if (source.contains(u'(') || source.contains(u'“') || source.contains(u'"'))
        return cleaned;
    const std::optional<PatternMatch> aside = copiedAside.firstMatch(cleaned);
    if (!aside)
        return cleaned;
    const QStringList asideWords = wordsOf(trimmed(aside->captured()));
    if (asideWords.size() < 3)
        return cleaned;
    // The spaces around both strings force whole-word matches: "we go now" is not found in "we go
    // nowhere".
    const QString spoken = u' ' + wordsOf(source).join(u' ') + u' ';
    if (!spoken.contains(u' ' + asideWords.join(u' ') + u' '))
        return cleaned;
    const QString head = trimmed(QStringView(cleaned).left(aside->start()));
    return head.isEmpty() ? cleaned : head;
}

} // namespace zindle::SpeechSanitizer
