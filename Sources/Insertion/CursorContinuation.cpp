/*
 * Decides how new text joins the text before the caret, working on whole visible characters
 * instead of UTF-16 units. adjust() first asks endsMidSentence() whether the sentence goes on,
 * lets lowercasedStart() lower the first word if so, and then has needsSpace() judge the adjusted
 * text. repeatsContext() stands apart: it compares normalised words to tell whether a candidate
 * begins by repeating the end of the context.
 */
#include "Insertion/CursorContinuation.h"

#include <QTextBoundaryFinder>

namespace zindle::CursorContinuation {
namespace {

const QString continuingMarks = QStringLiteral(",;\u2013\u2014-");
const QString spaceAfterMarks = QStringLiteral(".,;:!?)]}%\u2026\u201D\u2019");
constexpr qsizetype minimumRepeatedTail = 12;
constexpr qsizetype headExtraCharacters = 40;

// Line breaks are left out on purpose of the test in endsMidSentence(), which must stop at them
// instead of skipping back to the line above.
bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\t' || c == 0x00A0;
}

bool isLetterOrDigit(char32_t c)
{
    return QChar::isLetterOrNumber(c);
}

std::vector<QString> characters(const QString& text)
{
    std::vector<QString> result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        result.push_back(text.mid(start, end - start));
        start = end;
    }
    return result;
}

char32_t firstCodePoint(const QString& text)
{
    return text.isEmpty() ? 0 : text.toUcs4().value(0);
}

// Reduces text to lower-case words with single spaces between them, so that case, punctuation and
// the apostrophe's shape don't hinder a comparison: "Well,  it’s  Done!" becomes "well it's done".
QString normalised(const QString& text)
{
    const QString lowered = text.toLower().replace(QChar(0x2019), QLatin1Char('\''));
    QString result;
    bool inGap = false;
    for (const char32_t c : lowered.toUcs4()) {
        if (isLetterOrDigit(c) || c == U'\'') {
            result += QString::fromUcs4(&c, 1);
            inGap = false;
        } else if (!inGap) {
            result += QLatin1Char(' ');
            inGap = true;
        }
    }
    qsizetype first = 0;
    qsizetype last = result.size();
    while (first < last && (result[first] == QLatin1Char(' ') || result[first] == QLatin1Char('\t')))
        ++first;
    while (last > first && (result[last - 1] == QLatin1Char(' ') || result[last - 1] == QLatin1Char('\t')))
        --last;
    return result.mid(first, last - first);
}

