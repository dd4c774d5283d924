/*
 * Compares a model's cleanup with the dictation it came from and returns the sentence of the first
 * check that fails, or nothing when all pass. rejection() starts with emptiness, script and
 * length, then resolves spoken corrections in the dictation and lower-cases both sides for the
 * tests of wording, negation, numbers and content. A correction cue still left after that step
 * sets corrected, which lifts the tests for lost numbers and lost words, since a corrected
 * dictation may well shrink. Measurements and list items are read from the candidate in its own
 * letter case.
 */
#include "Cleanup/Guards/CleanupRejection.h"

#include "Cleanup/Rules/ExplicitSpeechRepair.h"
#include "Cleanup/Rules/SpokenNumbers.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Numbers.h"
#include "Support/Text/Pattern.h"

#include <unicode/locid.h>
#include <unicode/rbnf.h>

#include <QSet>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace zindle::CleanupPolicy {
namespace {

const QSet<QString>& ignoredWords()
{
    static const QSet<QString> words{u"a"_s, u"an"_s, u"the"_s, u"and"_s, u"or"_s, u"to"_s, u"of"_s, u"in"_s, u"on"_s,
        u"at"_s, u"is"_s, u"are"_s, u"was"_s, u"were"_s, u"be"_s, u"been"_s, u"i"_s, u"you"_s, u"we"_s, u"it"_s,
        u"that"_s, u"this"_s, u"there"_s, u"my"_s, u"our"_s, u"your"_s, u"um"_s, u"uh"_s, u"yeah"_s, u"please"_s};
    return words;
}

// Words whose loss says nothing: a model writes "3" for "three" and "$5" for "five dollars".
const QSet<QString>& numberWords()
{
    static const QSet<QString> words{u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s, u"seven"_s,
        u"eight"_s, u"nine"_s, u"ten"_s, u"eleven"_s, u"twelve"_s, u"twenty"_s, u"thirty"_s, u"forty"_s, u"fifty"_s,
        u"sixty"_s, u"seventy"_s, u"eighty"_s, u"ninety"_s, u"hundred"_s, u"thousand"_s, u"first"_s, u"second"_s,
        u"third"_s, u"fourth"_s, u"fifth"_s, u"pounds"_s, u"dollars"_s, u"o"_s, u"clock"_s};
    return words;
}

const QString emptyResult = u"The cleanup returned empty text."_s;
const QString foreignScript = u"The cleanup returned text outside the English language setting."_s;
const QString tooLong = u"The cleanup added too much text."_s;
const QString commentary = u"The cleanup returned commentary instead of dictation."_s;
const QString answeredRequest = u"The cleanup may have answered a dictated request."_s;
const QString changedNegation = u"The cleanup may have changed a negative statement."_s;
const QString removedUncertainty = u"The cleanup may have removed uncertainty."_s;
const QString changedLink = u"The cleanup changed a link or email address."_s;
const QString changedMeasurement = u"The cleanup changed a measurement or its unit."_s;
const QString newNumber = u"The cleanup introduced a different number."_s;
const QString lostNumber = u"The cleanup removed a number."_s;
const QString lostContent = u"The cleanup may have removed part of the dictation."_s;
const QString inventedItem = u"The cleanup added a list item that wasn't spoken."_s;

QStringList matches(const Pattern& pattern, QStringView text)
{
    QStringList found;
    for (const PatternMatch& match : pattern.allMatches(text))
        found.append(match.captured());
    return found;
}

QSet<QString> matchSet(const Pattern& pattern, QStringView text)
{
    const QStringList found = matches(pattern, text);
    return QSet<QString>(found.begin(), found.end());
}

QString comparable(QStringView text)
{
    QString result = lowercased(text);
    result.replace(u'’', u'\'');
    return result;
}

// "don't delete or share" also counts as "don't delete or not share".
QString expandedNegation(QString text)
{
    static const Pattern widening(
        uR"re(\b(not|never|cannot|can't|don't|doesn't|didn't|won't)\b((?:(?![.!?]\s|\n).)*?)\s+or\s+(delete|send|share|upload|publish|remove|change|move|open|close|buy|sell|use|save|copy|call|email|contact|pay|cancel)\b)re"_s);
    // Each pass widens at most one "or" per negation, and the new "not" keeps it from matching
    // again, so the loop ends. "don't delete or share or send" becomes "don't delete or not share
    // or not send", three negations, equal to a cleanup that writes "don't" three times.
    while (true) {
        QString widened = widening.replaceAll(text, u"$1$2 or not $3"_s);
        if (widened == text)
            return text;
        text = std::move(widened);
    }
}

qsizetype negations(const QString& text)
{
    static const Pattern negation(
        uR"re(\b(?:not|never|no|cannot|can't|don't|doesn't|didn't|won't|isn't|aren't|wasn't|wouldn't|shouldn't|couldn't)\b)re"_s);
    return qsizetype(negation.allMatches(expandedNegation(text)).size());
}

QString spelledOut(double value)
{
    // ICU's older formatters may not be shared between threads.
    thread_local const std::unique_ptr<icu::RuleBasedNumberFormat> formatter = [] {
        UErrorCode created = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RuleBasedNumberFormat>(icu::URBNF_SPELLOUT, icu::Locale("en_GB"), created);
        return U_SUCCESS(created) ? std::move(made) : nullptr;
    }();
    if (!formatter)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString spelled;
    formatter->format(value, spelled, status);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar*>(spelled.getBuffer()), spelled.length());
}

