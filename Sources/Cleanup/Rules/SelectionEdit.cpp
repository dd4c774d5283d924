/*
 * Applies a spoken edit command to the selected text when there is exactly one place it can mean.
 * resolve() first checks that the instruction opens like a command, then offers it to newTime()
 * and after that to replacement(). An empty optional from either means the instruction has another
 * form and the next may try. An Unresolved inside the optional is a final answer.
 */
#include "Cleanup/Rules/SelectionEdit.h"

#include "Cleanup/Rules/RuleText.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace zindle::SelectionEdit {
namespace {

struct TimeValue
{
    int hour = 0;
    // Unset when no minutes were spoken; newTime() then writes "00".
    std::optional<int> minute;
    std::optional<QString> suffix; // "am" or "pm"
};

const QStringList& hourWords()
{
    static const QStringList words{u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s, u"seven"_s,
        u"eight"_s, u"nine"_s, u"ten"_s, u"eleven"_s, u"twelve"_s};
    return words;
}

std::optional<TimeValue> time(QStringView text)
{
    static const Pattern spokenTime(
        uR"re(^(one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|[01]?\d|2[0-3])(?::([0-5]\d))?(?:\s*(a\.?m\.?|p\.?m\.?|o['’]?clock))?$)re"_s,
        Pattern::caseInsensitive);
    // The pattern is anchored at both ends, so the text must be a time and nothing else. It is
    // lowered first because hourWords() and the suffix test compare lower-case text.
    const std::optional<QStringList> groups = RuleText::captures(spokenTime, lowercased(trimmed(text)));
    if (!groups)
        return std::nullopt;
    TimeValue value;
    bool isNumber = false;
    value.hour = (*groups)[0].toInt(&isNumber);
    if (!isNumber) {
        const qsizetype word = hourWords().indexOf((*groups)[0]);
        if (word < 0)
            return std::nullopt;
        // The list starts at "one", so "four" at index 3 gives 4.
        value.hour = int(word) + 1;
    }
    QString suffix = (*groups)[2];
    // "p.m." and "pm" become the same suffix. An "o'clock" is accepted by the pattern but not kept
    // as a suffix.
    suffix.remove(u'.');
    const bool meridiem = suffix == u"am" || suffix == u"pm";
    // A 12-hour suffix needs an hour from 1 to 12, so "14 pm" and "0 am" are refused.
    if (meridiem && (value.hour < 1 || value.hour > 12))
        return std::nullopt;
    if (!(*groups)[1].isEmpty())
        value.minute = (*groups)[1].toInt();
    if (meridiem)
        value.suffix = suffix;
    return value;
}

std::optional<Result> newTime(QStringView selection, const QString& instruction)
{
    static const Pattern timeInstruction(
        uR"re(^(?:please\s+)?(?:make (?:that|it|this)|change (?:that|it|this|the time)(?:\s+to)?|move (?:that|it|this)\s+to)\s+(.+?)[.!]?$)re"_s,
        Pattern::caseInsensitive);
    // "at" as a whole word, an hour not followed by ".30" or ",5", and no "am" taken from "among".
    static const Pattern mention(
        uR"re(\b(?:[01]?\d|2[0-3]):[0-5]\d(?:\s*[ap]\.?m\.?(?!\p{L}))?|\b(?:[01]?\d|2[0-3]|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)\s*(?:[ap]\.?m\.?(?!\p{L})|o['’]?clock)\b|(?<=\bat )(?:[01]?\d|2[0-3]|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)\b(?![.,]\d))re"_s,
        Pattern::caseInsensitive);
    const std::optional<QStringList> groups = RuleText::captures(timeInstruction, instruction);
    if (!groups || groups->isEmpty())
        return std::nullopt;
    // "make it shorter" has the right opening but no time, so it counts as another form and not as
    // a failed time edit.
    const std::optional<TimeValue> wanted = time((*groups)[0]);
    if (!wanted)
        return std::nullopt;
    const std::vector<PatternMatch> mentions = mention.allMatches(selection);
    // With no time in the selection, or with several, it is unclear what to change.
    if (mentions.size() != 1)
        return Unresolved{};
    const QString mentioned = mentions[0].captured();
    const std::optional<TimeValue> old = time(mentioned);
    // A new hour without a suffix takes over the old one: "make that 4" turns "3 pm" into "4:00
    // pm". An hour outside 1 to 12 does not, so "make that 14" gives "14:00".
    std::optional<QString> suffix = wanted->suffix;
    if (!suffix && wanted->hour >= 1 && wanted->hour <= 12 && old)
        suffix = old->suffix;
    QString replacement =
        QString::number(wanted->hour) + u':' + QString::number(wanted->minute.value_or(0)).rightJustified(2, u'0');
    if (suffix)
        replacement += u' ' + *suffix;
    // A mention such as "3:30 p.m." includes its last dot, which may also close the sentence, so
    // the dot is put back: "4:00 pm.".
    if (mentioned.endsWith(u'.'))
        replacement += u'.';
    QString edited = selection.toString();
    edited.replace(mentions[0].start(), mentions[0].end() - mentions[0].start(), replacement);
    return Edited{edited};
}

std::optional<Result> replacement(QStringView selection, const QString& instruction)
{
    // Quotation marks around either part and one closing mark are left out of the groups: replace
    // "Tuesday" with "Wednesday". yields the two bare words.
    static const Pattern replaceInstruction(
        uR"re(^(?:please\s+)?replace\s+[“"]?(.+?)[”"]?\s+with\s+[“"]?(.+?)[”"]?[.!]?$)re"_s, Pattern::caseInsensitive);
    const std::optional<QStringList> groups = RuleText::captures(replaceInstruction, instruction);
    if (!groups || groups->size() != 2)
        return std::nullopt;
    const QString& old = (*groups)[0];
    const QString& wanted = (*groups)[1];
    if (old.isEmpty() || wanted.isEmpty() || characterCount(old) > 80 || characterCount(wanted) > 80 ||
        wanted.contains(u'\n'))
        return Unresolved{};
    // The old wording is escaped, so the dot in "3.50" matches only a dot. The lookarounds keep
    // "art" from matching inside "start", and unlike \b they also work where the wording ends in
    // punctuation, as in "C++".
    const Pattern search(
        u"(?<![\\p{L}\\p{N}])"_s + Pattern::escaped(old) + u"(?![\\p{L}\\p{N}])"_s, Pattern::caseInsensitive);
    const std::vector<PatternMatch> found = search.allMatches(selection);
    // A wording that occurs twice is not replaced at all, since the instruction does not say which
    // one is meant.
    if (found.size() != 1)
        return Unresolved{};
    QString edited = selection.toString();
    edited.replace(found[0].start(), found[0].end() - found[0].start(), wanted);
    return Edited{edited};
}

} // namespace

Result resolve(QStringView selection, QStringView instruction)
{
    static const Pattern editCommand(
        uR"re(^(?:please\s+)?(?:make (?:that|it|this)|change (?:that|it|this|the time)|replace|move (?:that|it|this))\b)re"_s,
        Pattern::caseInsensitive);
    // The command patterns are anchored at the start, so surrounding white space has to go first.
    const QString command = trimmed(instruction);
    if (!editCommand.isFoundIn(command))
        return NotEdit{};
    // Checked after the command test, so ordinary speech is reported as NotEdit even when the
    // selection is empty or too long.
    if (selection.isEmpty() || selection.size() > 16'000)
        return Unresolved{};
    if (std::optional<Result> result = newTime(selection, command))
        return *result;
    if (std::optional<Result> result = replacement(selection, command))
        return *result;
    return Unresolved{};
}

} // namespace zindle::SelectionEdit