bool isLineBreak(char32_t c)
{
    return c == U'\n' || c == 0x0B || c == 0x0C || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

const QSet<QString>& commonWords()
{
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. Contractions are listed with the straight apostrophe, the form that lowercasedStart()
    // looks up.
    static const QSet<QString> words = [] {
        const char* list[] = {"a", "an", "the", "and", "or", "but", "so", "because", "if", "then", "than", "that",
            "this", "these", "those", "which", "who", "whom", "whose", "what", "when", "where", "why", "how", "while",
            "whether", "although", "though", "unless", "until", "since", "as", "also", "too", "just", "only", "even",
            "still", "already", "yet", "again", "it", "it's", "its", "we", "we're", "we'll", "we've", "you", "you're",
            "you'll", "you've", "they", "they're", "they'll", "he", "she", "him", "her", "his", "them", "their", "our",
            "your", "my", "me", "us", "there", "here", "is", "are", "was", "were", "be", "been", "being", "am", "do",
            "does", "did", "done", "have", "has", "had", "can", "could", "would", "should", "shall", "might", "must",
            "not", "no", "yes", "don't", "doesn't", "didn't", "can't", "won't", "isn't", "aren't", "wasn't", "weren't",
            "couldn't", "wouldn't", "shouldn't", "that's", "there's", "of", "to", "in", "on", "at", "by", "for", "from",
            "with", "about", "into", "onto", "over", "under", "after", "before", "between", "through", "during",
            "without", "within", "around", "against", "along", "across", "off", "up", "down", "out", "all", "any",
            "some", "each", "every", "both", "either", "neither", "more", "most", "much", "many", "few", "less",
            "least", "other", "another", "such", "same", "very", "really", "quite", "rather", "maybe", "perhaps",
            "probably", "possibly", "definitely", "actually", "basically", "especially", "usually", "always", "never",
            "sometimes", "often", "now", "today", "tomorrow", "tonight", "yesterday", "soon", "later", "once", "twice",
            "please", "thanks", "thank", "sorry", "well", "okay", "ok", "like", "get", "got", "make", "made", "take",
            "took", "give", "gave", "go", "goes", "went", "going", "come", "came", "see", "saw", "know", "knew",
            "think", "thought", "want", "need", "use", "used", "try", "tried", "send", "sent", "check", "let", "let's",
            "keep", "put", "say", "said", "tell", "told", "ask", "asked", "look", "looks", "find", "found", "feel",
            "seem", "seems", "work", "works", "worked", "call", "move", "change", "add", "remove", "update", "one",
            "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "first", "second", "next", "last",
            "new", "old", "good", "great", "better", "best", "bad", "big", "small", "little", "long", "short", "high",
            "low", "right", "left", "sure", "fine", "able", "likely", "enough", "almost", "instead", "otherwise",
            "however", "therefore", "meanwhile", "anyway", "plus", "via", "per", "including", "something", "anything",
            "everything", "nothing", "someone", "anyone", "everyone", "nobody", "somewhere"};
        QSet<QString> set;
        for (const char* word : list)
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

// Tries ever shorter tails of the context, from all its words down, against the candidate's start.
// With "Please send the report" before the caret and "Send the report today" as candidate, the
// four-word tail fails, but "send the report" matches and the answer is true, although the
// candidate goes on after it. An empty context gives false.
bool repeatsContext(const QString& candidate, const QString& before)
{
    const QStringList words = normalised(before).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto contextCharacters = qsizetype(characters(before).size());
    const std::vector<QString> candidateCharacters = characters(candidate);
    // Only the candidate's start can match, so the rest is not normalised. The extra characters
    // leave room for punctuation or spacing that the candidate has and the context lacks.
    const auto headLength = std::min(qsizetype(candidateCharacters.size()), contextCharacters + headExtraCharacters);
    QString head;
    for (qsizetype index = 0; index < headLength; ++index)
        head += candidateCharacters[size_t(index)];
    head = normalised(head);
    for (qsizetype k = words.size(); k >= 1; --k) {
        const QString tail = words.mid(words.size() - k).join(QLatin1Char(' '));
        // Fewer words only make the tail shorter, so the search can end here: "the report" has 10
        // characters, under the minimum of 12, and could match by chance.
        if (qsizetype(characters(tail).size()) < minimumRepeatedTail)
            return false;
        // The added space demands a whole last word; without it "send the reports" would count as
        // repeating "send the report".
        if (head == tail || head.startsWith(tail + QLatin1Char(' ')))
            return true;
    }
    return false;
}

// Looks at the last character that is not blank: "we met, " ends in a comma and continues, "we
// met." does not, and neither does text that ends in a line break. Blank or empty text gives
// false.
bool endsMidSentence(const QString& before)
{
    const std::vector<QString> all = characters(before);
    auto last = std::find_if(all.rbegin(), all.rend(), [](const QString& c) { return !isBlank(firstCodePoint(c)); });
    if (last == all.rend())
        return false;
    const char32_t first = firstCodePoint(*last);
    if (isLineBreak(first))
        return false;
    if (isLetterOrDigit(first))
        return true;
    // The size test comes before the lookup because a character may hold several code units, such
    // as a mark with a combining sign, and then is no plain mark.
    return last->size() == 1 && continuingMarks.contains(last->at(0));
}

// Lowers the first word only if it is capitalised in its first letter alone and is known as an
// ordinary word, through commonWords() or a lower-case vocabulary entry. "Then Anna left" gives
// "then Anna left", while "NASA", "Berlin" and text that starts with a space or digit give
// nothing, unless the vocabulary lists "berlin".
std::optional<QString> lowercasedStart(const QString& text, const QStringList& vocabulary)
{
    const QList<uint> codePoints = text.toUcs4();
    qsizetype wordLength = 0;
    while (wordLength < codePoints.size()) {
        const char32_t c = codePoints[wordLength];
        if (!QChar::isLetter(c) && c != U'\'' && c != 0x2019)
            break;
        ++wordLength;
    }
    if (wordLength == 0 || !QChar::isUpper(codePoints[0]))
        return std::nullopt;
    for (qsizetype i = 1; i < wordLength; ++i) {
        if (QChar::isUpper(codePoints[i]))
            return std::nullopt;
    }
    const QString word = QString::fromUcs4(reinterpret_cast<const char32_t*>(codePoints.constData()), wordLength);
    const QString lowered = word.toLower().replace(QChar(0x2019), QLatin1Char('\''));
    const QString base = lowered.section(QLatin1Char('\''), 0, 0);
    if (base == QLatin1String("i"))
        return std::nullopt;
    bool listedLowered = false;
    for (const QString& line : vocabulary) {
        const QString entry = line.trimmed();
        if (entry.isEmpty())
            continue;
        // An entry that spells the word with capitals wins over the common words and over a
        // lower-case entry, wherever it stands in the list, so the loop can't stop at the first
        // lower-case match.
        if (entry.compare(word, Qt::CaseInsensitive) == 0 && entry != lowered)
            return std::nullopt;
        listedLowered = listedLowered || entry == lowered;
    }
    if (!commonWords().contains(lowered) && !commonWords().contains(base) && !listedLowered)
        return std::nullopt;
    // The cut uses the length of the original word, since lowering can change the number of code
    // units.
    return lowered + text.mid(word.size());
}

// False when either side is empty, when the context already ends in white space, a line break
// included, or when the text starts with something other than a letter or digit, such as a comma.
// Otherwise "done." before "Next" needs a space, and "(" before "next" does not.
bool needsSpace(const QString& before, const QString& text)
{
    if (before.isEmpty() || text.isEmpty())
        return false;
    const QString last = characters(before).back();
    const char32_t lastCode = firstCodePoint(last);
    if (QChar::isSpace(lastCode))
        return false;
    if (!isLetterOrDigit(firstCodePoint(text)))
        return false;
    if (isLetterOrDigit(lastCode))
        return true;
    return last.size() == 1 && spaceAfterMarks.contains(last.at(0));
}

// The space is reported in the result and not put into the text, so the caller has to add it. For
// "We can wait," and "But not long" the result is "but not long" with needsSpace true. Without
// context the text comes back unchanged.
Result adjust(const QString& text, const std::optional<QString>& before, const QStringList& vocabulary)
{
    if (!before || before->isEmpty() || text.isEmpty())
        return {text, false};
    QString adjusted = text;
    if (endsMidSentence(*before)) {
        if (auto lowered = lowercasedStart(text, vocabulary))
            adjusted = *lowered;
    }
    const bool space = needsSpace(*before, adjusted);
    return {adjusted, space};
}

} // namespace zindle::CursorContinuation