bool isSpokenInRaw(const QString& number, const QString& raw)
{
    static const QStringList ordinals{u"first"_s, u"second"_s, u"third"_s, u"fourth"_s, u"fifth"_s};
    // Hyphens go on both sides so that "twenty-one" from the formatter meets "twenty one" in the
    // dictation.
    QString spokenRaw = raw;
    spokenRaw.replace(u'-', u' ');
    if (const std::optional<double> value = parseDecimal(number)) {
        QString spelled = spelledOut(*value);
        spelled.replace(u'-', u' ');
        // An empty spelling means the formatter failed, and since any text contains the empty
        // string, it would let every number through.
        if (!spelled.isEmpty() && spokenRaw.contains(spelled))
            return true;
    }
    const std::optional<qint64> position = parseInteger(number);
    // An ordinal may come back as a digit: "first" in the dictation allows "1". The range check
    // keeps the index within the five ordinals.
    return number.size() == 1 && position && *position >= 1 && *position <= 5 &&
        raw.contains(ordinals[qsizetype(*position - 1)]);
}

std::optional<QString> numberChange(const QString& raw, const QString& candidate, bool corrected)
{
    static const Pattern wholeHour(uR"re(\b([0-2]?\d):00\b)re"_s);
    static const Pattern number(uR"re(\d+(?:[.,]\d+)*)re"_s);
    // "3:00" is reduced to "3" on both sides, so writing a whole hour either way is no change. As
    // these are sets, repeated numbers count once.
    const QSet<QString> rawNumbers = matchSet(number, wholeHour.replaceAll(raw, u"$1"_s));
    const QSet<QString> candidateNumbers = matchSet(number, wholeHour.replaceAll(candidate, u"$1"_s));
    for (const QString& value : candidateNumbers) {
        if (!rawNumbers.contains(value) && !isSpokenInRaw(value, raw))
            return newNumber;
    }
    // A correction withdraws a number, so a missing one is accepted then; a number that was never
    // said is refused above in either case.
    if (!corrected && !QSet<QString>(rawNumbers).subtract(candidateNumbers).isEmpty())
        return lostNumber;
    return std::nullopt;
}

std::optional<QString> contentChange(const QSet<QString>& rawWords, const QString& candidate, bool corrected)
{
    static const Pattern word(uR"re([\p{L}]+)re"_s);
    if (corrected)
        return std::nullopt;
    const QSet<QString> rawContent = QSet<QString>(rawWords).subtract(ignoredWords());
    if (rawContent.size() <= 3)
        return std::nullopt;
    const QSet<QString> candidateContent = matchSet(word, candidate).subtract(ignoredWords());
    const QSet<QString> meaningful = QSet<QString>(rawContent).subtract(numberWords());
    const qsizetype missing = QSet<QString>(meaningful).subtract(candidateContent).size();
    // One missing word is tolerated at any length. Beyond that, two out of seven pass at 0.29 and
    // two out of six fail at 0.33. Only distinct words count, and number words are left out on the
    // spoken side.
    if (missing > 1 && double(missing) / double(std::max<qsizetype>(meaningful.size(), 1)) > 0.3)
        return lostContent;
    return std::nullopt;
}

