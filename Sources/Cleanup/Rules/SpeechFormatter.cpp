/*
 * Turns raw dictation into text that is ready or nearly ready to deliver. prepare() passes the
 * text through a fixed chain: opener, corrections, numbers, addresses, layout commands and at last
 * lists, each step reading the previous one's output. The flag in the result is true for the test
 * phrase and for text taken from a recognised list, and false otherwise.
 */
#include "Cleanup/Rules/SpeechFormatter.h"

#include "Cleanup/Rules/ExplicitSpeechRepair.h"
#include "Cleanup/Rules/RuleText.h"
#include "Cleanup/Rules/SpokenFormats.h"
#include "Cleanup/Rules/SpokenNumbers.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace zindle::SpeechFormatter {
namespace {

const QStringList& smallNumbers()
{
    static const QStringList words{u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s, u"seven"_s,
        u"eight"_s, u"nine"_s, u"ten"_s, u"eleven"_s, u"twelve"_s};
    return words;
}

// "two eggs" as "2 eggs".
QString quantity(const QString& text)
{
    // The lowered copy serves only for the comparison, so the rest of the item keeps its case. The
    // space after the number word keeps "ten" from matching in "tenant", and it survives in the
    // result.
    const QString lowered = lowercased(text);
    for (qsizetype index = 0; index < smallNumbers().size(); ++index) {
        if (lowered.startsWith(smallNumbers()[index] + u' '))
            return QString::number(index + 1) + text.sliced(smallNumbers()[index].size());
    }
    return text;
}

std::optional<PreparedDictation> testPhrase(const QString& text)
{
    // The whole input has to be the phrase; a sentence that merely begins with it goes through the
    // normal steps.
    static const Pattern phrase(
        uR"re(^(?:test in|testing)[, .]+(?:test in|testing)[, .]+(?:one|1)[, ]+(?:two|2)[, ]+(?:three|3)[.!]?$)re"_s,
        Pattern::caseInsensitive);
    if (!phrase.isFoundIn(text))
        return std::nullopt;
    return PreparedDictation{u"Testing, testing, one, two, three."_s, true};
}

QString withoutOpener(const QString& text)
{
    static const Pattern soYeah(uR"re(^so[,\s]+yeah[,\s]+)re"_s, Pattern::caseInsensitive);
    static const Pattern soWordYeah(uR"re(^so[,\s]+([\p{L}]+),\s*yeah[,\s]+)re"_s, Pattern::caseInsensitive);
    // "So yeah, we can go" becomes "We can go", and "So basically, yeah, we can go" becomes
    // "Basically, we can go". The first letter is raised only if something was removed, so other
    // text keeps its own start.
    const QString result = soWordYeah.replaceAll(soYeah.replaceAll(text, QString()), u"$1, "_s);
    return result == text ? result : withCapitalFirst(result);
}

QString withCorrections(const QString& text)
{
    // Covers a plain "actually" between weekdays, which is not a cue in correctionCue(): "Monday
    // actually Tuesday" becomes "Tuesday".
    static const Pattern weekday(
        uR"re(\b(?:Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)[,;]?\s+(?:sorry(?:,?\s+I mean)?|no[,\s]+actually|actually)\s+((?:Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday))\b)re"_s,
        Pattern::caseInsensitive);
    const QString repaired = ExplicitSpeechRepair::resolve(SpokenTimeRepair::resolve(text));
    return RuleText::replaceOutsideQuotes(
        weekday, repaired, [](const PatternMatch& match) -> std::optional<QString> { return match.captured(1); });
}

// "The shopping list is on the fridge" speaks about a list; it does not dictate one.
bool isSentenceAboutList(const QString& separator, const QString& items)
{
    static const QSet<QString> verbs{
        u"is"_s, u"was"_s, u"are"_s, u"were"_s, u"has"_s, u"had"_s, u"will"_s, u"should"_s, u"needs"_s, u"looks"_s};
    static const Pattern firstWord(uR"re(^[\p{L}]+)re"_s);
    // A colon or comma after "list" announces items, whatever the first word is. Only without one
    // does a verb such as "is" make it an ordinary sentence.
    if (!separator.isEmpty())
        return false;
    const std::optional<PatternMatch> word = firstWord.firstMatch(items);
    return word && verbs.contains(lowercased(word->captured()));
}

std::optional<QString> listItems(const QString& text)
{
    static const Pattern shopping(
        uR"re(^(?:add|put|include)\s+(.+?)\s+(?:to|on)\s+(?:the|my|our|a)\s+(?:shopping|grocery)\s+list\b([\s\S]*)$)re"_s,
        Pattern::caseInsensitive);
    static const Pattern named(
        uR"re(^(?:my |the )?(?:shopping|grocery|to[ -]do) list\s*([:,]?)\s+(.+)$)re"_s, Pattern::caseInsensitive);
    // Items can also follow the list's name: "add milk to the shopping list, and eggs" gives
    // "milk, and eggs". The second group keeps its own punctuation, so joining the two needs no
    // separator.
    if (std::optional<QStringList> groups = RuleText::captures(shopping, text))
        return groups->value(0) + groups->value(1);
    if (std::optional<QStringList> groups = RuleText::captures(named, text)) {
        if (!isSentenceAboutList(groups->value(0), groups->value(1)))
            return groups->value(1);
    }
    return std::nullopt;
}

QString trimmedItem(QStringView item)
{
    qsizetype start = 0;
    qsizetype end = item.size();
    // Only white space and full stops are stripped. An item made of nothing else becomes empty,
    // and listPieces() drops it.
    const auto isEdge = [](QChar character) { return character.isSpace() || character == u'.'; };
    while (start < end && isEdge(item[start]))
        ++start;
    while (end > start && isEdge(item[end - 1]))
        --end;
    return item.sliced(start, end - start).toString();
}

// Pieces at ",", ";" and line breaks, but not at the comma of "1,000".
QStringList listPieces(const QString& items)
{
    // A comma separates unless it has a digit on both sides: "1,000 nails, 2 eggs" gives "1,000
    // nails" and "2 eggs".
    static const Pattern separator(uR"re((?<!\d),|,(?!\d)|[;\n])re"_s);
    QStringList parts;
    for (const QString& piece : separator.split(items)) {
        for (const QString& part : piece.split(u" and "_s)) {
            const QString item = quantity(trimmedItem(part));
            if (!item.isEmpty())
                parts.append(item);
        }
    }
    return parts;
}

std::optional<PreparedDictation> spokenList(const QString& text, bool backtrack)
{
    static const Pattern quantityCorrection(
        uR"re(\b(?:a bunch of|some|(?:\d+|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve))\s+([\p{L}]+(?:\s+[\p{L}]+){0,2}?)[,;.]?\s+(?:no[,\s]+actually|sorry(?:,?\s+I mean)?|actually)\s+(?:only\s+|just\s+)?((?:\d+|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve))\s+\1\b)re"_s,
        Pattern::caseInsensitive);
    static const Pattern unresolvedCue(uR"re(\b(?:actually|sorry|scratch that)\b)re"_s, Pattern::caseInsensitive);
    static const Pattern sentenceBreak(uR"re([.!]\s+[\p{L}]|[?!])re"_s);
    std::optional<QString> items = listItems(text);
    // Nothing means that this is no such list, so ordinalList() may still try. The returns below
    // that hand back `text` with false also stop prepare(), leaving the dictation in one piece.
    if (!items)
        return std::nullopt;
    // Has to come before the cue test, which would reject the list for its "actually". "some eggs,
    // actually two eggs" becomes "two eggs" here and "2 eggs" in listPieces().
    if (backtrack)
        items = quantityCorrection.replaceAll(*items, u"$2 $1"_s);
    // A correction still standing, a question or exclamation mark, or a full stop followed by more
    // words means that the items cannot be told apart reliably. A full stop at the very end is
    // accepted.
    if (unresolvedCue.isFoundIn(*items) || sentenceBreak.isFoundIn(*items))
        return PreparedDictation{text, false};
    const QStringList parts = listPieces(*items);
    if (parts.isEmpty())
        return PreparedDictation{text, false};
    // A single item is returned bare, without a bullet or a raised first letter.
    if (parts.size() == 1)
        return PreparedDictation{parts[0], true};
    QStringList lines;
    for (const QString& part : parts)
        lines.append(u"• "_s + withCapitalFirst(part));
    return PreparedDictation{lines.join(u'\n'), true};
}

std::optional<PreparedDictation> ordinalList(const QString& text)
{
    static const Pattern ordinal(
        uR"re((?:^|[,;.]\s*)(first|second|third|fourth|fifth)\s+)re"_s, Pattern::caseInsensitive);
    static const QStringList order{u"first"_s, u"second"_s, u"third"_s, u"fourth"_s, u"fifth"_s};
    std::vector<PatternMatch> matches = ordinal.allMatches(text);
    // One ordinal alone, or one that comes after other words, is ordinary speech.
    if (matches.size() < 2 || matches[0].start() != 0)
        return std::nullopt;
    // Only the five ordinal words count; a later one stays inside the fifth item.
    std::vector<PatternMatch> counted;
    for (size_t index = 0; index < matches.size() && index < size_t(order.size()); ++index) {
        // The ordinals must run in sequence from "first"; a jump from "first" to "third" rejects
        // the list.
        if (lowercased(matches[index].captured(1)) != order[qsizetype(index)])
            return std::nullopt;
        counted.push_back(matches[index]);
    }
    QStringList lines;
    for (size_t index = 0; index < counted.size(); ++index) {
        const qsizetype start = counted[index].end();
        // Each item ends where the next match starts. That match includes the punctuation before
        // its ordinal, so "first wash the rice, second boil it" gives "1. Wash the rice" and "2.
        // Boil it".
        const qsizetype end = index + 1 < counted.size() ? counted[index + 1].start() : text.size();
        const QString item = trimmedItem(QStringView(text).sliced(start, end - start));
        lines.append(QString::number(index + 1) + u". "_s + withCapitalFirst(item));
    }
    return PreparedDictation{lines.join(u'\n'), true};
}

} // namespace

PreparedDictation prepare(QStringView input, Switches switches)
{
    const QString trimmedInput = trimmed(input);
    if (std::optional<PreparedDictation> phrase = testPhrase(trimmedInput))
        return *phrase;
    QString text = withoutOpener(trimmedInput);
    // Corrections come before the lists because spokenList() gives up on items that still contain
    // a cue.
    if (switches.backtrack)
        text = withCorrections(text);
    text = SpokenNumbers::format(text);
    // The innermost call runs first: e-mail addresses, then web addresses, then layout commands.
    text = SpokenFormats::layoutCommands(SpokenFormats::joinWebAddresses(SpokenFormats::joinEmails(text)));
    if (switches.lists) {
        if (std::optional<PreparedDictation> list = spokenList(text, switches.backtrack))
            return *list;
        if (std::optional<PreparedDictation> list = ordinalList(text))
            return *list;
    }
    return {text, false};
}

} // namespace zindle::SpeechFormatter
