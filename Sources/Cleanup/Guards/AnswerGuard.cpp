/*
 * Judges a cleaned text against the dictation in three steps and reports the first that fails: its
 * opening words, its length, then how many of its content words were spoken. reason() straightens
 * curly quotes before anything else, because the word splitting knows only the straight
 * apostrophe. Two splits serve different ends: words() keeps apostrophes so that expanded() can
 * write contractions out for the opening test, while contentWords() breaks at them and drops
 * filler for the overlap test.
 */
#include "Cleanup/Guards/AnswerGuard.h"

#include "Support/Text/Characters.h"
#include "Support/Text/Pattern.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace zindle::AnswerGuard {
namespace {

// The phrases are in the form expanded() produces, so "here's" is caught by "here is" and "can't"
// by "cannot". A phrase may have at most five words, as only that many of the output are compared.
const QStringList& assistantOpenings()
{
    static const QStringList openings{u"sure"_s, u"here is"_s, u"here are"_s, u"certainly"_s, u"i cannot"_s,
        u"as an ai"_s, u"of course"_s, u"i am sorry"_s, u"absolutely"_s, u"i would be happy"_s};
    return openings;
}

const QSet<QString>& affirmations()
{
    static const QSet<QString> words{u"sure"_s, u"certainly"_s, u"course"_s, u"absolutely"_s, u"yes"_s, u"yeah"_s,
        u"yep"_s, u"ok"_s, u"okay"_s, u"definitely"_s};
    return words;
}

// Lower-case pieces as contentWords() meets them: "don't" breaks at the apostrophe, so "don" is
// listed and the "t" falls to the length test. Names of punctuation belong here because a spoken
// "comma" may come back as a mark.
const QSet<QString>& stopWords()
{
    static const QSet<QString> words{u"an"_s, u"the"_s, u"and"_s, u"or"_s, u"but"_s, u"if"_s, u"so"_s, u"as"_s, u"of"_s,
        u"to"_s, u"in"_s, u"on"_s, u"at"_s, u"by"_s, u"for"_s, u"from"_s, u"with"_s, u"about"_s, u"into"_s, u"over"_s,
        u"under"_s, u"than"_s, u"then"_s, u"that"_s, u"this"_s, u"these"_s, u"those"_s, u"there"_s, u"here"_s, u"it"_s,
        u"its"_s, u"me"_s, u"my"_s, u"mine"_s, u"we"_s, u"us"_s, u"our"_s, u"ours"_s, u"you"_s, u"your"_s, u"yours"_s,
        u"he"_s, u"him"_s, u"his"_s, u"she"_s, u"her"_s, u"hers"_s, u"they"_s, u"them"_s, u"their"_s, u"theirs"_s,
        u"who"_s, u"whom"_s, u"whose"_s, u"which"_s, u"what"_s, u"when"_s, u"where"_s, u"why"_s, u"how"_s, u"is"_s,
        u"am"_s, u"are"_s, u"was"_s, u"were"_s, u"be"_s, u"been"_s, u"being"_s, u"do"_s, u"does"_s, u"did"_s, u"done"_s,
        u"doing"_s, u"have"_s, u"has"_s, u"had"_s, u"having"_s, u"will"_s, u"would"_s, u"shall"_s, u"should"_s,
        u"can"_s, u"could"_s, u"may"_s, u"might"_s, u"must"_s, u"not"_s, u"no"_s, u"yes"_s, u"yeah"_s, u"yep"_s,
        u"ok"_s, u"okay"_s, u"oh"_s, u"hey"_s, u"hi"_s, u"hello"_s, u"dear"_s, u"please"_s, u"thanks"_s, u"thank"_s,
        u"cheers"_s, u"regards"_s, u"best"_s, u"kind"_s, u"sincerely"_s, u"just"_s, u"really"_s, u"very"_s, u"also"_s,
        u"too"_s, u"well"_s, u"like"_s, u"um"_s, u"uh"_s, u"erm"_s, u"er"_s, u"hmm"_s, u"mm"_s, u"ah"_s, u"actually"_s,
        u"basically"_s, u"literally"_s, u"sorry"_s, u"mean"_s, u"wait"_s, u"scratch"_s, u"correction"_s, u"make"_s,
        u"made"_s, u"get"_s, u"got"_s, u"let"_s, u"lets"_s, u"know"_s, u"think"_s, u"don"_s, u"won"_s, u"didn"_s,
        u"doesn"_s, u"isn"_s, u"aren"_s, u"wasn"_s, u"weren"_s, u"couldn"_s, u"shouldn"_s, u"wouldn"_s, u"haven"_s,
        u"hasn"_s, u"hadn"_s, u"ll"_s, u"ve"_s, u"re"_s, u"all"_s, u"any"_s, u"some"_s, u"each"_s, u"every"_s,
        u"both"_s, u"either"_s, u"neither"_s, u"other"_s, u"another"_s, u"more"_s, u"most"_s, u"much"_s, u"many"_s,
        u"few"_s, u"lot"_s, u"lots"_s, u"up"_s, u"down"_s, u"out"_s, u"off"_s, u"again"_s, u"still"_s, u"even"_s,
        u"only"_s, u"own"_s, u"same"_s, u"such"_s, u"now"_s, u"everyone"_s, u"guys"_s, u"folks"_s, u"going"_s,
        u"gonna"_s, u"wanna"_s, u"gotta"_s, u"cannot"_s, u"comma"_s, u"period"_s, u"stop"_s, u"full"_s, u"question"_s,
        u"mark"_s, u"exclamation"_s, u"point"_s, u"colon"_s, u"semicolon"_s, u"dash"_s, u"hyphen"_s, u"bracket"_s,
        u"brackets"_s, u"parenthesis"_s, u"parentheses"_s, u"open"_s, u"close"_s, u"quote"_s, u"unquote"_s, u"end"_s,
        u"hashtag"_s, u"hash"_s, u"sign"_s, u"dot"_s, u"slash"_s, u"underscore"_s, u"new"_s, u"line"_s, u"paragraph"_s};
    return words;
}

// Left out of the overlap, since "three" may come back as "3", which holds no letters and so
// yields no word.
const QSet<QString>& numberWords()
{
    static const QSet<QString> words{u"zero"_s, u"one"_s, u"two"_s, u"three"_s, u"four"_s, u"five"_s, u"six"_s,
        u"seven"_s, u"eight"_s, u"nine"_s, u"ten"_s, u"eleven"_s, u"twelve"_s, u"thirteen"_s, u"fourteen"_s,
        u"fifteen"_s, u"sixteen"_s, u"seventeen"_s, u"eighteen"_s, u"nineteen"_s, u"twenty"_s, u"thirty"_s, u"forty"_s,
        u"fifty"_s, u"sixty"_s, u"seventy"_s, u"eighty"_s, u"ninety"_s, u"hundred"_s, u"thousand"_s, u"million"_s,
        u"billion"_s, u"first"_s, u"second"_s, u"third"_s, u"fourth"_s, u"fifth"_s, u"sixth"_s, u"seventh"_s,
        u"eighth"_s, u"ninth"_s, u"tenth"_s, u"half"_s, u"quarter"_s, u"dozen"_s, u"percent"_s, u"cent"_s, u"clock"_s,
        u"am"_s, u"pm"_s, u"oh"_s};
    return words;
}

QString normalisedQuotes(QStringView text)
{
    QString result = text.toString();
    result.replace(u'’', u'\'');
    result.replace(u'‘', u'\'');
    return trimmed(result);
}

bool isWordScalar(char32_t scalar, bool apostrophes)
{
    if (QChar::isLetter(scalar) || QChar::isMark(scalar))
        return true;
    return apostrophes && scalar == U'\'';
}

// Runs of letters (and apostrophes, when asked) in the lower-cased text.
QStringList runs(QStringView text, bool apostrophes)
{
    QStringList pieces;
    QString current;
    for (char32_t scalar : lowercased(text).toUcs4()) {
        if (isWordScalar(scalar, apostrophes)) {
            current += QString::fromUcs4(&scalar, 1);
        } else if (!current.isEmpty()) {
            pieces.append(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        pieces.append(current);
    return pieces;
}

QString opening(QStringView text, qsizetype characters, qsizetype count)
{
    return expanded(leftCharacters(text, characters)).mid(0, count).join(u' ');
}

// The added space makes the phrase end at a word: "sure thing" begins with "sure", "surely" does
// not.
bool beginsWith(const QString& text, const QString& phrase)
{
    return text == phrase || text.startsWith(phrase + u' ');
}

} // namespace

QStringList words(QStringView text)
{
    QStringList result;
    for (QString piece : runs(text, true)) {
        // Quote marks around a word go, while an apostrophe inside it, as in "don't", stays.
        while (piece.startsWith(u'\''))
            piece.remove(0, 1);
        while (piece.endsWith(u'\''))
            piece.chop(1);
        if (!piece.isEmpty())
            result.append(piece);
    }
    return result;
}

QStringList expanded(QStringView text)
{
    static const QHash<QString, QString> contractions{{u"here's"_s, u"here is"_s}, {u"i'm"_s, u"i am"_s},
        {u"i'd"_s, u"i would"_s}, {u"can't"_s, u"cannot"_s}, {u"it's"_s, u"it is"_s}};
    static const Pattern canNot(uR"re(\bcan not\b)re"_s);
    QStringList written;
    for (const QString& word : words(text))
        written.append(contractions.value(word, word));
    // "can not" spans two words, so it is joined only once the list is a text again, which is then
    // split afresh.
    return canNot.replaceAll(written.join(u' '), u"cannot"_s).split(u' ', Qt::SkipEmptyParts);
}

bool startsLikeAssistant(QStringView output, QStringView source)
{
    const QString outputOpening = opening(output, 60, 5);
    // The source gets a wider window than the output, six words from 200 characters, so an opening
    // the user said after a word or two of filler can still count as spoken.
    const QStringList sourceWords = expanded(leftCharacters(source, 200)).mid(0, 6);
    const QString sourceOpening = sourceWords.join(u' ');
    const auto found = std::find_if(assistantOpenings().begin(), assistantOpenings().end(),
        [&](const QString& candidate) { return beginsWith(outputOpening, candidate); });
    if (found == assistantOpenings().end())
        return false;
    // The contains test can succeed only for one-word openings such as "sure"; a phrase of several
    // words never equals a single word.
    if (beginsWith(sourceOpening, *found) || sourceWords.contains(*found))
        return false;
    // The last word stands for the phrase, so "of course" is looked up as "course". One
    // affirmation may replace another: "okay send it" cleaned to "Sure, send it" passes.
    const bool affirmation = affirmations().contains(found->section(u' ', -1));
    if (affirmation && std::any_of(sourceWords.begin(), sourceWords.end(), [](const QString& word) {
            return affirmations().contains(word);
        }))
        return false;
    return true;
}

QSet<QString> contentWords(QStringView text)
{
    QSet<QString> result;
    for (const QString& word : runs(text, false)) {
        if (characterCount(word) >= 2 && !stopWords().contains(word) && !numberWords().contains(word))
            result.insert(word);
    }
    return result;
}

std::optional<Reason> reason(QStringView input, QStringView output)
{
    const QString source = normalisedQuotes(input);
    const QString answer = normalisedQuotes(output);
    if (source.isEmpty() || answer.isEmpty())
        return std::nullopt;
    if (startsLikeAssistant(answer, source))
        return Reason::assistantOpening;
    const qsizetype sourceScalars = source.toUcs4().size();
    // Counted in code points. The 40 spare ones leave room for short texts: a source of 10 allows
    // 56, one of 100 allows 200.
    if (answer.toUcs4().size() > qsizetype(double(sourceScalars) * 1.6) + 40)
        return Reason::tooLong;
    const QSet<QString> answerWords = contentWords(answer);
    // A single word would make the share below either 0 or 1, too coarse to judge by, and none
    // would divide by zero.
    if (answerWords.size() <= 1)
        return std::nullopt;
    const QSet<QString> sourceWords = contentWords(source);
    // "meeting" is found in "meet": words that share their first four characters count as the same.
    QSet<QString> sourceStems;
    for (const QString& word : sourceWords) {
        if (characterCount(word) >= 4)
            sourceStems.insert(leftCharacters(word, 4));
    }
    qsizetype found = 0;
    // The share is taken over the answer's words, so leaving spoken words out costs nothing here
    // and adding unspoken ones does. A spoken word under four characters gives no stem and must
    // match exactly: "cats" does not find "cat".
    for (const QString& word : answerWords) {
        if (sourceWords.contains(word) || (characterCount(word) >= 4 && sourceStems.contains(leftCharacters(word, 4))))
            ++found;
    }
    // Five spoken words out of eleven pass at about 0.4545, four out of nine fail at 0.444.
    if (double(found) / double(answerWords.size()) < 0.45)
        return Reason::lowOverlap;
    return std::nullopt;
}

} // namespace zindle::AnswerGuard
