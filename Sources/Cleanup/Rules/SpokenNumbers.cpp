/*
 * Works in two passes over the text: first numbers followed by a unit, then decimals that stand
 * without one. Both find candidates with patterns built from the same fragments and convert them
 * through one function, which returns nothing when it cannot write the number. Both also look at
 * the text just before a match, so that the tail of a larger number is not converted by itself.
 */
#include "Cleanup/Rules/SpokenNumbers.h"

#include "Cleanup/Rules/RuleText.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

#include <QHash>

#include <optional>

using namespace Qt::StringLiterals;

namespace zindle::SpokenNumbers {
namespace {

// The position of a word is its value, so the order must not change and nothing may be inserted.
const QStringList& numberWords()
{
    static const QStringList words{u"zero"_s, u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s,
        u"seven"_s, u"eight"_s, u"nine"_s, u"ten"_s, u"eleven"_s, u"twelve"_s, u"thirteen"_s, u"fourteen"_s,
        u"fifteen"_s, u"sixteen"_s, u"seventeen"_s, u"eighteen"_s, u"nineteen"_s};
    return words;
}

const QHash<QString, int>& tens()
{
    static const QHash<QString, int> values{{u"twenty"_s, 20}, {u"thirty"_s, 30}, {u"forty"_s, 40}, {u"fifty"_s, 50},
        {u"sixty"_s, 60}, {u"seventy"_s, 70}, {u"eighty"_s, 80}, {u"ninety"_s, 90}};
    return values;
}

// Accepts digits, the words from zero to nineteen, and tens with an optional unit after a space or
// hyphen. It has no capturing groups, so the callers' group numbers hold.
QString numberFragment()
{
    return uR"re((?:\d+|(?:twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)(?:[ -](?:one|two|three|four|five|six|seven|eight|nine))?|)re"_s +
        numberWords().join(u'|') + u")"_s;
}

// Digits as they are read out after "point". "oh" is a zero here but not in the whole part of a
// number.
const QString digitFragment = uR"re((?:\d+|zero|oh|one|two|three|four|five|six|seven|eight|nine))re"_s;

// Expects lower case, with hyphens already turned into spaces. "twenty five" gives 20 plus the
// list position 5, so "25".
std::optional<QString> wholeNumber(const QString& words)
{
    static const Pattern digits(uR"re(^\d+(?:\.\d+)?$)re"_s);
    // Written digits are returned as text, not recalculated, so "3.50" keeps its last zero.
    if (digits.isFoundIn(words))
        return words;
    if (const qsizetype value = numberWords().indexOf(words); value >= 0)
        return QString::number(value);
    const QStringList parts = words.split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 2 || !tens().contains(parts[0]))
        return std::nullopt;
    int value = tens().value(parts[0]);
    if (parts.size() == 2) {
        const qsizetype unit = numberWords().indexOf(parts[1]);
        // Only zero to nine may follow a ten; "twenty eleven" is refused.
        if (unit < 0 || unit > 9)
            return std::nullopt;
        value += int(unit);
    }
    return QString::number(value);
}

// The digits of a spoken number with an optional spoken decimal part; nothing when it is not one this can write.
std::optional<QString> decimal(QStringView spoken)
{
    static const Pattern space(uR"re(\s+)re"_s);
    const QString words = space.replaceAll(lowercased(spoken), u" "_s);
    // "two point oh five" splits into "two" and "oh five"; the whole part gives "2", the fraction
    // "05", together "2.05".
    const QStringList pieces = words.split(u" point "_s);
    QString whole = pieces[0];
    // "twenty-five" and "twenty five" must look the same to the lookup.
    whole.replace(u'-', u' ');
    const std::optional<QString> digits = wholeNumber(whole);
    if (!digits || pieces.size() == 1)
        return digits;
    static const Pattern onlyDigits(uR"re(^\d+$)re"_s);
    QString fraction;
    for (const QString& word : pieces[1].split(u' ', Qt::SkipEmptyParts)) {
        if (onlyDigits.isFoundIn(word))
            fraction += word;
        else if (word == u"oh")
            fraction += u'0';
        else if (const qsizetype value = numberWords().indexOf(word); value >= 0 && value <= 9)
            fraction += QString::number(value);
    }
    // Without a single digit after "point" there is no decimal to write, and the caller keeps the
    // words.
    if (fraction.isEmpty())
        return std::nullopt;
    return *digits + u'.' + fraction;
}

// The unit is compared in lower case, but the spelling as received still separates bits from
// bytes: "Gb" and "Mb" stay, while "gb" and "GB" both become "GB". Units without a case of their
// own, such as minutes and pounds, follow the number in lower case.
QString withUnit(const QString& value, const QString& unitAsSpoken)
{
    const QString unit = lowercased(unitAsSpoken);
    if (unit == u"gig" || unit == u"gigs" || unit == u"gigabyte" || unit == u"gigabytes")
        return value + u" GB"_s;
    if (unit == u"gb")
        return value + (unitAsSpoken == u"Gb" ? u" Gb"_s : u" GB"_s);
    if (unit == u"gigabit" || unit == u"gigabits")
        return value + u" Gb"_s;
    if (unit == u"megabyte" || unit == u"megabytes" || unit == u"mb")
        return value + (unitAsSpoken == u"Mb" ? u" Mb"_s : u" MB"_s);
    if (unit == u"megabit" || unit == u"megabits")
        return value + u" Mb"_s;
    if (unit == u"kilobyte" || unit == u"kilobytes" || unit == u"kb")
        return value + u" KB"_s;
    if (unit == u"terabyte" || unit == u"terabytes" || unit == u"tb")
        return value + u" TB"_s;
    if (unit == u"percent" || unit == u"per cent")
        return value + u"%"_s;
    if (unit == u"kilogram" || unit == u"kilograms")
        return value + u" kg"_s;
    if (unit.startsWith(u"kilomet"))
        return value + u" km"_s;
    if (unit.startsWith(u"centimet"))
        return value + u" cm"_s;
    // The sign goes in front, so "five dollars" becomes "$5".
    if (unit == u"dollar" || unit == u"dollars")
        return u"$"_s + value;
    return value + u' ' + unit;
}

QString quantities(QStringView text)
{
    // Group 1 is the number with its decimal part, either spoken with up to six digit groups or
    // written as ".5"; group 2 is the unit. The space between them is optional, so "5gb" matches
    // too.
    static const Pattern quantity(u"\\b("_s + numberFragment() + uR"re((?:\s+point\s+)re"_s + digitFragment +
            uR"re((?:\s+)re"_s + digitFragment + uR"re(){0,5}|\.\d+)?)\s*()re"_s +
            uR"re(gigabytes?|gigabits?|gigs?|gb|megabytes?|megabits?|mb|kilobytes?|kb|terabytes?|tb|minutes?|seconds?|hours?|percent|per cent|kilograms?|kilometres?|kilometers?|centimetres?|centimeters?|pounds?|dollars?)\b)re"_s,
        Pattern::caseInsensitive);
    // In "two hundred and five dollars" the pattern finds only "five dollars". Converting it would
    // give "two hundred and $5", so a match after such a word is left as spoken. "point" blocks
    // the same way in "one hundred point five percent".
    static const Pattern largerNumber(uR"re(\b(?:(?:hundred|thousand|million|billion)(?:\s+and)?|point)\s+$)re"_s);
    // "1,500 dollars" and "$5 dollars" are already written amounts; their tail is not a spoken number.
    static const Pattern writtenAmount(uR"re(\d,$)re"_s);
    return RuleText::replaceOutsideQuotes(quantity, text, [&](const PatternMatch& match) -> std::optional<QString> {
        const QStringView before = text.left(match.start());
        const QString unit = match.captured(2);
        if (largerNumber.isFoundIn(lowercased(before)) || writtenAmount.isFoundIn(before))
            return std::nullopt;
        if (before.endsWith(u'$') && unit.startsWith(u"dollar", Qt::CaseInsensitive))
            return std::nullopt;
        const std::optional<QString> value = decimal(match.captured(1));
        if (!value)
            return std::nullopt;
        return withUnit(*value, unit);
    });
}

// Requires the word "point", so a plain "five" without a unit stays a word. "three point one four"
// becomes "3.14".
QString decimals(QStringView text)
{
    static const Pattern spokenDecimal(u"\\b("_s + numberFragment() + uR"re(\s+point\s+)re"_s + digitFragment +
            uR"re((?:\s+)re"_s + digitFragment + uR"re(){0,5})\b)re"_s,
        Pattern::caseInsensitive);
    static const Pattern largerNumber(uR"re(\b(?:hundred|thousand|million|billion)(?:\s+and)?\s+$)re"_s);
    return RuleText::replaceOutsideQuotes(
        spokenDecimal, text, [&](const PatternMatch& match) -> std::optional<QString> {
            if (largerNumber.isFoundIn(lowercased(text.left(match.start()))))
                return std::nullopt;
            return decimal(match.captured(0));
        });
}

} // namespace

// The first pass handles decimals that have a unit, turning "three point five gigs" into "3.5 GB",
// so no "point" is left there for the second.
QString format(QStringView text)
{
    const QString withQuantities = quantities(text);
    return decimals(withQuantities);
}

} // namespace zindle::SpokenNumbers
