/*
 * Rewrites spoken addresses and layout commands by pattern, with word lists deciding which matches
 * are really meant. The two address functions share the domain pattern and the step that turns
 * "dot" into "."; their callbacks return nothing to leave a match as spoken. Layout commands run
 * their own loop, because they judge the words on both sides and may also change the letter after
 * the match.
 */
#include "Cleanup/Rules/SpokenFormats.h"

#include "Cleanup/Rules/CursorContinuation.h"
#include "Cleanup/Rules/RuleText.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace zindle::SpokenFormats {
namespace {

// Local parts that are ordinary words but still name a mailbox.
const QSet<QString>& mailboxWords()
{
    static const QSet<QString> words{u"info"_s, u"hello"_s, u"hi"_s, u"support"_s, u"team"_s, u"contact"_s, u"sales"_s,
        u"admin"_s, u"help"_s, u"office"_s, u"mail"_s, u"jobs"_s, u"press"_s, u"billing"_s, u"accounts"_s, u"news"_s,
        u"careers"_s, u"hey"_s};
    return words;
}

// Words that, before a spoken "at", name a place, a time or an activity rather than a mailbox.
const QSet<QString>& ordinaryWords()
{
    static const QSet<QString> words{u"look"_s, u"looking"_s, u"looked"_s, u"meet"_s, u"meeting"_s, u"arrive"_s,
        u"arrived"_s, u"stay"_s, u"staying"_s, u"home"_s, u"work"_s, u"be"_s, u"been"_s, u"am"_s, u"him"_s, u"them"_s,
        u"everyone"_s, u"anyone"_s, u"laugh"_s, u"laughing"_s, u"aim"_s, u"point"_s, u"good"_s, u"bad"_s, u"great"_s,
        u"best"_s, u"worst"_s, u"least"_s, u"once"_s, u"even"_s, u"it's"_s, u"that's"_s, u"lunch"_s, u"dinner"_s,
        u"school"_s, u"office"_s, u"night"_s, u"noon"_s};
    return words;
}

// A word just before "new line" or "new paragraph" that shows the user is talking about a line.
const QSet<QString>& layoutBlockersBefore()
{
    static const QSet<QString> words{u"a"_s, u"the"_s, u"this"_s, u"that"_s, u"another"_s, u"each"_s, u"every"_s,
        u"one"_s, u"my"_s, u"your"_s, u"our"_s, u"their"_s, u"his"_s, u"her"_s, u"its"_s, u"add"_s, u"adds"_s,
        u"added"_s, u"start"_s, u"starts"_s, u"started"_s, u"insert"_s, u"begin"_s, u"write"_s, u"create"_s, u"need"_s,
        u"needs"_s, u"want"_s, u"whole"_s, u"entire"_s, u"blank"_s, u"first"_s, u"second"_s, u"next"_s, u"last"_s,
        u"same"_s, u"any"_s, u"no"_s};
    return words;
}

// A word just after the command that makes it a noun, as in "new line of code" or "new line
// break".
const QSet<QString>& layoutBlockersAfter()
{
    static const QSet<QString> words{u"of"_s, u"for"_s, u"in"_s, u"on"_s, u"to"_s, u"is"_s, u"was"_s, u"are"_s,
        u"were"_s, u"will"_s, u"that"_s, u"which"_s, u"with"_s, u"about"_s, u"at"_s, u"break"_s, u"breaks"_s,
        u"character"_s, u"characters"_s, u"spacing"_s, u"here"_s, u"there"_s, u"after"_s, u"before"_s};
    return words;
}

// One or more labels joined by "." or a spoken "dot", closed by an ending from a fixed list. The
// fragment has no capturing groups, so it doesn't shift the group numbers of the patterns it is
// put into. It is written in lower case and relies on them to ignore case.
QString domain()
{
    return uR"re([a-z0-9]+(?:(?:\s+dot\s+|\.)[a-z0-9]+)*(?:\s+dot\s+|\.))re"_s +
        u"(?:com|org|net|io|app|co|uk|dev|ai|edu|gov|info|de|fr|eu|au|ca|ie|nl|es|ch|nz|tech|xyz|ly|gg|fm|tv|sh)"_s;
}

// "dot" and "underscore" must be replaced while their spaces still mark them as words. Removing
// the spaces first would turn "jane dot doe" into "janedotdoe" instead of "jane.doe".
QString written(const QString& spoken)
{
    static const Pattern dot(uR"re(\s+dot\s+)re"_s, Pattern::caseInsensitive);
    static const Pattern underscore(uR"re(\s+underscore\s+)re"_s, Pattern::caseInsensitive);
    static const Pattern space(uR"re(\s+)re"_s);
    return space.replaceAll(underscore.replaceAll(dot.replaceAll(spoken, u"."_s), u"_"_s), QString());
}

bool isOrdinaryWord(const QString& word)
{
    return CursorContinuation::commonWords().contains(word) || ordinaryWords().contains(word);
}

QString firstWordOf(const QString& text, const Pattern& separators)
{
    return separators.split(text).value(0);
}

// Words are runs of letters and straight apostrophes.
QStringList wordsOf(QStringView text)
{
    static const Pattern word(uR"re([\p{L}']+)re"_s);
    QStringList words;
    for (const PatternMatch& match : word.allMatches(text))
        words.append(match.captured());
    return words;
}

} // namespace

