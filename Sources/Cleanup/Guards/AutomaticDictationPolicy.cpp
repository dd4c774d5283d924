/*
 * Picks how a dictation is finished, together with the reason to report. A tone change goes to a
 * model at once; otherwise the rule-formatted text is taken when it is complete or reads as
 * finished, and a model gets the rest. Each path to the cloud first passes the cloudAllowed and
 * sensitive checks and falls back to the local model.
 */
#include "Cleanup/Guards/AutomaticDictationPolicy.h"

#include "Cleanup/Rules/RuleText.h"
#include "Support/Text/Characters.h"

using namespace Qt::StringLiterals;

namespace zindle::AutomaticDictationPolicy {
namespace {

const QString sensitiveReason = u"Sensitive content; local cleanup"_s;
const QString clearReason = u"Clear dictation; local formatting"_s;

bool hasLongSentence(QStringView text)
{
    static const Pattern sentenceEnd(uR"re([.!?;\n])re"_s);
    static const Pattern blank(uR"re(\s+)re"_s);
    for (const QString& sentence : sentenceEnd.split(text)) {
        // A stretch of 46 words is long, one of 45 is not; trimming keeps an outer space from
        // counting as a word.
        if (blank.split(trimmed(sentence)).size() > 45)
            return true;
    }
    return false;
}

bool requiresContext(QStringView text)
{
    // Besides the spoken cues, a word said twice in a row counts ("the the"), and so does "sorry"
    // before a new word: "sorry Tuesday" matches, "sorry about Tuesday" does not.
    static const Pattern context(
        uR"re(\b(?:scratch that|i mean|no[, ]+actually|actually[, ]+no|make that|wait[, ]+no|correction|on second thoughts?|rewrite|rephrase|summari[sz]e|draft (?:an? |the )?(?:email|letter))\b|[,;.]\s*sorry\b|\bsorry[ ,]+(?!(?:about|for|to|that|if|i)\b)[\p{L}\d]|\b([\p{L}]+)\s+\1\b)re"_s,
        Pattern::caseInsensitive);
    return context.isFoundIn(text) || hasLongSentence(text);
}

bool endsCleanly(QStringView prepared)
{
    // Closing quotes or brackets may follow the mark, and a text without a letter is not clean
    // however it ends.
    static const Pattern finalMark(uR"re([.!?]["”’')\]]*$)re"_s);
    const QString text = trimmed(prepared);
    return finalMark.isFoundIn(text) && RuleText::containsLetter(text);
}

} // namespace

const Pattern& sensitiveContent()
{
    static const Pattern pattern(
        uR"re(\b(?:password|passcode|api[ _-]?key|secret[ _-]?key|private[ _-]?key|access[ _-]?token|(?:access|authentication|verification|one[ -]time|security) code|social security|credit card|card number|medical record|medical notes|diagnos(?:is|ed)|my medication|legal advice|passport number)\b|-----BEGIN [^\n]*?PRIVATE KEY-----|\b(?:sk|ghp|github_pat)[-_][A-Za-z0-9_-]{12,}|\b\d{3}[- ]\d{2}[- ]\d{4}\b)re"_s,
        Pattern::caseInsensitive);
    return pattern;
}

Decision decide(const Inputs& inputs)
{
    const bool sensitive = inputs.sensitive.value_or(sensitiveContent().isFoundIn(inputs.raw));
    const bool needsContext = requiresContext(inputs.raw) || requiresContext(inputs.prepared.text);
    const bool clean = endsCleanly(inputs.prepared.text);
    const Decision local{Cleanup::local, sensitive ? sensitiveReason : u"Local processing required"_s};
    if (inputs.tone != DictationTone::normal) {
        if (!inputs.cloudAllowed)
            return local;
        if (sensitive)
            return {Cleanup::local, sensitiveReason};
        return {Cleanup::cloud, u"Requested tone change"_s};
    }
    if (inputs.prepared.complete)
        return {Cleanup::rules, clearReason};
    // This stands before the needsContext test because raw still holds the cue: when the rules
    // have changed the text and removed it, needsContext is true yet no model is needed.
    if (inputs.prepared.text != inputs.raw && !requiresContext(inputs.prepared.text) && clean)
        return {Cleanup::rules, clearReason};
    if (needsContext) {
        if (!inputs.cloudAllowed)
            return local;
        if (sensitive)
            return {Cleanup::local, sensitiveReason};
        return {Cleanup::cloud, u"Contextual cleanup needed"_s};
    }
    if (clean)
        return {Cleanup::rules, clearReason};
    if (!inputs.cloudAllowed)
        return local;
    if (sensitive)
        return {Cleanup::local, sensitiveReason};
    return {Cleanup::local, u"Simple dictation; local cleanup"_s};
}

} // namespace zindle::AutomaticDictationPolicy