bool inventsListItem(const QString& candidate, const QSet<QString>& rawWords)
{
    static const Pattern listItem(uR"re(^\s*(?:[•*–-]|\d+[.)])\s+)re"_s);
    static const Pattern word(uR"re([\p{L}]+)re"_s);
    for (const QString& line : candidate.split(u'\n')) {
        if (!listItem.isFoundIn(line))
            continue;
        const QSet<QString> lineWords = matchSet(word, lowercased(line));
        // One spoken word is enough to keep the line, even a small one such as "the". An item
        // without letters, such as a bare number, is left to the number check.
        if (!lineWords.isEmpty() && !lineWords.intersects(rawWords))
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> rejection(QStringView rawText, QStringView candidateText)
{
    static const Pattern foreign(
        uR"re([\p{Han}\p{Hiragana}\p{Katakana}\p{Hangul}\p{Cyrillic}\p{Arabic}\p{Hebrew}\p{Devanagari}\p{Thai}])re"_s);
    static const Pattern repairCue(
        uR"re(\b(?:no[ ,]+actually|sorry(?:[ ,]+i mean)?|scratch that|never mind|rather)[ ,]+|[,;]\s*actually\b)re"_s);
    static const Pattern noActually(uR"re(\bno[ ,]+actually\b)re"_s);
    static const Pattern neverMind(uR"re(\bnever mind[ ,]+)re"_s);
    // An address's name part is at most 64 characters; the bound stops a long run of word characters without an "@"
    // from being scanned again from each of its positions.
    static const Pattern link(uR"re(https?://[^\s]+|[\w.+-]{1,64}@[\w.-]+\.[a-z]{2,})re"_s);
    static const Pattern measurement(uR"re(\b\d+(?:\.\d+)?\s*(?:GB|Gb|MB|Mb|KB|TB)\b)re"_s);
    static const Pattern word(uR"re([\p{L}]+)re"_s);
    static const Pattern whitespace(uR"re(\s+)re"_s);
    static const QStringList requestVerbs{
        u"explain"_s, u"describe"_s, u"write"_s, u"tell"_s, u"give"_s, u"show"_s, u"list"_s};
    static const QStringList uncertainty{
        u"i think"_s, u"i wonder"_s, u"possibly"_s, u"probably"_s, u"approximately"_s, u"maybe"_s, u"i actually"_s};

    const QString candidate = trimmed(candidateText);
    if (candidate.isEmpty())
        return emptyResult;
    // One character of these scripts is enough, even if the dictation held it too.
    if (foreign.isFoundIn(candidate))
        return foreignScript;
    // The floor of 80 lets short dictations grow: 30 characters allow 80, 100 allow 200.
    if (characterCount(candidate) > std::max<qsizetype>(80, 2 * characterCount(rawText)))
        return tooLong;

    // Spoken corrections are applied first, so the cleanup is compared with what the speaker
    // settled on rather than with the words taken back.
    const QString raw = comparable(ExplicitSpeechRepair::resolve(SpokenTimeRepair::resolve(rawText)));
    const QString result = comparable(candidate);
    // A dictation that itself begins "here is" may keep those words.
    const QString spoken = comparable(trimmed(rawText));
    const bool spokenOpening = spoken.startsWith(u"here is"_s) || spoken.startsWith(u"here's"_s);
    if ((!spokenOpening && (result.startsWith(u"here is"_s) || result.startsWith(u"here's"_s))) ||
        result.contains(u"<think>"_s))
        return commentary;

    const QStringList rawWords = whitespace.split(trimmed(raw));
    const QString firstWord = rawWords.isEmpty() ? QString() : rawWords.first();
    // A cleaned request still opens with its verb; "write a poem" that comes back as "Roses are
    // red" does not.
    if (requestVerbs.contains(firstWord) && !result.startsWith(firstWord))
        return answeredRequest;

    const bool corrected = repairCue.isFoundIn(raw);
    // The "no" in "no actually" and the "never" in "never mind" mark a correction and would
    // otherwise count as negations that the cleanup lacks. The counts must be equal, so an added
    // negation is refused as much as a lost one.
    if (negations(neverMind.replaceAll(noActually.replaceAll(raw, QString()), QString())) != negations(result))
        return changedNegation;
    for (const QString& phrase : uncertainty) {
        // The phrase itself must survive: "maybe" turned into "perhaps" is refused.
        if (raw.contains(phrase) && !result.contains(phrase))
            return removedUncertainty;
    }
    static const Pattern linkEdges(uR"re(^[.,;!?]+|[.,;!?]+$)re"_s);
    for (const QString& found : matches(link, raw)) {
        // The pattern for web links runs to the next space, so a comma or full stop behind one is
        // cut off before the search.
        if (!result.contains(linkEdges.replaceAll(found, QString())))
            return changedLink;
    }
    static const Pattern spaces(uR"re( )re"_s);
    // Works on texts in their own letter case, because "Gb" and "GB" are different units and the
    // pattern tells them apart. Spaces go, so "16 GB" equals "16GB".
    const auto measurements = [&](const QString& text) {
        QSet<QString> found;
        for (const QString& value : matches(measurement, SpokenNumbers::format(text)))
            found.insert(spaces.replaceAll(value, QString()));
        return found;
    };
    // The spoken set must lie within the written one; extra measurements are left to the number
    // check that follows.
    if (!measurements(candidate).contains(measurements(rawText.toString())))
        return changedMeasurement;
    if (std::optional<QString> change = numberChange(raw, result, corrected))
        return change;
    const QSet<QString> rawWordSet = matchSet(word, raw);
    if (std::optional<QString> change = contentChange(rawWordSet, result, corrected))
        return change;
    if (inventsListItem(candidate, rawWordSet))
        return inventedItem;
    if (!corrected) {
        // Counts every word, repeats and small words included, which contentChange() leaves out.
        // The division drops the remainder: of 20 spoken words at least 6 must remain, of 30 at
        // least 10.
        const qsizetype spokenWords = whitespace.split(trimmed(rawText)).size();
        const qsizetype resultWords = whitespace.split(candidate).size();
        if (spokenWords > 18 && resultWords < spokenWords / 3)
            return lostContent;
    }
    return std::nullopt;
}

} // namespace zindle::CleanupPolicy