// In "write to jane dot doe at example dot com", group 1 is "jane dot doe" and group 2 is "example
// dot com". Words further left stay outside, because the local part can only grow through "dot" or
// "underscore".
QString joinEmails(QStringView text)
{
    static const Pattern address(
        uR"re((?<![\p{L}\p{N}@.'’_-])([a-z0-9]+(?:\s+(?:dot|underscore)\s+[a-z0-9]+)*)\s+(?:at|at sign)\s+()re"_s +
            domain() + uR"re()(?![\p{L}\p{N}@]))re"_s,
        Pattern::caseInsensitive);
    static const Pattern blank(uR"re([ \t])re"_s);
    return RuleText::replaceOutsideQuotes(address, text, [](const PatternMatch& match) -> std::optional<QString> {
        const QString local = lowercased(match.captured(1));
        const QString first = firstWordOf(local, blank);
        // The mailbox list is asked first and wins: "office" is in both lists, so "office at
        // example dot com" is joined, while "meet at example dot com" stays as spoken.
        if (!mailboxWords().contains(first) && isOrdinaryWord(first))
            return std::nullopt;
        return written(local) + u'@' + written(lowercased(match.captured(2)));
    });
}

QString joinWebAddresses(QStringView text)
{
    static const Pattern address(uR"re((?<![\p{L}\p{N}@.'’_/-])((?:www\s+dot\s+)?)re"_s + domain() +
            uR"re()((?:\s+slash\s+[a-z0-9]+)*)(?![\p{L}\p{N}@]))re"_s,
        Pattern::caseInsensitive);
    static const Pattern pieces(uR"re([ .])re"_s);
    static const Pattern slash(uR"re(\s+slash\s+)re"_s, Pattern::caseInsensitive);
    return RuleText::replaceOutsideQuotes(address, text, [](const PatternMatch& match) -> std::optional<QString> {
        const QString host = lowercased(match.captured(1));
        const QString path = match.captured(2);
        // An address with no spoken part is already written, so it is left alone and keeps its
        // capitals.
        if (!host.contains(u" dot ") && !host.contains(u"www") && !path.contains(u"slash"))
            return std::nullopt;
        const QString first = firstWordOf(host, pieces);
        // "home dot com" stays as spoken because "home" is an ordinary word; a leading "www"
        // settles the matter without the lists.
        if (first != u"www" && isOrdinaryWord(first))
            return std::nullopt;
        // Only the host is lowercased. The path keeps its case, so "slash Docs" becomes "/Docs".
        return written(host) + slash.replaceAll(path, u"/"_s);
    });
}

QString layoutCommands(QStringView text)
{
    // The match takes in a comma or semicolon before the command and one mark after it. "Hello,
    // new line, how are you" becomes "Hello", a line break and "How are you".
    static const Pattern command(uR"re((?:[ \t]*[,;])?[ \t]*\bnew[ \t]+(paragraph|line)\b(?:[ \t]*[,;:.!])?[ \t]*)re"_s,
        Pattern::caseInsensitive);
    const std::vector<RuleText::Range> quoted = RuleText::quotedRanges(text);
    const std::vector<PatternMatch> matches = command.allMatches(text);
    QString working = text.toString();
    // The words are judged on the original `text` while `working` changes from the end backwards,
    // so each match's offsets fit both strings.
    for (auto match = matches.rbegin(); match != matches.rend(); ++match) {
        if (RuleText::overlaps(quoted, *match))
            continue;
        const QStringView before = text.left(match->start());
        const QStringView after = text.sliced(match->end());
        // With nothing to separate on one side, the command stays as words.
        if (!RuleText::containsLetterOrDigit(before) || !RuleText::containsLetterOrDigit(after))
            continue;
        const QStringList wordsBefore = wordsOf(lowercased(before));
        const QStringList wordsAfter = wordsOf(lowercased(after));
        if ((!wordsBefore.isEmpty() && layoutBlockersBefore().contains(wordsBefore.last())) ||
            (!wordsAfter.isEmpty() && layoutBlockersAfter().contains(wordsAfter.first())))
            continue;
        const QString lineBreak =
            match->captured(1).compare(u"paragraph", Qt::CaseInsensitive) == 0 ? u"\n\n"_s : u"\n"_s;
        working.replace(match->start(), match->end() - match->start(), lineBreak);
        const qsizetype next = match->start() + lineBreak.size();
        const QString following = leftCharacters(QStringView(working).sliced(next), 1);
        // True only for a lower-case character that has a capital form; digits, capitals and
        // punctuation are left alone.
        if (!following.isEmpty() && uppercased(following) != following && lowercased(following) == following)
            working.replace(next, following.size(), uppercased(following));
    }
    return working;
}

} // namespace zindle::SpokenFormats
