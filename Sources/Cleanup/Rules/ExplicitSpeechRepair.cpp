/*
 * Finds a value, a spoken cue and a second value, and keeps the second. The patterns are assembled
 * from shared text fragments around correctionCue(), and both resolve() functions drop matches
 * that touch quoted wording. Each then rewrites the text pass by pass, because one pass can leave
 * a new pair of values to correct.
 */
#include "Cleanup/Rules/ExplicitSpeechRepair.h"

#include "Cleanup/Rules/RuleText.h"
#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

using namespace Qt::StringLiterals;

namespace zindle {
namespace {

// These fragments use only non-capturing groups, so that $1, $2 and \1 in the assembled patterns
// keep their numbers. They are initialised in the order written, so a fragment must stand below
// those it is built from.
const QString separator = uR"re([\s,;.!…]+)re"_s;
const QString hour = u"(?:[01]?\\d|2[0-3]|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve)"_s;
const QString oClock = uR"re(o(?:['’]|\s*)clock)re"_s;
const QString time = u"(?:"_s + hour + uR"re(\s+)re"_s + oClock + u"|"_s + hour +
    uR"re((?::[0-5]\d)?\s*[ap]\.?m\.?|(?:[01]?\d|2[0-3]):[0-5]\d))re"_s;
// Unlike `time`, this accepts a bare hour such as "4". The rules that use it therefore demand "at"
// in front and the end of a sentence behind.
const QString timeValue = hour + uR"re((?::[0-5]\d)?(?:\s*[ap]\.?m\.?|\s+)re"_s + oClock + u")?"_s;
const QString day = u"(?:Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday)"_s;
const QString number =
    uR"re((?:\d+(?:\.\d+)?|(?:twenty|thirty|forty|fifty|sixty|seventy|eighty|ninety)(?:[ -](?:one|two|three|four|five|six|seven|eight|nine))?|one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|thirteen|fourteen|fifteen|sixteen|seventeen|eighteen|nineteen))re"_s;
// The lookahead consumes nothing, so the closing mark stays in the text. After "4 p.m." the word
// boundary makes the match give back the last dot, which then counts as the end.
const QString sentenceEnd = uR"re(\b(?=\s*(?:[.!](?:\s|$)|$)))re"_s;

struct Rule
{
    Pattern pattern;
    QString replacement;
};

const std::vector<Rule>& rules()
{
    const QString& cue = ExplicitSpeechRepair::correctionCue();
    static const std::vector<Rule> all{
        {Pattern(u"\\b"_s + day + separator + cue + separator + uR"re((?:on\s+)?()re"_s + day + u")\\b"_s,
             Pattern::caseInsensitive),
            u"$1"_s},
        {Pattern(u"\\bat\\s+"_s + oClock + separator + cue + separator + uR"re((?:at\s+)?()re"_s + timeValue + u")"_s +
                 sentenceEnd,
             Pattern::caseInsensitive),
            u"at $1"_s},
        {Pattern(u"\\bat\\s+"_s + timeValue + separator + cue + separator + uR"re((?:at\s+)?()re"_s + timeValue +
                 u")"_s + sentenceEnd,
             Pattern::caseInsensitive),
            u"at $1"_s},
        {Pattern(u"\\b"_s + number + uR"re(\s+((?!(?:am|pm|clock)\b)[\p{L}]+(?:\s+[\p{L}]+)?)[,;.]?\s+)re"_s + cue +
                 separator + uR"re((?:only\s+|just\s+)?()re"_s + number + uR"re()\s+\1\b)re"_s,
             Pattern::caseInsensitive),
            u"$2 $1"_s},
    };
    return all;
}

// The matches that lie outside quoted wording.
std::vector<PatternMatch> unquotedMatches(const Pattern& pattern, QStringView text)
{
    // Quoted ranges hold offsets into this very text, so they are found anew on each call, after
    // every rewrite.
    const std::vector<RuleText::Range> quoted = RuleText::quotedRanges(text);
    std::vector<PatternMatch> matches = pattern.allMatches(text);
    std::erase_if(matches, [&](const PatternMatch& match) { return RuleText::overlaps(quoted, match); });
    return matches;
}

} // namespace

const QString& ExplicitSpeechRepair::correctionCue()
{
    static const QString cue = [] {
        const QStringList alternatives{
            uR"re((?:no[\s,;.!…]+)?sorry(?:[\s,;.!…]+i mean)?)re"_s,
            uR"re((?:actually[\s,;.!…]+)?make that)re"_s,
            uR"re(scratch that(?:[\s,;.!…]+make that)?)re"_s,
            u"correction"_s,
            u"i mean"_s,
            uR"re((?:oh[\s,;.!…]+)?wait[\s,;.!…]+no)re"_s,
            uR"re(actually[\s,;.!…]+no)re"_s,
            uR"re(or[\s,;.!…]+actually)re"_s,
            uR"re(no[\s,;.!…]+actually)re"_s,
        };
        const QString one = u"(?:"_s + alternatives.join(u'|') + u")"_s;
        // Cues may follow one another, so "sorry, scratch that" counts as a single cue.
        return one + u"(?:"_s + separator + one + u")*"_s;
    }();
    return cue;
}

QString ExplicitSpeechRepair::resolve(QStringView text)
{
    QString current = text.toString();
    for (const Rule& rule : rules()) {
        // One rule runs until it finds nothing more, then the next begins. "Monday, sorry,
        // Tuesday, actually no, Wednesday" becomes "Tuesday, actually no, Wednesday" and then
        // "Wednesday".
        while (true) {
            const std::vector<PatternMatch> matches = unquotedMatches(rule.pattern, current);
            if (matches.empty())
                break;
            QString working = current;
            for (auto match = matches.rbegin(); match != matches.rend(); ++match)
                working.replace(
                    match->start(), match->end() - match->start(), RuleText::expand(rule.replacement, *match));
            // A rewrite that changes nothing would match again forever, so it ends the loop.
            if (working == current)
                break;
            current = std::move(working);
        }
    }
    return current;
}

QString SpokenTimeRepair::resolve(QStringView text)
{
    static const Pattern correctedTime(u"\\b"_s + time + separator + ExplicitSpeechRepair::correctionCue() + separator +
            u"("_s + time + uR"re()(?=\s*(?:[.!](?:\s|$)|$)))re"_s,
        Pattern::caseInsensitive);
    QString current = text.toString();
    // Each pass swaps two times and a cue for one time, so the text shrinks and the loop ends. "3
    // PM, sorry, 4 PM." becomes "4 pm.", whereas "3 pm, sorry, 4 pm works" is left alone because
    // the second time does not end the sentence.
    while (true) {
        const std::vector<PatternMatch> matches = unquotedMatches(correctedTime, current);
        if (matches.empty())
            return current;
        QString working = current;
        for (auto match = matches.rbegin(); match != matches.rend(); ++match)
            working.replace(match->start(), match->end() - match->start(), lowercased(match->captured(1)));
        current = std::move(working);
    }
}

} // namespace zindle
